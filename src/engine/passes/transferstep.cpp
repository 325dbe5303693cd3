#include "transferstep.h"

#include "config/error.h"
#include "connectors/bridge.h"
#include "engine/delivery/eventreads.h"
#include "engine/delivery/writegate.h"
#include "engine/host/passcommon.h"
#include "kovrareadahead.h"
#include "packetpairing.h"

namespace kgw {

TransferEnd RunTransfer(PassHost &host, const MappingPlan &plan, const TransferRoute &route, ClientDataSet &kovraRows,
                        ClientDataSet &gatewayRows, const RecordEngine &engine)
{
    kovraRows.SetData(ReadKovraRows(route.kovraSql));
    gatewayRows.SetData(route.gatewayRows.isEmpty() ? ReadGatewayRows(route.gatewaySql) : route.gatewayRows);
    ClientDataSet &sending = route.towardsGateway ? kovraRows : gatewayRows;
    ClientDataSet &receiving = route.towardsGateway ? gatewayRows : kovraRows;
    const WriteTarget written{.database = route.towardsGateway ? Database::Gateway : Database::Kovra,
                              .table = route.towardsGateway ? route.target : route.source,
                              .source = route.source,
                              .target = route.target,
                              .mappedRows = route.ofOneLabOrder};
    BeginTransfer(written);

    host.setProgressMaximum(sending.RecordCount());
    host.setProgressMinimum(0);
    host.setProgressPosition(0);

    const QString arrow = route.towardsGateway ? ForwardArrow : BackwardArrow;
    host.logProcess(QStringLiteral(" Start transfer data : ") + route.source.trimmed() + arrow +
                    route.target.trimmed());
    const RecordOutcome outcome = engine(plan);
    host.setProgressPosition(0);

    // Half a lab order is not delivered: the rows wait, whole, for the next attempt.
    if (outcome.failed > 0)
        throw RecordError(QStringLiteral("%1 of %2 rows could not be carried into %3; none of them was sent")
                              .arg(outcome.failed)
                              .arg(sending.RecordCount())
                              .arg(written.table.trimmed()),
                          written.table.trimmed());
    SendChanges(receiving, route.writeSql, written);
    if (outcome.stopped)
        return TransferEnd::Stopped;

    host.logProcess(QStringLiteral(" Insert ") + formatCount(outcome.inserted) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Update ") + formatCount(outcome.updated) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Transfer ") + route.source.trimmed() + QStringLiteral(" (") +
                    formatCount(kovraRows.RecordCount()) + QStringLiteral(" records) to ") + route.target.trimmed());
    return TransferEnd::Done;
}

TransferEnd RunTransferInPackets(PassHost &host, const MappingPlan &plan, const TransferRoute &route, int rowsPerPacket,
                                 ClientDataSet &kovraRows, ClientDataSet &gatewayRows, const PacketRecordEngine &engine)
{
    const WriteTarget written{Database::Gateway, route.target, route.source, route.target};
    RecordOutcome outcome;
    qint64 rowsBefore = 0;
    qint64 allRows = 0;
    bool begun = false;
    // Neither table is ever held whole: each packet of Kovra rows is paired with the gateway rows of its own keys.
    // The packets are read, opened and given their pairing select on a thread of their own, one step ahead; a packet
    // that can pair with no row gets none (PacketPairing), and the gateway rows' fields alone stand for its answer.
    PacketPairing pairing(route, plan, GatewayGetDataSetOrRaise(PacketPairing::heldSql(route)));
    const QByteArray noRows = pairing.noRows();
    KovraReadAhead reader(route.kovraSql, rowsPerPacket,
                          [&pairing](ClientDataSet &rows, qint64 total) { return pairing.selectFor(rows, total); });
    while (std::unique_ptr<KovraReadAhead::Packet> packet = reader.next()) {
        kovraRows.SwapData(packet->rows);
        const QString pairingSelect = packet->prepared;
        const qint64 total = packet->total;
        reader.giveBack(std::move(packet)); // with the rows of the packet before
        if (!begun) {                       // the first packet: the rest as RunTransfer begins
            begun = true;
            allRows = total;
            BeginTransfer(written);
            host.setProgressMaximum(int(allRows));
            host.setProgressMinimum(0);
            host.setProgressPosition(0);
            host.logProcess(QStringLiteral(" Start transfer data : ") + route.source.trimmed() + ForwardArrow +
                            route.target.trimmed());
        }
        gatewayRows.SetData(pairingSelect.isNull() ? noRows : GatewayGetDataSetOrRaise(pairingSelect));
        const RecordOutcome part = engine(plan, rowsBefore, allRows);
        rowsBefore += kovraRows.RecordCount();
        outcome.inserted += part.inserted;
        outcome.updated += part.updated;
        outcome.failed += part.failed;
        // Once a record has failed nothing more is sent (and what was, is dropped), but every record is still
        // walked so that each failure gets its line.
        if (outcome.failed == 0)
            SendChanges(gatewayRows, route.writeSql, written);
        outcome.stopped = part.stopped; // a stop request ends the reading of the copy
        if (part.stopped)
            break;
    }
    host.setProgressPosition(0);

    // Half a table is not delivered: nothing of it is written. The counts are of the rows read: the count given
    // with the first packet was taken before them, and a table without row versions may have changed since.
    if (outcome.failed > 0)
        throw RecordError(QStringLiteral("%1 of %2 rows could not be carried into %3; none of them was sent")
                              .arg(outcome.failed)
                              .arg(rowsBefore)
                              .arg(written.table.trimmed()),
                          written.table.trimmed());
    if (outcome.stopped)
        return TransferEnd::Stopped;

    host.logProcess(QStringLiteral(" Insert ") + formatCount(outcome.inserted) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Update ") + formatCount(outcome.updated) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Transfer ") + route.source.trimmed() + QStringLiteral(" (") +
                    formatCount(rowsBefore) + QStringLiteral(" records) to ") + route.target.trimmed());
    return TransferEnd::Done;
}

} // namespace kgw
