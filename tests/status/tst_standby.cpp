// Several gateways on one pair of databases, each kovragw-ctl run in a program folder of its own as on machines of
// their own: one holds the lease and drains the backlog, the others stand by and say for whom; when the active one
// dies, or its lease session is killed on the server, the passes stop and a standby takes over, and nothing is
// written twice. Marking a Kovra event is slowed down by a trigger, so the drain lasts long enough to act in it.

#include "backlogworld.h"
#include "ctlprocess.h"
#include "engine/running/gatewaylease.h"
#include "labschema.h"
#include "programfolder.h"
#include "statushttp.h"
#include "testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace kgwtest;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A gateway in a program folder of its own: the model folder's gwconfig.xml and gwdata.data, a status port of its
// own, the connector libraries, and kovragw-ctl run with a pass every second.
class Gateway {
public:
    explicit Gateway(const ProgramFolder &model) : m_port(freePort())
    {
        QByteArray config = fileBytes(model.filePath(QStringLiteral("gwconfig.xml")));
        config.replace("</Configuration>", "  <STATUS_PORT>" + QByteArray::number(m_port) +
                                               "</STATUS_PORT>\r\n"
                                               "</Configuration>");
        QFile file(m_dir.filePath(QStringLiteral("gwconfig.xml")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
            qFatal("cannot write the gateway's gwconfig.xml");
        file.close();
        QFile::copy(model.filePath(QStringLiteral("gwdata.data")), m_dir.filePath(QStringLiteral("gwdata.data")));
        const QDir bin(qEnvironmentVariable("KGW_BIN_DIR"));
        for (const char *library : {"kovracon.so", "extcon.so", "LISEncryptionUtilsLIB.so"})
            QFile::link(bin.filePath(QLatin1String(library)), m_dir.filePath(QLatin1String(library)));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KOVRAGW_HOME"), m_dir.path());
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("run.out")));
        m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("run.err")));
        m_process.start(bin.filePath(QStringLiteral("kovragw-ctl")),
                        {QStringLiteral("run"), QStringLiteral("--interval"), QStringLiteral("1")});
        m_process.waitForStarted();
    }
    ~Gateway() { kill(); }

    qint64 pid() const { return m_process.processId(); }
    // Edits gwconfig.xml while the gateway runs.
    void replaceInConfig(const QByteArray &before, const QByteArray &after)
    {
        const QString path = m_dir.filePath(QStringLiteral("gwconfig.xml"));
        QByteArray config = fileBytes(path);
        QVERIFY(config.contains(before));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(config.replace(before, after));
    }
    QString identity() const { return QStringLiteral("%1 (pid %2)").arg(QSysInfo::machineHostName()).arg(pid()); }
    QString role() const { return status(m_port).value(QStringLiteral("role")).toString(); }
    QString holder() const { return status(m_port).value(QStringLiteral("holder")).toString(); }
    QByteArray metrics() const { return httpGet(m_port, "/metrics").body; }
    // Both panes as printed so far.
    QString output() const
    {
        return QString::fromUtf8(fileBytes(m_dir.filePath(QStringLiteral("run.out"))) +
                                 fileBytes(m_dir.filePath(QStringLiteral("run.err"))));
    }

    // As a crash: no chance to give anything up.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    // As systemd stops it; true when it ended well.
    bool terminate()
    {
        kgwtest::signalProcess(m_process, SIGTERM);
        return m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }

private:
    QTemporaryDir m_dir;
    quint16 m_port;
    QProcess m_process;
};

// The backlog on the harness server, each Kovra mark slowed down, and a model program folder with its mappings.
struct World {
    World(const QString &tag, const Backlog &backlog, const char *markDelay)
        : kovraName(tag + QStringLiteral("_k")), gatewayName(tag + QStringLiteral("_g")), size(backlog)
    {
        {
            TestDb kovraServer;
            TestDb gatewayServer;
            createBacklogWorld(kovraServer, gatewayServer, kovraName, gatewayName, backlog);
        }
        kovra = std::make_unique<TestDb>(kovraName);
        gateway = std::make_unique<TestDb>(gatewayName);
        kovra->exec(QStringLiteral("CREATE TRIGGER slow_mark BEFORE UPDATE ON lab_lis_track FOR EACH ROW DO SLEEP(%1)")
                        .arg(QLatin1String(markDelay)));
        writeSplitConfig(kovraName, 0, gatewayName, 0);
        const CtlRun import =
            runKovragwCtl({QStringLiteral("mapping"), QStringLiteral("import"),
                           qEnvironmentVariable("KGW_SOURCE_DIR") + QStringLiteral("/scripts/demo-data/mapping.json")});
        if (import.exitCode != 0)
            qFatal("mapping import failed: %s", import.err.constData());
    }

