#include "transferrecords.h"

#include "mapping/mappingstore.h"
#include "passcommon.h"
#include "writegate.h"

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

// A fixed track value into a gateway field, converted by the field's kind.
void writeTrackValue(Field target, const QString &value)
{
    switch (fieldKindOf(target.DataType())) {
    case FieldKind::Numeric:
        target.SetAsInteger(textToInteger(value));
        break;
    case FieldKind::Date:
        if (value.trimmed().isEmpty())
            target.Clear();
        else
            target.SetAsString(value);
        break;
    case FieldKind::Text:
        target.SetAsString(value);
        break;
    }
}

void applyTrackValues(ClientDataSet &trackRows, Field target, const QString &eventType)
{
    if (!trackRows.Active() || trackRows.RecordCount() == 0)
        return;
    for (trackRows.First(); !trackRows.Eof(); trackRows.Next()) {
        if (trackRowApplies(trackRows, eventType))
            writeTrackValue(target, trackRows.FieldByName(QStringLiteral("TrackValue")).AsString());
    }
}

void readTrackRows(ClientDataSet &fieldMappings, ClientDataSet &trackRows)
{
    ReadNestedTable(fieldMappings, QStringLiteral("TransferTrackData"), trackRows, MappingLayout::Tracks);
}

void applyTrackRows(ClientDataSet &fieldMappings, Field target, const QString &eventType)
{
    ClientDataSet trackRows;
    readTrackRows(fieldMappings, trackRows);
    applyTrackValues(trackRows, target, eventType);
}

// Forward copy: `Async` "N" (trimmed) or empty means the value travels from Kovra to the gateway.
bool copiesForward(ClientDataSet &fieldMappings)
{
    const Field async = fieldMappings.FieldByName(QStringLiteral("Async"));
    return async.IsNull() || async.AsString().isEmpty() || async.AsString().trimmed() == QLatin1String("N");
}

void copyFields(ClientDataSet &kovraRows, ClientDataSet &gatewayRows, ClientDataSet &fieldMappings, bool useTracks,
                const QString &eventType)
{
    for (fieldMappings.First(); !fieldMappings.Eof(); fieldMappings.Next()) {
        const QString targetName = fieldMappings.FieldByName(QStringLiteral("targetFieldName")).AsString().trimmed();
        if (targetName.isEmpty())
            continue;
        writeColumn(targetName, [&] {
            if (copiesForward(fieldMappings)) {
                const QString sourceName =
                    fieldMappings.FieldByName(QStringLiteral("srcFieldName")).AsString().trimmed();
                gatewayRows.FieldByName(targetName).SetAsVariant(kovraRows.FieldByName(sourceName).AsVariant());
            }
            if (useTracks && usesTrackRows(fieldMappings))
                applyTrackRows(fieldMappings, gatewayRows.FieldByName(targetName), eventType);
        });
    }
}

// What copyFields does to every row, worked out once for all the rows of one transfer: the field mappings are the
// same for each row and so are the fields of both row sets, and looking each of them up by name for every row was
// most of a large copy's work; so was reading each mapping's track rows again for every row. A field a table lacks
// keeps its name lookup, so each row still fails as copyFields makes it fail.
class ColumnPlan {
public:
    // False when the mappings cannot be read ahead (a mapping store without a column the copy reads, track rows that
    // do not read): copyFields then reports it row by row, as always.
    bool prepare(ClientDataSet &kovraRows, ClientDataSet &gatewayRows, ClientDataSet &fieldMappings, bool useTracks)
    {
        try {
            for (fieldMappings.First(); !fieldMappings.Eof(); fieldMappings.Next()) {
                Column column;
                column.targetName = fieldMappings.FieldByName(QStringLiteral("targetFieldName")).AsString().trimmed();
                if (column.targetName.isEmpty())
                    continue;
                column.forward = copiesForward(fieldMappings);
                if (column.forward)
                    column.sourceName = fieldMappings.FieldByName(QStringLiteral("srcFieldName")).AsString().trimmed();
                if (useTracks && usesTrackRows(fieldMappings)) {
                    column.trackRows = std::make_shared<ClientDataSet>();
                    readTrackRows(fieldMappings, *column.trackRows);
                }
                if (const auto target = gatewayRows.FindField(column.targetName))
                    column.target = target->Index();
                if (const auto source = column.forward ? kovraRows.FindField(column.sourceName) : nullptr)
                    column.source = source->Index();
                m_columns.push_back(column);
            }
            return true;
        } catch (const std::exception &) {
            m_columns.clear();
            return false;
        }
    }

