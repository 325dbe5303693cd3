#include "trackingrows.h"

#include "connectors/bridge.h"

namespace kgw {

namespace {

const QString KovraPendingSql = QStringLiteral(
    "select * from lab_lis_track where gateway_flag=0 or gateway_flag is null  order by lab_lis_track_id ");
const QString GatewayPendingSql = QStringLiteral(
    "select * from login_lab_lis_track where gateway_flag=0 or gateway_flag is null  order by lab_lis_track_id");

} // namespace

QByteArray ReadPendingTrackingRows(Direction direction)
{
    return direction == Direction::Kovra ? KovraGetDataSetOrRaise(KovraPendingSql)
                                         : GatewayGetDataSetOrRaise(GatewayPendingSql);
}

QString trackingRowSql(Direction direction, qint64 trackId)
{
    return (direction == Direction::Kovra
                ? QStringLiteral("select * from lab_lis_track where lab_lis_track_id=")
                : QStringLiteral("select * from login_lab_lis_track where lab_lis_track_id=")) +
           QString::number(trackId);
}

QSet<qint64> trackIdsOf(ClientDataSet &trackingRows)
{
    QSet<qint64> ids;
    for (trackingRows.First(); !trackingRows.Eof(); trackingRows.Next())
        ids.insert(trackingRows.FieldByName(QStringLiteral("lab_lis_track_id")).AsInteger());
    return ids;
}

} // namespace kgw
