#pragma once

#include "dataset/clientdataset.h"

#include <QString>

namespace mappingtest {

// The mapping a hospital would set up, built the way the editors build it: Track mappings lab_head -> LAB_HEAD and
// lab_order -> LAB_ORDER with locate, forward and Async field mappings and transfer / async track rows, and between
// them a Data mapping lab_items -> lab_items with a source condition. Thai text sits in a kept text field.
// tests/fixtures/mapping/lab_mapping.json is the JSON of exactly this store.
void buildLabMapping(kgw::ClientDataSet &tables);

// A table mapping dataset of bare rows (table_src_name, SyncType), in this order.
void buildSyncTypeRows(kgw::ClientDataSet &tables, const QList<QPair<QString, QString>> &rows);

// $KGW_SOURCE_DIR/tests/fixtures/<relative>
QString fixturePath(const QString &relative);
QByteArray readFile(const QString &path);

// The thai text of the fixture
inline const QString ThaiConfirmText = QStringLiteral("ยืนยันผล");

} // namespace mappingtest
