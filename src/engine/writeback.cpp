/*
 * Carries values from gateway rows back into Kovra rows that already exist in memory.
 * WriteBackRecords builds a locate key for each gateway row and moves the Kovra cursor to the
 * matching row. Inside an edit, copyFields writes each mapped column: Async columns take the
 * gateway value, then track values for the event type may overwrite them. A record that fails is
 * logged, its edit is cancelled, and the walk goes on. A stop request while the key is built
 * returns the outcome counted so far, and for the lab order table under tracks each posted row
 * adds a ScreeningOffer.
 */
#include "writeback.h"

#include "mapping/mappingstore.h"
#include "passcommon.h"
#include "writegate.h"

#include <QStringList>
#include <QVariantList>

#include <exception>
#include <optional>

namespace kgw {

namespace {

// A fixed track value into a Kovra field, converted by the field's kind: a blank value makes a number 0 and a date
// NULL; text takes the value as it stands.
void writeTrackValue(Field target, const QString &value)
{
    // Blankness is judged on the trimmed text, so "  " into a numeric field stores 0 and into a
    // date field leaves NULL.
    const bool blank = value.trimmed().isEmpty();
    switch (fieldKindOf(target.DataType())) {
    // A non-blank value goes through SetAsString, so the field's own conversion parses it;
    // anything that conversion throws reaches WriteBackRecords' catch and fails only that record.
    case FieldKind::Numeric:
        if (blank)
            target.SetAsInteger(0);
        else
            target.SetAsString(value);
        break;
    case FieldKind::Date:
        if (blank)
            target.Clear();
        else
            target.SetAsString(value);
        break;
    // Text is written untrimmed, blank or not, so surrounding spaces are kept.
    case FieldKind::Text:
        target.SetAsString(value);
        break;
    }
}

// Every track row that applies writes to the same target in turn, so when several apply for the
// event type the last one in the nested table is what stays.
void applyAsyncTrackRows(ClientDataSet &fieldMappings, Field target, const QString &eventType)
{
    ClientDataSet trackRows;
    // The nested track table is unpacked afresh on each call, that is once per mapped column of
    // every record.
    ReadNestedTable(fieldMappings, QStringLiteral("AsyncTrackData"), trackRows, MappingLayout::Tracks);
    for (trackRows.First(); !trackRows.Eof(); trackRows.Next()) {
        if (trackRowApplies(trackRows, eventType))
            writeTrackValue(target, trackRows.FieldByName(QStringLiteral("TrackValue")).AsString());
    }
}

void copyFields(ClientDataSet &kovraRows, ClientDataSet &gatewayRows, ClientDataSet &fieldMappings, bool useTracks,
                const QString &eventType)
{
    // The walk leaves fieldMappings at Eof, and each call starts again from First, so the cursor
    // position between calls does not matter.
    for (fieldMappings.First(); !fieldMappings.Eof(); fieldMappings.Next()) {
        const QString sourceName = fieldMappings.FieldByName(QStringLiteral("srcFieldName")).AsString().trimmed();
        // The Kovra column is named by srcFieldName, so a mapping row without one has nothing to
        // write into.
        if (sourceName.isEmpty())
            continue;
        writeColumn(sourceName, [&] {
            // Only rows whose trimmed Async value is exactly "Y" copy the gateway value; a row
            // without it can still receive a track value below.
            if (fieldMappings.FieldByName(QStringLiteral("Async")).AsString().trimmed() == QLatin1String("Y")) {
                const QString targetName =
                    fieldMappings.FieldByName(QStringLiteral("targetFieldName")).AsString().trimmed();
                kovraRows.FieldByName(sourceName).SetAsVariant(gatewayRows.FieldByName(targetName).AsVariant());
            }
            // Runs after the copy, so an applying track value replaces the value just taken from
            // the gateway row.
            if (useTracks && usesTrackRows(fieldMappings))
                applyAsyncTrackRows(fieldMappings, kovraRows.FieldByName(sourceName), eventType);
        });
    }
}

// The lab order row as the write-back leaves it, for the visit's screening values.
ScreeningOffer screeningOffer(ClientDataSet &kovraRows)
{
    // Read from the edited row before Post, so the offer holds the values the write-back set.
    return {textToInteger(kovraRows.FieldByName(QStringLiteral("lab_order_number")).AsString()),
            textToInteger(kovraRows.FieldByName(QStringLiteral("lab_items_code")).AsString()),
            kovraRows.FieldByName(QStringLiteral("lab_order_result")).AsString()};
}

void cancelEdit(ClientDataSet &kovraRows)
{
    // Any exception from Cancel is swallowed so that handling one failed record cannot itself
    // throw and end the walk; Cancel runs only while the row is still in Edit, for example after a
    // failed Post.
    try {
        if (kovraRows.State() == DataSetState::Edit)
            kovraRows.Cancel();
    } catch (...) {
    }
}

} // namespace

RecordOutcome WriteBackRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows,
                               ClientDataSet &FieldMappings, ClientDataSet &FieldMappingsCopy, bool UseTracks,
                               const QString &EventType, const QString &SourceTable, const RecordContext &context)
{
    // Case-insensitive, so "lab_order" and "Lab_Order" both count as the lab order table.
    const bool labOrderTable = SourceTable.toUpper() == QLatin1String("LAB_ORDER");
    RecordOutcome outcome;
    // Taken once for the progress text; the rows are not added to or removed during the walk.
    const qint64 total = GatewayRows.RecordCount();
    qint64 done = 0;

    for (GatewayRows.First(); !GatewayRows.Eof(); GatewayRows.Next()) {
        LocateKey key;
        if (buildLocateKey(host, GatewayRows, FieldMappingsCopy, QStringLiteral("targetFieldName"),
                           QStringLiteral("srcFieldName"), key) == KeyResult::Stopped) {
            // The stopped row gets no progress step and no record-info line.
            outcome.stopped = true;
            return outcome;
        }

        // A row with an empty locate value counts nowhere: it is neither inserted, updated nor
        // failed.
        if (key.hasEmptyValue) {
            NoteSkippedRecord(GatewayRows, QStringLiteral("a locate field is empty: the row is passed over"));
        } else {
            if (key.fields.isEmpty()) {
                // No way to pair: counted, and nothing is copied or added.
                ++outcome.inserted;
                // Counted as inserted although no Kovra row changes, so the insert total is not a
                // count of rows added.
                NoteSkippedRecord(GatewayRows, QStringLiteral("the mapping has no locate field: nothing is copied"));
            } else if (!locateByKey(KovraRows, key)) { // the write-back never adds a Kovra row
                // A gateway row without a matching Kovra row counts nowhere.
                NoteSkippedRecord(GatewayRows, QStringLiteral("no Kovra row has these locate values"));
            } else {
                try {
                    // The edit opens before copying, so a throw from copyFields or screeningOffer
                    // leaves the row in Edit for cancelEdit to undo.
                    KovraRows.Edit();
                    copyFields(KovraRows, GatewayRows, FieldMappings, UseTracks, EventType);
                    // Taken before the post: an order or item number that is not a number fails this record like any
                    // other fault.
                    const std::optional<ScreeningOffer> offer =
                        UseTracks && labOrderTable ? std::optional(screeningOffer(KovraRows)) : std::nullopt;
                    // If Post throws, updated is not raised and the offer taken above is dropped
                    // with it.
                    KovraRows.Post();
                    ++outcome.updated;
                    if (offer)
                        outcome.screenings.append(*offer);
                } catch (const std::exception &e) {
                    ++outcome.failed;
                    // done is the zero-based position of this gateway row, so the third row logs
                    // position 2.
                    logRecordError(host, done, context, e, GatewayRows);
                    cancelEdit(KovraRows);
                } catch (...) {
                    // Exceptions outside std::exception still fail just this record, with the
                    // message "unknown error".
                    ++outcome.failed;
                    logRecordError(host, done, context, std::runtime_error("unknown error"), GatewayRows);
                    cancelEdit(KovraRows);
                }
            }
        }

        // Stepped for every row that is skipped, posted or failed, so the bar ends at the row
        // count the caller set as its maximum.
        host.stepProgress();
        ++done;
        // For example, after the third of ten rows it shows "  3 / 10 records", with both numbers
        // passed through formatCount.
        host.setRecordInfo(QStringLiteral("  ") + formatCount(done) + QStringLiteral(" / ") + formatCount(total) +
                           QStringLiteral(" records"));
    }
    return outcome;
}

} // namespace kgw
