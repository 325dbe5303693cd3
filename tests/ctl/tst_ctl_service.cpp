// kovragw-ctl run as a Type=notify systemd service: what it tells the service manager over NOTIFY_SOCKET.

#include "ctlprocess.h"
#include "programfolder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The service manager's end: a datagram socket that collects the messages.
class NotifySocket {
public:
    // Binds a non-blocking datagram socket at path for kovragw-ctl to send to; failure to create
    // it or bind it aborts the test. qstrncpy cuts a path that is longer than sun_path.
    explicit NotifySocket(const QString &path) : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        qstrncpy(address.sun_path, bytes.constData(), sizeof address.sun_path);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            qFatal("cannot bind %s", bytes.constData());
    }
    ~NotifySocket() { ::close(m_fd); }

    // Every message received so far, one entry per line of each datagram.
    QStringList messages()
    {
        // Drains every waiting datagram without blocking: recv returns -1 once the queue is empty.
        // Results pile up in m_messages, so each call returns every message seen so far, in
        // arrival order. A datagram longer than 4096 bytes is cut short.
        char buffer[4096];
        ssize_t size;
        while ((size = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            m_messages += QString::fromUtf8(buffer, size).split(u'\n', Qt::SkipEmptyParts);
        return m_messages;
    }

private:
    QString m_path;
    int m_fd = -1;
    QStringList m_messages;
};

} // namespace

class TestCtlService : public QObject {
    Q_OBJECT

private slots:
    void readyWatchdogAndStopping()
    {
        kgwtest::ProgramFolder folder;
        folder.writeConfig(QStringLiteral("mysql"), QStringLiteral("mysql"));
        QTemporaryDir dir;
        NotifySocket manager(dir.filePath(QStringLiteral("notify")));

        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NOTIFY_SOCKET"), dir.filePath(QStringLiteral("notify")));
        environment.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000")); // a ping every 0.2 s
        run.setProcessEnvironment(environment);
        // A short --interval, so that a pass and its STATUS line arrive within the 20 s waits
        // below.
        run.start(QDir(qEnvironmentVariable("KGW_BIN_DIR")).filePath(QStringLiteral("kovragw-ctl")),
                  {QStringLiteral("run"), QStringLiteral("--interval"), QStringLiteral("1")});
        QVERIFY(run.waitForStarted());

        // QTRY_VERIFY_WITH_TIMEOUT calls messages() again and again until three pings have arrived
        // or 20 s have passed.
        QTRY_VERIFY_WITH_TIMEOUT(manager.messages().count(QStringLiteral("WATCHDOG=1")) >= 3, 20000);
        // READY=1 must come before every other message, the pings included.
        QCOMPARE(manager.messages().first(), QStringLiteral("READY=1"));
        // After a pass, a status line for `systemctl status`.
        QTRY_VERIFY_WITH_TIMEOUT(
            !manager.messages().filter(QRegularExpression(QStringLiteral("^STATUS=\\d+ passes"))).isEmpty(), 20000);
        // STOPPING=1 is expected only after SIGTERM; checking its absence here gives the later
        // check its meaning.
        QVERIFY(!manager.messages().contains(QStringLiteral("STOPPING=1")));

        // SIGTERM must end the service normally with exit code 0 after it reports STOPPING=1.
        kgwtest::signalProcess(run, SIGTERM);
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(manager.messages().contains(QStringLiteral("STOPPING=1")));
    }
};

QTEST_GUILESS_MAIN(TestCtlService)
#include "tst_ctl_service.moc"
