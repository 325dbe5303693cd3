#pragma once

// Each tracking row is a unit of work of its own: what goes wrong with one row is logged with the row's id and
// the reason, counted against that row, and the direction goes on with the next one. Only a database or a library
// that does not answer ends the direction (every later row would fail alike), and such failures are not the row's:
// they are not counted. A row that failed MAX_ATTEMPTS times is parked: passes leave it alone until an operator
// retries it (kovragw-ctl events retry).

#include "engine/host/passhost.h"
#include "engine/host/passreport.h"
#include "eventstate.h"
#include "tablekinds.h"

#include <QSet>
#include <QString>

#include <functional>

namespace kgw {

enum class RowEnd { Done, Stopped };

class EventUnitRunner {
public:
    EventUnitRunner(PassHost &host, Direction direction, DirectionReport &report);

    EventStateStore &state() { return m_state; }

    // Rows that this pass must not take up: parked ones, and those that already failed in an earlier step.
    bool passesOver(qint64 trackId) const;
    // The pending rows as the database lists them now; what is remembered about any other row is dropped.
    void keepOnly(const QSet<qint64> &pendingTrackIds);

    enum class Outcome { Done, Failed, Stopped, Outage };
    // Runs one row's work (or one step of it). `completesRow`: success means the row is delivered and marked, so
    // what was remembered about it goes. An Outage means the direction must end now.
    Outcome run(qint64 trackId, const QString &labOrderNumber, bool completesRow, const std::function<RowEnd()> &work);

    // "Kovra lab_lis_track_id=5, lab_order_number '1234'": the row at fault, as messages name it ("..., no
    // lab_order_number" for a row whose number is NULL or empty).
    static QString rowLabel(Direction direction, qint64 trackId, const QString &labOrderNumber);

private:
    void failed(qint64 trackId, const QString &labOrderNumber, const QString &message, Outcome &outcome);

    PassHost &m_host;
    Direction m_direction;
    DirectionReport &m_report;
    EventStateStore m_state;
    TableKinds m_tables;
    int m_maxAttempts;
    QSet<qint64> m_parked;
    QSet<qint64> m_failedThisPass;
};

} // namespace kgw
