#include "passscheduler.h"

#include "processthread.h"

#include "config/error.h"

#include <QThread>
#include <QTimer>

namespace kgw {

namespace {

// A connection test must answer with a reason or nothing: anything thrown is a failed test. The tests run on a
// thread of their own, and nothing may leave it, whatever was thrown.
ConnectionProbe guardedTest(const PassScheduler::ConnectionTest &test, ConfigSection section)
{
    try {
        return test(section);
    } catch (const std::exception &e) {
        const QString message = messageOf(e);
        return {message.isEmpty() ? QStringLiteral("the connection test failed") : message, {}};
    } catch (...) {
        return {QStringLiteral("the connection test failed"), {}};
    }
}

} // namespace

PassScheduler::PassScheduler(PassHost &host, QObject *parent)
    : QObject(parent), m_host(host), m_passWork([this] {
          TProcessThread pass(m_host);
          pass.Execute();
          return pass.report();
      }),
      m_connectionTest([](ConfigSection section) { return ProbeConnection(section); })
{
    connect(
        this, &PassScheduler::kovraTestAnswered, this,
        [this](const QString &error) { emit kovraConnectionTested(error); }, Qt::QueuedConnection);
    connect(this, &PassScheduler::testsAnswered, this, &PassScheduler::connectionTestEnded, Qt::QueuedConnection);

    m_passTimer = new QTimer(this);
    connect(m_passTimer, &QTimer::timeout, this, &PassScheduler::tick);

    m_retryTimer = new QTimer(this);
    m_retryTimer->setInterval(ConnectionRetryMs);
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        if (!m_host.FConnectionReady)
            testConnections();
    });
}

PassScheduler::~PassScheduler()
{
    // Neither thread may outlive the host it works for.
    if (m_worker) {
        m_host.FStopProcess = true;
        delete m_worker; // waits for the pass under way
    }
    if (m_connectionThread) {
        m_connectionThread->wait();
        delete m_connectionThread;
    }
}

void PassScheduler::nameTimers(const QString &passTimer, const QString &retryTimer)
{
    m_passTimer->setObjectName(passTimer);
    m_retryTimer->setObjectName(retryTimer);
}

void PassScheduler::start(int intervalSeconds)
{
    m_host.FCanStartProcess = true;
    m_passTimer->setInterval(intervalSeconds * 1000);
    m_passTimer->start();
}

void PassScheduler::stop()
{
    m_passTimer->stop();
    m_host.FStopProcess = true;
    endWorkerWhenIdle();
}

void PassScheduler::shutdown()
{
    stop();
    m_retryTimer->stop();
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    // Always from the event loop, so a caller can connect to finished() after asking.
    QMetaObject::invokeMethod(this, &PassScheduler::finishShutdownWhenIdle, Qt::QueuedConnection);
}

void PassScheduler::setLease(GatewayLease *lease)
{
    m_leaseState = lease->state();
    connect(lease, &GatewayLease::stateChanged, this, [this](const LeaseState &state) {
        m_leaseState = state;
        emit leaseChanged(state);
    });
}

void PassScheduler::startConnectionRetry()
{
    m_retryTimer->start();
}

bool PassScheduler::isScheduling() const
{
    return m_passTimer->isActive();
}

void PassScheduler::tick()
{
    if (!m_host.FConnectionReady) {
        emit tickWithoutConnection();
        return;
    }
    if (!m_host.FLeaseHeld)
        return; // standing by: the lease's own messages say for whom
    if (m_host.FCanStartProcess && !passRunning() && !m_workerEnding && !m_shuttingDown)
        startPass();
}

void PassScheduler::startPass()
{
    m_host.FStopProcess = false;
    m_host.FCanStartProcess = false;
    if (!m_worker) {
        m_worker = new PassWorker(m_passWork, this);
        // Queued to this thread: the worker reports from its own.
        connect(
            m_worker, &PassWorker::passEnded, this, [this] { passEnded(m_worker->lastReport()); },
            Qt::QueuedConnection);
        connect(m_worker, &PassWorker::threadEnded, this, &PassScheduler::workerEnded, Qt::QueuedConnection);
    }
    m_passRunning = true;
    m_worker->runPass();
    emit passStarted();
}

void PassScheduler::passEnded(const PassReport &report)
{
    m_passRunning = false;
    emit passFinished(report);
    // After Stop the worker goes too, with its sessions; while passes are scheduled it waits for the next tick.
    if (!isScheduling() || m_shuttingDown)
        endWorkerWhenIdle();
}

void PassScheduler::endWorkerWhenIdle()
{
    if (m_worker && !m_passRunning && !m_workerEnding) {
        m_workerEnding = true;
        m_worker->end();
    }
}

void PassScheduler::workerEnded()
{
    // Deleted here (its thread joined) rather than by deleteLater, so the worker's last updates reach a host that
    // still exists.
    delete m_worker;
    m_worker = nullptr;
    m_workerEnding = false;
    if (m_shuttingDown)
        finishShutdownWhenIdle();
}

void PassScheduler::testConnections()
{
    if (m_connectionThread)
        return; // the previous test still waits for a server
    emit connectionTestStarted();
    const ConnectionTest test = m_connectionTest;
    m_connectionThread = QThread::create([this, test] {
        const ConnectionProbe kovra = guardedTest(test, ConfigSection::Kovra);
        emit kovraTestAnswered(kovra.error);
        const ConnectionProbe gateway = guardedTest(test, ConfigSection::Gateway);
        emit testsAnswered(kovra, gateway);
    });
    m_connectionThread->start();
}

void PassScheduler::connectionTestEnded(const ConnectionProbe &kovra, const ConnectionProbe &gateway)
{
    m_host.FConnectionReady = kovra.error.isEmpty() && gateway.error.isEmpty();
    m_connectionThread->wait();
    delete m_connectionThread;
    m_connectionThread = nullptr;
    emit connectionsProbed(kovra, gateway);
    emit connectionsTested(kovra.error, gateway.error);
    if (m_shuttingDown)
        finishShutdownWhenIdle();
}

void PassScheduler::finishShutdownWhenIdle()
{
    if (!m_shuttingDown || passRunning() || workerRunning() || connectionTestRunning())
        return;
    m_shuttingDown = false;
    emit finished();
}

} // namespace kgw
