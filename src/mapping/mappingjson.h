#pragma once

// The mapping store as JSON, for people and tests that would rather not read a binary packet:
//
//   {"tables": [ {<table mapping row>}, ... ]}
//
// A row is an object of its fields by their packet names, in packet order; a null field is null. Integers are
// numbers, text and memos are strings. The nested tables are arrays of row objects in the same way:
// `mapping_fields` holds field mapping rows, whose `TransferTrackData` and `AsyncTrackData` hold track rows; an
// empty or null blob is an empty array. Rows keep their stored order.
//
// Reading JSON follows the layouts: a key the layout lacks is an error naming it, a missing key stores null, and
// nothing is written unless every row converts and every text survives the file's single-byte code page whole.
// Errors are MappingPlaceError naming the place, for example "tables[0].mapping_fields[2]: unknown key 'Acheks'".

#include "config/error.h"
#include "dataset/clientdataset.h"

#include <QByteArray>
#include <QString>

namespace kgw {

// What is wrong at one place of the mapping store as JSON names it ("tables[0].mapping_fields[2]"); the message is the
// place, ": " and the detail.
class MappingPlaceError : public ConfigError {
public:
    MappingPlaceError(const QString &place, const QString &detail);
};

// The rows of `tables` (a table mapping dataset, opened) as JSON text ending in a newline. The caller's cursor and
// index stay as they were.
QByteArray MappingStoreToJson(const ClientDataSet &tables);

// Opens `tables` with the table mapping layout and fills it from JSON text; the rows are posted and merged (no
// change log).
void MappingStoreFromJson(const QByteArray &json, ClientDataSet &tables);

// The store file (MappingStorePath() when `path` is empty) as JSON.
QByteArray ExportMappingFile(const QString &path = QString());

// Writes the store file from JSON. A previous file is kept first as the same path + ".bak" (replacing an older
// backup); when the JSON is refused, neither file is touched.
void ImportMappingFile(const QByteArray &json, const QString &path = QString());

} // namespace kgw
