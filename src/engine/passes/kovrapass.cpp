#include "kovrapass.h"

#include "config/error.h"
#include "config/gwconfig.h"
#include "connectors/bridge.h"
#include "engine/delivery/eventtransaction.h"
#include "engine/delivery/eventunit.h"
#include "engine/delivery/trackingrows.h"
#include "engine/delivery/writegate.h"
#include "engine/host/passcommon.h"
#include "enrichment.h"
#include "forwardlookups.h"
#include "mapping/mappingstore.h"
#include "mappingplan.h"
#include "transferrecords.h"
#include "transferstep.h"

#include <QList>
#include <QSet>

#include <optional>

namespace kgw {

namespace {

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
    QString eventTimeText;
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
    event.eventTimeText = pending.FieldByName(QStringLiteral("lab_lis_track_datetime")).AsString();
    event.row = EventUnitRunner::rowLabel(Direction::Kovra, event.trackId, event.storedNumber);
    if (event.storedNumber.trimmed().isEmpty()) // a NULL number has nothing to ask the library about
        throw Error("The tracking row has no lab_order_number");
    const QString numberAnswer = GetLabOrderNumberOrRaise(event.storedNumber, int(event.trackId), hospitalCode);
    // A blank answer must not forward some other lab order.
    if (numberAnswer.trimmed().isEmpty())
        throw Error("No lab order number from the lab order library");
    event.orderNumber = textToInteger(numberAnswer);
    event.eventType = GetLabOrderTypeOrRaise(pending.FieldByName(QStringLiteral("lab_lis_track_type")).AsString(),
                                             int(event.trackId), hospitalCode)
                          .trimmed();
    return event;
}

// The lab order numbers of the pending rows in pass order, as they hold them; a blank or odd one is left out.
QList<qint64> storedOrderNumbers(ClientDataSet &pending)
{
    QList<qint64> numbers;
    numbers.reserve(pending.RecordCount());
    for (pending.First(); !pending.Eof(); pending.Next()) {
        bool ok = false;
        const qint64 number =
            pending.FieldByName(QStringLiteral("lab_order_number")).AsString().trimmed().toLongLong(&ok);
        if (ok)
            numbers << number;
    }
    return numbers;
}

QString hospitalCode()
{
    ClientDataSet config;
    config.SetData(KovraGetDataSetOrRaise(QStringLiteral("select hospitalcode from opdconfig")));
    if (config.RecordCount() == 0)
        throw Error("Cannot read the hospital code: opdconfig holds no row");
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

// The copy is the last write of an event's transaction, so a copy of this very event (its id, lab order number, event
// word and time) says that the event's rows were committed: only its mark is missing. A copy under the same id that
// differs is another event's (ids taken again): that one is delivered anew.
bool isReceiptOf(ClientDataSet &copy, const ForwardedEvent &event)
{
    if (copy.RecordCount() == 0)
        return false;
    copy.First();
    return copy.FieldByName(QStringLiteral("lab_order_number")).AsString().trimmed() ==
               QString::number(event.orderNumber) &&
           copy.FieldByName(QStringLiteral("lab_lis_track_type")).AsString().trimmed() == event.eventType &&
           copy.FieldByName(QStringLiteral("lab_lis_track_datetime")).AsString() == event.eventTimeText;
}

// The event's copy in the gateway's lab_lis_track, found by id: a repeat updates it rather than adding another.
void writeGatewayCopy(ClientDataSet &track, const ForwardedEvent &event)
{
    track.Edit(); // an empty result starts a new row
    track.FieldByName(QStringLiteral("gateway_flag")).SetAsString(QStringLiteral("1"));
    track.FieldByName(QStringLiteral("lab_lis_track_datetime")).SetAsVariant(event.eventTime);
    track.FieldByName(QStringLiteral("lab_order_number")).SetAsString(QString::number(event.orderNumber));
    track.FieldByName(QStringLiteral("lab_lis_track_type")).SetAsString(event.eventType);
    track.FieldByName(QStringLiteral("lab_lis_track_id")).SetAsInteger(event.trackId);
    track.Post();
    const QString table = QStringLiteral("lab_lis_track");
    SendChanges(track, trackingRowSql(Direction::Kovra, event.trackId), {Database::Gateway, table, table, table});
}

// The mapping store in pass order, its active Track mappings, and what the pass works out once for all its events:
// the plans of the mappings and the master rows found or given.
struct ForwardPlan {
    ClientDataSet tables;
    QList<TrackMapping> mappings;
    int count = 0;
    MappingPlans plans;
    MasterRowsOfPass masters;
    std::optional<GatewayCopies> copies;       // a pass's; a single event reads its copy itself
    std::optional<PendingRowMarks> marks;      // of the rows the events come from
    std::optional<NewGatewayOrders> newOrders; // a pass's; a single event reads its gateway rows itself
};

// One event's rows through the current Track mapping.
TransferEnd forwardRows(PassHost &host, ForwardPlan &plan, const ForwardedEvent &event)
{
    ClientDataSet &tables = plan.tables;
    TransferRoute route;
    route.source = tables.FieldByName(QStringLiteral("table_src_name")).AsString();
    route.target = tables.FieldByName(QStringLiteral("table_target_name")).AsString();
    route.kovraSql = orderRowsSql(route.source, event.orderNumber);
    route.gatewaySql = orderRowsSql(route.target, event.orderNumber);
    route.writeSql = route.gatewaySql;
    route.towardsGateway = true;
    route.row = event.row;
    route.ofOneLabOrder = true;
    if (plan.newOrders)
        route.gatewayRows = plan.newOrders->noRowsOf(route.target, event.orderNumber);

    ClientDataSet kovraRows;
    ClientDataSet gatewayRows;
    const QString eventType = event.eventType.toUpper();
    const RecordContext context{route.target, event.row};
    const MappingPlan &mapping = plan.plans.of(tables, ValueFlow::TowardsGateway, true);
    const TransferEnd end = RunTransfer(host, mapping, route, kovraRows, gatewayRows, [&](const MappingPlan &fields) {
        return TransferRecords(host, kovraRows, gatewayRows, fields, eventType, context);
    });
    if (end == TransferEnd::Done)
        copyMasterRows(route.target, kovraRows, plan.masters);
    return end;
}

// The gateway writes of one event, in one transaction: its rows through every active Track mapping, the master rows
// they need, and its copy in the gateway's lab_lis_track, last. Nothing of an event that fails or is stopped stays.
RowEnd writeEvent(PassHost &host, ForwardPlan &plan, const ForwardedEvent &event, ClientDataSet &copy)
{
    EventTransaction transaction(Database::Gateway);
    plan.masters.beginEvent();
    for (const TrackMapping &mapping : plan.mappings) {
        plan.tables.SetRecNo(mapping.record);
        host.setTablesInfo(tablesInfoText(
            plan.tables.FieldByName(QStringLiteral("table_src_name")).AsString(), ForwardArrow,
            plan.tables.FieldByName(QStringLiteral("table_target_name")).AsString(), mapping.position, plan.count));
        if (forwardRows(host, plan, event) == TransferEnd::Stopped)
            return RowEnd::Stopped; // what was cut short is rolled back, and the event waits
    }
    writeGatewayCopy(copy, event);
    transaction.commit();
    plan.masters.eventCommitted();
    return RowEnd::Done;
}

// The whole of one event: its gateway writes, committed, then the Kovra mark. An event whose writes were committed by
// an earlier attempt that never set the mark (a crash, a session lost at the wrong moment) is only marked: its rows
// are not written again.
RowEnd forwardEvent(PassHost &host, ForwardPlan &plan, const ForwardedEvent &event)
{
    ClientDataSet copy;
    if (plan.copies)
        plan.copies->read(copy, event.trackId);
    else
        readGatewayCopy(copy, event.trackId);
    if (isReceiptOf(copy, event)) {
        host.logProcess(QStringLiteral(" %1 was written to the gateway before (its copy is in lab_lis_track); only its "
                                       "mark is set")
                            .arg(event.row));
    } else if (writeEvent(host, plan, event, copy) == RowEnd::Stopped) {
        return RowEnd::Stopped;
    }
    host.eventCommitted(event.row);
    if (host.MarkTrack)
        plan.marks->mark(event.trackId);
    return RowEnd::Done;
}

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

    ClientDataSet pending;
    pending.SetData(ReadPendingTrackingRows(Direction::Kovra));
    EventUnitRunner runner(host, Direction::Kovra, report);
    const QSet<qint64> pendingIds = trackIdsOf(pending);
    runner.keepOnly(pendingIds);
    if (pending.RecordCount() == 0)
        return;
    // Asked only when there is an event to forward: a pass with nothing to do reads the pending rows alone.
    const QString hospital = hospitalCode();
    plan.copies.emplace(pendingIds);
    plan.marks.emplace(Direction::Kovra, pending);
    plan.newOrders.emplace(storedOrderNumbers(pending));

    ClientDataSet &tables = plan.tables;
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
            return forwardEvent(host, plan, askLabOrderLibrary(pending, hospital));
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
        throw Error("No table mapping is an active Track mapping: the event would wait");
    plan.marks.emplace(Direction::Kovra, trackingRow);
    forwardEvent(host, plan, askLabOrderLibrary(trackingRow, hospitalCode()));
}

} // namespace kgw
