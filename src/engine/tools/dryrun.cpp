#include "dryrun.h"

#include "config/error.h"
#include "connectors/bridge.h"
#include "dataset/deltapacket.h"
#include "engine/delivery/trackingrows.h"
#include "engine/delivery/writegate.h"
#include "engine/host/passhost.h"
#include "engine/passes/gatewaypass.h"
#include "engine/passes/kovrapass.h"
#include "mapping/mappingstore.h"

#include <QJsonArray>
#include <QSet>

#include <limits>

namespace kgw {

namespace {

const QString NextSerial = QStringLiteral("<next serial>");

// A host that shows nothing and keeps no log file: a dry run leaves no trace.
class SilentHost : public LogOnlyPassHost {
public:
    void logLine(LogPane, const QString &) override {}

protected:
    void fileLine(LogPane, const QString &) override {}
};

// What a dry run would have written, gathered as the work goes.
class WouldWrite : public WriteRecorder {
public:
    // The entry is kept as an index rather than a pointer because later appends to m_entries can
    // move the entries; skippedRecord files its rows under it.
    void beginTransfer(const WriteTarget &target) override { m_current = int(&entry(target) - m_entries.data()); }

    void changes(ClientDataSet &rows, const WriteTarget &target) override
    {
        // Changes to the tracking row go into the mark instead of a mapping entry.
        if (target.trackingRow) {
            addToMark(rows, target);
            return;
        }
        // The entry is made before the empty-change check, so a target that was written with no
        // changes still shows in mappings, with empty lists.
        Entry &written = entry(target);
        if (rows.ChangeCount() == 0)
            return;
        const DeltaPacket delta = readDeltaPacket(rows.Delta());
        // A change that is neither an insert nor a modify counts as a delete and shows its
        // original values.
        for (const DeltaChange &change : delta.changes) {
            if (change.kind == DeltaChange::Insert)
                written.inserts.append(valuesOf(delta.fields, change.current, nullptr));
            else if (change.kind == DeltaChange::Modify)
                written.updates.append(updateOf(delta, change));
            else
                written.deletes.append(valuesOf(delta.fields, change.original, nullptr));
        }
    }

    // A value no column of ours takes, standing for a serial that is not drawn; each draw gets one of its own.
    qint64 serial(const QString &) override
    {
        // The first draw gives -2147483648, the second -2147483647, and so on; each stand is
        // remembered so json() can print it as NextSerial wherever it turns up in an integer
        // field.
        const qint64 stand = std::numeric_limits<qint32>::min() + qint64(m_serials.size());
        m_serials.insert(stand);
        return stand;
    }

    void skippedRecord(ClientDataSet &sourceRows, const QString &reason) override
    {
        // A skip that comes before any transfer has begun has no entry to go to and is dropped.
        if (m_current < 0)
            return;
        QJsonObject row;
        for (int i = 0; i < sourceRows.FieldCount(); ++i)
            row.insert(sourceRows.Fields(i).FieldName(), json(sourceRows.Fields(i).AsVariant()));
        m_entries[m_current].skipped.append(
            QJsonObject{{QStringLiteral("row"), row}, {QStringLiteral("reason"), reason}});
    }

    // One object per entry, in the order targets were first seen; the names are trimmed only here,
    // for output, while entry() compares them as given.
    QJsonArray mappings() const
    {
        QJsonArray list;
        for (const Entry &written : m_entries) {
            list.append(QJsonObject{{QStringLiteral("source"), written.target.source.trimmed()},
                                    {QStringLiteral("target"), written.target.target.trimmed()},
                                    {QStringLiteral("database"), databaseName(written.target.database)},
                                    {QStringLiteral("table"), written.target.table.trimmed()},
                                    {QStringLiteral("insert"), written.inserts},
                                    {QStringLiteral("update"), written.updates},
                                    {QStringLiteral("delete"), written.deletes},
                                    {QStringLiteral("skipped"), written.skipped}});
        }
        return list;
    }

    // With no modified tracking row the mark stays empty and goes out as JSON null.
    QJsonValue mark() const { return m_mark.isEmpty() ? QJsonValue() : QJsonValue(m_mark); }

private:
    struct Entry {
        WriteTarget target;
        QJsonArray inserts, updates, deletes, skipped;
    };

    // A linear search that matches on database, table, source and target together; a new target is
    // appended with empty lists, and the reference returned stays good only until the next append.
    Entry &entry(const WriteTarget &target)
    {
        for (Entry &known : m_entries) {
            if (known.target.database == target.database && known.target.table == target.table &&
                known.target.source == target.source && known.target.target == target.target)
                return known;
        }
        m_entries.append({target, {}, {}, {}, {}});
        return m_entries.last();
    }

