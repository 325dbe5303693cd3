/*
 * Keeps the StatusSnapshot that the status server reads, fed by scheduler signals on the board's
 * thread. Pass reports add to per-direction totals, connection probes set each database's state,
 * and lease changes replace the lease. Event counts are read on a worker thread started by
 * refreshEventCounts. The worker stores its result under m_countedLock and emits countsCounted,
 * which is queued back to countsHandedOver and then eventCountsRead. One worker runs at a time; a
 * refresh asked for meanwhile sets m_countAgain and starts a new read once the current result has
 * been taken.
 */
#include "statusboard.h"

#include "config/error.h"
#include "config/programfolder.h"
#include "engine/running/passscheduler.h"

#include <QDir>
#include <QThread>

#include <exception>
#include <utility>

namespace kgw {

namespace {

// Totals grow over the program's life while lastPass is replaced; two reports delivering 3 and 5
// give delivered 8.
void addPass(DirectionStatus &direction, const DirectionReport &report)
{
    if (!report.ran)
        return; // no mapping store, or the connections were not ready: nothing to tell
    direction.lastPass = report;
    direction.delivered += report.delivered;
    direction.failures += report.failed;
}

// An empty error means up.
void addTest(DatabaseStatus &database, const ConnectionProbe &probe)
{
    database.tested = true;
    database.up = probe.error.isEmpty();
    database.security = probe.security;
    // lastError and lastErrorAt are written only on failure, so after recovery the last error
    // stays visible next to state up.
    if (!database.up) {
        database.lastError = probe.error;
        database.lastErrorAt = QDateTime::currentDateTime();
    }
}

void setCounts(DirectionStatus &status, Direction direction, const EventList &list, const QString &error)
{
    // A general error, or this direction being unreadable, resets the counts to unknown instead of
    // keeping old numbers.
    if (!error.isEmpty() || list.unreadable.contains(direction)) {
        status.events.reset();
        if (!error.isEmpty()) {
            status.eventsError = error;
        } else {
            // The matching problem line: problems and unreadable directions are appended together.
            status.eventsError = list.problems.value(int(list.unreadable.indexOf(direction)));
        }
        return;
    }
    EventCounts counts;
    for (const EventRow &row : list.rows) {
        if (row.direction != direction)
            continue;
        switch (row.state) {
        case EventState::Pending:
            ++counts.pending;
            break;
        case EventState::Failing:
            ++counts.failing;
            break;
        case EventState::Parked:
            ++counts.parked;
            break;
        }
    }
    status.events = counts;
    // Cleared so that a direction that recovers stops showing its last failure.
    status.eventsError.clear();
}

} // namespace

StatusBoard::StatusBoard(PassScheduler &scheduler, QObject *parent) : QObject(parent)
{
    m_status.version = QStringLiteral(KGW_VERSION);
    m_status.programFolder = QDir::toNativeSeparators(programFolder());
    m_status.started = QDateTime::currentDateTime();
    connect(&scheduler, &PassScheduler::passFinished, this, &StatusBoard::passFinished);
    connect(&scheduler, &PassScheduler::connectionsProbed, this, &StatusBoard::connectionsProbed);
    // Queued, so countsHandedOver runs on the board's thread although the worker emits the signal.
    connect(this, &StatusBoard::countsCounted, this, &StatusBoard::countsHandedOver, Qt::QueuedConnection);
    // Read once before connecting, so the snapshot has a lease even if no change ever arrives.
    m_status.lease = scheduler.leaseState();
    connect(&scheduler, &PassScheduler::leaseChanged, this,
            [this](const LeaseState &lease) { m_status.lease = lease; });
    // The first counts are read at start, before any pass has finished.
    refreshEventCounts();
}

StatusBoard::~StatusBoard()
{
    // Joining before deleting keeps the worker, which captures `this`, from writing into a
    // destroyed board.
    if (m_counting) {
        m_counting->wait();
        delete m_counting;
    }
    // A count handed over when no event loop was left to take it goes under the lock it was handed over with.
    const QMutexLocker lock(&m_countedLock);
    m_countedList = {};
    m_countedError.clear();
}

void StatusBoard::passFinished(const PassReport &report)
{
    // Counts every finished pass, even one in which neither direction ran.
    ++m_status.passes;
    addPass(m_status.kovra, report.kovra);
    addPass(m_status.gateway, report.gateway);
    refreshEventCounts();
}

void StatusBoard::connectionsProbed(const ConnectionProbe &kovra, const ConnectionProbe &gateway)
{
    addTest(m_status.kovraDatabase, kovra);
    addTest(m_status.gatewayDatabase, gateway);
}

void StatusBoard::refreshEventCounts()
{
    if (m_counting) {
        // Any number of requests made during a read collapse into one more read.
        m_countAgain = true;
        return;
    }
    // The worker touches the board only through the two locked members and the signal; m_status
    // stays with the board's thread.
    m_counting = QThread::create([this] {
        EventList list;
        QString error;
        try {
            list = ListEvents();
        } catch (const std::exception &e) {
            // Any std::exception becomes the error text instead of ending the thread with an
            // exception.
            error = messageOf(e);
        }
        {
            const QMutexLocker lock(&m_countedLock);
            m_countedList = list;
            m_countedError = error;
        }
        // Emitted after the lock is released, so countsHandedOver can take the lock at once.
        emit countsCounted();
    });
    m_counting->start();
}

void StatusBoard::countsHandedOver()
{
    EventList list;
    QString error;
    {
        const QMutexLocker lock(&m_countedLock);
        // std::exchange leaves the shared members empty, so the list is not held twice.
        list = std::exchange(m_countedList, {});
        error = std::exchange(m_countedError, {});
    }
    eventCountsRead(list, error);
}

void StatusBoard::eventCountsRead(const EventList &list, const QString &error)
{
    setCounts(m_status.kovra, Direction::Kovra, list, error);
    setCounts(m_status.gateway, Direction::Gateway, list, error);
    // Emitting is the worker's last step, so this join is short; the QThread is deleted only once
    // it has finished.
    m_counting->wait();
    delete m_counting;
    m_counting = nullptr;
    emit eventCountsRefreshed();
    // m_counting is null by now, so the call below starts a new worker instead of setting the flag
    // again.
    if (m_countAgain) {
        m_countAgain = false;
        refreshEventCounts();
    }
}

} // namespace kgw
