// The mapping import (kovragw-ctl mapping import): JSON written by hand. What it stores must export to the same
// rows, and the export must import again to the same store.

#include "fuzzing.h"
#include "samplepackets.h"

#include "mapping/mappingjson.h"
#include "mapping/mappingstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kgw;
using namespace kgwfuzz;

namespace {

QJsonArray normalRows(const QJsonArray &rows, MappingLayout layout);

// A row as the export writes it: every field of the layout in it, null when the JSON left it out, and a nested
// table an array even when it was null.
QJsonObject normalRow(const QJsonObject &row, MappingLayout layout)
{
    QJsonObject normal;
    for (const FieldDef &def : MappingLayoutFields(layout)) {
        const QJsonValue value = row.value(def.name);
        if (const auto nested = NestedLayoutOf(layout, def.name))
            normal.insert(def.name, normalRows(value.toArray(), *nested));
        else
            normal.insert(def.name, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
    }
    return normal;
}

QJsonArray normalRows(const QJsonArray &rows, MappingLayout layout)
{
    QJsonArray normal;
    for (const QJsonValue &row : rows)
        normal.append(normalRow(row.toObject(), layout));
    return normal;
}

QByteArray imported(const QByteArray &json)
{
    ClientDataSet tables;
    MappingStoreFromJson(json, tables);
    return MappingStoreToJson(tables);
}

void mappingJson(const QByteArray &input)
{
    QByteArray exported;
    // The import names the place of every error ("tables[0].Active: must be a text or null"), "JSON: ..." for the
    // document as a whole.
    if (!readsOrRefuses([&] { exported = imported(input); }, {"JSON: ", "tables"}, "importing the mapping"))
        return;
    const QJsonArray given = QJsonDocument::fromJson(input).object().value(QLatin1String("tables")).toArray();
    const QJsonDocument written = QJsonDocument::fromJson(exported);
    const QJsonArray expected = normalRows(given, MappingLayout::Tables);
    const QJsonArray got = written.object().value(QLatin1String("tables")).toArray();
    if (got != expected)
        fault(QStringLiteral("the export differs from what was imported:\n%1\n---\n%2")
                  .arg(QString::fromUtf8(QJsonDocument(expected).toJson()), QString::fromUtf8(exported)));
    QByteArray again;
    try {
        again = imported(exported);
    } catch (const std::exception &e) {
        fault(QStringLiteral("the export does not import: %1").arg(QString::fromUtf8(e.what())));
    }
    if (again != exported)
        fault(QStringLiteral("exported, imported and exported again, the JSON changed:\n%1\n---\n%2")
                  .arg(QString::fromUtf8(exported), QString::fromUtf8(again)));
}

QList<QByteArray> jsonSeeds()
{
    return {sourceFile(QStringLiteral("tests/fixtures/mapping/lab_mapping.json")),
            sourceFile(QStringLiteral("scripts/demo-data/mapping.json")),
            QByteArrayLiteral("{\"tables\": [{\"table_src_name\": \"a\", \"mapping_fields\": null}]}")};
}

} // namespace

KGW_FUZZ_TARGET(mappingjson, mappingJson, jsonSeeds)
