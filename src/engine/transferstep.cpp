#include "transferstep.h"

#include "connectors/bridge.h"
#include "passcommon.h"

#include <stdexcept>

namespace kgw {

void SendChanges(bool toGateway, const QByteArray &delta, const QString &sql, const QString &table)
{
    try {
        if (toGateway)
            GatewayUpdateDelta(delta, sql);
        else
            KovraUpdateDelta(delta, sql);
    } catch (const ConnectorSkipped &) {
        throw; // already names the database or library that did not answer
    } catch (const std::exception &e) {
        throw std::runtime_error(QStringLiteral("The %1 database did not take the rows for %2: %3")
                                     .arg(toGateway ? QStringLiteral("gateway") : QStringLiteral("Kovra"),
                                          table.trimmed(), QString::fromUtf8(e.what()))
                                     .toStdString());
    }
}

TransferEnd RunTransfer(PassHost &host, ClientDataSet &tables, const TransferSpec &spec, ClientDataSet &kovraRows,
                        ClientDataSet &gatewayRows, const RecordEngine &engine)
{
    kovraRows.SetData(KovraGetDataSetOrRaise(spec.kovraSql));
    gatewayRows.SetData(GatewayGetDataSetOrRaise(spec.gatewaySql));
    ClientDataSet &sending = spec.towardsGateway ? kovraRows : gatewayRows;
    ClientDataSet &receiving = spec.towardsGateway ? gatewayRows : kovraRows;
    const QString receivingTable = spec.towardsGateway ? spec.target : spec.source;

    host.setProgressMaximum(sending.RecordCount());
    host.setProgressMinimum(0);
    host.setProgressPosition(0);

    ClientDataSet fieldMappings;
    ClientDataSet fieldMappingsCopy;
    LoadFieldMappings(tables, fieldMappings, fieldMappingsCopy);

    const QString arrow = spec.towardsGateway ? ForwardArrow : BackwardArrow;
    host.logProcess(QStringLiteral(" Start transfer data : ") + spec.source.trimmed() + arrow + spec.target.trimmed());
    const RecordOutcome outcome = engine(fieldMappings, fieldMappingsCopy);
    host.setProgressPosition(0);

    // Half a lab order is not delivered: the rows wait, whole, for the next attempt.
    if (outcome.failed > 0)
        throw std::runtime_error(QStringLiteral("%1 of %2 rows could not be carried into %3; none of them was sent")
                                     .arg(outcome.failed)
                                     .arg(sending.RecordCount())
                                     .arg(receivingTable.trimmed())
                                     .toStdString());
    if (receiving.ChangeCount() > 0)
        SendChanges(spec.towardsGateway, receiving.Delta(), spec.writeSql, receivingTable);
    if (outcome.stopped)
        return TransferEnd::Stopped;

    host.logProcess(QStringLiteral(" Insert ") + formatCount(outcome.inserted) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Update ") + formatCount(outcome.updated) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Transfer ") + spec.source.trimmed() + QStringLiteral(" (") +
                    formatCount(kovraRows.RecordCount()) + QStringLiteral(" records) to ") + spec.target.trimmed());
    return TransferEnd::Done;
}

} // namespace kgw
