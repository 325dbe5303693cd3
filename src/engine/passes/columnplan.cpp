/*
 * Turns the field mappings of one transfer into a list of columns once, then writes every row from
 * that list. The constructor reads each mapping's receiving name, sending name, copy flag and
 * enabled fixed track values. bind turns the names into field indexes of one pair of row sets.
 * write then copies each column through PutExactly and applies the track values of the row's
 * event. A mapping that cannot be read is kept as message text rather than raised, so it fails
 * each row alike at write time.
 */
#include "columnplan.h"

#include "columnfit.h"
#include "config/error.h"
#include "engine/host/passcommon.h"
#include "mapping/mappingstore.h"

namespace kgw {

namespace {

QString trimmedText(ClientDataSet &rows, const char *field)
{
    return rows.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

// The Async flag as each direction reads it: towards the gateway "N" (trimmed), empty or NULL copies; back into
// Kovra only "Y" (trimmed) does.
bool copiesValue(ClientDataSet &fieldMappings, ValueFlow flow)
{
    const Field async = fieldMappings.FieldByName(QStringLiteral("Async"));
    if (flow == ValueFlow::BackIntoKovra)
        return async.AsString().trimmed() == QLatin1String("Y");
    return async.IsNull() || async.AsString().isEmpty() || async.AsString().trimmed() == QLatin1String("N");
}

} // namespace

// One written column, with the field mapping it comes from.
struct ColumnPlan::Column {
    QString intoName;
    QString fromName;
    bool copies = false;
    // The enabled fixed-value track rows, in order: event word and value.
    QList<QPair<QString, QString>> trackValues;
    QString error; // the field mapping could not be read
};

ColumnPlan::ColumnPlan(ClientDataSet &fieldMappings, ValueFlow flow, bool useTracks) : m_flow(flow)
{
    // Nothing escapes the constructor: an Error here is kept in m_planError and raised by every
    // later write.
    try {
        prepare(fieldMappings, useTracks);
    } catch (const Error &e) {
        m_planError = e.message();
    }
}

ColumnPlan::~ColumnPlan() = default;
ColumnPlan::ColumnPlan(ColumnPlan &&) noexcept = default;

void ColumnPlan::prepare(ClientDataSet &fieldMappings, bool useTracks)
{
    // The two directions swap the roles of srcFieldName and targetFieldName and read different
    // nested track tables.
    const bool back = m_flow == ValueFlow::BackIntoKovra;
    const char *intoField = back ? "srcFieldName" : "targetFieldName";
    const char *fromField = back ? "targetFieldName" : "srcFieldName";
    const QString trackTable = back ? QStringLiteral("AsyncTrackData") : QStringLiteral("TransferTrackData");
    if (!fieldMappings.Active())
        return;
    for (fieldMappings.First(); !fieldMappings.Eof(); fieldMappings.Next()) {
        Column column;
        column.intoName = trimmedText(fieldMappings, intoField);
        // A mapping with a blank receiving name gets no Column, so m_columns holds only written
        // columns and bind's vectors stay aligned with it by index.
        if (column.intoName.isEmpty())
            continue;
        // A failure here marks only this column; the mappings after it are still read.
        try {
            column.copies = copiesValue(fieldMappings, m_flow);
            if (column.copies)
                column.fromName = trimmedText(fieldMappings, fromField);
            if (useTracks && usesTrackRows(fieldMappings)) {
                ClientDataSet tracks;
                ReadNestedTable(fieldMappings, trackTable, tracks, MappingLayout::Tracks);
                if (tracks.Active()) {
                    for (tracks.First(); !tracks.Eof(); tracks.Next()) {
                        // Only enabled fixed values are kept, in track-row order, with their event
                        // word as read (untrimmed).
                        if (isEnabledFixedValue(tracks))
                            column.trackValues.append({tracks.FieldByName(QStringLiteral("Track")).AsString(),
                                                       tracks.FieldByName(QStringLiteral("TrackValue")).AsString()});
                    }
                }
            }
        } catch (const Error &e) {
            column.error = e.message();
        }
        m_columns.push_back(std::move(column));
    }
}

ColumnPlan::Binding ColumnPlan::bind(ClientDataSet &sendingRows, ClientDataSet &receivingRows) const
{
    Binding binding;
    for (const Column &column : m_columns) {
        const auto into = receivingRows.FindField(column.intoName);
        // A column that does not copy also records -1 for its source, which write never reads.
        const auto from = column.copies ? sendingRows.FindField(column.fromName) : nullptr;
        // -1 makes write fall back to a lookup by name, which fails naming the missing field.
        binding.into.push_back(into ? into->Index() : -1);
        binding.from.push_back(from ? from->Index() : -1);
    }
    return binding;
}

namespace {

// A fixed track value into a field, by the field's kind.
void putTrackValue(Field into, const QString &value, ValueFlow flow)
{
    const bool blank = value.trimmed().isEmpty();
    switch (fieldKindOf(into.DataType())) {
    case FieldKind::Numeric:
        // Towards the gateway even a blank value goes through textToInteger; back into Kovra a
        // blank writes 0 and other text is handed to PutExactly as text, which refuses a fraction.
        if (flow == ValueFlow::TowardsGateway)
            PutExactly(into, FieldType::LargeInt, textToInteger(value));
        else if (blank)
            PutExactly(into, FieldType::LargeInt, qint64(0));
        else
            PutExactly(into, FieldType::WideString, value);
        break;
    case FieldKind::Date:
        // A blank date value leaves the field NULL rather than failing a text-to-date conversion.
        if (blank)
            into.Clear();
        else
            PutExactly(into, FieldType::WideString, value);
        break;
    case FieldKind::Text:
        PutExactly(into, FieldType::WideString, value);
        break;
    }
}

} // namespace

void ColumnPlan::write(const Binding &binding, ClientDataSet &sending, ClientDataSet &receiving,
                       const QString &eventType) const
{
    if (!m_planError.isEmpty())
        throw Error(m_planError);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const Column &column = m_columns[c];
        try {
            if (!column.error.isEmpty())
                throw Error(column.error);
            // A field the row set lacks fails on its name, as a lookup by name fails.
            const auto into = [&] {
                return binding.into[c] >= 0 ? receiving.Fields(binding.into[c])
                                            : receiving.FieldByName(column.intoName);
            };
            if (column.copies) {
                const Field from =
                    binding.from[c] >= 0 ? sending.Fields(binding.from[c]) : sending.FieldByName(column.fromName);
                PutExactly(into(), from.DataType(), from.AsVariant());
            }
            // Track values come after the copy, so a matching one replaces the copied value; of
            // two rows with the same event word, the later one wins.
            for (const auto &[word, value] : column.trackValues) {
                if (word == eventType)
                    putTrackValue(into(), value, m_flow);
            }
        } catch (const ColumnError &) {
            // A ColumnError already names its column and is passed on as it is.
            throw;
        } catch (const std::exception &e) { // a field's own checks may raise anything
            // Everything else, the stored mapping error and ValueDoesNotFit included, becomes a
            // ColumnError naming the receiving column.
            throw ColumnError(column.intoName, messageOf(e));
        }
    }
}

QList<int> ColumnPlan::writtenFields(const Binding &binding) const
{
    QList<int> fields;
    for (const int into : binding.into) {
        // Two mappings that write the same field give one entry, in order of first appearance;
        // fields the rows lack (-1) are left out.
        if (into >= 0 && !fields.contains(into))
            fields.append(into);
    }
    return fields;
}

} // namespace kgw
