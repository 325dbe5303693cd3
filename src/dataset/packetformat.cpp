/*
 * Shared helpers for the packet codecs. They raise "Invalid data packet" errors, and convert
 * packet timestamps (milliseconds counted from day 0 of the day numbering) to and from wall-clock
 * date-times. They pack and unpack BCD decimals and map type words to and from FieldType, XML type
 * names and PROVFLAGS. readPacket picks the XML or the binary reader by the first non-blank byte.
 * packetFields returns just the top-level column definitions of a packet.
 */
#include "packetformat.h"

#include "config/error.h"

#include <algorithm>
#include <cmath>

namespace kgw {

void throwInvalidPacket(const QString &detail)
{
    QString message = QStringLiteral("Invalid data packet");
    // An empty detail leaves the bare "Invalid data packet" message, as readPacket uses it for
    // empty input.
    if (!detail.isEmpty())
        message += QStringLiteral(": ") + detail;
    throw Error(message);
}

namespace packet {

QDateTime dateTimeFromMs(double ms)
{
    // Beyond year 9999 and before year 1 there is nothing a database can hold; refusing them also keeps the
    // arithmetic below in range.
    if (!std::isfinite(ms) || ms < 0 || ms > 3.2e17)
        throwInvalidPacket(QStringLiteral("timestamp out of range"));
    // Whole days come from floor, and the remaining milliseconds are rounded separately.
    const auto days = qint64(std::floor(ms / double(kMsPerDay)));
    qint64 rest = std::llround(ms - double(days) * double(kMsPerDay));
    qint64 day = days;
    // Rounding can push the remainder up to a full day (a value 0.4 ms short of a day boundary
    // rounds to it), so the day carries and the time restarts at 0.
    if (rest >= kMsPerDay) {
        rest -= kMsPerDay;
        ++day;
    }
    return wallClock(dateFromDayNumber(day), QTime::fromMSecsSinceStartOfDay(int(rest)));
}

double msFromDateTime(const QDateTime &value)
{
    // Only the date and the time of day count, so the value's time zone plays no part.
    return double(dayNumber(value.date())) * double(kMsPerDay) + double(value.time().msecsSinceStartOfDay());
}

QString decodeBcd(const char *data, int size)
{
    if (size < 2)
        throwInvalidPacket(QStringLiteral("BCD value too short"));
    // Layout: byte 0 is the digit count, byte 1 holds the places in its low 6 bits and the sign in
    // bit 7, then two digits per byte, high nibble first.
    const int precision = static_cast<unsigned char>(data[0]);
    const int places = static_cast<unsigned char>(data[1]) & 0x3F;
    const bool negative = (static_cast<unsigned char>(data[1]) & 0x80) != 0;
    // A digit count beyond the nibbles that follow would read past `size`, and places beyond the
    // digit count would leave a negative whole-part length.
    if (precision > (size - 2) * 2 || places > precision)
        throwInvalidPacket(QStringLiteral("malformed BCD value"));
    QString digits;
    digits.reserve(precision);
    // Bytes {5, 2, 0x12, 0x34, 0x50} give digits "12345", so "123.45" comes out.
    for (int i = 0; i < precision; ++i) {
        const auto byte = static_cast<unsigned char>(data[2 + i / 2]);
        const int nibble = (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
        if (nibble > 9)
            throwInvalidPacket(QStringLiteral("malformed BCD value"));
        digits += QChar(u'0' + nibble);
    }
    // With places equal to precision the whole part is empty and becomes "0", so digits "05" with
    // 2 places read "0.05".
    QString whole = digits.left(precision - places);
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString text = whole;
    if (places > 0)
        text += u'.' + digits.right(places);
    // A set sign bit on all-zero digits still yields "0", never "-0".
    const bool zero = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == u'0'; });
    if (negative && !zero)
        text.prepend(u'-');
    return text;
}

QByteArray encodeBcd(const QString &decimal, int slot)
{
    // Empty result from normalizeDecimal means the text is no decimal number at all.
    const QString text = normalizeDecimal(decimal);
    if (text.isEmpty())
        throw Error(QStringLiteral("'%1' is not a valid BCD value").arg(decimal));
    const bool negative = text.startsWith(u'-');
    const QString body = negative ? text.mid(1) : text;
    const qsizetype dot = body.indexOf(u'.');
    QString whole = dot < 0 ? body : body.left(dot);
    const QString fraction = dot < 0 ? QString() : body.mid(dot + 1);
    // A whole part of "0" writes no digits, so "0.05" packs as the digits "05" with 2 places.
    if (whole == QLatin1String("0"))
        whole.clear();
    QString digits = whole + fraction;
    // A zero is written as one digit where the slot has room for any, and as no digits at all in a slot that has
    // none (the reader gives 0 for both).
    if (digits.isEmpty() && slot > 2)
        digits = QStringLiteral("0");
    // The digit count must fit the nibbles after the two header bytes: 32 digits for kBcdSlot 18.
    // The places must fit byte 1's 6-bit field, 63 at most.
    const int precision = int(digits.size());
    if (precision > (slot - 2) * 2 || fraction.size() > 63)
        throw Error(QStringLiteral("BCD value '%1' is out of range").arg(decimal));
    // The slot starts zeroed because the digit loop ORs nibbles in. Unused trailing bytes stay
    // zero.
    QByteArray bytes(slot, '\0');
    bytes[0] = char(precision);
    // For "-12.5": precision 3, byte 1 is 0x80 | 1 = 0x81, and the digits pack as 0x12 0x50.
    bytes[1] = char((negative ? 0x80 : 0) | int(fraction.size()));
    for (int i = 0; i < precision; ++i) {
        const int nibble = digits.at(i).unicode() - u'0';
        auto &byte = reinterpret_cast<unsigned char &>(bytes.data()[2 + i / 2]);
        byte |= (i % 2 == 0) ? (nibble << 4) : nibble;
    }
    return bytes;
}

// Tries the real encoding, so it accepts exactly what encodeBcd accepts. Any Error it raises
// counts as no fit.
bool fitsBcdSlot(const QString &decimal, int slot)
{
    try {
        encodeBcd(decimal, slot);
        return true;
    } catch (const Error &) {
        return false;
    }
}

std::optional<int> sizeFromTypeWord(FieldType type, quint32 word)
{
    const int size = typeSize(word);
    const bool varying = (word & kVarying) != 0;
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::WideMemo:
    case FieldType::Blob:
    case FieldType::Unknown:
        // For a varying word the size is the width of the length prefix (1, 2 or 4, as typeWordFor
        // writes them), not the field's size, so 0 is given.
        return varying ? 0 : size;
    case FieldType::WideString:
        // The type word counts bytes, so a UTF-16 text's character count is half of it.
        return varying ? 0 : size / 2;
    case FieldType::BCD:
    case FieldType::FMTBcd:
        // Two digits per byte after the two header bytes: an 18-byte slot holds 32 digits.
        return (size - 2) * 2;
    default:
        return std::nullopt;
    }
}

