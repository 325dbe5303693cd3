/*
 * Builds the operator's event list by joining the failure records of EventStateStore with each
 * direction's pending tracking rows. ListEvents splits the failures by direction and has
 * listPending walk that direction's pending rows, taking a row's failure record where one exists
 * and a plain pending row otherwise. When a direction's rows cannot be read, its failures alone
 * are listed, sorted by track id, and the reason is added to problems together with the direction.
 */
#include "eventlist.h"

#include "config/error.h"
#include "config/gwconfig.h"
#include "dataset/clientdataset.h"
#include "engine/delivery/trackingrows.h"
#include "engine/host/passcommon.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace kgw {

namespace {

EventRow rowOf(const FailureRecord &failure)
{
    EventRow row;
    row.direction = failure.direction;
    row.trackId = failure.trackId;
    row.labOrderNumber = failure.labOrderNumber;
    // A row with a failure record is parked or failing; pending is kept for rows that have none.
    row.state = failure.parked ? EventState::Parked : EventState::Failing;
    row.attempts = failure.attempts;
    row.lastError = failure.lastError;
    row.lastFailure = failure.lastFailure;
    return row;
}

// The pending rows of one direction merged with their failures; false (with the reason) when the table could not be
// read, in which case the caller shows the failures alone.
bool listPending(Direction direction, const QHash<qint64, FailureRecord> &failures, QList<EventRow> &rows,
                 QString &problem)
{
    try {
        ClientDataSet pending;
        pending.SetData(ReadPendingTrackingRows(direction));
        const QDate trackDate = direction == Direction::Kovra ? ReadKovraTrackDate() : ReadGatewayTrackDate();
        for (pending.First(); !pending.Eof(); pending.Next()) {
            // Rows dated before the direction's track date are skipped even when they have a
            // failure record.
            if (isBeforeTrackDate(pending.FieldByName(QStringLiteral("lab_lis_track_datetime")), trackDate))
                continue;
            const qint64 trackId = pending.FieldByName(QStringLiteral("lab_lis_track_id")).AsInteger();
            // Only pending rows are listed, so a failure record whose track id is no longer
            // pending does not appear while the table can be read.
            if (const auto failure = failures.constFind(trackId); failure != failures.constEnd()) {
                rows.append(rowOf(*failure));
                continue;
            }
            EventRow row;
            row.direction = direction;
            row.trackId = trackId;
            row.labOrderNumber = pending.FieldByName(QStringLiteral("lab_order_number")).AsString();
            rows.append(row);
        }
        return true;
    } catch (const std::exception &e) {
        // Any std::exception, whether from the read of the rows or of the track date, becomes this
        // text, with the direction's name and the error's message.
        problem =
            QStringLiteral("The %1 tracking rows could not be read: %2")
                .arg(direction == Direction::Kovra ? QStringLiteral("Kovra") : QStringLiteral("gateway"), messageOf(e));
        return false;
    }
}

} // namespace

QString eventStateName(EventState state)
{
    switch (state) {
    case EventState::Pending:
        return QStringLiteral("pending");
    case EventState::Failing:
        return QStringLiteral("failing");
    case EventState::Parked:
        return QStringLiteral("parked");
    }
    // Reached only for a value outside the three enumerators, which gives an empty name.
    return QString();
}

EventList ListEvents()
{
    EventList list;
    // The failures are read once and split by direction below, with one hash per direction keyed
    // by track id.
    const QList<FailureRecord> failures = EventStateStore().failures();
    for (const Direction direction : {Direction::Kovra, Direction::Gateway}) {
        QHash<qint64, FailureRecord> ofDirection;
        for (const FailureRecord &failure : failures) {
            if (failure.direction == direction)
                ofDirection.insert(failure.trackId, failure);
        }
        QString problem;
        if (listPending(direction, ofDirection, list.rows, problem))
            continue;
        list.problems << problem;
        list.unreadable << direction;
        // QHash values come in no set order, so the failures are sorted by track id before they
        // are listed.
        QList<FailureRecord> known = ofDirection.values();
        std::sort(known.begin(), known.end(),
                  [](const FailureRecord &a, const FailureRecord &b) { return a.trackId < b.trackId; });
        for (const FailureRecord &failure : known)
            list.rows.append(rowOf(failure));
    }
    return list;
}

} // namespace kgw
