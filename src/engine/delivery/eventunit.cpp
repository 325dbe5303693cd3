#include "eventunit.h"

#include "config/error.h"
#include "config/operationsettings.h"
#include "connectors/bridge.h"
#include "earlierwrites.h"
#include "engine/host/passcommon.h"

#include <exception>

namespace kgw {

namespace {

// MAX_ATTEMPTS as it stands now (an operator may change it while the program runs). A value that cannot be used was
// reported when the program started; here it quietly keeps the default, so it never stops a pass.
int maxAttempts()
{
    try {
        return ReadOperationSettings().maxAttempts;
    } catch (const ConfigError &) {
        return OperationSettings().maxAttempts;
    }
}

} // namespace

EventUnitRunner::EventUnitRunner(PassHost &host, Direction direction, DirectionReport &report)
    : m_host(host), m_direction(direction), m_report(report), m_maxAttempts(maxAttempts())
{
    m_parked = m_state.parkedIds(direction);
}

bool EventUnitRunner::passesOver(qint64 trackId) const
{
    return m_parked.contains(trackId) || m_failedThisPass.contains(trackId);
}

void EventUnitRunner::keepOnly(const QSet<qint64> &pendingTrackIds)
{
    m_state.forgetAllBut(m_direction, pendingTrackIds);
}

QString EventUnitRunner::rowLabel(Direction direction, qint64 trackId, const QString &labOrderNumber)
{
    const QString row = QStringLiteral("%1 lab_lis_track_id=%2")
                            .arg(direction == Direction::Kovra ? QStringLiteral("Kovra") : QStringLiteral("gateway"))
                            .arg(trackId);
    if (labOrderNumber.isEmpty())
        return row + QStringLiteral(", no lab_order_number");
    return row + QStringLiteral(", lab_order_number '%1'").arg(labOrderNumber);
}

EventUnitRunner::Outcome EventUnitRunner::run(qint64 trackId, const QString &labOrderNumber, bool completesRow,
                                              const std::function<RowEnd()> &work)
{
    Outcome outcome = Outcome::Done;
    try {
        const EventScope event(m_state, m_tables, m_direction, trackId, labOrderNumber);
        if (work() == RowEnd::Stopped) {
            m_report.stopped = true;
            return Outcome::Stopped;
        }
        if (completesRow) {
            ++m_report.delivered;
            m_state.forget(m_direction, trackId);
        }
        return Outcome::Done;
    } catch (const ConnectorSkipped &e) {
        // A session lost in the middle of the row's work may be the row's own doing (a statement the server will not
        // take and drops the session over): it counts against the row unless the connection tests fail too.
        if (e.reason() == SkipReason::DatabaseUnreachable) {
            failed(trackId, labOrderNumber, e.message(), outcome);
            return outcome;
        }
        // No session could be had, or the library is missing: the library or the database is at fault, not the row.
        // The message names which, and nothing is counted.
        m_report.endedByError = true;
        HandlePassError(m_host, e.message());
        return Outcome::Outage;
    } catch (const std::exception &e) { // the row's work may raise anything: it is the row's failure
        failed(trackId, labOrderNumber, messageOf(e), outcome);
    }
    return outcome;
}

void EventUnitRunner::failed(qint64 trackId, const QString &labOrderNumber, const QString &message, Outcome &outcome)
{
    const QString label = rowLabel(m_direction, trackId, labOrderNumber);
    m_host.logError(QStringLiteral(" Error : ") + message + QStringLiteral(" (") + label + QLatin1Char(')'));
    // A server that went away in the middle of the row's work: the row is not to blame, and the rows after it would
    // fail alike.
    if (!ReportConnections(m_host)) {
        m_report.endedByError = true;
        outcome = Outcome::Outage;
        return;
    }
    ++m_report.failed;
    m_failedThisPass.insert(trackId);
    outcome = Outcome::Failed;
    if (m_state.recordFailure(m_direction, trackId, labOrderNumber, message, m_maxAttempts)) {
        ++m_report.parked;
        m_parked.insert(trackId);
        m_host.logError(QStringLiteral(" Error : %1 is parked after %2 failed attempts; passes leave it alone until "
                                       "'kovragw-ctl events retry %3 %4'")
                            .arg(label)
                            .arg(m_maxAttempts)
                            .arg(directionName(m_direction))
                            .arg(trackId));
    }
}

} // namespace kgw
