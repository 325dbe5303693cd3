// kovragw-ctl run: synchronisation passes without a window. The headless host prints process lines to stdout and
// error lines to stderr (both also reach the daily log file); the scheduler behaves like the window's timers.

#include "commands.h"

#include "config/gwconfig.h"
#include "config/instancelock.h"
#include "engine/passhost.h"
#include "engine/processthread.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>

namespace kgw::ctl {

namespace {

class HeadlessHost : public LogOnlyPassHost {
public:
    void logLine(LogPane pane, const QString &line) override
    {
        if (pane == LogPane::Error)
            printErr(line);
        else
            printOut(line);
    }
};

// Both tests always run, as the window's reconnection does; a failure is named on stderr.
bool testConnections()
{
    const bool kovra = TestKovraConnection();
    const bool gateway = TestGatewayConnection();
    if (!kovra)
        printErr(QStringLiteral("kovragw-ctl: cannot connect to the Kovra database"));
    if (!gateway)
        printErr(QStringLiteral("kovragw-ctl: cannot connect to the gateway database"));
    return kovra && gateway;
}

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void requestStop(int)
{
    g_stopRequested = 1;
}

// The window's scheduler without the window: a pass at every tick of the flat-process timer when the connections
// are ready and no pass runs; connection retries every 5 s while they are not. A stop signal ends the scheduling,
// lets a running pass finish its record and end, and then quits.
class Scheduler {
public:
    Scheduler(HeadlessHost &host, int intervalSeconds) : m_host(host)
    {
        m_flatProcess.setInterval(intervalSeconds * 1000);
        QObject::connect(&m_flatProcess, &QTimer::timeout, [this] { flatProcessTick(); });
        m_testConnection.setInterval(5000);
        QObject::connect(&m_testConnection, &QTimer::timeout, [this] { testConnectionTick(); });
        m_signalPoll.setInterval(100);
        QObject::connect(&m_signalPoll, &QTimer::timeout, [this] {
            if (g_stopRequested)
                stop();
        });
    }

    void start()
    {
        m_host.FConnectionReady = testConnections();
        m_host.FCanStartProcess = true;
        m_flatProcess.start();
        m_testConnection.start();
        m_signalPoll.start();
    }

private:
    void flatProcessTick()
    {
        if (!m_host.FConnectionReady || !m_host.FCanStartProcess || m_worker)
            return;
        m_host.FStopProcess = false;
        m_host.FCanStartProcess = false;
        m_worker = new TProcessThread(m_host);
        // Handled on this thread (the timer's), never on the finishing worker's own.
        QObject::connect(m_worker, &QThread::finished, &m_flatProcess, [this] {
            delete m_worker;
            m_worker = nullptr;
            if (m_stopping)
                QCoreApplication::quit();
        });
        m_worker->start();
    }

    void testConnectionTick()
    {
        if (!m_host.FConnectionReady)
            m_host.FConnectionReady = testConnections();
    }

    void stop()
    {
        if (m_stopping)
            return;
        m_stopping = true;
        m_flatProcess.stop();
        m_testConnection.stop();
        m_signalPoll.stop();
        m_host.FStopProcess = true;
        if (!m_worker)
            QCoreApplication::quit();
    }

    HeadlessHost &m_host;
    QTimer m_flatProcess;
    QTimer m_testConnection;
    QTimer m_signalPoll;
    TProcessThread *m_worker = nullptr;
    bool m_stopping = false;
};

} // namespace

int runPasses(const QStringList &args)
{
    bool once = false;
    int interval = 4;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--once")) {
            once = true;
        } else if (args[i] == QLatin1String("--interval")) {
            bool ok = false;
            interval = i + 1 < args.size() ? args[++i].toInt(&ok) : 0;
            if (!ok || interval < 1)
                return usageError(QStringLiteral("--interval needs a whole number of seconds, at least 1"));
        } else {
            return usageError(QStringLiteral("unknown argument '%1' for 'run'").arg(args[i]));
        }
    }

    // Two runs on one program folder would forward every event twice.
    InstanceLock lock;
    if (!lock.acquire()) {
        printErr(QStringLiteral("kovragw-ctl: ") + lock.refusal());
        return 1;
    }

    HeadlessHost host;
    if (once) {
        if (!testConnections())
            return 1;
        host.FConnectionReady = true;
        TProcessThread pass(host);
        pass.Execute();
        // A script must see that an event was left pending by an error, not only that the pass ran.
        return pass.report().leftPendingByError() ? 1 : 0;
    }

    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    Scheduler scheduler(host, interval);
    scheduler.start();
    QCoreApplication::exec();
    return 0;
}

} // namespace kgw::ctl
