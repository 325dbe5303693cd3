#include "kovrapass.h"

#include "config/gwconfig.h"
#include "connectors/bridge.h"
#include "enrichment.h"
#include "eventunit.h"
#include "mapping/mappingstore.h"
#include "passcommon.h"
#include "pendingrows.h"
#include "transferrecords.h"
#include "transferstep.h"
#include "writegate.h"

#include <QList>

namespace kgw {

namespace {

QString trackRowSql(qint64 trackId)
{
    return QStringLiteral("select * from lab_lis_track where lab_lis_track_id=") + QString::number(trackId);
}

// An active Track table mapping: where it stands among all mappings and its row in the mapping store.
struct TrackMapping {
    int position = 0;
    int record = 0; // RecNo in the table mappings
};

// A pending event with the lab order number and track type the lab order library answered for it.
struct ForwardedEvent {
    qint64 trackId = 0;
    QString storedNumber; // as the tracking row holds it
    qint64 orderNumber = 0;
    QString eventType; // trimmed, as answered
    QVariant eventTime;
    QString row; // how messages name the row
};

// The library's answers for one pending row. A blank or non-integer number is the row's fault; a library that
// cannot be called is not.
ForwardedEvent askLabOrderLibrary(ClientDataSet &pending, const QString &hospitalCode)
{
    ForwardedEvent event;
    event.trackId = pending.FieldByName(QStringLiteral("lab_lis_track_id")).AsInteger();
    event.storedNumber = pending.FieldByName(QStringLiteral("lab_order_number")).AsString();
    event.eventTime = pending.FieldByName(QStringLiteral("lab_lis_track_datetime")).AsVariant();
    event.row = EventUnitRunner::rowLabel(Direction::Kovra, event.trackId, event.storedNumber);
    if (event.storedNumber.trimmed().isEmpty()) // a NULL number has nothing to ask the library about
        throw std::runtime_error("The tracking row has no lab_order_number");
    const QString numberAnswer = GetLabOrderNumberOrRaise(event.storedNumber, int(event.trackId), hospitalCode);
    // A blank answer must not forward some other lab order.
    if (numberAnswer.trimmed().isEmpty())
        throw std::runtime_error("No lab order number from the lab order library");
    event.orderNumber = textToInteger(numberAnswer);
    event.eventType = GetLabOrderTypeOrRaise(pending.FieldByName(QStringLiteral("lab_lis_track_type")).AsString(),
                                             int(event.trackId), hospitalCode)
                          .trimmed();
    return event;
}

QString hospitalCode()
{
    ClientDataSet config;
    config.SetData(KovraGetDataSetOrRaise(QStringLiteral("select hospitalcode from opdconfig")));
    if (config.RecordCount() == 0)
        throw std::runtime_error("Cannot read the hospital code: opdconfig holds no row");
    config.First();
    return config.FieldByName(QStringLiteral("hospitalcode")).AsString();
}

// The master rows that the forwarded rows of a LAB_HEAD or LAB_ORDER target refer to.
void copyMasterRows(const QString &target, ClientDataSet &kovraRows, MasterRowsOfPass &masters)
{
    const QString table = target.trimmed().toUpper();
    if (table == QLatin1String("LAB_HEAD")) {
        for (kovraRows.First(); !kovraRows.Eof(); kovraRows.Next())
            masters.copyMissingDoctor(kovraRows.FieldByName(QStringLiteral("doctor_code")).AsString());
    }
    if (table == QLatin1String("LAB_ORDER")) {
        for (kovraRows.First(); !kovraRows.Eof(); kovraRows.Next())
            masters.copyMissingLabItem(kovraRows.FieldByName(QStringLiteral("lab_items_code")).AsInteger());
    }
}

// The event's copy in the gateway's lab_lis_track, found by id: a repeat updates it rather than adding another.
void writeGatewayCopy(const ForwardedEvent &event)
{
    const QString sql = trackRowSql(event.trackId);
    ClientDataSet track;
    track.SetData(GatewayGetDataSetOrRaise(sql));
    track.Edit(); // an empty result starts a new row
    track.FieldByName(QStringLiteral("gateway_flag")).SetAsString(QStringLiteral("1"));
    track.FieldByName(QStringLiteral("lab_lis_track_datetime")).SetAsVariant(event.eventTime);
    track.FieldByName(QStringLiteral("lab_order_number")).SetAsString(QString::number(event.orderNumber));
    track.FieldByName(QStringLiteral("lab_lis_track_type")).SetAsString(event.eventType);
    track.FieldByName(QStringLiteral("lab_lis_track_id")).SetAsInteger(event.trackId);
    track.Post();
    const QString table = QStringLiteral("lab_lis_track");
    SendChanges(track, sql, {Database::Gateway, table, table, table});
}

void markKovraTrack(qint64 trackId)
{
    const QString sql = trackRowSql(trackId);
    ClientDataSet track;
    track.SetData(KovraGetDataSetOrRaise(sql));
    // A tracking row deleted meanwhile is not recreated as a bare row holding only the flag.
    if (track.RecordCount() == 0)
        return;
    track.Edit();
    track.FieldByName(QStringLiteral("gateway_flag")).SetAsString(QStringLiteral("1"));
    track.Post();
    SendChanges(track, sql, {Database::Kovra, QStringLiteral("lab_lis_track"), {}, {}, true});
}

// One event's rows through one Track mapping.
TransferEnd forwardRows(PassHost &host, ClientDataSet &tables, const ForwardedEvent &event, MasterRowsOfPass &masters)
{
    TransferRoute route;
    route.source = tables.FieldByName(QStringLiteral("table_src_name")).AsString();
    route.target = tables.FieldByName(QStringLiteral("table_target_name")).AsString();
    route.kovraSql = orderRowsSql(route.source, event.orderNumber);
    route.gatewaySql = orderRowsSql(route.target, event.orderNumber);
    route.writeSql = route.gatewaySql;
    route.towardsGateway = true;
    route.row = event.row;

    ClientDataSet kovraRows;
    ClientDataSet gatewayRows;
    const QString eventType = event.eventType.toUpper();
    const RecordContext context{route.target, event.row};
    const TransferEnd end = RunTransfer(host, tables, route, kovraRows, gatewayRows,
                                        [&](ClientDataSet &fieldMappings, ClientDataSet &fieldMappingsCopy) {
                                            return TransferRecords(host, kovraRows, gatewayRows, fieldMappings,
                                                                   fieldMappingsCopy, true, eventType, context);
                                        });
    if (end == TransferEnd::Done)
        copyMasterRows(route.target, kovraRows, masters);
    return end;
}

// The whole of one event: its rows through every active Track mapping, the master rows, the gateway copy, the mark.
RowEnd forwardEvent(PassHost &host, ClientDataSet &tables, const QList<TrackMapping> &mappings,
                    const ForwardedEvent &event, int mappingCount, MasterRowsOfPass &masters)
{
    for (const TrackMapping &mapping : mappings) {
        tables.SetRecNo(mapping.record);
        host.setTablesInfo(tablesInfoText(tables.FieldByName(QStringLiteral("table_src_name")).AsString(), ForwardArrow,
                                          tables.FieldByName(QStringLiteral("table_target_name")).AsString(),
                                          mapping.position, mappingCount));
        if (forwardRows(host, tables, event, masters) == TransferEnd::Stopped)
            return RowEnd::Stopped; // what was cut short is not marked
    }
    writeGatewayCopy(event);
    if (host.MarkTrack)
        markKovraTrack(event.trackId);
    return RowEnd::Done;
}

// The mapping store in pass order and its active Track mappings, each active mapping shown on the tables panel.
struct ForwardPlan {
    ClientDataSet tables;
    QList<TrackMapping> mappings;
    int count = 0;
};

void loadPlan(PassHost &host, ForwardPlan &plan)
{
    LoadMappingStore(plan.tables);
    UsePassOrder(plan.tables);
    host.setStatusText(dataFileText());
    plan.count = plan.tables.RecordCount();
}

void visitMappings(PassHost &host, ForwardPlan &plan)
{
    int position = 0;
    for (plan.tables.First(); !plan.tables.Eof(); plan.tables.Next()) {
        ++position;
        if (!isActiveMapping(plan.tables))
            continue;
        host.setTablesInfo(tablesInfoText(
            plan.tables.FieldByName(QStringLiteral("table_src_name")).AsString(), ForwardArrow,
            plan.tables.FieldByName(QStringLiteral("table_target_name")).AsString(), position, plan.count));
        if (syncTypeOf(plan.tables) == QLatin1String("TRACK"))
            plan.mappings.append({position, plan.tables.RecNo()});
    }
}

void runPass(PassHost &host, DirectionReport &report)
{
    ForwardPlan plan;
    loadPlan(host, plan);
    if (plan.count == 0)
        return;
    host.trimLogPanes();
    visitMappings(host, plan);
    // Without a Track mapping an event could not be delivered anywhere: it waits.
    if (plan.mappings.isEmpty())
        return;

    const QString hospital = hospitalCode();
    ClientDataSet pending;
    pending.SetData(ReadPendingTrackingRows(Direction::Kovra));
    EventUnitRunner runner(host, Direction::Kovra, report);
    runner.keepOnly(trackIdsOf(pending));
    if (pending.RecordCount() == 0)
        return;

    ClientDataSet &tables = plan.tables;
    MasterRowsOfPass masters;
    for (const TrackMapping &mapping : plan.mappings) {
        tables.SetRecNo(mapping.record);
        host.logError(QLatin1Char(' ') + tables.FieldByName(QStringLiteral("table_src_name")).AsString().trimmed() +
                      ForwardArrow + tables.FieldByName(QStringLiteral("table_target_name")).AsString() +
                      QLatin1Char(' '));
    }

    for (pending.First(); !pending.Eof(); pending.Next()) {
        if (host.FStopProcess) {
            report.stopped = true;
            return;
        }
        const QDate trackDate = ReadKovraTrackDate();
        if (isBeforeTrackDate(pending.FieldByName(QStringLiteral("lab_lis_track_datetime")), trackDate))
            continue;
        const qint64 trackId = pending.FieldByName(QStringLiteral("lab_lis_track_id")).AsInteger();
        if (runner.passesOver(trackId))
            continue;
        const QString storedNumber = pending.FieldByName(QStringLiteral("lab_order_number")).AsString();
        const auto outcome = runner.run(trackId, storedNumber, true, [&] {
            return forwardEvent(host, tables, plan.mappings, askLabOrderLibrary(pending, hospital), plan.count,
                                masters);
        });
        if (outcome == EventUnitRunner::Outcome::Stopped || outcome == EventUnitRunner::Outcome::Outage)
            return;
    }
}

} // namespace

DirectionReport ProcessKovraTracks(PassHost &host)
{
    return RunDirection(host, runPass);
}

void ForwardKovraTrackingRow(PassHost &host, const QByteArray &mappingTables, ClientDataSet &trackingRow)
{
    ForwardPlan plan;
    plan.tables.SetData(mappingTables);
    UsePassOrder(plan.tables);
    plan.count = plan.tables.RecordCount();
    visitMappings(host, plan);
    if (plan.mappings.isEmpty())
        throw std::runtime_error("No table mapping is an active Track mapping: the event would wait");
    MasterRowsOfPass masters;
    forwardEvent(host, plan.tables, plan.mappings, askLabOrderLibrary(trackingRow, hospitalCode()), plan.count,
                 masters);
}

} // namespace kgw