    QJsonValue json(const QVariant &value) const
    {
        // Null and invalid variants both become JSON null.
        if (value.isNull() || !value.isValid())
            return QJsonValue();
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            // An integer equal to a stand handed out by serial() prints as NextSerial instead of
            // its number.
            if (m_serials.contains(value.toLongLong()))
                return NextSerial;
            return QJsonValue(value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::QDateTime: // wall-clock values
            // Date-times print as date, a space, then hh:mm:ss, with no zone and no fractions of a
            // second.
            return value.toDateTime().date().toString(Qt::ISODate) + QLatin1Char(' ') +
                   value.toDateTime().time().toString(u"hh:mm:ss");
        case QMetaType::QDate:
            return value.toDate().toString(Qt::ISODate);
        case QMetaType::QTime:
            return value.toTime().toString(u"hh:mm:ss");
        case QMetaType::QByteArray:
            // Bytes go out as a base64 text.
            return QString::fromLatin1(value.toByteArray().toBase64());
        default:
            // Every other type goes out through QVariant::toString.
            return value.toString();
        }
    }

    // The values of a row by field name; with `only`, just the fields it marks.
    QJsonObject valuesOf(const QList<FieldDef> &fields, const QVariantList &values, const QList<bool> *only) const
    {
        QJsonObject object;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            // With `only`, a field is kept just where the mask is true at its index; QList::value
            // gives false past the mask's end, so a shorter mask drops the remaining fields.
            if (only && !only->value(i))
                continue;
            // An insert leaves a null out (the column's default applies), so it is not shown either.
            if (!only && values.value(i).isNull())
                continue;
            object.insert(fields[i].name, json(values.value(i)));
        }
        return object;
    }

    // The row is found by its primary key, or by all its original values where the table has none.
    QJsonObject updateOf(const DeltaPacket &delta, const DeltaChange &change) const
    {
        // The key mask is the fields marked inKey; when none is marked, it becomes every field
        // that is not Blob, Memo or WideMemo.
        QList<bool> key;
        bool hasKey = false;
        for (const FieldDef &field : delta.fields) {
            key.append(field.inKey);
            hasKey = hasKey || field.inKey;
        }
        if (!hasKey) {
            key.clear();
            for (const FieldDef &field : delta.fields)
                key.append(field.type != FieldType::Blob && field.type != FieldType::Memo &&
                           field.type != FieldType::WideMemo);
        }
        // before and after both use change.changed as their mask, so only the modified columns
        // appear, once with the old value and once with the new.
        return QJsonObject{{QStringLiteral("key"), valuesOf(delta.fields, change.original, &key)},
                           {QStringLiteral("before"), valuesOf(delta.fields, change.original, &change.changed)},
                           {QStringLiteral("after"), valuesOf(delta.fields, change.current, &change.changed)}};
    }

    // Every modified change of the tracking row is folded into one mark: database, table and key
    // are overwritten by the latest, and set merges the changed columns, with a later value
    // winning for the same column.
    void addToMark(ClientDataSet &rows, const WriteTarget &target)
    {
        if (rows.ChangeCount() == 0)
            return;
        const DeltaPacket delta = readDeltaPacket(rows.Delta());
        for (const DeltaChange &change : delta.changes) {
            if (change.kind != DeltaChange::Modify)
                continue;
            m_mark.insert(QStringLiteral("database"), databaseName(target.database));
            m_mark.insert(QStringLiteral("table"), target.table);
            // When the delta has no lab_lis_track_id field, fieldIndex gives -1, value(-1) yields
            // an invalid variant and the key shows null.
            m_mark.insert(QStringLiteral("key"), QJsonObject{{QStringLiteral("lab_lis_track_id"),
                                                              json(change.original.value(fieldIndex(delta)))}});
            QJsonObject set = m_mark.value(QStringLiteral("set")).toObject();
            const QJsonObject after = valuesOf(delta.fields, change.current, &change.changed);
            for (auto it = after.begin(); it != after.end(); ++it)
                set.insert(it.key(), it.value());
            m_mark.insert(QStringLiteral("set"), set);
        }
    }

