#include "deltapacket.h"

#include "config/error.h"
#include "datapacket.h"

namespace kgw {

namespace {

[[noreturn]] void malformed(const QString &what)
{
    throwInvalidPacket(what);
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

bool isBlob(const FieldDef &field)
{
    return field.type == FieldType::Blob || field.type == FieldType::Memo || field.type == FieldType::WideMemo;
}

// The row's value of field `i`, moved out of the packet (each is read once); null where the row is shorter.
QVariant takeValue(PacketRow &row, qsizetype i)
{
    return i < row.values.size() ? std::move(row.values[i]) : QVariant();
}

} // namespace

DeltaPacket readDeltaPacket(const QByteArray &bytes)
{
    DataPacket packet = readPacket(bytes); // its values are moved into the changes
    if (!packet.isDelta && !packet.changeLog.empty())
        malformed(QStringLiteral("a data packet with a change log where a change packet was expected"));
    DeltaPacket delta;
    for (const PacketColumn &column : packet.columns) {
        if (!column.nested.empty())
            throw Error(QStringLiteral("Field '%1' is a nested table, which a database table cannot take")
                            .arg(column.def.name));
        delta.fields.append(column.def);
    }
    const qsizetype fieldCount = delta.fields.size();
    const auto notChanged = [](const PacketRow &row, qsizetype i) {
        return i < row.blanks.size() && (quint8(row.blanks[i]) & BlankNotChanged);
    };

    delta.changes.reserve(qsizetype(packet.rows.size()));
    PacketRow *pendingOriginal = nullptr;
    for (PacketRow &row : packet.rows) {
        if (row.status & RowModified) {
            if (!pendingOriginal)
                malformed(QStringLiteral("a modified row without its original"));
            DeltaChange change;
            change.kind = DeltaChange::Modify;
            change.original.reserve(fieldCount);
            change.current.reserve(fieldCount);
            change.changed.reserve(fieldCount);
            for (qsizetype i = 0; i < fieldCount; ++i) {
                QVariant original = takeValue(*pendingOriginal, i);
                QVariant current = takeValue(row, i);
                // Unchanged fields are marked as such; a writer that repeats them anyway is read the same way. A blob
                // set to null counts as changed: its original is left out of change packets.
                const bool toNull = i < row.blanks.size() && (quint8(row.blanks[i]) & BlankNull);
                const bool set = !notChanged(row, i) && (toNull ? !original.isNull() || isBlob(delta.fields[i])
                                                                : !sameValue(current, original));
                change.current.append(set ? std::move(current) : original);
                change.original.append(std::move(original));
                change.changed.append(set);
            }
            pendingOriginal = nullptr;
            delta.changes.append(std::move(change));
            continue;
        }
        if (pendingOriginal)
            malformed(QStringLiteral("an original row without its modification"));
        if (row.status & RowOriginal && !(row.status & (RowDeleted | RowInserted))) {
            pendingOriginal = &row; // its values are taken with its modification's
            continue;
        }
        QVariantList values;
        values.reserve(fieldCount);
        for (qsizetype i = 0; i < fieldCount; ++i)
            values.append(notChanged(row, i) ? QVariant() : takeValue(row, i));
        if (row.status & RowDeleted) {
            if (!(row.status & RowInserted)) // inserted and deleted again: nothing to do
                delta.changes.append({DeltaChange::Delete, std::move(values), {}, {}});
        } else if (row.status & RowInserted) {
            delta.changes.append({DeltaChange::Insert, {}, std::move(values), {}});
        }
    }
    if (pendingOriginal)
        malformed(QStringLiteral("an original row without its modification"));
    return delta;
}

} // namespace kgw
