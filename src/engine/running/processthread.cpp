#include "processthread.h"

#include "engine/passes/gatewaypass.h"
#include "engine/passes/kovrapass.h"

#include "config/error.h"

#include <exception>

namespace kgw {

namespace {

// A direction handles its own errors; this catches what escapes that handling (a failure inside the handler). It is
// the edge of the pass worker's thread: nothing may leave it, whatever was thrown.
template <typename Direction> DirectionReport runDirection(PassHost &host, Direction direction)
{
    try {
        return direction(host);
    } catch (const std::exception &e) {
        host.logError(QStringLiteral(" Error : ") + messageOf(e));
    } catch (...) {
        host.logError(QStringLiteral(" Error : unknown error"));
    }
    DirectionReport report;
    report.ran = true;
    report.endedByError = true;
    return report;
}

} // namespace

TProcessThread::TProcessThread(PassHost &host, QObject *parent) : QThread(parent), m_host(host) {}

TProcessThread::~TProcessThread()
{
    wait();
    m_host.setProgressPosition(0);
}

void TProcessThread::run()
{
    Execute();
}

PassReport TProcessThread::report() const
{
    QMutexLocker lock(&m_reportLock);
    return m_report;
}

void TProcessThread::Execute()
{
    {
        QMutexLocker lock(&m_reportLock);
        m_report = PassReport();
    }
    PassReport report;
    // A lease lost between the scheduler's look at it and this start raised FStopProcess before the scheduler
    // lowered it again for this pass: the lease itself is looked at here. Once the pass runs, losing the lease
    // raises FStopProcess, which each direction heeds before every event.
    const bool leaseHeld = m_host.FLeaseHeld;
    if (leaseHeld && !m_host.FStopProcess)
        report.kovra = runDirection(m_host, &ProcessKovraTracks);
    if (leaseHeld && !m_host.FStopProcess)
        report.gateway = runDirection(m_host, &ProcessGatewayTracks);
    m_host.FCanStartProcess = true;
    const int count = ++m_host.FWorkProcessCount;
    m_host.setWorkCaption(QStringLiteral("Working process (") + QString::number(count) + QLatin1Char(')'));
    // The report goes last, under the lock the scheduler reads it with: all the pass did with this worker is then
    // ordered before the scheduler reads and deletes it by a lock of our own, which a race detector sees too (Qt's
    // own locking between a thread's end and its finished signal is not built for one).
    QMutexLocker lock(&m_reportLock);
    m_report = report;
}

} // namespace kgw