int widthUnit(FieldType type)
{
    return type == FieldType::WideString ? 2 : 1;
}

QByteArray nestedRowsPacket(const DataPacket &nested)
{
    try {
        // Errors already marked "Invalid data packet" pass through unchanged. Any other error
        // message is rethrown with that prefix, so the reader of the outer packet reports it as an
        // invalid packet.
        return writeBinaryPacket(nested);
    } catch (const Error &e) {
        const QString &message = e.message();
        if (message.startsWith(QLatin1String("Invalid data packet")))
            throw;
        throwInvalidPacket(message);
    }
}

bool provFlagsSayKey(int provFlags)
{
    // kNoProvFlags is -1, whose every bit is set, so it must be ruled out before testing the key
    // bit.
    return provFlags != kNoProvFlags && (provFlags & kProvInKey) != 0;
}

int provFlagsToWrite(const PacketColumn &column)
{
    const int provFlags = column.provFlags;
    if (column.def.inKey)
        return provFlags == kNoProvFlags ? 7 : (provFlags | kProvInKey);
    return provFlags == kNoProvFlags ? kNoProvFlags : (provFlags & ~kProvInKey);
}

void checkChangeLog(const DataPacket &packet)
{
    const quint64 rows = packet.rows.size();
    // Each change-log entry is three numbers. Only the first two are checked against the rows.
    if (packet.changeLog.size() % 3 != 0)
        throwInvalidPacket(QStringLiteral("change log is not made of triples"));
    for (size_t i = 0; i < packet.changeLog.size(); i += 3) {
        const quint32 record = packet.changeLog[i], original = packet.changeLog[i + 1];
        // Row numbers are 1-based: a record must name a row from 1 to the row count. The original
        // may be 0 as well as any row.
        if (record == 0 || record > rows || original > rows)
            throwInvalidPacket(QStringLiteral("change log names a row the packet lacks"));
    }
}