    int markedInKovra()
    {
        return kovra->scalar(QStringLiteral("SELECT COUNT(*) FROM lab_lis_track WHERE gateway_flag='1'")).toInt();
    }
    int markedInGateway()
    {
        return gateway->scalar(QStringLiteral("SELECT COUNT(*) FROM login_lab_lis_track WHERE gateway_flag='1'"))
            .toInt();
    }
    bool drained() { return markedInKovra() == size.forwardOrders && markedInGateway() == 2 * size.reportedOrders; }

    // The lease's lock on the harness server, as every gateway of this pair names it.
    QString lockName()
    {
        const QList<QVariantList> server = kovra->query(QStringLiteral("SELECT @@hostname, @@port"));
        const QString host = server.value(0).value(0).toString();
        const int port = server.value(0).value(1).toInt();
        return kgw::GatewayLease::lockName({host, port, kovraName}, {host, port, gatewayName});
    }

    ProgramFolder model;
    const QString kovraName;
    const QString gatewayName;
    const Backlog size;
    std::unique_ptr<TestDb> kovra;
    std::unique_ptr<TestDb> gateway;
};

} // namespace

class TestStandby : public QObject {
    Q_OBJECT

private slots:
    void oneDrainsTheOtherStandsByAndTakesOver()
    {
        World world(QStringLiteral("standby"), Backlog{}, "0.05");
        Gateway first(world.model);
        QTRY_COMPARE_WITH_TIMEOUT(first.role(), QStringLiteral("active"), 30000);
        Gateway second(world.model);
        QTRY_COMPARE_WITH_TIMEOUT(second.holder(), first.identity(), 30000);
        QCOMPARE(second.role(), QStringLiteral("standby"));
        QVERIFY2(
            second.output().contains(QStringLiteral("] standby: the gateway on %1 is active").arg(first.identity())),
            qPrintable(second.output().right(3000)));
        QVERIFY(second.metrics().contains("\nkovragw_active 0\n"));
        QVERIFY(first.metrics().contains("\nkovragw_active 1\n"));
        QCOMPARE(first.holder(), first.identity());
        // A single pass stands by as well, and says so without failing.
        const CtlRun once = runKovragwCtl({QStringLiteral("run"), QStringLiteral("--once")});
        QCOMPARE(once.exitCode, 0);
        QCOMPARE(once.outLines().size(), 1);
        QVERIFY2(
            once.outLines()[0].endsWith(QStringLiteral("] standby: the gateway on %1 is active").arg(first.identity())),
            once.out.constData());

        // In the middle of the drain the active gateway dies.
        QTRY_VERIFY_WITH_TIMEOUT(world.markedInKovra() >= 30, 60000);
        QVERIFY2(world.markedInKovra() < world.size.forwardOrders, "the drain ended before the kill");
        QCOMPARE(second.role(), QStringLiteral("standby"));
        const int marked = world.markedInKovra();
        QElapsedTimer sinceKill;
        sinceKill.start();
        first.kill();
        // The dead gateway's last statement may still end on the server: two more marks are the standby's.
        QTRY_VERIFY_WITH_TIMEOUT(world.markedInKovra() >= marked + 3, 10000);
        QVERIFY2(sinceKill.elapsed() < 10000, qPrintable(QString::number(sinceKill.elapsed())));
        QCOMPARE(second.role(), QStringLiteral("active"));

        QTRY_VERIFY_WITH_TIMEOUT(world.drained(), 180000);
        QVERIFY2(second.terminate(), qPrintable(second.output().right(3000)));
        verifyDeliveredExactlyOnce(*world.kovra, *world.gateway, world.size);
    }

