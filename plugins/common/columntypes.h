#pragma once

// How a MySQL column becomes a packet field, and how its values are fetched over the binary protocol.
//
//   TINYINT, SMALLINT, YEAR            SmallInt (16-bit); SMALLINT UNSIGNED does not fit and is Integer
//   MEDIUMINT, INT                     Integer (32-bit)
//   INT UNSIGNED, BIGINT, BIT          LargeInt (64-bit); a BIGINT UNSIGNED value above the signed range is an error
//   FLOAT, DOUBLE                      Float (double)
//   DECIMAL                            FMTBcd with the column's precision and scale
//   DATE / TIME / DATETIME, TIMESTAMP  Date / Time / DateTime; zero dates ('0000-00-00') read as null
//   CHAR, VARCHAR, ENUM, SET           WideString, width in characters
//   TINYTEXT .. LONGTEXT, JSON         WideMemo
//   BINARY, VARBINARY, BLOBs, GEOMETRY Blob
// The primary-key columns carry the in-key flag.

#include "dataset/clientdataset.h"

#include <QVariant>

struct st_mysql_field;

namespace kgw::plugin {

enum class FetchKind { Integer, Unsigned, Single, Double, Temporal, Bytes, Bits };

struct ColumnType {
    FieldDef field;
    FetchKind fetch = FetchKind::Bytes;
    int mysqlType = 0; // enum_field_types of the column
    bool blob = false; // text and binary blobs: left out of row matching
};

ColumnType columnTypeOf(const st_mysql_field &column);

} // namespace kgw::plugin