FieldType fieldTypeFor(quint32 typeWord, const QString &subtype)
{
    const int size = typeSize(typeWord);
    switch (typeCode(typeWord)) {
    case CodeUnknown:
        return FieldType::Unknown;
    case CodeInt:
        // Signed sizes 1 and 2 are held as SmallInt, 4 as Integer, and anything larger as
        // LargeInt.
        return size <= 2 ? FieldType::SmallInt : size == 4 ? FieldType::Integer : FieldType::LargeInt;
    case CodeUInt:
        // An unsigned value wider than 2 bytes is held as LargeInt, which has room for every
        // 4-byte unsigned value.
        return size <= 2 ? FieldType::Word : FieldType::LargeInt;
    case CodeBool:
        return FieldType::Boolean;
    case CodeFloat:
    case CodeSingle:
        // The subtype alone tells currency from a plain float. columnFromDef gives Currency
        // columns "Money" so they read back as Currency.
        return subtype == QLatin1String("Money") ? FieldType::Currency : FieldType::Float;
    case CodeBcd:
        return FieldType::BCD;
    case CodeFmtBcd:
        return FieldType::FMTBcd;
    case CodeDate:
        return FieldType::Date;
    case CodeTime:
        return FieldType::Time;
    case CodeTimeStamp:
    case CodeSqlDateTime:
    case CodeDateTimeOffset:
        return FieldType::DateTime;
    case CodeZString:
    case CodeBigDecimal:
        return FieldType::String;
    case CodeUnicode:
        return FieldType::WideString;
    case CodeBytes:
        // Only a varying 4-byte blob with a text subtype is held as memo text. All other bytes
        // stay Blob.
        if ((typeWord & kVarying) && size == 4) {
            if (subtype == QLatin1String("Text") || subtype == QLatin1String("HMemo"))
                return FieldType::Memo;
            if (subtype == QLatin1String("WideText"))
                return FieldType::WideMemo;
        }
        return FieldType::Blob;
    case CodeAdt:
    case CodeArrayField:
        return FieldType::ADT;
    case CodeEmbeddedTable:
        return FieldType::DataSet;
    default:
        // An unknown pseudo type has no raw bytes of its own to keep, so the packet is refused. A
        // plain unknown code is carried through as bytes.
        if (typeWord & kPseudo)
            throwInvalidPacket(QStringLiteral("unsupported field type %1").arg(typeCode(typeWord)));
        return FieldType::Unknown; // held as raw bytes, sized by its type word
    }
}

} // namespace packet

using namespace packet;

namespace {

int descriptorCount(const std::vector<PacketColumn> &columns)
{
    int count = 0;
    // A nested column counts itself plus every descriptor beneath it, at any depth.
    for (const auto &c : columns)
        count += 1 + descriptorCount(c.nested);
    return count;
}

} // namespace

quint32 typeWordFor(const PacketColumn &column)
{
    // A type word kept from reading wins, so a field is written back with the exact word it came
    // with.
    if (column.typeWord != 0)
        return column.typeWord;
    const FieldDef &def = column.def;
    switch (def.type) {
    case FieldType::Unknown:
        return makeType(CodeUnknown, def.size);
    case FieldType::SmallInt:
        return makeType(CodeInt, 2);
    case FieldType::Integer:
        return makeType(CodeInt, 4);
    case FieldType::LargeInt:
        return makeType(CodeInt, 8);
    case FieldType::Word:
        return makeType(CodeUInt, 2);
    case FieldType::Boolean:
        return makeType(CodeBool, 2);
    case FieldType::Float:
    case FieldType::Currency:
        return makeType(CodeFloat, 8);
    case FieldType::BCD:
        return makeType(CodeBcd, kBcdSlot);
    case FieldType::FMTBcd:
        return makeType(CodeFmtBcd, kBcdSlot);
    case FieldType::Date:
        return makeType(CodeDate, 4);
    case FieldType::Time:
        return makeType(CodeTime, 4);
    case FieldType::DateTime:
        return makeType(CodeTimeStamp, 8);
    case FieldType::String:
        // For a varying string the size is the width of its length prefix: 1 byte when a known
        // width stays under 255 (String of 100), else 2 (String of 0, unknown width, or of 300).
        return makeType(CodeZString, def.size > 0 && def.size < 255 ? 1 : 2, kVarying);
    case FieldType::WideString:
        // A WideString width counts characters, so 127 (254 bytes) gets a 1-byte prefix and 128
        // (256 bytes) a 2-byte one.
        return makeType(CodeUnicode, def.size > 0 && def.size * 2 < 255 ? 1 : 2, kVarying);
    case FieldType::Memo:
    case FieldType::WideMemo:
    case FieldType::Blob:
        return makeType(CodeBytes, 4, kVarying);
    case FieldType::DataSet:
        // The size of an embedded-table word is the number of descriptors nested under it.
        return makeType(CodeEmbeddedTable, descriptorCount(column.nested), kPseudo | kEmbedded);
    case FieldType::ADT:
        return makeType(CodeAdt, def.size, kPseudo);
    }
    // Reached only for a type value outside the listed enumerators.
    return makeType(CodeUnknown, def.size);
}

