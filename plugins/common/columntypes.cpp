/*
 * Turns a MariaDB result column's metadata into the field description and fetch kind the plugin
 * works with. The server type, the unsigned flag and the binary character set together choose the
 * field type; the fetch kind decides how a value is bound and read back. Text columns get a size
 * in characters, decimals a precision and scale, and binary and large columns are marked as blobs.
 */
#include "columntypes.h"

#include <mysql.h>

namespace kgw::plugin {

// Character set 63 is the binary one: a column with it holds bytes, not text.
static constexpr unsigned binaryCharset = 63;

// The metadata length is in bytes; dividing by the widest character gives characters, so a utf8mb4
// column of length 40 gives 10. An unknown set, or one reporting width 0, counts one byte per
// character.
static int charactersOf(const MYSQL_FIELD &column)
{
    const MARIADB_CHARSET_INFO *charset = mariadb_get_charset_by_nr(column.charsetnr);
    const unsigned perCharacter = charset && charset->char_maxlen > 0 ? charset->char_maxlen : 1;
    return static_cast<int>(column.length / perCharacter);
}

ColumnType columnTypeOf(const MYSQL_FIELD &column)
{
    ColumnType c;
    c.mysqlType = column.type;
    c.field.name = QString::fromUtf8(column.name, static_cast<qsizetype>(column.name_length));
    // Only the primary key flag counts; unique and other keys leave inKey false.
    c.field.inKey = (column.flags & PRI_KEY_FLAG) != 0;
    const bool isUnsigned = (column.flags & UNSIGNED_FLAG) != 0;
    const bool isBinary = column.charsetnr == binaryCharset;
    switch (column.type) {
    // TINY maps to SmallInt whether signed or not, and YEAR with it.
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_YEAR:
        c.field.type = FieldType::SmallInt;
        c.fetch = FetchKind::Integer;
        break;
    case MYSQL_TYPE_SHORT:
        // An unsigned SHORT or LONG is widened one field type, so its upper half still fits.
        c.field.type = isUnsigned ? FieldType::Integer : FieldType::SmallInt;
        c.fetch = FetchKind::Integer;
        break;
    case MYSQL_TYPE_INT24:
        c.field.type = FieldType::Integer;
        c.fetch = FetchKind::Integer;
        break;
    case MYSQL_TYPE_LONG:
        c.field.type = isUnsigned ? FieldType::LargeInt : FieldType::Integer;
        c.fetch = FetchKind::Integer;
        break;
    case MYSQL_TYPE_LONGLONG:
        c.field.type = FieldType::LargeInt;
        // An unsigned BIGINT is fetched as Unsigned, so a value above the signed 64-bit range is
        // caught when it is read.
        c.fetch = isUnsigned ? FetchKind::Unsigned : FetchKind::Integer;
        break;
    case MYSQL_TYPE_BIT:
        c.field.type = FieldType::LargeInt;
        // BIT values arrive as bytes and are assembled into one 64-bit number when read.
        c.fetch = FetchKind::Bits;
        break;
    case MYSQL_TYPE_FLOAT:
        c.field.type = FieldType::Float;
        c.fetch = FetchKind::Single;
        break;
    case MYSQL_TYPE_DOUBLE:
        c.field.type = FieldType::Float;
        c.fetch = FetchKind::Double;
        break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: {
        // The display length holds the digits plus a point (when there are decimals) and a sign (when signed).
        const int scale = static_cast<int>(column.decimals);
        c.field.type = FieldType::FMTBcd;
        // Example: signed DECIMAL(10,2) has length 12, and 12 − 1 − 1 gives size 10; unsigned, its
        // length 11 gives 10 too.
        c.field.size = static_cast<int>(column.length) - (scale > 0 ? 1 : 0) - (isUnsigned ? 0 : 1);
        c.field.decimals = scale;
        // Decimals are fetched as bytes and read as text, so no digit passes through a binary
        // floating-point value.
        c.fetch = FetchKind::Bytes;
        break;
    }
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        c.field.type = FieldType::Date;
        c.fetch = FetchKind::Temporal;
        break;
    case MYSQL_TYPE_TIME:
        c.field.type = FieldType::Time;
        c.fetch = FetchKind::Temporal;
        break;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        c.field.type = FieldType::DateTime;
        c.fetch = FetchKind::Temporal;
        break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    // JSON is treated as a text blob unless its character set is binary.
    case MYSQL_TYPE_JSON:
        c.field.type = isBinary ? FieldType::Blob : FieldType::WideMemo;
        c.field.subtype = isBinary ? QStringLiteral("Binary") : QStringLiteral("WideText");
        c.blob = true;
        break;
    case MYSQL_TYPE_GEOMETRY:
        c.field.type = FieldType::Blob;
        c.field.subtype = QStringLiteral("Binary");
        c.blob = true;
        break;
    default: // CHAR, VARCHAR, ENUM, SET, BINARY, VARBINARY, NULL
        // A NULL-typed column stays a string even with the binary character set.
        if (isBinary && column.type != MYSQL_TYPE_NULL) {
            c.field.type = FieldType::Blob;
            c.field.subtype = QStringLiteral("Binary");
            c.blob = true;
        } else {
            c.field.type = FieldType::WideString;
            // At least 1, so a column of length 0 still gets a nonzero size.
            c.field.size = qMax(1, charactersOf(column));
        }
        break;
    }
    return c;
}

} // namespace kgw::plugin
