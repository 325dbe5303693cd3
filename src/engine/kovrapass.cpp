#include "kovrapass.h"

#include "config/gwconfig.h"
#include "connectors/bridge.h"
#include "enrichment.h"
#include "mapping/mappingstore.h"
#include "passcommon.h"
#include "transferrecords.h"

#include <QMap>

namespace kgw {

namespace {

const QString PendingTracksSql = QStringLiteral(
    "select * from lab_lis_track where gateway_flag=0 or gateway_flag is null  order by lab_lis_track_id ");

QString trackRowSql(qint64 trackId)
{
    return QStringLiteral("select * from lab_lis_track where lab_lis_track_id=") + QString::number(trackId);
}

QString orderRowsSql(const QString &table, const QString &orderNumber)
{
    return QStringLiteral("select * from ") + table + QStringLiteral(" where lab_order_number=") + orderNumber +
           QLatin1Char(' ');
}

// An event that Track turns forwarded, with the values its gateway copy is written from.
struct ForwardedEvent {
    int turns = 0;
    QVariant eventTime;
    QVariant orderNumber;
    QVariant trackType;
    QVariant trackId;
};

// Events are marked only once every active Track mapping of the pass has received them in full: a mark written by
// the first mapping's turn would hide the event from the mappings after it.
class ForwardedEvents {
public:
    void noteForwarded(ClientDataSet &pending)
    {
        const qint64 id = pending.FieldByName(QStringLiteral("lab_lis_track_id")).AsInteger();
        ForwardedEvent &event = m_events[id];
        if (event.turns == 0) {
            event.eventTime = pending.FieldByName(QStringLiteral("lab_lis_track_datetime")).AsVariant();
            event.orderNumber = pending.FieldByName(QStringLiteral("lab_order_number")).AsVariant();
            event.trackType = pending.FieldByName(QStringLiteral("lab_lis_track_type")).AsVariant();
            event.trackId = pending.FieldByName(QStringLiteral("lab_lis_track_id")).AsVariant();
        }
        ++event.turns;
    }

