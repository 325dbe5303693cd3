/*
 * Reads the mapping store from JSON into a table mapping dataset and checks the result.
 * MappingStoreFromJson parses the text and checks the root object. appendRows builds the rows
 * layout by layout and setValue converts each value; for a nested-table field, packetOf builds a
 * nested dataset the same way and stores its packet bytes. verifyRows then reads the stored packet
 * back and compares every text against the JSON, so text the code page altered is refused. Every
 * failure is a MappingPlaceError naming the place, and ImportMappingFile saves only once all of
 * this has passed.
 */
#include "mappingjson.h"
#include "mappingstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kgw {

MappingPlaceError::MappingPlaceError(const QString &place, const QString &detail)
    : ConfigError(place + QStringLiteral(": ") + detail, QString(), place)
{}

namespace {

QString rowPlace(const QString &where, qsizetype position)
{
    return where + QLatin1Char('[') + QString::number(position) + QLatin1Char(']');
}

QString fieldPlace(const QString &row, const QString &field)
{
    return row + QLatin1Char('.') + field;
}

QByteArray packetOf(const QJsonArray &rows, MappingLayout layout, const QString &where);

void setValue(Field field, const FieldDef &def, MappingLayout layout, const QJsonValue &value, const QString &place)
{
    // A missing key reads as undefined, so a missing key and an explicit null both leave the field
    // null.
    if (value.isNull() || value.isUndefined())
        return; // a new row's fields start null
    // Checked before the field type, so a nested-table field must hold an array whatever its
    // storage type.
    if (const auto nestedLayout = NestedLayoutOf(layout, def.name)) {
        if (!value.isArray())
            throw MappingPlaceError(place, QStringLiteral("must be an array of rows or null"));
        field.SetAsBytes(packetOf(value.toArray(), *nestedLayout, place));
        return;
    }
    switch (def.type) {
    case FieldType::Integer: {
        // A non-number falls back to NaN, which fails the whole-number test; for example 7 passes,
        // 3.5 and 2147483648 are refused.
        const double number = value.toDouble(std::nan(""));
        if (!value.isDouble() || number != std::floor(number) || number < std::numeric_limits<qint32>::min() ||
            number > std::numeric_limits<qint32>::max())
            throw MappingPlaceError(place, QStringLiteral("must be a whole number or null"));
        field.SetAsInteger(qint64(number));
        return;
    }
    case FieldType::String:
        if (!value.isString())
            throw MappingPlaceError(place, QStringLiteral("must be a text or null"));
        // The length counts UTF-16 code units against the layout's size, so with size 20 a
        // 21-character text is refused.
        if (value.toString().size() > def.size)
            throw MappingPlaceError(place, QStringLiteral("is longer than the field's %1 characters").arg(def.size));
        field.SetAsString(value.toString());
        return;
    // Every other type is treated as memo: it must be text, and no length limit is checked.
    default: // memo
        if (!value.isString())
            throw MappingPlaceError(place, QStringLiteral("must be a text or null"));
        field.SetAsString(value.toString());
        return;
    }
}

void appendRows(const QJsonArray &rows, MappingLayout layout, const QString &where, ClientDataSet &dataSet)
{
    const QList<FieldDef> defs = MappingLayoutFields(layout);
    DefineMappingLayout(dataSet, layout);
    dataSet.CreateDataSet();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString row = rowPlace(where, i);
        if (!rows[i].isObject())
            throw MappingPlaceError(row, QStringLiteral("must be an object"));
        const QJsonObject object = rows[i].toObject();
        // Unknown keys are checked before Append, so a row with a bad key is never started.
        for (auto it = object.begin(); it != object.end(); ++it) {
            const bool known =
                std::any_of(defs.begin(), defs.end(), [&](const FieldDef &d) { return d.name == it.key(); });
            if (!known)
                throw MappingPlaceError(row, QStringLiteral("unknown key '%1'").arg(it.key()));
        }
        dataSet.Append();
        // Values are filled in layout order and looked up by name, so the order of keys in the
        // JSON does not matter.
        for (int f = 0; f < defs.size(); ++f)
            setValue(dataSet.Fields(f), defs[f], layout, object.value(defs[f].name), fieldPlace(row, defs[f].name));
        dataSet.Post();
    }
    // Merged so the dataset holds the rows as data with no pending change log.
    dataSet.MergeChangeLog();
}

QByteArray packetOf(const QJsonArray &rows, MappingLayout layout, const QString &where)
{
    ClientDataSet nested;
    appendRows(rows, layout, where, nested);
    // The nested rows leave as packet bytes, which setValue stores in the parent row's field.
    return nested.GetData();
}

// Every value the JSON gave must read back the same from the stored packet: text outside the single-byte code page
// would otherwise come back altered without a word.
void verifyRows(const QJsonArray &rows, MappingLayout layout, const QString &where, ClientDataSet &stored)
{
    stored.First();
    // Assumes stored row i is JSON row i, which holds because appendRows added one row per array
    // element, in order.
    for (qsizetype i = 0; i < rows.size(); ++i, stored.Next()) {
        const QString row = rowPlace(where, i);
        const QJsonObject object = rows[i].toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString place = fieldPlace(row, it.key());
            // Only arrays are compared for nested fields, and only strings elsewhere; numbers were
            // already range-checked on the way in.
            if (const auto nestedLayout = NestedLayoutOf(layout, it.key()); nestedLayout && it->isArray()) {
                ClientDataSet nested;
                ReadNestedTable(stored, it.key(), nested, *nestedLayout);
                verifyRows(it->toArray(), *nestedLayout, place, nested);
            } else if (it->isString() && stored.FieldByName(it.key()).AsString() != it->toString()) {
                throw MappingPlaceError(
                    place, QStringLiteral("holds characters that the file's single-byte (Thai) code page cannot "
                                          "store"));
            }
        }
    }
}

} // namespace

void MappingStoreFromJson(const QByteArray &json, ClientDataSet &tables)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // The offset is a byte position within the JSON text.
    if (error.error != QJsonParseError::NoError)
        throw MappingPlaceError(QStringLiteral("JSON"),
                                QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        throw MappingPlaceError(QStringLiteral("JSON"), QStringLiteral("must be an object with the key 'tables'"));
    const QJsonObject root = document.object();
    // "tables" is the only key allowed at the root.
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() != QLatin1String("tables"))
            throw MappingPlaceError(QStringLiteral("JSON"), QStringLiteral("unknown key '%1'").arg(it.key()));
    }
    if (!root.value(QLatin1String("tables")).isArray())
        throw MappingPlaceError(QStringLiteral("tables"), QStringLiteral("must be an array of rows"));
    const QJsonArray rows = root.value(QLatin1String("tables")).toArray();

    appendRows(rows, MappingLayout::Tables, QStringLiteral("tables"), tables);
    ClientDataSet stored;
    // Round-tripped through the packet so the comparison reads what would be stored on disk rather
    // than the values still held in memory.
    stored.SetData(tables.GetData());
    verifyRows(rows, MappingLayout::Tables, QStringLiteral("tables"), stored);
    // Leaves the cursor on the first row for the caller.
    tables.First();
}

void ImportMappingFile(const QByteArray &json, const QString &path)
{
    ClientDataSet tables;
    MappingStoreFromJson(json, tables);

    // Reached only when parsing, conversion and the code-page check have all passed, so a refused
    // JSON never reaches the file.
    SaveMappingStoreKeepingBackup(tables, path);
}

} // namespace kgw
