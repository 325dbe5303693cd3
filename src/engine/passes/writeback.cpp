/*
 * Carries gateway row values back into the Kovra rows of one transfer. The first overload only
 * builds a MappingPlan for the BackIntoKovra flow and hands over to the second, which walks every
 * gateway row and pairs it with a Kovra row by locate key. Paired rows are written through the
 * plan's column binding and posted. Each row ends in one of four ways: passed over with a note,
 * updated, failed (logged through recordFailed, the walk going on), or the whole walk cut short by
 * a stop.
 */
#include "writeback.h"

#include "columnplan.h"
#include "engine/delivery/writegate.h"
#include "engine/host/passcommon.h"

#include <QStringList>
#include <QVariantList>

#include <exception>
#include <optional>

namespace kgw {

namespace {

// The lab order row as the write-back leaves it, for the visit's screening values.
ScreeningOffer screeningOffer(ClientDataSet &kovraRows)
{
    // The order and item numbers go through textToInteger, while the result is kept as the field's
    // text unchanged.
    return {textToInteger(kovraRows.FieldByName(QStringLiteral("lab_order_number")).AsString()),
            textToInteger(kovraRows.FieldByName(QStringLiteral("lab_items_code")).AsString()),
            kovraRows.FieldByName(QStringLiteral("lab_order_result")).AsString()};
}

} // namespace

RecordOutcome WriteBackRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows,
                               ClientDataSet &FieldMappings, ClientDataSet &FieldMappingsCopy, bool UseTracks,
                               const QString &EventType, const QString &SourceTable, const RecordContext &context)
{
    // This plan is built anew on every call; callers running several transfers in a pass use the
    // second overload to build it once.
    const MappingPlan plan(FieldMappings, FieldMappingsCopy, ValueFlow::BackIntoKovra, UseTracks);
    return WriteBackRecords(host, KovraRows, GatewayRows, plan, EventType, SourceTable, context);
}

RecordOutcome WriteBackRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows,
                               const MappingPlan &plan, const QString &EventType, const QString &SourceTable,
                               const RecordContext &context)
{
    // Compared upper-cased, so any spelling case of lab_order selects the screening offers.
    const bool labOrderTable = SourceTable.toUpper() == QLatin1String("LAB_ORDER");
    const bool useTracks = plan.usesTracks();
    RecordOutcome outcome;
    // Taken before the walk and used as the progress total; done counts up towards it.
    const qint64 total = GatewayRows.RecordCount();
    qint64 done = 0;
    // The columns are bound to both datasets once here and reused by every row's write below.
    const ColumnPlan::Binding columns = plan.columns().bind(GatewayRows, KovraRows);

    for (GatewayRows.First(); !GatewayRows.Eof(); GatewayRows.Next()) {
        LocateKey key;
        // A stop ends the walk at once: the rows already posted stay changed in KovraRows, and
        // later rows are neither walked nor counted.
        if (plan.locateKey(host, GatewayRows, false, key) == KeyResult::Stopped) {
            outcome.stopped = true;
            return outcome;
        }

        // An empty locate value counts as neither updated nor failed; only the note records it.
        if (key.hasEmptyValue) {
            NoteSkippedRecord(GatewayRows, QStringLiteral("a locate field is empty: the row is passed over"));
        } else {
            if (key.fields.isEmpty()) {
                // No way to pair: counted, and nothing is copied or added.
                ++outcome.inserted;
                NoteSkippedRecord(GatewayRows, QStringLiteral("the mapping has no locate field: nothing is copied"));
            } else if (!locateByKey(KovraRows, key)) { // the write-back never adds a Kovra row
                NoteSkippedRecord(GatewayRows, QStringLiteral("no Kovra row has these locate values"));
            } else {
                try {
                    KovraRows.Edit();
                    plan.columns().write(columns, GatewayRows, KovraRows, EventType);
                    // Taken before the post: an order or item number that is not a number fails this record like any
                    // other fault.
                    const std::optional<ScreeningOffer> offer =
                        useTracks && labOrderTable ? std::optional(screeningOffer(KovraRows)) : std::nullopt;
                    // The offer is appended only after Post succeeds, so a record that fails at
                    // Post or earlier leaves no screening behind.
                    KovraRows.Post();
                    ++outcome.updated;
                    if (offer)
                        outcome.screenings.append(*offer);
                } catch (const std::exception &e) { // a field's own checks may raise anything
                    // The outcome is handed in so the failure is counted there; the loop then goes
                    // on with the next gateway row.
                    recordFailed(host, done, context, e, GatewayRows, KovraRows, outcome);
                }
            }
        }
        // Counted for every row, skipped or failed ones included, so the progress reaches total
        // when the walk ends.
        recordWalked(host, ++done, total);
    }
    return outcome;
}

} // namespace kgw
