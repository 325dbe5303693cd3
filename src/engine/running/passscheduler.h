#pragma once

#include "connectors/connectiontest.h"
#include "engine/host/passhost.h"
#include "engine/host/passreport.h"
#include "gatewaylease.h"
#include "passworker.h"

#include <QObject>

#include <functional>

class QThread;
class QTimer;

namespace kgw {

// When passes run; the main window and the headless run drive the same scheduler.
//
// The pass timer starts a pass at a tick when both connections are ready, the scheduler is armed (FCanStartProcess,
// re-armed by every pass as it ends) and no pass runs: never two at once, also not right after a stop while the
// stopped pass still finishes its record. The connection retry tests both databases every 5 seconds while they are
// not ready, on a thread of its own, so a server that does not answer holds up neither the window nor a stop signal.
// With a gateway lease attached, a tick starts a pass only while this gateway holds the lease (FLeaseHeld).
// Everything here runs on the thread that owns the scheduler; the signals are emitted there.
class PassScheduler : public QObject {
    Q_OBJECT
public:
    // The connection test of one database: an empty error when it answered, otherwise why not. It may throw.
    using ConnectionTest = std::function<ConnectionProbe(ConfigSection)>;
    // One pass on the host; it re-arms the scheduler (FCanStartProcess) as it ends. It runs on the pass worker's
    // thread, which lives from pass to pass while passes are scheduled (see PassWorker).
    using PassWork = std::function<PassReport()>;

    static constexpr int ConnectionRetryMs = 5000;

    explicit PassScheduler(PassHost &host, QObject *parent = nullptr);
    // Asks a running pass to stop and waits for it, and for a connection test still waiting for its server.
    ~PassScheduler() override;

    PassHost &host() { return m_host; }

    // Both default to the real thing: a TProcessThread's pass on the host, ProbeConnection.
    void setPassWork(PassWork work) { m_passWork = std::move(work); }
    void setConnectionTest(ConnectionTest test) { m_connectionTest = std::move(test); }

    // Object names for the pass timer and the connection retry timer, for a front end that finds its timers by name.
    void nameTimers(const QString &passTimer, const QString &retryTimer);

    // Arms the scheduler and starts the pass timer; the first pass waits for the first tick.
    void start(int intervalSeconds);
    // No more passes; a running one is asked to end after its current record. Returns at once; the pass worker and
    // its database sessions end once the pass under way has finished.
    void stop();
    // Stop and wait, without blocking: stop(), the connection retry ends too, and finished() follows (from the event
    // loop) once neither a pass, nor the pass worker, nor a connection test runs any more.
    void shutdown();

    // The lease that decides whether this gateway runs passes or stands by; its changes are passed on as
    // leaseChanged. Without one, the passes run as they always did.
    void setLease(GatewayLease *lease);
    LeaseState leaseState() const { return m_leaseState; }

    // Tests both connections every 5 seconds while they are not ready.
    void startConnectionRetry();
    // One test of both connections now, off this thread; nothing when one is still running.
    void testConnections();

    // What a tick of the pass timer does.
    void tick();

    bool isScheduling() const;
    bool passRunning() const { return m_passRunning; }
    // The pass worker's thread (with its database sessions) is there: from the first pass until after Stop.
    bool workerRunning() const { return m_worker != nullptr; }
    bool connectionTestRunning() const { return m_connectionThread != nullptr; }

signals:
    void passStarted();
    // The pass has ended, with what it did.
    void passFinished(const kgw::PassReport &report);
    // A tick found the connections not ready.
    void tickWithoutConnection();
    void connectionTestStarted();
    // The Kovra answer, as soon as it is known (before the gateway test ends).
    void kovraConnectionTested(const QString &error);
    // Both answers; FConnectionReady already holds the outcome. connectionsProbed also tells how the sessions
    // travelled; connectionsTested follows it at once.
    void connectionsProbed(const kgw::ConnectionProbe &kovra, const kgw::ConnectionProbe &gateway);
    void connectionsTested(const QString &kovraError, const QString &gatewayError);
    void leaseChanged(const kgw::LeaseState &state);
    // After shutdown(): nothing runs any more.
    void finished();

    // Internal: the test thread's answers, carried to the scheduler's thread as queued signals (their arguments are
    // copied into the event, so nothing the thread made is freed under it on the other side).
    void kovraTestAnswered(const QString &error);
    void testsAnswered(const kgw::ConnectionProbe &kovra, const kgw::ConnectionProbe &gateway);

private:
    void startPass();
    void passEnded(const PassReport &report);
    void endWorkerWhenIdle();
    void workerEnded();
    void connectionTestEnded(const ConnectionProbe &kovra, const ConnectionProbe &gateway);
    void finishShutdownWhenIdle();

    PassHost &m_host;
    PassWork m_passWork;
    ConnectionTest m_connectionTest;
    QTimer *m_passTimer = nullptr;
    QTimer *m_retryTimer = nullptr;
    PassWorker *m_worker = nullptr;
    bool m_passRunning = false;
    bool m_workerEnding = false; // asked to end; a new one is made once it has
    QThread *m_connectionThread = nullptr;
    bool m_shuttingDown = false;
    LeaseState m_leaseState{true, true, {}, {}, {}}; // without a lease: active, as gateways always were
};

} // namespace kgw
