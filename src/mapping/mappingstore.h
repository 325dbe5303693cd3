#pragma once

// The mapping store gwdata.data: table mapping rows, each with a nested table of field mapping rows in its
// `mapping_fields` blob, each of those with two nested tables of track rows (`TransferTrackData`, `AsyncTrackData`).
// Every table is a ClientDataSet; every nested table is a whole binary packet inside its parent's blob.
// Errors are std::runtime_error with a UTF-8 message.

#include "dataset/clientdataset.h"

#include <QString>

namespace kgw {

enum class MappingLayout { Tables, Fields, Tracks };

// Declares the layout's fields (order, types, widths as stored) in `dataSet.FieldDefs()`; CreateDataSet opens it.
void DefineMappingLayout(ClientDataSet &dataSet, MappingLayout layout);

// programFilePath("gwdata.data")
QString MappingStorePath();

// Loads the store file (MappingStorePath() when `path` is empty). A missing file throws (callers check existence
// when they allow it); a broken one throws the packet reader's message.
void LoadMappingStore(ClientDataSet &tables, const QString &path = QString());

// Writes the whole table (pending changes merged) through a temporary file and a rename, so a reader never sees
// half a file. Keeps nothing else.
void SaveMappingStore(ClientDataSet &tables, const QString &path = QString());

// The passes' order: a descending index on SyncType ("Track" rows before "Data" rows); rows with equal SyncType keep
// their stored order. Call after loading.
void UsePassOrder(ClientDataSet &tables);

// A nested table out of a blob field of the current row: an empty blob opens an empty table with `layout`.
void ReadNestedTable(ClientDataSet &parent, const QString &blobField, ClientDataSet &nested, MappingLayout layout);
// The nested table's whole packet (pending changes merged) into the blob field of the parent's current row; the
// parent must be in Edit or Insert state.
void WriteNestedTable(ClientDataSet &nested, ClientDataSet &parent, const QString &blobField);

} // namespace kgw
