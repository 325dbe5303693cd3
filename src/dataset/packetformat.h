#pragma once

// Internal helpers shared by the binary and the XML codec: type word layout, date numbering and packed BCD.

#include "datapacket.h"
#include "valueformat.h"

#include <QDate>
#include <QDateTime>

#include <optional>

namespace kgw::packet {

constexpr quint32 kMagic = 0xBDE01996u;
constexpr quint32 kVarying = 0x00400000u;
constexpr quint32 kArray = 0x00800000u;
constexpr quint32 kPseudo = 0x01000000u;
constexpr quint32 kEmbedded = 0x04000000u;
constexpr quint32 kIncludeInDelta = 0x80000000u;

enum TypeCode : int {
    CodeUnknown = 0,
    CodeInt = 1,
    CodeUInt = 2,
    CodeBool = 3,
    CodeFloat = 4,
    CodeBcd = 5,
    CodeDate = 6,
    CodeTime = 7,
    CodeTimeStamp = 8,
    CodeZString = 9,
    CodeUnicode = 10,
    CodeBytes = 11,
    CodeAdt = 12,
    CodeArrayField = 13,
    CodeEmbeddedTable = 14,
    CodeRef = 15,
    CodeBigDecimal = 16,
    CodeSqlDateTime = 17,
    CodeFmtBcd = 18,
    CodeSingle = 27,
    CodeDateTimeOffset = 36,
};

inline int typeCode(quint32 word)
{
    return int((word >> 16) & 0x3F);
}
inline int typeSize(quint32 word)
{
    return int(word & 0xFFFF);
}
inline quint32 makeType(int code, int size, quint32 flags = 0)
{
    return (quint32(code) << 16) | quint32(size) | flags;
}

// Attribute bits of a descriptor.
constexpr quint16 kAttrHidden = 0x01;
constexpr quint16 kAttrReadOnly = 0x02;
constexpr quint16 kAttrRequired = 0x04;
constexpr quint16 kAttrLink = 0x08;

// Provider flag that marks a key column.
constexpr int kProvInKey = 0x04;
// PacketColumn::provFlags of a field whose descriptor has no PROVFLAGS.
constexpr int kNoProvFlags = -1;

// BCD values always occupy this many bytes in the rows we write; the descriptor says the same, so a reader that
// trusts the descriptor and one that always moves the full slot agree.
constexpr int kBcdSlot = 18;

// Day 1 is 0001-01-01 (proleptic Gregorian).
constexpr qint64 kJulianDayOfDayZero = 1721425;

inline QDate dateFromDayNumber(qint64 day)
{
    return QDate::fromJulianDay(day + kJulianDayOfDayZero);
}
inline qint64 dayNumber(const QDate &date)
{
    return date.toJulianDay() - kJulianDayOfDayZero;
}
QDateTime dateTimeFromMs(double ms);
double msFromDateTime(const QDateTime &value);

// Packed BCD <-> decimal text ("-123.45"). decodeBcd throws on a malformed value.
QString decodeBcd(const char *data, int size);
QByteArray encodeBcd(const QString &decimal, int slot);
// Whether encodeBcd can write `decimal` into a slot of `slot` bytes.
bool fitsBcdSlot(const QString &decimal, int slot);

// The size of a field as its type word alone gives it, for the kinds whose descriptor may state it as WIDTH
// (characters, bytes or BCD digits); nothing for the kinds without a size.
std::optional<int> sizeFromTypeWord(FieldType type, quint32 word);
// WIDTH counts bytes, so a UTF-16 text's WIDTH is twice its size in characters.
int widthUnit(FieldType type);

// Whether a field's PROVFLAGS, as read, mark it a key.
bool provFlagsSayKey(int provFlags);
// The PROVFLAGS a field is written with (kNoProvFlags: none): as it was read, with the key bit following the field's
// inKey; a key field without any gets the platform's 7 (in update, in where, in key).
int provFlagsToWrite(const PacketColumn &column);

// The binary packet that holds a nested table's rows as the value of its field. A nested table that the binary form
// cannot hold (a field name longer than it stores) makes the packet being read invalid.
QByteArray nestedRowsPacket(const DataPacket &nested);

// Refuses a change log that is not made of triples or names a row the packet lacks.
void checkChangeLog(const DataPacket &packet);

// How a column's value is held in memory.
FieldType fieldTypeFor(quint32 typeWord, const QString &subtype);

} // namespace kgw::packet
