#pragma once

// The mapping store gwdata.data: table mapping rows, each with a nested table of field mapping rows in its
// `mapping_fields` blob, each of those with two nested tables of track rows (`TransferTrackData`, `AsyncTrackData`).
// Every table is a ClientDataSet; every nested table is a whole binary packet inside its parent's blob.
// Errors are kgw::Error (config/error.h); a store file that is missing or cannot be written is a ConfigError naming
// it.

#include "dataset/clientdataset.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kgw {

enum class MappingLayout { Tables, Fields, Tracks };

// Declares the layout's fields (order, types, widths as stored) in `dataSet.FieldDefs()`; CreateDataSet opens it.
// Closes the dataset first. Text fields are single-byte strings with their width, memos carry SUBTYPE "Text",
// nested tables are blobs with SUBTYPE "Binary".
void DefineMappingLayout(ClientDataSet &dataSet, MappingLayout layout);
// The same field list, for callers that compare or enumerate it.
QList<FieldDef> MappingLayoutFields(MappingLayout layout);
// The layout of the nested table that `fieldName` of `layout` holds (`mapping_fields` -> Fields,
// `TransferTrackData` / `AsyncTrackData` -> Tracks); nullopt for every other field.
std::optional<MappingLayout> NestedLayoutOf(MappingLayout layout, const QString &fieldName);

// programFilePath("gwdata.data")
QString MappingStorePath();

// Loads the store file (MappingStorePath() when `path` is empty). A missing file throws (callers check existence
// when they allow it); a broken one throws the packet reader's message.
void LoadMappingStore(ClientDataSet &tables, const QString &path = QString());
// The editors' start: loads the file when it exists and returns true; without a file opens an empty table with the
// layout and returns false. A broken file throws as LoadMappingStore does.
bool LoadMappingStoreOrEmpty(ClientDataSet &tables, const QString &path = QString());

// Writes the whole table (pending changes merged) through a temporary file and a rename, so a reader never sees
// half a file. Keeps nothing else. A row still being edited or inserted is posted first.
void SaveMappingStore(ClientDataSet &tables, const QString &path = QString());

// SaveMappingStore after keeping the previous file, when there is one, as the same path + ".bak" (replacing an older
// backup). A backup that cannot be written stops the save.
void SaveMappingStoreKeepingBackup(ClientDataSet &tables, const QString &path = QString());

// The passes' order: a descending index on SyncType ("Track" rows before "Data" rows); rows with equal SyncType keep
// their stored order. Call after loading.
void UsePassOrder(ClientDataSet &tables);

// A nested table out of a blob field of the current row: an empty (or null) blob opens an empty table with `layout`.
// A non-empty blob opens with the fields its packet declares; a field the editors or passes name but the packet
// lacks fails when it is used ("Field '%s' not found").
void ReadNestedTable(ClientDataSet &parent, const QString &blobField, ClientDataSet &nested, MappingLayout layout);
// The nested table's whole packet (pending changes merged) into the blob field of the parent's current row; the
// parent must be in Edit or Insert state (then the caller posts it). A parent in Browse state is put into Edit and
// posted here. `nested` itself is left as it was.
void WriteNestedTable(ClientDataSet &nested, ClientDataSet &parent, const QString &blobField);

// The fixed values the editors offer, in their order.
QStringList SyncTypeValues();      // "Data", "Track"
QStringList TransferTypeValues();  // for TransferType and AsyncType: "Data", "FixValue", "SQLData", "Track"
QStringList TrackTypeValues();     // "FixValue", "Command"
QStringList TransferTrackEvents(); // Track words of TransferTrackData (events of the Kovra tracking table)
QStringList AsyncTrackEvents();    // Track words of AsyncTrackData (events of the gateway tracking table)

} // namespace kgw
