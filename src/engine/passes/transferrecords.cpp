#include "transferrecords.h"

#include "columnplan.h"
#include "engine/delivery/earlierwrites.h"
#include "engine/delivery/writegate.h"
#include "engine/host/passcommon.h"

#include <QVariantList>

#include <exception>
#include <memory>
#include <vector>

namespace kgw {

namespace {

// Finds the gateway row of the key and puts it into edit mode, or appends a new one. True when one was found.
bool pairGatewayRow(ClientDataSet &gatewayRows, const LocateKey &key)
{
    const bool found = locateByKey(gatewayRows, key);
    if (found)
        gatewayRows.Edit();
    else
        gatewayRows.Append();
    return found;
}

} // namespace

RecordOutcome TransferRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows,
                              ClientDataSet &FieldMappings, ClientDataSet &FieldMappingsCopy, bool UseTracks,
                              const QString &EventType, const RecordContext &context)
{
    const MappingPlan plan(FieldMappings, FieldMappingsCopy, ValueFlow::TowardsGateway, UseTracks);
    return TransferRecords(host, KovraRows, GatewayRows, plan, EventType, context);
}

RecordOutcome TransferRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows,
                              const MappingPlan &plan, const QString &EventType, const RecordContext &context)
{
    RecordOutcome outcome;
    const qint64 total = context.allRows > 0 ? context.allRows : KovraRows.RecordCount();
    qint64 done = context.rowsBefore;
    const ColumnPlan::Binding columns = plan.columns().bind(KovraRows, GatewayRows);
    const QList<int> writtenFields = plan.columns().writtenFields(columns);
    EarlierWrites earlier(context.table, GatewayRows);

    for (KovraRows.First(); !KovraRows.Eof(); KovraRows.Next()) {
        LocateKey key;
        if (plan.locateKey(host, KovraRows, true, key) == KeyResult::Stopped) {
            outcome.stopped = true;
            return outcome;
        }

        if (key.hasEmptyValue) {
            NoteSkippedRecord(KovraRows, QStringLiteral("a locate field is empty: the row is passed over"));
        } else {
            // A record that fails is in-memory work gone wrong (a field the mapping names but the table lacks, a
            // value that does not fit): it says nothing about the connections, which the row's handler tests.
            try {
                const bool found = pairGatewayRow(GatewayRows, key);
                plan.columns().write(columns, KovraRows, GatewayRows, EventType);
                if (!found && earlier.take(GatewayRows, writtenFields)) {
                    // In a table that cannot roll back since an attempt that did not finish: not appended again.
                    GatewayRows.Cancel();
                    NoteSkippedRecord(KovraRows, QStringLiteral("an earlier attempt of this event wrote the row: it "
                                                                "is not appended again"));
                } else {
                    GatewayRows.Post();
                    ++(found ? outcome.updated : outcome.inserted);
                }
            } catch (const std::exception &e) { // a field's own checks may raise anything
                recordFailed(host, done, context, e, KovraRows, GatewayRows, outcome);
            }
        }
        recordWalked(host, ++done, total);
    }
    return outcome;
}

} // namespace kgw
