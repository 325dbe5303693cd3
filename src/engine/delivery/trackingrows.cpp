/*
 * Marks tracking rows handled by setting gateway_flag to 1 in a client data set and sending that
 * change with SendChanges. PendingRowMarks sends it from the pass's own pending row, falling back
 * on MarkTrackingRow, which reads the row again, when that row is not at the cursor or no longer
 * matches.
 */
#include "trackingrows.h"

#include "connectors/bridge.h"
#include "dataset/deltapacket.h"

#include <QStringList>

namespace kgw {

namespace {

const QString KovraPendingSql = QStringLiteral(
    "select * from lab_lis_track where gateway_flag=0 or gateway_flag is null  order by lab_lis_track_id ");
const QString GatewayPendingSql = QStringLiteral(
    "select * from login_lab_lis_track where gateway_flag=0 or gateway_flag is null  order by lab_lis_track_id");

// Ends in "where " so each caller appends its own condition.
QString trackingRowsSelect(Direction direction)
{
    return direction == Direction::Kovra ? QStringLiteral("select * from lab_lis_track where ")
                                         : QStringLiteral("select * from login_lab_lis_track where ");
}

} // namespace

QByteArray ReadPendingTrackingRows(Direction direction)
{
    return direction == Direction::Kovra ? KovraGetDataSetOrRaise(KovraPendingSql)
                                         : GatewayGetDataSetOrRaise(GatewayPendingSql);
}

QString trackingRowSql(Direction direction, qint64 trackId)
{
    return trackingRowsSelect(direction) + QStringLiteral("lab_lis_track_id=") + QString::number(trackId);
}

bool ReadTrackingRow(Direction direction, qint64 trackId, ClientDataSet &row)
{
    const QString sql = trackingRowSql(direction, trackId);
    // The packet replaces whatever the row set held; an empty result means the row is gone.
    row.SetData(direction == Direction::Kovra ? KovraGetDataSetOrRaise(sql) : GatewayGetDataSetOrRaise(sql));
    if (row.RecordCount() == 0)
        return false;
    row.First();
    return true;
}

void MarkTrackingRow(Direction direction, qint64 trackId)
{
    ClientDataSet row;
    // Nothing is appended for a missing row, so the mark never recreates it.
    if (!ReadTrackingRow(direction, trackId, row))
        return;
    row.Edit();
    row.FieldByName(QStringLiteral("gateway_flag")).SetAsString(QStringLiteral("1"));
    row.Post();
    SendChanges(row, trackingRowSql(direction, trackId), trackingRowWrite(direction));
}

PendingRowMarks::PendingRowMarks(Direction direction, ClientDataSet &pending)
    : m_direction(direction), m_pending(pending), m_noRows(pending.GetFieldsData())
{}

void PendingRowMarks::mark(qint64 trackId) const
{
    const QString lab_lis_track_id = QStringLiteral("lab_lis_track_id");
    // At the end, on an empty set, or on a NULL or other id, the cursor's row cannot serve.
    if (m_pending.Eof() || m_pending.RecordCount() == 0 || m_pending.FieldByName(lab_lis_track_id).IsNull() ||
        m_pending.FieldByName(lab_lis_track_id).AsInteger() != trackId) {
        MarkTrackingRow(m_direction, trackId);
        return;
    }
    // The row as read is the change's original, the flag its one changed value.
    ClientDataSet row;
    row.SetData(m_noRows);
    row.Append();
    for (int i = 0; i < m_pending.FieldCount(); ++i)
        row.Fields(i).SetAsVariant(m_pending.Fields(i).AsVariant());
    row.Post();
    // Merging the change log turns the appended copy into the original, so the next edit goes out
    // as an update.
    row.MergeChangeLog();
    row.Edit();
    row.FieldByName(QStringLiteral("gateway_flag")).SetAsString(QStringLiteral("1"));
    row.Post();
    try {
        SendChanges(row, trackingRowSql(m_direction, trackId), trackingRowWrite(m_direction));
    } catch (const Outage &) {
        // An outage goes on unchanged, so the direction ends.
        throw;
    } catch (const Error &e) {
        // Only the refusal of a row no longer as read is handled by reading again; any other error
        // stands.
        if (!e.message().endsWith(QLatin1String(RowNotAsReadMessage)))
            throw;
        MarkTrackingRow(m_direction, trackId);
    }
}

WriteTarget trackingRowWrite(Direction direction)
{
    return direction == Direction::Kovra
               ? WriteTarget{Database::Kovra, QStringLiteral("lab_lis_track"), {}, {}, true}
               : WriteTarget{Database::Gateway, QStringLiteral("login_lab_lis_track"), {}, {}, true};
}

QString trackingRowsSql(Direction direction, const QList<qint64> &trackIds)
{
    QStringList ids;
    ids.reserve(trackIds.size());
    for (qint64 id : trackIds)
        ids << QString::number(id);
    // Ids 3 and 7 in Kovra give select * from lab_lis_track where lab_lis_track_id in (3,7).
    return trackingRowsSelect(direction) + QStringLiteral("lab_lis_track_id in (") + ids.join(QLatin1Char(',')) +
           QLatin1Char(')');
}

QSet<qint64> trackIdsOf(ClientDataSet &trackingRows)
{
    QSet<qint64> ids;
    // The loop leaves the cursor past the last row.
    for (trackingRows.First(); !trackingRows.Eof(); trackingRows.Next())
        ids.insert(trackingRows.FieldByName(QStringLiteral("lab_lis_track_id")).AsInteger());
    return ids;
}

} // namespace kgw
