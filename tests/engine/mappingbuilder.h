#pragma once

// Writes a real gwdata.data through the mapping store, from a compact description of table, field and track rows.

#include "dataset/clientdataset.h"

#include <QList>
#include <QString>

namespace kgwtest {

struct TrackRowDef {
    QString track;                                  // event word, e.g. "ORDER-ENTRY"
    QString value;                                  // TrackValue
    QString trackType = QStringLiteral("FixValue"); // "FixValue" or "Command"
    QString enable = QStringLiteral("Y");
};

struct FieldMappingDef {
    QString src;
    QString target;
    QString acheck = QStringLiteral("N");
    QString async = QStringLiteral("N"); // a null QString stores NULL
    QString transferType = QStringLiteral("Data");
    QList<TrackRowDef> transferTracks;
    QList<TrackRowDef> asyncTracks;
};

struct TableMappingDef {
    QString src;
    QString target;
    QString activate = QStringLiteral("Y");
    QString syncType = QStringLiteral("Track");
    QList<FieldMappingDef> fields;
    QString srcCondition;
    QString targetCondition;
};

// A field mapping table (nested track tables included) as the fields editor would leave it.
void fillFieldMappings(kgw::ClientDataSet &fields, const QList<FieldMappingDef> &rows);

// Saves the store to `path` (the program folder's gwdata.data when empty).
void writeMappingStore(const QList<TableMappingDef> &tables, const QString &path = QString());

// Same-named columns, the first `keys` of them locate fields.
QList<FieldMappingDef> plainFields(const QStringList &columns, int keys);

// The operator's usual Track mappings of a lab order: the head by its number, the order rows by number and item;
// the gateway's status columns get fixed values at ORDER-ENTRY and ORDER-CANCEL, results flow back (Async "Y").
TableMappingDef labHeadMapping();
TableMappingDef labOrderMapping();

} // namespace kgwtest
