#include "trackingrows.h"

#include "connectors/bridge.h"

#include <QStringList>

namespace kgw {

namespace {

const QString KovraPendingSql = QStringLiteral(
    "select * from lab_lis_track where gateway_flag=0 or gateway_flag is null  order by lab_lis_track_id ");
const QString GatewayPendingSql = QStringLiteral(
    "select * from login_lab_lis_track where gateway_flag=0 or gateway_flag is null  order by lab_lis_track_id");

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

void MarkTrackingRow(Direction direction, qint64 trackId)
{
    const QString sql = trackingRowSql(direction, trackId);
    ClientDataSet row;
    row.SetData(direction == Direction::Kovra ? KovraGetDataSetOrRaise(sql) : GatewayGetDataSetOrRaise(sql));
    if (row.RecordCount() == 0)
        return;
    row.First();
    row.Edit();
    row.FieldByName(QStringLiteral("gateway_flag")).SetAsString(QStringLiteral("1"));
    row.Post();
    SendChanges(row, sql, trackingRowWrite(direction));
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
    return trackingRowsSelect(direction) + QStringLiteral("lab_lis_track_id in (") + ids.join(QLatin1Char(',')) +
           QLatin1Char(')');
}

QSet<qint64> trackIdsOf(ClientDataSet &trackingRows)
{
    QSet<qint64> ids;
    for (trackingRows.First(); !trackingRows.Eof(); trackingRows.Next())
        ids.insert(trackingRows.FieldByName(QStringLiteral("lab_lis_track_id")).AsInteger());
    return ids;
}

} // namespace kgw
