#include "gatewaypass.h"

#include "config/gwconfig.h"
#include "engine/delivery/eventreads.h"
#include "engine/delivery/eventtransaction.h"
#include "engine/delivery/eventunit.h"
#include "engine/delivery/trackingrows.h"
#include "engine/delivery/writegate.h"
#include "engine/host/passcommon.h"
#include "labentrylog.h"
#include "mapping/mappingstore.h"
#include "mappingplan.h"
#include "opdscreen.h"
#include "transferrecords.h"
#include "transferstep.h"
#include "writeback.h"

namespace kgw {

namespace {

const QString RequestAcceptNumber = QStringLiteral("REQUEST-ACCEPT-NUMBER");
// The Kovra rows of a whole-table copy come this many at a time.
constexpr int copyPacketRows = 1000;
const QString Init = QStringLiteral("INIT");

// What a pass learns once and keeps for all its events: the plans of the table mappings and the screening links.
struct PassLearnt {
    MappingPlans plans;
    ScreeningLinks screeningLinks;
};

QString text(ClientDataSet &dataSet, const char *field)
{
    return dataSet.FieldByName(QString::fromLatin1(field)).AsString();
}

// The pending row's event word, trimmed and upper-cased.
QString trackTypeOf(ClientDataSet &pending)
{
    return text(pending, "lab_lis_track_type").trimmed().toUpper();
}

// Every step passes over a row older than the gateway track date, read afresh for each row.
bool beforeTrackDate(ClientDataSet &pending)
{
    return isBeforeTrackDate(pending.FieldByName(QStringLiteral("lab_lis_track_datetime")), ReadGatewayTrackDate());
}

// The accept number of a REQUEST-ACCEPT-NUMBER row. A row that holds one never draws another, and a number drawn for
// a row that could not be stored is kept in the event state and stored at the next attempt, so no request ever takes
// two. The flag is left to the row's write-back, except with `markToo` (a mapping store without table mappings,
// where no write-back can follow).
void storeAcceptNumber(EventStateStore &state, qint64 trackId, const QString &labOrderNumber, bool markToo)
{
    ClientDataSet row;
    if (!ReadTrackingRow(Direction::Gateway, trackId, row))
        return; // gone meanwhile: never recreated as a bare row holding only the mark
    const Field stored = row.FieldByName(QStringLiteral("lab_lis_accept_number"));
    const bool holdsNumber = !stored.IsNull() && stored.AsInteger() != 0;
    if (holdsNumber && !markToo)
        return;
    row.Edit();
    if (!holdsNumber) {
        std::optional<qint64> number = state.acceptNumber(trackId);
        if (!number) {
            number = DrawSerial(QStringLiteral("lab_receive_number"));
            state.rememberAcceptNumber(trackId, labOrderNumber, *number);
        }
        row.FieldByName(QStringLiteral("lab_lis_accept_number")).SetAsInteger(*number);
    }
    if (markToo)
        row.FieldByName(QStringLiteral("gateway_flag")).SetAsString(QStringLiteral("1"));
    row.Post();
    SendChanges(row, trackingRowSql(Direction::Gateway, trackId), trackingRowWrite(Direction::Gateway));
}

// The gateway rows of one lab order written back into the Kovra rows of the current Track mapping; the screening
// values follow once the rows are delivered.
TransferEnd writeBack(PassHost &host, ClientDataSet &tables, PassLearnt &learnt, qint64 orderNumber,
                      const QString &eventType, const QString &rowLabel)
{
    TransferRoute route;
    route.source = text(tables, "table_src_name");
    route.target = text(tables, "table_target_name");
    route.kovraSql = orderRowsSql(route.source, orderNumber);
    route.gatewaySql = orderRowsSql(route.target, orderNumber);
    route.writeSql = route.kovraSql;
    route.towardsGateway = false;
    route.row = rowLabel;
    route.ofOneLabOrder = true;

    host.logError(QLatin1Char(' ') + route.source.trimmed() + BackwardArrow + route.target + QLatin1Char(' '));
    ClientDataSet kovraRows;
    ClientDataSet gatewayRows;
    RecordOutcome outcome;
    const RecordContext context{route.source, rowLabel};
    const MappingPlan &mapping = learnt.plans.of(tables, ValueFlow::BackIntoKovra, true);
    const TransferEnd end = RunTransfer(host, mapping, route, kovraRows, gatewayRows, [&](const MappingPlan &fields) {
        outcome = WriteBackRecords(host, kovraRows, gatewayRows, fields, eventType, route.source.trimmed(), context);
        return outcome;
    });
    if (end == TransferEnd::Done) {
        UpdateOpdScreens(host, learnt.screeningLinks, outcome.screenings);
    }
    return end;
}

// The whole Kovra table of the current Data mapping (narrowed by its condition) copied into the gateway table, within
// the INIT row's transaction (`heldTogether`: the gateway library holds one).
TransferEnd copyTable(PassHost &host, ClientDataSet &tables, PassLearnt &learnt, const QString &tablesInfo,
                      const QString &rowLabel, bool heldTogether)
{
    TransferRoute route;
    route.source = text(tables, "table_src_name");
    route.target = text(tables, "table_target_name");
    route.kovraSql = QStringLiteral("select * from ") + route.source + QLatin1Char(' ') + text(tables, "srcCondition");
    route.gatewaySql =
        QStringLiteral("select * from ") + route.target + QLatin1Char(' ') + text(tables, "targetCondition");
    route.writeSql = QStringLiteral("select * from ") + route.target;
    route.towardsGateway = true;
    route.row = rowLabel;

    host.logError(QLatin1Char(' ') + route.source.trimmed() + BackwardArrow + route.target + QLatin1Char(' '));
    host.setTablesInfo(tablesInfo);
    ClientDataSet kovraRows;
    ClientDataSet gatewayRows;
    const MappingPlan &mapping = learnt.plans.of(tables, ValueFlow::TowardsGateway, false);
    // The Kovra table is never held whole: its rows come in packets, and the gateway's changes go out after each.
    if (heldTogether)
        return RunTransferInPackets(host, mapping, route, copyPacketRows, kovraRows, gatewayRows,
                                    [&](const MappingPlan &fields, qint64 rowsBefore, qint64 allRows) {
                                        const RecordContext context{route.target, rowLabel, rowsBefore, allRows};
                                        return TransferRecords(host, kovraRows, gatewayRows, fields, QString(),
                                                               context);
                                    });
    // A gateway library that cannot hold the packets' writes together gets the whole table in one packet.
    const RecordContext context{route.target, rowLabel};
    return RunTransfer(host, mapping, route, kovraRows, gatewayRows, [&](const MappingPlan &fields) {
        return TransferRecords(host, kovraRows, gatewayRows, fields, QString(), context);
    });
}

// Visits every table mapping in pass order; `visit` runs for the active ones of `syncType` with the tables panel text
// of that mapping. Stopped as soon as a visit is.
template <typename Visit>
RowEnd visitMappings(PassHost &host, ClientDataSet &tables, const QLatin1String &syncType, const QLatin1String &arrow,
                     bool trimEach, Visit visit)
{
    const int count = tables.RecordCount();
    int position = 0;
    for (tables.First(); !tables.Eof(); tables.Next()) {
        ++position;
        if (trimEach)
            host.trimLogPanes();
        if (!isActiveMapping(tables) || syncTypeOf(tables) != syncType)
            continue;
        const QString tablesInfo =
            tablesInfoText(text(tables, "table_src_name"), arrow, text(tables, "table_target_name"), position, count);
        host.setTablesInfo(tablesInfo);
        if (visit(tablesInfo) == TransferEnd::Stopped)
            return RowEnd::Stopped;
    }
    return RowEnd::Done;
}

// The Kovra writes of a reported (or otherwise tracked) lab order, in one Kovra transaction: its results through
// every active Track mapping with the visit's screening values, then its audit row, last. The log number is drawn
// within the transaction (an attempt that fails gives it back) and remembered before the commit: the audit row is
// the write-back's receipt. The audit's old image is taken before the first attempt and kept in the event state until
// the row is delivered, so a retry audits the change as it really was.
RowEnd writeResults(PassHost &host, EventStateStore &state, ClientDataSet &tables, PassLearnt &learnt, qint64 trackId,
                    const QString &numberText, qint64 orderNumber, const QString &eventType, const QString &rowLabel)
{
    const EventReads reads; // the images of the audit row are the rows the write-back reads
    const AuditMemo memo = state.auditMemo(trackId);
    std::optional<QString> oldImage = memo.oldImage;
    if (!memo.oldImageTaken) {
        oldImage = ReadLabEntryOldImage(orderNumber);
        state.rememberAuditOldImage(trackId, numberText, oldImage);
    }

    EventTransaction transaction(Database::Kovra);
    if (visitMappings(host, tables, QLatin1String("TRACK"), BackwardArrow, true, [&](const QString &) {
            return writeBack(host, tables, learnt, orderNumber, eventType, rowLabel);
        }) == RowEnd::Stopped)
        return RowEnd::Stopped; // rolled back: the row waits

    const QString newImage = ReadLabEntryNewImage(orderNumber);
    const qint64 logNumber = DrawSerial(QStringLiteral("lab_log_number"));
    state.rememberAuditLogNumber(trackId, numberText, logNumber);
    WriteLabEntryRow(orderNumber, logNumber, oldImage, newImage);
    transaction.commit();
    return RowEnd::Done;
}

// A reported lab order: its Kovra writes, committed, then the mark. A row whose writes an earlier attempt committed
// without setting the mark (its audit row is there) is only marked: nothing is written back or audited twice.
RowEnd deliverResults(PassHost &host, EventStateStore &state, ClientDataSet &tables, PassLearnt &learnt,
                      const PendingRowMarks &marks, qint64 trackId, const QString &numberText, const QString &eventType,
                      const QString &rowLabel)
{
    const qint64 orderNumber = labOrderNumberOf(numberText);
    const std::optional<qint64> committedLog = state.auditMemo(trackId).logNumber;
    if (committedLog && HoldsLabEntryRow(orderNumber, *committedLog, ReadLabEntryNewImage(orderNumber))) {
        host.logProcess(QStringLiteral(" %1 was written back before (lab_entry_log holds its log_number %2); only its "
                                       "mark is set")
                            .arg(rowLabel)
                            .arg(*committedLog));
    } else if (writeResults(host, state, tables, learnt, trackId, numberText, orderNumber, eventType, rowLabel) ==
               RowEnd::Stopped) {
        return RowEnd::Stopped;
    }
    host.eventCommitted(rowLabel);
    if (host.MarkTrack)
        marks.mark(trackId);
    return RowEnd::Done;
}

// An INIT row: every active Data mapping's table copied, and the row's mark, in one gateway transaction.
RowEnd copyTables(PassHost &host, ClientDataSet &tables, PassLearnt &learnt, qint64 trackId, const QString &rowLabel)
{
    EventTransaction transaction(Database::Gateway);
    if (visitMappings(host, tables, QLatin1String("DATA"), ForwardArrow, false, [&](const QString &tablesInfo) {
            return copyTable(host, tables, learnt, tablesInfo, rowLabel, transaction.held());
        }) == RowEnd::Stopped)
        return RowEnd::Stopped;
    if (host.MarkTrack)
        MarkTrackingRow(Direction::Gateway, trackId);
    transaction.commit();
    host.eventCommitted(rowLabel);
    return RowEnd::Done;
}

// One step over all pending rows, in lab_lis_track_id order. `handle` returns false when the direction must end.
template <typename Handle>
bool forEachRow(PassHost &host, EventUnitRunner &runner, ClientDataSet &pending, DirectionReport &report, Handle handle)
{
    for (pending.First(); !pending.Eof(); pending.Next()) {
        if (host.FStopProcess) {
            report.stopped = true;
            return false;
        }
        if (beforeTrackDate(pending))
            continue;
        const qint64 trackId = pending.FieldByName(QStringLiteral("lab_lis_track_id")).AsInteger();
        if (runner.passesOver(trackId))
            continue;
        const EventUnitRunner::Outcome outcome = handle(trackId, text(pending, "lab_order_number"));
        if (outcome == EventUnitRunner::Outcome::Stopped || outcome == EventUnitRunner::Outcome::Outage)
            return false;
    }
    return true;
}

void runPass(PassHost &host, DirectionReport &report)
{
    ClientDataSet tables;
    PassLearnt learnt;
    LoadMappingStore(tables);
    UsePassOrder(tables);
    host.setStatusText(dataFileText());

    ClientDataSet pending;
    pending.SetData(ReadPendingTrackingRows(Direction::Gateway));
    EventUnitRunner runner(host, Direction::Gateway, report);
    runner.keepOnly(trackIdsOf(pending));
    if (pending.RecordCount() == 0)
        return;
    const int count = tables.RecordCount();
    const PendingRowMarks marks(Direction::Gateway, pending);
    const auto label = [](qint64 trackId, const QString &number) {
        return EventUnitRunner::rowLabel(Direction::Gateway, trackId, number);
    };

    // Accept numbers first, so a request is answered even while another row's results take long.
    host.trimLogPanes();
    const bool acceptDone = forEachRow(host, runner, pending, report, [&](qint64 trackId, const QString &number) {
        if (!host.MarkTrack || trackTypeOf(pending) != RequestAcceptNumber)
            return EventUnitRunner::Outcome::Done;
        return runner.run(trackId, number, count == 0, [&] {
            storeAcceptNumber(runner.state(), trackId, number, count == 0);
            return RowEnd::Done;
        });
    });
    if (!acceptDone)
        return;

    const bool trackDone = forEachRow(host, runner, pending, report, [&](qint64 trackId, const QString &number) {
        host.trimLogPanes();
        if (count == 0)
            return EventUnitRunner::Outcome::Done;
        const QString eventType = trackTypeOf(pending);
        if (eventType.isEmpty() || eventType == Init) {
            // Nothing to write back: the mappings are only shown; the row waits for its own step (or for good).
            visitMappings(host, tables, QLatin1String("TRACK"), BackwardArrow, true,
                          [](const QString &) { return TransferEnd::Done; });
            return EventUnitRunner::Outcome::Done;
        }
        return runner.run(trackId, number, true, [&] {
            return deliverResults(host, runner.state(), tables, learnt, marks, trackId, number, eventType,
                                  label(trackId, number));
        });
    });
    if (!trackDone)
        return;

    host.trimLogPanes();
    forEachRow(host, runner, pending, report, [&](qint64 trackId, const QString &number) {
        if (count == 0)
            return EventUnitRunner::Outcome::Done;
        if (trackTypeOf(pending) != Init) {
            visitMappings(host, tables, QLatin1String("DATA"), ForwardArrow, false,
                          [](const QString &) { return TransferEnd::Done; });
            return EventUnitRunner::Outcome::Done;
        }
        return runner.run(trackId, number, true,
                          [&] { return copyTables(host, tables, learnt, trackId, label(trackId, number)); });
    });
}

} // namespace

DirectionReport ProcessGatewayTracks(PassHost &host)
{
    return RunDirection(host, runPass);
}

void HandleGatewayTrackingRow(PassHost &host, EventStateStore &state, const QByteArray &mappingTables,
                              ClientDataSet &trackingRow)
{
    ClientDataSet tables;
    PassLearnt learnt;
    tables.SetData(mappingTables);
    UsePassOrder(tables);
    const int count = tables.RecordCount();
    const qint64 trackId = trackingRow.FieldByName(QStringLiteral("lab_lis_track_id")).AsInteger();
    const QString number = text(trackingRow, "lab_order_number");
    const QString eventType = trackTypeOf(trackingRow);
    const QString rowLabel = EventUnitRunner::rowLabel(Direction::Gateway, trackId, number);
    if (host.MarkTrack && eventType == RequestAcceptNumber)
        storeAcceptNumber(state, trackId, number, count == 0);
    if (count == 0 || eventType.isEmpty())
        return; // nothing to deliver: the row would wait
    if (eventType == Init)
        copyTables(host, tables, learnt, trackId, rowLabel);
    else
        deliverResults(host, state, tables, learnt, PendingRowMarks(Direction::Gateway, trackingRow), trackId, number,
                       eventType, rowLabel);
}

} // namespace kgw
