// kovragw-ctl run: synchronisation passes without a window, also as a systemd service. The headless host prints
// process lines to stdout and error lines to stderr (the journal, under systemd; both also reach the daily log file);
// the runtime around the passes (lock, settings, log retention, lease, scheduler, status) is built as the window's.

#include "commands.h"
#include "output.h"
#include "servicenotify.h"

#include "config/error.h"
#include "config/gwconfig.h"
#include "connectors/connectiontest.h"
#include "engine/host/passhost.h"
#include "engine/running/gatewaylease.h"
#include "engine/running/gatewayruntime.h"
#include "engine/running/passscheduler.h"
#include "engine/running/processthread.h"
#include "status/statusservice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTime>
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

// A failed connection test is named on stderr with its reason; true when both answered.
bool reportConnections(const QString &kovraError, const QString &gatewayError)
{
    if (!kovraError.isEmpty())
        printErr(QStringLiteral("kovragw-ctl: cannot connect to the Kovra database: ") + kovraError);
    if (!gatewayError.isEmpty())
        printErr(QStringLiteral("kovragw-ctl: cannot connect to the gateway database: ") + gatewayError);
    return kovraError.isEmpty() && gatewayError.isEmpty();
}

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void requestStop(int)
{
    g_stopRequested = 1;
}

// Until this run holds the lease or knows that another gateway does (or the time is up): the lease's state then.
LeaseState awaitLease(GatewayLease &lease)
{
    constexpr int DecisionMs = 30000;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&lease, &GatewayLease::stateChanged, &loop, [&loop](const LeaseState &state) {
        if (state.active || (state.decided && state.problem.isEmpty()))
            loop.quit();
    });
    lease.start();
    timeout.start(DecisionMs);
    loop.exec();
    return lease.state();
}

int runOnce(GatewayRuntime &runtime)
{
    runtime.removeOldLogs();
    if (!reportConnections(TestConnectionReason(ConfigSection::Kovra), TestConnectionReason(ConfigSection::Gateway)))
        return 1;
    // One pass, too, only by the gateway that holds the lease. Standing by is no failure: the lease's line says who
    // is active.
    const LeaseState state = awaitLease(runtime.lease());
    PassHost &host = runtime.host();
    if (!state.active) {
        if (state.decided && state.problem.isEmpty())
            return 0;
        printErr(QStringLiteral("kovragw-ctl: ") + state.text());
        return 1;
    }
    host.FConnectionReady = true;
    TProcessThread pass(host);
    pass.Execute();
    // A script must see that an event was left pending by an error, not only that the pass ran.
    return pass.report().leftPendingByError() ? 1 : 0;
}

// Passes at every tick while the connections are ready, connection retries every 5 s while they are not, until a
// stop signal: then the scheduling ends, a running pass finishes its record, and the run exits.
int runScheduled(GatewayRuntime &runtime, int intervalSeconds)
{
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    ServiceNotifier notifier;
    PassHost &host = runtime.host();
    PassScheduler &scheduler = runtime.scheduler();
    QObject::connect(&scheduler, &PassScheduler::leaseChanged, &notifier,
                     [&notifier](const LeaseState &state) { notifier.status(state.text()); });
    QObject::connect(&scheduler, &PassScheduler::connectionsTested, &scheduler,
                     [&notifier](const QString &kovraError, const QString &gatewayError) {
                         if (!reportConnections(kovraError, gatewayError))
                             notifier.status(QStringLiteral("waiting for the databases"));
                     });
    QObject::connect(&scheduler, &PassScheduler::passFinished, &scheduler, [&host, &notifier] {
        notifier.status(QStringLiteral("%1 passes, the last ended at %2")
                            .arg(host.FWorkProcessCount.load())
                            .arg(QTime::currentTime().toString(u"hh:mm:ss")));
    });
    QObject::connect(&scheduler, &PassScheduler::finished, QCoreApplication::instance(), &QCoreApplication::quit);

    // A signal handler may only set a flag; the event loop looks at it.
    QTimer signalPoll;
    signalPoll.setInterval(100);
    QObject::connect(&signalPoll, &QTimer::timeout, [&] {
        if (!g_stopRequested)
            return;
        signalPoll.stop();
        notifier.stopping();
        scheduler.shutdown();
    });
    signalPoll.start();

    runtime.addService<StatusService>();
    runtime.start();
    scheduler.testConnections();
    scheduler.startConnectionRetry();
    scheduler.start(intervalSeconds);
    notifier.ready();
    QCoreApplication::exec();
    return 0;
}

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

    HeadlessHost host; // before the runtime, which it outlives
    // Two runs on one program folder would forward every event twice.
    GatewayRuntime runtime;
    if (!runtime.acquireLock()) {
        printErr(QStringLiteral("kovragw-ctl: ") + runtime.lockRefusal());
        return 1;
    }
    // Start-up writes the default gwconfig.xml when there is none; nothing else does.
    try {
        WriteDefaultConfigFile();
    } catch (const ConfigError &e) {
        printErr(QStringLiteral("kovragw-ctl: ") + e.message());
        return 1;
    }
    // A service does not start on a setting it cannot use: the journal names it, and nothing runs on a guess. (The
    // window runs on with the default instead, and says so.)
    const QStringList problems = runtime.readSettings();
    for (const QString &problem : problems)
        printErr(QStringLiteral("kovragw-ctl: ") + problem);
    if (!problems.isEmpty())
        return 1;

    runtime.attachHost(host);
    return once ? runOnce(runtime) : runScheduled(runtime, interval);
}

} // namespace kgw::ctl