QString xmlFieldType(const PacketColumn &column)
{
    const quint32 word = typeWordFor(column);
    const int size = typeSize(word);
    switch (typeCode(word)) {
    case CodeInt:
        return size == 1   ? QStringLiteral("i1")
               : size == 2 ? QStringLiteral("i2")
               : size == 4 ? QStringLiteral("i4")
                           : QStringLiteral("i8");
    case CodeUInt:
        return size == 1   ? QStringLiteral("ui1")
               : size == 2 ? QStringLiteral("ui2")
               : size == 4 ? QStringLiteral("ui4")
                           : QStringLiteral("ui8");
    case CodeBool:
        return QStringLiteral("boolean");
    case CodeFloat:
        // A float word of size 4 maps to "r4" and size 10 to "r10". Every other size maps to "r8".
        return size == 4 ? QStringLiteral("r4") : size == 10 ? QStringLiteral("r10") : QStringLiteral("r8");
    case CodeSingle:
        return QStringLiteral("r4");
    case CodeBcd:
        return QStringLiteral("fixed");
    case CodeFmtBcd:
        return QStringLiteral("fixedFMT");
    case CodeDate:
        return QStringLiteral("date");
    case CodeTime:
        return QStringLiteral("time");
    case CodeTimeStamp:
        return QStringLiteral("dateTime");
    case CodeSqlDateTime:
        return QStringLiteral("SQLdateTime");
    case CodeDateTimeOffset:
        return QStringLiteral("SQLdateTimeOffset");
    case CodeZString:
    case CodeBigDecimal:
        return QStringLiteral("string");
    case CodeUnicode:
        return QStringLiteral("string.uni");
    case CodeAdt:
    case CodeArrayField:
        return QStringLiteral("struct");
    case CodeEmbeddedTable:
        return QStringLiteral("nested");
    default:
        // Bytes, unknown codes and any code without a name of its own are written as "bin.hex".
        return QStringLiteral("bin.hex");
    }
}

PacketColumn columnFromDef(const FieldDef &def)
{
    PacketColumn column;
    column.def = def;
    // Default subtypes make fieldTypeFor map the written column back to the same FieldType (Money,
    // Text, WideText), or name a plain blob.
    if (def.type == FieldType::Currency && def.subtype.isEmpty())
        column.def.subtype = QStringLiteral("Money");
    if (def.type == FieldType::Memo && def.subtype.isEmpty())
        column.def.subtype = QStringLiteral("Text");
    if (def.type == FieldType::WideMemo && def.subtype.isEmpty())
        column.def.subtype = QStringLiteral("WideText");
    if (def.type == FieldType::Blob && def.subtype.isEmpty())
        column.def.subtype = QStringLiteral("Binary");
    if (def.inKey)
        column.provFlags = 7; // in update, in where, in key
    return column;
}

// An empty buffer, or one holding only blanks, is not XML.
bool looksLikeXmlPacket(const QByteArray &bytes)
{
    qsizetype i = 0;
    // A leading three-byte marker is skipped before looking for the first character.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

DataPacket readPacket(const QByteArray &bytes)
{
    // Empty input is an invalid packet, with no detail added.
    if (bytes.isEmpty())
        throwInvalidPacket();
    return looksLikeXmlPacket(bytes) ? readXmlPacket(bytes) : readBinaryPacket(bytes);
}

QList<FieldDef> packetFields(const QByteArray &bytes)
{
    QList<FieldDef> defs;
    // The whole packet is parsed, rows included, but only the top-level columns' definitions are
    // kept. Nested columns are not listed separately.
    for (const auto &column : readPacket(bytes).columns)
        defs.append(column.def);
    return defs;
}

} // namespace kgw