    void copy(ClientDataSet &kovraRows, ClientDataSet &gatewayRows, const QString &eventType) const
    {
        for (const Column &column : m_columns) {
            writeColumn(column.targetName, [&] {
                const auto target = [&] {
                    return column.target >= 0 ? gatewayRows.Fields(column.target)
                                              : gatewayRows.FieldByName(column.targetName);
                };
                if (column.forward) {
                    Field into = target();
                    into.SetAsVariant(column.source >= 0 ? kovraRows.Fields(column.source).AsVariant()
                                                         : kovraRows.FieldByName(column.sourceName).AsVariant());
                }
                if (column.trackRows)
                    applyTrackValues(*column.trackRows, target(), eventType);
            });
        }
    }

private:
    struct Column {
        QString targetName;
        QString sourceName;
        bool forward = false;
        std::shared_ptr<ClientDataSet> trackRows; // the mapping's track rows, when they apply
        int target = -1;                          // field indexes, -1 when the row set lacks the field
        int source = -1;
    };
    std::vector<Column> m_columns;
};

void cancelPendingRow(ClientDataSet &gatewayRows)
{
    try {
        if (gatewayRows.State() == DataSetState::Edit || gatewayRows.State() == DataSetState::Insert)
            gatewayRows.Cancel();
    } catch (...) {
    }
}

} // namespace

void logRecordError(PassHost &host, qint64 position, const RecordContext &context, const std::exception &error,
                    ClientDataSet &sourceRows)
{
    QString line = QStringLiteral(" Error (") + QString::number(position) + QStringLiteral(") : ");
    QString where = context.table.trimmed();
    if (const auto *column = dynamic_cast<const ColumnError *>(&error))
        where += (where.isEmpty() ? QString() : QStringLiteral(".")) + column->column();
    if (!where.isEmpty())
        line += where + QStringLiteral(": ");
    line += QString::fromUtf8(error.what());
    NoteSkippedRecord(sourceRows, line.mid(line.indexOf(QStringLiteral(" : ")) + 3));
    if (!context.row.isEmpty())
        line += QStringLiteral(" (") + context.row + QLatin1Char(')');
    host.logError(line);
}

RecordOutcome TransferRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows,
                              ClientDataSet &FieldMappings, ClientDataSet &FieldMappingsCopy, bool UseTracks,
                              const QString &EventType, const RecordContext &context)
{
    RecordOutcome outcome;
    const qint64 total = context.allRows > 0 ? context.allRows : KovraRows.RecordCount();
    qint64 done = context.rowsBefore;
    ColumnPlan plan;
    const bool planned = plan.prepare(KovraRows, GatewayRows, FieldMappings, UseTracks);

    for (KovraRows.First(); !KovraRows.Eof(); KovraRows.Next()) {
        LocateKey key;
        if (buildLocateKey(host, KovraRows, FieldMappingsCopy, QStringLiteral("srcFieldName"),
                           QStringLiteral("targetFieldName"), key) == KeyResult::Stopped) {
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
                if (planned)
                    plan.copy(KovraRows, GatewayRows, EventType);
                else
                    copyFields(KovraRows, GatewayRows, FieldMappings, UseTracks, EventType);
                GatewayRows.Post();
                ++(found ? outcome.updated : outcome.inserted);
            } catch (const std::exception &e) {
                ++outcome.failed;
                logRecordError(host, done, context, e, KovraRows);
                cancelPendingRow(GatewayRows);
            } catch (...) {
                ++outcome.failed;
                logRecordError(host, done, context, std::runtime_error("unknown error"), KovraRows);
                cancelPendingRow(GatewayRows);
            }
        }

        host.stepProgress();
        ++done;
        host.setRecordInfo(QStringLiteral("  ") + formatCount(done) + QStringLiteral(" / ") + formatCount(total) +
                           QStringLiteral(" records"));
    }
    return outcome;
}

} // namespace kgw
