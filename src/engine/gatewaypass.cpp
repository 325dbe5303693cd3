/*
 * Answers the events that the laboratory side leaves in the gateway's tracking table. runPass
 * loads the mapping store, reads the pending tracking rows and walks them in three steps in this
 * order. First, REQUEST-ACCEPT-NUMBER rows get a Kovra accept number. Next, for each event other
 * than INIT, the active TRACK mappings write the gateway's rows of that lab order back into Kovra.
 * Last, for INIT events, the active DATA mappings copy whole Kovra tables into the gateway. Each
 * step passes over rows older than the track date and checks FStopProcess before each row. A row
 * is marked done only when MarkTrack is set and the step applied to it. A Stopped result from any
 * step ends the pass, so the later steps do not run. ProcessGatewayTracks hands runPass to
 * RunDirection.
 */
#include "gatewaypass.h"

#include "config/gwconfig.h"
#include "connectors/bridge.h"
#include "labentrylog.h"
#include "mapping/mappingstore.h"
#include "passcommon.h"
#include "pendinggatewaytracks.h"
#include "transferrecords.h"
#include "writeback.h"

namespace kgw {

namespace {

// A row is pending while gateway_flag is 0 or NULL; ordering by id answers the events in the order
// they were left.
const QString PendingTracksSql = QStringLiteral(
    "select * from login_lab_lis_track where gateway_flag=0 or gateway_flag is null  order by lab_lis_track_id");
const QString RequestAcceptNumber = QStringLiteral("REQUEST-ACCEPT-NUMBER");
const QString Init = QStringLiteral("INIT");

// Stopped means a stop request ended the step; it travels up through each caller so nothing after
// it runs.
enum class StepEnd { Done, Stopped };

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

QString orderRowsSql(const QString &table, const QString &orderNumber)
{
    // Example: ("t", "5001") gives "select * from t where lab_order_number=5001 ".
    return QStringLiteral("select * from ") + table + QStringLiteral(" where lab_order_number=") + orderNumber +
           QLatin1Char(' ');
}

void logTransferDone(PassHost &host, const QString &source, const QString &target, int records)
{
    // formatCount uses fixed English separators, so 1234 records log as "(1,234 records)".
    host.logProcess(QStringLiteral(" Transfer ") + source.trimmed() + QStringLiteral(" (") + formatCount(records) +
                    QStringLiteral(" records) to ") + target.trimmed());
}

// Marks a tracking row done in the gateway, drawing a Kovra "lab_receive_number" for it when asked. The row is
// re-read by its id; one that has gone meanwhile is not recreated as a bare row holding only the mark.
void markTrackingRow(ClientDataSet &pending, bool withAcceptNumber)
{
    // The row is read again by its id, so only that row is edited and sent back.
    const QString sql = QStringLiteral("select * from login_lab_lis_track where lab_lis_track_id=") +
                        QString::number(pending.FieldByName(QStringLiteral("lab_lis_track_id")).AsInteger());
    ClientDataSet row;
    row.SetData(GatewayGetDataSetOrRaise(sql));
    if (row.RecordCount() == 0)
        return;
    row.First();
    row.Edit();
    // The accept number is drawn from the Kovra serial only for the accept-number step; the other
    // steps mark the row without one.
    if (withAcceptNumber) {
        row.FieldByName(QStringLiteral("lab_lis_accept_number"))
            .SetAsInteger(KovraGetSerialNumber(QStringLiteral("lab_receive_number")));
    }
    row.FieldByName(QStringLiteral("gateway_flag")).SetAsString(QStringLiteral("1"));
    row.Post();
    // An edit that changed nothing sends no packet.
    if (row.ChangeCount() > 0)
        GatewayUpdateDelta(row.Delta(), sql);
}

// The gateway rows of one lab order written back into the Kovra rows of the current Track mapping.
StepEnd runTrackTransfer(PassHost &host, ClientDataSet &tables, ClientDataSet &pending)
{
    const QString source = text(tables, "table_src_name");
    const QString target = text(tables, "table_target_name");
    const QString orderNumber = text(pending, "lab_order_number");

    // The table pair goes to the error pane before the reads, so any error raised by them or by
    // the write-back follows a line naming the tables.
    host.logError(QLatin1Char(' ') + source.trimmed() + BackwardArrow + target + QLatin1Char(' '));
    const QString kovraSql = orderRowsSql(source, orderNumber);
    ClientDataSet kovraRows;
    kovraRows.SetData(KovraGetDataSetOrRaise(kovraSql));
    ClientDataSet gatewayRows;
    gatewayRows.SetData(GatewayGetDataSetOrRaise(orderRowsSql(target, orderNumber)));

    // Progress here counts gateway rows, the side the values come from.
    host.setProgressMaximum(gatewayRows.RecordCount());
    host.setProgressMinimum(0);
    host.setProgressPosition(0);

    ClientDataSet fieldMappings;
    ClientDataSet fieldMappingsCopy;
    LoadFieldMappings(tables, fieldMappings, fieldMappingsCopy);

    host.logProcess(QStringLiteral(" Start transfer data : ") + source.trimmed() + BackwardArrow + target.trimmed());
    const bool complete = WriteBackRecords(host, kovraRows, gatewayRows, fieldMappings, fieldMappingsCopy, true,
                                           trackTypeOf(pending), source.trimmed());
    host.setProgressPosition(0);

    // What was posted before a stop still goes; the tracking row itself stays pending.
    if (kovraRows.ChangeCount() > 0)
        KovraUpdateDelta(kovraRows.Delta(), kovraSql);
    // A write-back that did not complete still had its posted rows sent above. Stopped then keeps
    // the caller from marking the tracking row.
    if (!complete)
        return StepEnd::Stopped;
    // The count logged is the Kovra row count after the write-back.
    logTransferDone(host, source, target, kovraRows.RecordCount());
    return StepEnd::Done;
}

// The whole Kovra table of the current Data mapping (narrowed by its condition) copied into the gateway table.
StepEnd runDataTransfer(PassHost &host, ClientDataSet &tables, const QString &tablesInfo)
{
    const QString source = text(tables, "table_src_name");
    const QString target = text(tables, "table_target_name");

    host.logError(QLatin1Char(' ') + source.trimmed() + BackwardArrow + target + QLatin1Char(' '));
    host.setTablesInfo(tablesInfo);
    ClientDataSet kovraRows;
    // srcCondition is appended after a space; an empty condition reads the whole table.
    kovraRows.SetData(KovraGetDataSetOrRaise(QStringLiteral("select * from ") + source + QLatin1Char(' ') +
                                             text(tables, "srcCondition")));
    ClientDataSet gatewayRows;
    gatewayRows.SetData(GatewayGetDataSetOrRaise(QStringLiteral("select * from ") + target + QLatin1Char(' ') +
                                                 text(tables, "targetCondition")));

    // Progress here counts Kovra rows, the side being copied.
    host.setProgressMaximum(kovraRows.RecordCount());
    host.setProgressMinimum(0);
    host.setProgressPosition(0);

    ClientDataSet fieldMappings;
    ClientDataSet fieldMappingsCopy;
    LoadFieldMappings(tables, fieldMappings, fieldMappingsCopy);

    host.logProcess(QStringLiteral(" Start transfer data : ") + source.trimmed() + ForwardArrow + target.trimmed());
    const bool complete =
        TransferRecords(host, kovraRows, gatewayRows, fieldMappings, fieldMappingsCopy, false, QString());
    host.setProgressPosition(0);

    // The packet goes with the plain select of the target table, without targetCondition.
    if (gatewayRows.ChangeCount() > 0)
        GatewayUpdateDelta(gatewayRows.Delta(), QStringLiteral("select * from ") + target);
    if (!complete)
        return StepEnd::Stopped;
    logTransferDone(host, source, target, kovraRows.RecordCount());
    return StepEnd::Done;
}

StepEnd runAcceptNumberStep(PassHost &host, ClientDataSet &pending)
{
    // The log panes are trimmed once for the whole step here; the track step trims them for each
    // row and each mapping.
    host.trimLogPanes();
    for (pending.First(); !pending.Eof(); pending.Next()) {
        if (host.FStopProcess)
            return StepEnd::Stopped;
        if (beforeTrackDate(pending))
            continue;
        // With MarkTrack off, this step only walks the rows.
        if (host.MarkTrack && trackTypeOf(pending) == RequestAcceptNumber)
            markTrackingRow(pending, true);
    }
    return StepEnd::Done;
}

StepEnd runTrackStep(PassHost &host, ClientDataSet &tables, ClientDataSet &pending)
{
    // The count covers every mapping, whether inactive, TRACK or DATA, so the panel reads, for
    // example, "3 of 5 Tables" even when only two are TRACK.
    const int count = tables.RecordCount();
    for (pending.First(); !pending.Eof(); pending.Next()) {
        host.trimLogPanes();
        if (host.FStopProcess)
            return StepEnd::Stopped;
        if (beforeTrackDate(pending))
            continue;
        const QString orderNumber = text(pending, "lab_order_number").trimmed();
        // The lab entry log is written for every row past the track date that has an order number,
        // whatever its event. A number that does not convert raises and ends the direction.
        if (!orderNumber.isEmpty())
            WriteLabEntryLog(textToInteger(orderNumber));
        // With no mappings at all the row is skipped before the marking below, so it stays
        // pending.
        if (count == 0)
            continue;

        const QString trackType = trackTypeOf(pending);
        // INIT and empty events transfer nothing here; the panel text is still set for each TRACK
        // mapping. INIT rows are handled by the data step.
        const bool transfers = !trackType.isEmpty() && trackType != Init;
        int position = 0;
        for (tables.First(); !tables.Eof(); tables.Next()) {
            ++position;
            host.trimLogPanes();
            if (!isActiveMapping(tables) || syncTypeOf(tables) != QLatin1String("TRACK"))
                continue;
            host.setTablesInfo(tablesInfoText(text(tables, "table_src_name"), BackwardArrow,
                                              text(tables, "table_target_name"), position, count));
            if (transfers && runTrackTransfer(host, tables, pending) == StepEnd::Stopped)
                return StepEnd::Stopped;
        }
        // The mark comes after every TRACK mapping has run, so a stop part way through leaves the
        // row pending.
        if (host.MarkTrack && transfers)
            markTrackingRow(pending, false);
    }
    return StepEnd::Done;
}

StepEnd runInitialDataStep(PassHost &host, ClientDataSet &tables, ClientDataSet &pending)
{
    const int count = tables.RecordCount();
    host.trimLogPanes();
    for (pending.First(); !pending.Eof(); pending.Next()) {
        if (host.FStopProcess)
            return StepEnd::Stopped;
        if (beforeTrackDate(pending))
            continue;
        if (count == 0)
            continue;

        const bool init = trackTypeOf(pending) == Init;
        int position = 0;
        for (tables.First(); !tables.Eof(); tables.Next()) {
            ++position;
            if (!isActiveMapping(tables) || syncTypeOf(tables) != QLatin1String("DATA"))
                continue;
            const QString tablesInfo = tablesInfoText(text(tables, "table_src_name"), ForwardArrow,
                                                      text(tables, "table_target_name"), position, count);
            host.setTablesInfo(tablesInfo);
            // Every INIT row copies each active DATA mapping's whole table again.
            if (init && runDataTransfer(host, tables, tablesInfo) == StepEnd::Stopped)
                return StepEnd::Stopped;
        }
        if (host.MarkTrack && init)
            markTrackingRow(pending, false);
    }
    return StepEnd::Done;
}

void runPass(PassHost &host)
{
    ClientDataSet tables;
    LoadMappingStore(tables);
    UsePassOrder(tables);
    host.setStatusText(dataFileText());

    const QByteArray packet = GetPendingGatewayTracks();
    // An empty packet ends the pass quietly, as does a data set that holds no rows.
    if (packet.isEmpty())
        return;
    ClientDataSet pending;
    pending.SetData(packet);
    if (!pending.Active() || pending.RecordCount() == 0)
        return;

    // A stop request ends the direction at once, before the next row or inside a transfer; a tracking row whose
    // transfers were cut short is not marked.
    if (runAcceptNumberStep(host, pending) == StepEnd::Stopped)
        return;
    // The track step runs only after the accept-number step finished without a stop.
    if (runTrackStep(host, tables, pending) == StepEnd::Stopped)
        return;
    runInitialDataStep(host, tables, pending);
}

} // namespace

QByteArray GetPendingGatewayTracks()
{
    return GatewayGetDataSet(PendingTracksSql);
}

void ProcessGatewayTracks(PassHost &host)
{
    RunDirection(host, runPass);
}

} // namespace kgw