    // Case-insensitive search for lab_lis_track_id; -1 when the delta has no such field.
    static qsizetype fieldIndex(const DeltaPacket &delta)
    {
        for (qsizetype i = 0; i < delta.fields.size(); ++i) {
            if (delta.fields[i].name.compare(QLatin1String("lab_lis_track_id"), Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QList<Entry> m_entries;
    int m_current = -1; // the entry of the transfer under way
    QJsonObject m_mark;
    QSet<qint64> m_serials;
};

// The tracking row is read outside the try, so a missing or unreadable row raises to the caller
// instead of being folded into the result as an error.
DryRun dryRun(Direction direction, qint64 trackId, const QByteArray &mappingTables)
{
    ClientDataSet row;
    const QString sql = trackingRowSql(direction, trackId);
    row.SetData(direction == Direction::Kovra ? KovraGetDataSetOrRaise(sql) : GatewayGetDataSetOrRaise(sql));
    if (row.RecordCount() == 0)
        throw Error(QStringLiteral("The %1 tracking table holds no row with lab_lis_track_id=%2")
                        .arg(direction == Direction::Kovra ? QStringLiteral("Kovra lab_lis_track")
                                                           : QStringLiteral("gateway login_lab_lis_track"))
                        .arg(trackId));
    row.First();

    DryRun run;
    WouldWrite wouldWrite;
    QString error;
    {
        // The recording scope and the host end at this block's close, before the result is built,
        // whether the handler returned or threw.
        const RecordWrites recording(wouldWrite);
        SilentHost host;
        host.FConnectionReady = true;
        // Only std::exception is caught: its message becomes the run's error, and whatever was
        // recorded until then stays in mappings.
        try {
            if (direction == Direction::Kovra) {
                ForwardKovraTrackingRow(host, mappingTables, row);
            } else {
                EventStateStore scratch(QStringLiteral(":memory:")); // the real one is neither read nor changed
                HandleGatewayTrackingRow(host, scratch, mappingTables, row);
            }
        } catch (const std::exception &e) {
            error = messageOf(e);
        }
    }
    // completed means no exception was caught; the mark is shown only then, since a failed run
    // leaves the row pending.
    run.completed = error.isEmpty();
    run.result = QJsonObject{
        {QStringLiteral("direction"), directionName(direction)},
        {QStringLiteral("track_id"), trackId},
        {QStringLiteral("lab_order_number"), row.FieldByName(QStringLiteral("lab_order_number")).AsString()},
        {QStringLiteral("mappings"), wouldWrite.mappings()},
        {QStringLiteral("mark"), run.completed ? wouldWrite.mark() : QJsonValue()}};
    if (!run.completed)
        run.result.insert(QStringLiteral("error"), error);
    return run;
}

// The whole mapping store as one data packet, the form both dryRun and the edited-mapping run
// take.
QByteArray storedMappingTables()
{
    ClientDataSet tables;
    LoadMappingStore(tables);
    return tables.GetData();
}

} // namespace

DryRun DryRunTrackingRow(Direction direction, qint64 trackId)
{
    return dryRun(direction, trackId, storedMappingTables());
}

DryRun DryRunEditedMapping(Direction direction, qint64 trackId, const QString &source, const QString &target,
                           const QByteArray &fieldMappings)
{
    ClientDataSet tables;
    tables.SetData(storedMappingTables());
    bool found = false;
    // Only the first table mapping whose trimmed source and target names match is edited; the loop
    // stops once found is true.
    for (tables.First(); !tables.Eof() && !found; tables.Next()) {
        found = tables.FieldByName(QStringLiteral("table_src_name")).AsString().trimmed() == source.trimmed() &&
                tables.FieldByName(QStringLiteral("table_target_name")).AsString().trimmed() == target.trimmed();
        if (found) {
            // The edit goes into this in-memory copy, which GetData hands to dryRun below; nothing
            // here saves it back to the store.
            tables.Edit();
            tables.FieldByName(QStringLiteral("mapping_fields")).SetAsBytes(fieldMappings);
            tables.Post();
        }
    }
    if (!found)
        throw Error(QStringLiteral("The mapping store has no table mapping %1 -> %2: save it first")
                        .arg(source.trimmed(), target.trimmed()));

    DryRun run = dryRun(direction, trackId, tables.GetData());
    QJsonArray ofMapping;
    // Keeps just the entries naming this source and target, so the row's other writes drop out of
    // mappings while the mark stays as it was.
    for (const QJsonValue &entry : run.result.value(QStringLiteral("mappings")).toArray()) {
        if (entry.toObject().value(QStringLiteral("source")).toString() == source.trimmed() &&
            entry.toObject().value(QStringLiteral("target")).toString() == target.trimmed())
            ofMapping.append(entry);
    }
    run.result.insert(QStringLiteral("mappings"), ofMapping);
    return run;
}

} // namespace kgw
