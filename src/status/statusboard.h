#pragma once

#include "connectors/connectiontest.h"
#include "engine/tools/eventlist.h"
#include "statussnapshot.h"

#include <QMutex>
#include <QObject>

class QThread;

namespace kgw {

class PassScheduler;

// Follows the scheduler and keeps the status up to date: every ended pass adds its report, every connection test
// its answers (and how the sessions travelled), every change of the lease whether this gateway is active. The counts of
// pending, failing and parked rows come from the same list as `kovragw-ctl events`; they are read on a thread of their
// own (reading the tracking tables may wait for a server) at start and after every pass, so a request for the status
// never waits for a database.
class StatusBoard : public QObject {
    Q_OBJECT
public:
    explicit StatusBoard(PassScheduler &scheduler, QObject *parent = nullptr);
    // Waits for a count still being read.
    ~StatusBoard() override;

    const StatusSnapshot &snapshot() const { return m_status; }

    // Reads the counts again (now, or once the reading in progress has ended).
    void refreshEventCounts();

signals:
    void eventCountsRefreshed();
    // Emitted by the counting thread once its list is handed over; taken on the board's own thread. A signal connected
    // here, not a queued call of a member: the call's slot object would be made on the counting thread and run on this
    // one, handed over inside Qt where a race detector cannot see it.
    void countsCounted();

private:
    void passFinished(const PassReport &report);
    void connectionsProbed(const ConnectionProbe &kovra, const ConnectionProbe &gateway);
    void countsHandedOver();
    void eventCountsRead(const EventList &list, const QString &error);

    StatusSnapshot m_status;
    // The counting thread hands its list (or why there is none) over under this lock, which a race detector sees,
    // rather than in a queued functor (freed on this thread from memory the other one filled).
    QMutex m_countedLock;
    EventList m_countedList;
    QString m_countedError;
    QThread *m_counting = nullptr;
    bool m_countAgain = false;
};

} // namespace kgw
