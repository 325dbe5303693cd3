#include "transferstep.h"

#include "connectors/bridge.h"
#include "passcommon.h"
#include "writegate.h"

#include <stdexcept>

namespace kgw {

TransferEnd RunTransfer(PassHost &host, ClientDataSet &tables, const TransferSpec &spec, ClientDataSet &kovraRows,
                        ClientDataSet &gatewayRows, const RecordEngine &engine)
{
    kovraRows.SetData(KovraGetDataSetOrRaise(spec.kovraSql));
    gatewayRows.SetData(GatewayGetDataSetOrRaise(spec.gatewaySql));
    ClientDataSet &sending = spec.towardsGateway ? kovraRows : gatewayRows;
    ClientDataSet &receiving = spec.towardsGateway ? gatewayRows : kovraRows;
    const WriteTarget written{spec.towardsGateway ? Database::Gateway : Database::Kovra,
                              spec.towardsGateway ? spec.target : spec.source, spec.source, spec.target};
    BeginTransfer(written);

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
                                     .arg(written.table.trimmed())
                                     .toStdString());
    SendChanges(receiving, spec.writeSql, written);
    if (outcome.stopped)
        return TransferEnd::Stopped;

    host.logProcess(QStringLiteral(" Insert ") + formatCount(outcome.inserted) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Update ") + formatCount(outcome.updated) + QStringLiteral(" records"));
    host.logProcess(QStringLiteral(" Transfer ") + spec.source.trimmed() + QStringLiteral(" (") +
                    formatCount(kovraRows.RecordCount()) + QStringLiteral(" records) to ") + spec.target.trimmed());
    return TransferEnd::Done;
}

} // namespace kgw