    // In ascending lab_lis_track_id order.
    QList<ForwardedEvent> completeAfter(int trackTurns) const
    {
        QList<ForwardedEvent> complete;
        for (const ForwardedEvent &event : m_events) {
            if (event.turns == trackTurns)
                complete.append(event);
        }
        return complete;
    }

private:
    QMap<qint64, ForwardedEvent> m_events;
};

void markKovraTrack(const QString &sql)
{
    ClientDataSet track;
    track.SetData(KovraGetDataSet(sql));
    // A tracking row deleted meanwhile is not recreated as a bare row holding only the flag.
    if (track.RecordCount() == 0)
        return;
    track.Edit();
    track.FieldByName(QStringLiteral("gateway_flag")).SetAsString(QStringLiteral("1"));
    track.Post();
    KovraUpdateDelta(track.Delta(), sql);
}

void writeGatewayCopy(const QString &sql, const ForwardedEvent &event)
{
    ClientDataSet track;
    track.SetData(GatewayGetDataSet(sql));
    track.Edit(); // an empty result starts a new row
    track.FieldByName(QStringLiteral("gateway_flag")).SetAsString(QStringLiteral("1"));
    track.FieldByName(QStringLiteral("lab_lis_track_datetime")).SetAsVariant(event.eventTime);
    track.FieldByName(QStringLiteral("lab_order_number")).SetAsVariant(event.orderNumber);
    track.FieldByName(QStringLiteral("lab_lis_track_type")).SetAsVariant(event.trackType);
    track.FieldByName(QStringLiteral("lab_lis_track_id")).SetAsVariant(event.trackId);
    track.Post();
    if (track.ChangeCount() > 0)
        GatewayUpdateDelta(track.Delta(), sql);
}

void markForwardedEvents(PassHost &host, const ForwardedEvents &forwarded, int trackTurns)
{
    for (const ForwardedEvent &event : forwarded.completeAfter(trackTurns)) {
        const QString sql = trackRowSql(event.trackId.toLongLong());
        if (host.MarkTrack)
            markKovraTrack(sql);
        writeGatewayCopy(sql, event);
    }
}

void copyMasterRows(const QString &target, ClientDataSet &kovraRows)
{
    const QString table = target.trimmed().toUpper();
    if (table == QLatin1String("LAB_HEAD")) {
        for (kovraRows.First(); !kovraRows.Eof(); kovraRows.Next())
            CopyMissingDoctor(kovraRows.FieldByName(QStringLiteral("doctor_code")).AsString());
    }
    if (table == QLatin1String("LAB_ORDER")) {
        for (kovraRows.First(); !kovraRows.Eof(); kovraRows.Next())
            CopyMissingLabItem(kovraRows.FieldByName(QStringLiteral("lab_items_code")).AsInteger());
    }
}

enum class TurnEnd { Done, Stopped };

// Forwards one pending event through one Track mapping. Stopped when a stop request cut the transfer short.
TurnEnd forwardEvent(PassHost &host, ClientDataSet &tables, ClientDataSet &pending, ForwardedEvents &forwarded)
{
    const QString source = tables.FieldByName(QStringLiteral("table_src_name")).AsString();
    const QString target = tables.FieldByName(QStringLiteral("table_target_name")).AsString();
    const QString orderNumber = pending.FieldByName(QStringLiteral("lab_order_number")).AsString();
    const QString gatewaySql = orderRowsSql(target, orderNumber);

    ClientDataSet kovraRows;
    kovraRows.SetData(KovraGetDataSet(orderRowsSql(source, orderNumber)));
    ClientDataSet gatewayRows;
    gatewayRows.SetData(GatewayGetDataSet(gatewaySql));

    host.setProgressMaximum(kovraRows.RecordCount());
    host.setProgressMinimum(0);
    host.setProgressPosition(0);

    ClientDataSet fieldMappings;
    ClientDataSet fieldMappingsCopy;
    LoadFieldMappings(tables, fieldMappings, fieldMappingsCopy);

    host.logProcess(QStringLiteral(" Start transfer data : ") + source.trimmed() + ForwardArrow + target.trimmed());
    const QString eventType = pending.FieldByName(QStringLiteral("lab_lis_track_type")).AsString().trimmed().toUpper();
    const bool complete =
        TransferRecords(host, kovraRows, gatewayRows, fieldMappings, fieldMappingsCopy, true, eventType);
    host.setProgressPosition(0);

    // What was posted before a stop still goes; the event itself stays pending.
    if (gatewayRows.ChangeCount() > 0)
        GatewayUpdateDelta(gatewayRows.Delta(), gatewaySql);
    if (!complete)
        return TurnEnd::Stopped;

    host.logProcess(QStringLiteral(" Transfer ") + source.trimmed() + QStringLiteral(" (") +
                    formatCount(kovraRows.RecordCount()) + QStringLiteral(" records) to ") + target.trimmed());
    forwarded.noteForwarded(pending);
    copyMasterRows(target, kovraRows);
    return TurnEnd::Done;
}

TurnEnd runTrackTurn(PassHost &host, ClientDataSet &tables, ForwardedEvents &forwarded)
{
    const QByteArray packet = GetPendingKovraTracks();
    if (packet.isEmpty())
        return TurnEnd::Done;
    ClientDataSet pending;
    pending.SetData(packet);
    if (!pending.Active() || pending.RecordCount() == 0)
        return TurnEnd::Done;

    host.logError(QLatin1Char(' ') + tables.FieldByName(QStringLiteral("table_src_name")).AsString().trimmed() +
                  ForwardArrow + tables.FieldByName(QStringLiteral("table_target_name")).AsString() + QLatin1Char(' '));

    for (pending.First(); !pending.Eof(); pending.Next()) {
        const QDate trackDate = ReadKovraTrackDate();
        if (isBeforeTrackDate(pending.FieldByName(QStringLiteral("lab_lis_track_datetime")), trackDate))
            continue;
        if (forwardEvent(host, tables, pending, forwarded) == TurnEnd::Stopped)
            return TurnEnd::Stopped;
    }
    return TurnEnd::Done;
}

void runPass(PassHost &host)
{
    ClientDataSet tables;
    LoadMappingStore(tables);
    UsePassOrder(tables);
    host.setStatusText(dataFileText());

    const int count = tables.RecordCount();
    if (count == 0)
        return;
    host.trimLogPanes();

    ForwardedEvents forwarded;
    int trackTurns = 0;
    int position = 0;
    for (tables.First(); !tables.Eof(); tables.Next()) {
        ++position;
        if (!isActiveMapping(tables))
            continue;
        host.setTablesInfo(tablesInfoText(tables.FieldByName(QStringLiteral("table_src_name")).AsString(), ForwardArrow,
                                          tables.FieldByName(QStringLiteral("table_target_name")).AsString(), position,
                                          count));
        if (syncTypeOf(tables) != QLatin1String("TRACK"))
            continue;
        ++trackTurns;
        if (runTrackTurn(host, tables, forwarded) == TurnEnd::Stopped)
            return; // nothing cut short is marked, and nothing after it runs
    }
    markForwardedEvents(host, forwarded, trackTurns);
}

} // namespace

QByteArray GetPendingKovraTracks()
{
    ClientDataSet config;
    config.SetData(KovraGetDataSet(QStringLiteral("select hospitalcode from opdconfig")));
    if (!config.Active() || config.RecordCount() == 0)
        throw std::runtime_error("Cannot read the hospital code: opdconfig holds no row");
    config.First();
    const QString hospitalCode = config.FieldByName(QStringLiteral("hospitalcode")).AsString();

    ClientDataSet pending;
    pending.SetData(KovraGetDataSet(PendingTracksSql));
    if (!pending.Active())
        return QByteArray();

    for (pending.First(); !pending.Eof(); pending.Next()) {
        const qint64 trackId = pending.FieldByName(QStringLiteral("lab_lis_track_id")).AsInteger();
        const QString storedNumber = pending.FieldByName(QStringLiteral("lab_order_number")).AsString();
        qint64 orderNumber = 0;
        QString typeAnswer;
        try {
            const QString numberAnswer = GetLabOrderNumber(storedNumber, int(trackId), hospitalCode);
            // A blank answer (also what a skipped library call gives) must not forward some other lab order.
            if (numberAnswer.trimmed().isEmpty())
                throw std::runtime_error("No lab order number from the lab order library");
            orderNumber = textToInteger(numberAnswer);
            typeAnswer = GetLabOrderType(pending.FieldByName(QStringLiteral("lab_lis_track_type")).AsString(),
                                         int(trackId), hospitalCode);
        } catch (const std::exception &e) {
            // The operator has to find the row that blocks the queue.
            throw std::runtime_error(QStringLiteral("%1 (lab_lis_track_id=%2, lab_order_number '%3')")
                                         .arg(QString::fromUtf8(e.what()))
                                         .arg(trackId)
                                         .arg(storedNumber)
                                         .toStdString());
        }

        pending.Edit();
        pending.FieldByName(QStringLiteral("lab_order_number")).SetAsString(QString::number(orderNumber));
        pending.FieldByName(QStringLiteral("lab_lis_track_type")).SetAsString(typeAnswer.trimmed());
        pending.Post();
    }
    return pending.GetData();
}

void ProcessKovraTracks(PassHost &host)
{
    RunDirection(host, runPass);
}

} // namespace kgw
