#include "transferstep.h"

#include "connectors/bridge.h"
#include "dataset/valueconversion.h"
#include "eventreads.h"
#include "passcommon.h"
#include "writegate.h"

#include <QSet>

#include <stdexcept>

namespace kgw {

TransferEnd RunTransfer(PassHost &host, const MappingPlan &plan, const TransferRoute &route, ClientDataSet &kovraRows,
                        ClientDataSet &gatewayRows, const RecordEngine &engine)
{
    kovraRows.SetData(ReadKovraRows(route.kovraSql));
    gatewayRows.SetData(ReadGatewayRows(route.gatewaySql));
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
        throw std::runtime_error(QStringLiteral("%1 of %2 rows could not be carried into %3; none of them was sent")
                                     .arg(outcome.failed)
                                     .arg(sending.RecordCount())
                                     .arg(written.table.trimmed())
                                     .toStdString());
    SendChanges(receiving, route.writeSql, written);
    if (outcome.stopped)
        return TransferEnd::Stopped;

    host.logProcess(QStringLiteral(" Insert ") + formatCount(outcome.inserted) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Update ") + formatCount(outcome.updated) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Transfer ") + route.source.trimmed() + QStringLiteral(" (") +
                    formatCount(kovraRows.RecordCount()) + QStringLiteral(" records) to ") + route.target.trimmed());
    return TransferEnd::Done;
}

namespace {

// Ends the reading of a copy that a stop request cut short.
struct StopReading {};

// A digest of the current row's locate key as Locate itself compares it. Only digests of the rows already written
// are kept, so a large copy holds a few bytes per row; two keys that share a digest only make a packet pair again
// against the gateway, which is slower but gives the same rows.
size_t keyOf(ClientDataSet &rows, const QList<int> &fields)
{
    QString key;
    for (int f : fields) {
        const Field field = rows.Fields(f);
        values::appendKey(key, values::keyValue(field.Def(), field.AsVariant()));
    }
    return qHash(key, size_t(0));
}

// The rows after the first `kept` go, as though never read (they are in the database now).
void letGo(ClientDataSet &rows, int kept)
{
    if (rows.RecordCount() == kept)
        return;
    if (kept == 0) // a table that was empty when read: all its rows go at once, not one by one
        rows.EmptyDataSet();
    while (rows.RecordCount() > kept) {
        rows.Last();
        rows.Delete();
    }
    rows.MergeChangeLog();
}

} // namespace

TransferEnd RunTransferInPackets(PassHost &host, const MappingPlan &plan, const TransferRoute &route, int rowsPerPacket,
                                 ClientDataSet &kovraRows, ClientDataSet &gatewayRows, const PacketRecordEngine &engine)
{
    const WriteTarget written{Database::Gateway, route.target, route.source, route.target};
    RecordOutcome outcome;
    qint64 rowsBefore = 0;
    qint64 allRows = 0;
    bool begun = false;
    // The gateway rows that pairing needs are the rows read and the rows added. Added rows are let go once written,
    // and only digests of their locate keys are kept: a later row that would have paired with one of them is caught by
    // its key, and its packet is then paired again against the gateway rows as they now stand.
    QList<int> keyFields;
    QSet<size_t> addedKeys;
    int rowsRead = 0;
    const auto pairAgainstGateway = [&] {
        gatewayRows.SetData(GatewayGetDataSetOrRaise(route.gatewaySql));
        rowsRead = gatewayRows.RecordCount();
        addedKeys.clear();
    };
    const auto packet = [&](const QByteArray &bytes, qint64 total) {
        kovraRows.SetData(bytes);
        if (!begun) { // the first packet: the rest as RunTransfer begins
            begun = true;
            allRows = total;
            pairAgainstGateway();
            BeginTransfer(written);
            host.setProgressMaximum(int(allRows));
            host.setProgressMinimum(0);
            host.setProgressPosition(0);
            for (const QString &name : plan.gatewayKeyFields()) {
                if (auto field = gatewayRows.FindField(name))
                    keyFields << field->Index();
            }
            host.logProcess(QStringLiteral(" Start transfer data : ") + route.source.trimmed() + ForwardArrow +
                            route.target.trimmed());
        }
        RecordOutcome part = engine(plan, rowsBefore, allRows);
        QList<size_t> packetKeys;
        bool pairedEarlier = false;
        for (int recNo = rowsRead + 1; recNo <= gatewayRows.RecordCount() && !keyFields.isEmpty(); ++recNo) {
            gatewayRows.SetRecNo(recNo);
            packetKeys << keyOf(gatewayRows, keyFields);
            pairedEarlier = pairedEarlier || addedKeys.contains(packetKeys.last());
        }
        if (pairedEarlier && part.failed == 0 && outcome.failed == 0) {
            pairAgainstGateway();
            host.setProgressPosition(int(rowsBefore));
            part = engine(plan, rowsBefore, allRows);
            packetKeys.clear();
        }
        rowsBefore += kovraRows.RecordCount();
        outcome.inserted += part.inserted;
        outcome.updated += part.updated;
        outcome.failed += part.failed;
        // Once a record has failed nothing more is sent (and what was, is dropped), but every record is still
        // walked so that each failure gets its line.
        if (outcome.failed == 0) {
            SendChanges(gatewayRows, route.writeSql, written);
            gatewayRows.MergeChangeLog();
            for (const size_t key : std::as_const(packetKeys))
                addedKeys.insert(key);
            letGo(gatewayRows, rowsRead);
        }
        if (part.stopped) {
            outcome.stopped = true;
            throw StopReading();
        }
    };
    try {
        KovraGetDataSetInPackets(route.kovraSql, rowsPerPacket, packet);
    } catch (const StopReading &) {
    }
    host.setProgressPosition(0);

    // Half a table is not delivered: nothing of it is written. The counts are of the rows read: the count given
    // with the first packet was taken before them, and a table without row versions may have changed since.
    if (outcome.failed > 0)
        throw std::runtime_error(QStringLiteral("%1 of %2 rows could not be carried into %3; none of them was sent")
                                     .arg(outcome.failed)
                                     .arg(rowsBefore)
                                     .arg(written.table.trimmed())
                                     .toStdString());
    if (outcome.stopped)
        return TransferEnd::Stopped;

    host.logProcess(QStringLiteral(" Insert ") + formatCount(outcome.inserted) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Update ") + formatCount(outcome.updated) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Transfer ") + route.source.trimmed() + QStringLiteral(" (") +
                    formatCount(rowsBefore) + QStringLiteral(" records) to ") + route.target.trimmed());
    return TransferEnd::Done;
}

} // namespace kgw