    void aKilledLeaseSessionStopsThePassesBeforeTheNextEvent()
    {
        const Backlog backlog{40, 10};
        World world(QStringLiteral("leasekill"), backlog, "0.2");
        Gateway gateway(world.model);
        QTRY_VERIFY_WITH_TIMEOUT(world.markedInKovra() >= 3, 60000);

        // The lease session is ended on the server, and the lock taken before the gateway can have it back.
        TestDb server;
        const QString lock = world.lockName();
        const QString session = server.scalar(QStringLiteral("SELECT IS_USED_LOCK('%1')").arg(lock)).toString();
        QVERIFY(!session.isEmpty());
        server.exec(QStringLiteral("KILL ") + session);
        // The server frees the lock once the killed session has ended; the gateway waits a second before trying again.
        QCOMPARE(server.scalar(QStringLiteral("SELECT GET_LOCK('%1', 5)").arg(lock)).toInt(), 1);
        const int marked = world.markedInKovra();

        // At most the event under way when the session was killed is finished; no event after it starts.
        QTest::qWait(3000);
        const int afterLoss = world.markedInKovra();
        QVERIFY2(afterLoss <= marked + 1, qPrintable(QStringLiteral("%1 then %2").arg(marked).arg(afterLoss)));
        QVERIFY(afterLoss < backlog.forwardOrders);
        QTest::qWait(2000);
        QCOMPARE(world.markedInKovra(), afterLoss);
        QCOMPARE(gateway.role(), QStringLiteral("standby"));
        const QString own = server.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toString();
        QVERIFY2(
            gateway.output().contains(QStringLiteral("] Error : the lease was lost: ")) &&
                gateway.output().contains(
                    QStringLiteral("] standby: another gateway is active (session %1 of the gateway server)").arg(own)),
            qPrintable(gateway.output()));

        // Given back, the lease is the gateway's again, and it drains the rest.
        QCOMPARE(server.scalar(QStringLiteral("SELECT RELEASE_LOCK('%1')").arg(lock)).toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(world.drained(), 120000);
        QCOMPARE(gateway.role(), QStringLiteral("active"));
        QVERIFY2(gateway.terminate(), qPrintable(gateway.output().right(3000)));
        verifyDeliveredExactlyOnce(*world.kovra, *world.gateway, backlog);
    }

    // Settings that name other databases give the lease up and take the new pair's; other changes keep it.
    void newDatabasesTakeTheirOwnLease()
    {
        TestDb server;
        for (const char *name : {"leasemove_a_k", "leasemove_a_g", "leasemove_b_k", "leasemove_b_g"})
            server.recreateDatabase(QLatin1String(name));
        const QList<QVariantList> identity = server.query(QStringLiteral("SELECT @@hostname, @@port"));
        const QString host = identity.value(0).value(0).toString();
        const int port = identity.value(0).value(1).toInt();
        const auto holderOf = [&](const char *pair) {
            const QString lock =
                kgw::GatewayLease::lockName({host, port, QStringLiteral("leasemove_%1_k").arg(QLatin1String(pair))},
                                            {host, port, QStringLiteral("leasemove_%1_g").arg(QLatin1String(pair))});
            return server.scalar(QStringLiteral("SELECT IS_USED_LOCK('%1')").arg(lock)).toString();
        };
        ProgramFolder model;
        writeSplitConfig(QStringLiteral("leasemove_a_k"), 0, QStringLiteral("leasemove_a_g"), 0);
        Gateway gateway(model);
        QTRY_VERIFY_WITH_TIMEOUT(!holderOf("a").isEmpty(), 30000);
        const QString session = holderOf("a");

        gateway.replaceInConfig("<TRACKDATE_DD>12</TRACKDATE_DD>", "<TRACKDATE_DD>13</TRACKDATE_DD>");
        QTest::qWait(2500);
        QCOMPARE(holderOf("a"), session);

        gateway.replaceInConfig("leasemove_a_", "leasemove_b_");
        QTRY_VERIFY_WITH_TIMEOUT(holderOf("a").isEmpty() && !holderOf("b").isEmpty(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(gateway.role(), QStringLiteral("active"), 30000);
        QVERIFY2(gateway.terminate(), qPrintable(gateway.output().right(3000)));
    }
};

QTEST_GUILESS_MAIN(TestStandby)
#include "tst_standby.moc"
