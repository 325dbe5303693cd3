/*
 * Writes a table mapping dataset as indented JSON. MappingStoreToJson copies the rows into a
 * dataset of its own, and rowsJson writes each row's fields in packet order. valueJson picks a
 * JSON form for each value by its field type. A DataSet field, or a blob the layout names as a
 * nested table, is unpacked by nestedJson and written through rowsJson again one level deeper.
 * Each value carries its place, such as "tables[0].mapping_fields[2]", so an unreadable nested
 * packet is reported there.
 */
#include "mappingjson.h"
#include "mappingstore.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace kgw {

namespace {

// JSON is written by hand rather than through QJsonObject, which would sort the keys: a row reads best with its
// fields in packet order.
QByteArray quoted(const QString &text)
{
    QByteArray out;
    // One byte per character plus the quotes; escapes and multi-byte UTF-8 simply grow the array
    // past this.
    out.reserve(text.size() + 2);
    out.append('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out.append("\\\"");
            break;
        case u'\\':
            out.append("\\\\");
            break;
        case u'\b':
            out.append("\\b");
            break;
        case u'\f':
            out.append("\\f");
            break;
        case u'\n':
            out.append("\\n");
            break;
        case u'\r':
            out.append("\\r");
            break;
        case u'\t':
            out.append("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out.append("\\u00").append(QByteArray::number(c.unicode(), 16).rightJustified(2, '0'));
            else
                out.append(QString(c).toUtf8());
        }
    }
    out.append('"');
    return out;
}

QByteArray indent(int depth)
{
    // Two spaces per level of depth.
    return QByteArray(depth * 2, ' ');
}

QByteArray rowsJson(ClientDataSet &rows, std::optional<MappingLayout> layout, const QString &where, int depth);

QByteArray nestedJson(const Field &field, std::optional<MappingLayout> layout, const QString &where, int depth)
{
    const QByteArray packet = field.AsBytes();
    // An empty packet writes as an empty array, the same form the import turns back into an empty
    // nested table.
    if (packet.isEmpty())
        return "[]";
    ClientDataSet nested;
    try {
        nested.SetData(packet);
    } catch (const Error &e) {
        // Only the library's own Error is turned into a place error; any other exception passes
        // through unchanged.
        throw MappingPlaceError(where, e.message());
    }
    return rowsJson(nested, layout, where, depth);
}

QByteArray valueJson(const Field &field, std::optional<MappingLayout> layout, const QString &where, int depth)
{
    const FieldType type = field.DataType();
    // A nested layout exists only when a layout was given and this field's name is one of its
    // nested tables; a DataSet field without one is still unpacked, just with no layout.
    const std::optional<MappingLayout> nestedLayout =
        layout ? NestedLayoutOf(*layout, field.FieldName()) : std::nullopt;
    // Checked before null, so a nested field writes as an array and never as null.
    if (type == FieldType::DataSet || (type == FieldType::Blob && nestedLayout))
        return nestedJson(field, nestedLayout, where, depth);
    if (field.IsNull())
        return "null";
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Word:
        return QByteArray::number(field.AsInteger());
    case FieldType::Boolean:
        return field.AsVariant().toBool() ? "true" : "false";
    case FieldType::Float:
    case FieldType::Currency: {
        const double value = field.AsFloat();
        // JSON has no form for NaN or infinity, so those write null; finite values use the
        // shortest form that reads back as the same double.
        return std::isfinite(value) ? QByteArray::number(value, 'g', QLocale::FloatingPointShortest) : "null";
    }
    case FieldType::Date:
        // Only the date part is written, for example "2024-01-31".
        return quoted(field.AsDateTime().date().toString(QStringLiteral("yyyy-MM-dd")));
    case FieldType::Time:
        return quoted(field.AsVariant().toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    case FieldType::DateTime:
        return quoted(field.AsDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    case FieldType::Blob:
        // A blob that is not a nested table is written as an object with its bytes in base64.
        return "{\"base64\": " + quoted(QString::fromLatin1(field.AsBytes().toBase64())) + '}';
    default:
        return quoted(field.AsString());
    }
}

QByteArray rowsJson(ClientDataSet &rows, std::optional<MappingLayout> layout, const QString &where, int depth)
{
    // An empty set writes "[]" on the same line as its key.
    if (rows.RecordCount() == 0)
        return "[]";
    QByteArray out = "[\n";
    int position = 0;
    for (rows.First(); !rows.Eof(); rows.Next(), ++position) {
        // Positions count from 0, so the first row of "tables" is "tables[0]".
        const QString row = where + QLatin1Char('[') + QString::number(position) + QLatin1Char(']');
        out += indent(depth + 1) + "{\n";
        for (int i = 0; i < rows.FieldCount(); ++i) {
            const Field field = rows.Fields(i);
            out += indent(depth + 2) + quoted(field.FieldName()) + ": " +
                   valueJson(field, layout, row + QLatin1Char('.') + field.FieldName(), depth + 2);
            // The comma goes after each field but the last, since JSON allows no trailing comma.
            out += i + 1 < rows.FieldCount() ? ",\n" : "\n";
        }
        out += indent(depth + 1) + (position + 1 < rows.RecordCount() ? "},\n" : "}\n");
    }
    // The closing bracket sits at the caller's depth with no newline; the caller writes what
    // follows.
    return out + indent(depth) + ']';
}

} // namespace

QByteArray MappingStoreToJson(const ClientDataSet &tables)
{
    // A copy of its own, so the caller's cursor and index stay put and the rows come in stored order.
    ClientDataSet rows;
    rows.SetData(tables.GetData());
    // Depth 1 because the rows sit under the "tables" key, which is itself indented one level
    // inside the root object.
    return "{\n  \"tables\": " + rowsJson(rows, MappingLayout::Tables, QStringLiteral("tables"), 1) + "\n}\n";
}

QByteArray ExportMappingFile(const QString &path)
{
    ClientDataSet tables;
    LoadMappingStore(tables, path);
    return MappingStoreToJson(tables);
}

} // namespace kgw
