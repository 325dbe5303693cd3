#pragma once

// Writes a real gwdata.data through the mapping store, from a compact description of table, field and track rows.

#include "dataset/clientdataset.h"

#include <QList>
#include <QString>

namespace kgwtest {

struct TrackRowSpec {
    QString track;                                  // event word, e.g. "ORDER-ENTRY"
    QString value;                                  // TrackValue
    QString trackType = QStringLiteral("FixValue"); // "FixValue" or "Command"
    QString enable = QStringLiteral("Y");
};

struct FieldMappingSpec {
    QString src;
    QString target;
    QString acheck = QStringLiteral("N");
    QString async = QStringLiteral("N"); // a null QString stores NULL
    QString transferType = QStringLiteral("Data");
    QList<TrackRowSpec> transferTracks;
    QList<TrackRowSpec> asyncTracks;
};

struct TableMappingSpec {
    QString src;
    QString target;
    QString activate = QStringLiteral("Y");
    QString syncType = QStringLiteral("Track");
    QList<FieldMappingSpec> fields;
    QString srcCondition;
    QString targetCondition;
};

// A field mapping table (nested track tables included) as the fields editor would leave it.
void fillFieldMappings(kgw::ClientDataSet &fields, const QList<FieldMappingSpec> &rows);

// Saves the store to `path` (the program folder's gwdata.data when empty).
void writeMappingStore(const QList<TableMappingSpec> &tables, const QString &path = QString());

// Same-named columns, the first `keys` of them locate fields.
QList<FieldMappingSpec> plainFields(const QStringList &columns, int keys);

// The operator's usual Track mappings of a lab order: the head by its number, the order rows by number and item;
// the gateway's status columns get fixed values at ORDER-ENTRY and ORDER-CANCEL, results flow back (Async "Y").
TableMappingSpec labHeadMapping();
TableMappingSpec labOrderMapping();

} // namespace kgwtest
