/*
 * Parses a binary change packet into a DeltaPacket of field definitions and changes. Reader is a
 * little-endian cursor that checks every bound and throws through invalid rather than reading past
 * the end. After the header come the field descriptors, whose type words decide each FieldType and
 * how readValue decodes values. Then come the packet parameters, which are consumed and dropped.
 * Rows are read in order: an original row must be followed at once by its modified row, and the
 * pair becomes a Modify change; inserted rows become Insert changes and deleted rows become Delete
 * changes.
 */
#include "deltapacket.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace kgw::plugin {

namespace {

// Type words of the binary packet format: size in the low 16 bits, type code in bits 16..21, flags above.
constexpr quint32 typeCodeMask = 0x003F0000;
// A varying value starts with a length prefix whose byte count is the type word's size field.
constexpr quint32 varyingFlag = 0x00400000;
// An array parameter is skipped as a u32 count of size-byte items; a field that has this flag is
// refused.
constexpr quint32 arrayFlag = 0x00800000;
constexpr quint32 pseudoFlag = 0x01000000;

enum TypeCode {
    codeInt = 1,
    codeUInt = 2,
    codeBool = 3,
    codeFloat = 4,
    codeBcd = 5,
    codeDate = 6,
    codeTime = 7,
    codeTimeStamp = 8,
    codeZString = 9,
    codeUnicode = 10,
    codeBytes = 11,
    codeSqlDateTime = 17,
    codeFmtBcd = 18,
};

// Row status bits.
constexpr quint8 statusOriginal = 0x01;
constexpr quint8 statusDeleted = 0x02;
constexpr quint8 statusInserted = 0x04;
// A modified row always follows the original row it replaces.
constexpr quint8 statusModified = 0x08;

// Day numbers count from 0001-01-01 as day 1.
constexpr qint64 julianDayOfDayZero = 1721425;
constexpr qint64 msPerDay = 86400000;

[[noreturn]] void invalid(const QString &what)
{
    throw std::runtime_error(QStringLiteral("Invalid data packet: %1").arg(what).toStdString());
}

class Reader {
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    qsizetype pos() const { return m_pos; }
    void seek(qsizetype pos)
    {
        // Seeking to exactly the end is allowed; anything past it is refused.
        if (pos < 0 || pos > m_data.size())
            invalid(QStringLiteral("an offset beyond its end"));
        m_pos = pos;
    }
    const char *take(qsizetype size)
    {
        // Comparing against the remaining length, instead of adding size to m_pos, keeps the check
        // free of overflow.
        if (size < 0 || size > m_data.size() - m_pos)
            invalid(QStringLiteral("it ends too early"));
        const char *p = m_data.constData() + m_pos;
        m_pos += size;
        return p;
    }
    QByteArray bytes(qsizetype size) { return QByteArray(take(size), size); }
    quint8 u8() { return static_cast<quint8>(*take(1)); }
    quint16 u16() { return qFromLittleEndian<quint16>(take(2)); }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4)); }
    // Only widths of 1, 2, 4 and 8 bytes are readable; any other width is an error.
    quint64 unsignedOfSize(int size)
    {
        switch (size) {
        case 1:
            return u8();
        case 2:
            return u16();
        case 4:
            return u32();
        case 8:
            return qFromLittleEndian<quint64>(take(8));
        default:
            invalid(QStringLiteral("an integer of %1 bytes").arg(size));
        }
    }
    qint64 signedOfSize(int size)
    {
        const quint64 raw = unsignedOfSize(size);
        const int unusedBits = 64 - size * 8;
        // The value is shifted up to the top and back down arithmetically to extend its sign: a
        // 2-byte 0xFFFE becomes -2.
        return unusedBits == 0 ? static_cast<qint64>(raw) : static_cast<qint64>(raw << unusedBits) >> unusedBits;
    }

private:
    // This holds only a reference, so the array must outlive the Reader; readParam's valueIn reads
    // its local value within the same scope.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

struct Column {
    FieldDef def;
    quint32 typeWord = 0;
    // Type word layout: bits 16 to 21 hold the code, and the low 16 bits hold the size or the
    // length-prefix width.
    int code() const { return static_cast<int>((typeWord & typeCodeMask) >> 16); }
    int size() const { return static_cast<int>(typeWord & 0xFFFF); }
    bool varying() const { return typeWord & varyingFlag; }
};

QString ansiText(QByteArray bytes)
{
    // Trailing NUL padding is removed before decoding.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringDecoder thai("windows-874");
    // The text is decoded with the windows-874 codec when Qt provides it, and as Latin-1
    // otherwise.
    return thai.isValid() ? QString(thai(bytes)) : QString::fromLatin1(bytes);
}

QString utf16Text(const QByteArray &bytes)
{
    // The bytes are read as UTF-16 in host order; an odd final byte is dropped.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
}

QByteArray varyingBytes(Reader &in, int prefixSize)
{
    const quint64 length = in.unsignedOfSize(prefixSize);
    return in.bytes(static_cast<qsizetype>(length));
}

// A parameter's value is skipped unless it is one we read.
void readParam(Reader &in, FieldDef *def)
{
    const quint8 nameLength = in.u8();
    const QByteArray name = in.bytes(nameLength);
    const quint32 typeWord = in.u32();
    const int size = static_cast<int>(typeWord & 0xFFFF);
    // Array parameters are stepped over whatever their name; a count that would run past the end
    // fails in take.
    if (typeWord & arrayFlag) {
        const quint32 count = in.u32();
        in.take(static_cast<qsizetype>(count) * size);
        return;
    }
    const QByteArray value = (typeWord & varyingFlag) ? varyingBytes(in, size) : in.bytes(size);
    // For packet-level parameters (def null) the bytes are only consumed.
    if (!def)
        return;
    Reader valueIn(value);
    // WIDTH, DECIMALS and PROVFLAGS are read as integers of the parameter's own size; bit 0x04 of
    // PROVFLAGS sets inKey.
    if (name == "WIDTH" && size > 0)
        def->size = static_cast<int>(valueIn.unsignedOfSize(size));
    else if (name == "DECIMALS" && size > 0)
        def->decimals = static_cast<int>(valueIn.unsignedOfSize(size));
    else if (name == "SUBTYPE")
        def->subtype = ansiText(value);
    else if (name == "PROVFLAGS" && size > 0)
        def->inKey = (valueIn.unsignedOfSize(size) & 0x04) != 0;
}

FieldType fieldTypeOf(const Column &c)
{
    switch (c.code()) {
    case codeInt:
    case codeUInt:
        // Signed and unsigned codes map by width: 1 or 2 bytes give SmallInt, 4 gives Integer, any
        // other width gives LargeInt.
        return c.size() <= 2 ? FieldType::SmallInt : c.size() == 4 ? FieldType::Integer : FieldType::LargeInt;
    case codeBool:
        return FieldType::Boolean;
    case codeFloat:
        return c.def.subtype == QLatin1String("Money") ? FieldType::Currency : FieldType::Float;
    case codeBcd:
        return FieldType::BCD;
    case codeFmtBcd:
        return FieldType::FMTBcd;
    case codeDate:
        return FieldType::Date;
    case codeTime:
        return FieldType::Time;
    case codeTimeStamp:
    case codeSqlDateTime:
        return FieldType::DateTime;
    case codeZString:
        return FieldType::String;
    case codeUnicode:
        return FieldType::WideString;
    case codeBytes:
        if (c.def.subtype == QLatin1String("Text"))
            return FieldType::Memo;
        if (c.def.subtype == QLatin1String("WideText"))
            return FieldType::WideMemo;
        return FieldType::Blob;
    default:
        return FieldType::Unknown;
    }
}

QList<Column> readColumns(Reader &in, int count)
{
    QList<Column> columns;
    for (int i = 0; i < count; ++i) {
        Column c;
        const quint8 nameLength = in.u8();
        // A field must have a name, since changes are later matched to columns by name.
        if (nameLength == 0)
            invalid(QStringLiteral("a field without a name"));
        c.def.name = QString::fromUtf8(in.bytes(nameLength));
        c.typeWord = in.u32();
        const quint16 attributes = in.u16();
        // Attribute bits: 0x01 is hidden, 0x02 is read-only and 0x04 is required.
        c.def.hidden = attributes & 0x01;
        c.def.readOnly = attributes & 0x02;
        c.def.required = attributes & 0x04;
        const quint16 params = in.u16();
        for (quint16 p = 0; p < params; ++p)
            readParam(in, &c.def);
        // This is a plain runtime_error without the invalid-packet prefix, and it names the field.
        if (c.typeWord & (pseudoFlag | arrayFlag))
            throw std::runtime_error(
                QStringLiteral("Field '%1' is a nested or composite field, which a database table cannot take")
                    .arg(c.def.name)
                    .toStdString());
        // The parameters are read first because SUBTYPE decides Currency, Memo and WideMemo here.
        c.def.type = fieldTypeOf(c);
        if (c.def.type == FieldType::Unknown)
            invalid(QStringLiteral("field '%1' has the unknown type word %2").arg(c.def.name).arg(c.typeWord, 0, 16));
        columns.append(c);
    }
    return columns;
}

QString bcdText(const QByteArray &value)
{
    if (value.size() < 2)
        invalid(QStringLiteral("a decimal value too short to read"));
    // Byte 0 is the precision, the low 6 bits of byte 1 are the scale and bit 0x80 of byte 1 is
    // the sign; the digits follow as nibbles, high nibble first.
    const int precision = static_cast<quint8>(value[0]);
    const int scale = static_cast<quint8>(value[1]) & 0x3F;
    const bool negative = static_cast<quint8>(value[1]) & 0x80;
    // Precision p needs (p+1)/2 digit bytes after the two header bytes.
    if ((precision + 1) / 2 > value.size() - 2 || scale > precision)
        invalid(QStringLiteral("a malformed decimal value"));
    QString digits;
    for (int i = 0; i < precision; ++i) {
        const quint8 byte = static_cast<quint8>(value[2 + i / 2]);
        const int digit = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        if (digit > 9)
            invalid(QStringLiteral("a malformed decimal value"));
        digits += QLatin1Char(char('0' + digit));
    }
    // Worked example: precision 5, scale 2 and bytes 01 23 40 give the digits "01234"; the whole
    // part "012" becomes "12", so the text is "12.34".
    QString whole = digits.left(precision - scale);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // When scale equals precision the whole part is empty and is written as 0.
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString text = whole;
    if (scale > 0)
        text += QLatin1Char('.') + digits.right(scale);
    const bool zero = std::all_of(digits.cbegin(), digits.cend(), [](QChar d) { return d == QLatin1Char('0'); });
    // Negative zero is written without a minus sign.
    return negative && !zero ? QLatin1Char('-') + text : text;
}

QVariant readValue(Reader &in, const Column &c)
{
    const int size = c.size();
    switch (c.code()) {
    case codeInt:
        return QVariant(static_cast<qlonglong>(in.signedOfSize(size)));
    case codeUInt:
        return QVariant(static_cast<qulonglong>(in.unsignedOfSize(size)));
    case codeBool:
        return QVariant(in.unsignedOfSize(size) != 0);
    case codeFloat:
        if (size == 8) {
            double v;
            std::memcpy(&v, in.take(8), 8); // little-endian hosts only, as the rest of the codec
            return QVariant(v);
        }
        if (size == 4) {
            float v;
            std::memcpy(&v, in.take(4), 4);
            return QVariant(static_cast<double>(v));
        }
        invalid(QStringLiteral("a floating-point value of %1 bytes").arg(size));
    case codeBcd:
    case codeFmtBcd:
        return QVariant(bcdText(in.bytes(size)));
    case codeDate: {
        const auto days = static_cast<qint32>(in.u32());
        // A day count of 0 is a null date.
        return days == 0 ? QVariant() : QVariant(QDate::fromJulianDay(julianDayOfDayZero + days));
    }
    case codeTime:
        // Time is stored as a u32 count of milliseconds since midnight.
        return QVariant(QTime::fromMSecsSinceStartOfDay(static_cast<int>(in.u32())));
    case codeTimeStamp: {
        double ms;
        std::memcpy(&ms, in.take(8), 8);
        if (!std::isfinite(ms))
            invalid(QStringLiteral("a time stamp that is not a number"));
        // Flooring keeps the remainder within the day even for negative values; 129,600,000 ms is
        // day 1 at 12:00.
        const double days = std::floor(ms / msPerDay);
        const QDate date = QDate::fromJulianDay(julianDayOfDayZero + static_cast<qint64>(days));
        return QVariant(QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms - days * msPerDay))));
    }
    case codeSqlDateTime: {
        const auto year = static_cast<qint16>(in.u16());
        const int month = in.u16(), day = in.u16(), hour = in.u16(), minute = in.u16(), second = in.u16();
        const quint32 fraction = in.u32();
        // The u32 fraction is passed to QTime as milliseconds.
        return QVariant(QDateTime(QDate(year, month, day), QTime(hour, minute, second, static_cast<int>(fraction))));
    }
    case codeZString:
        return QVariant(ansiText(c.varying() ? varyingBytes(in, size) : in.bytes(size)));
    case codeUnicode:
        return QVariant(utf16Text(c.varying() ? varyingBytes(in, size) : in.bytes(size)));
    case codeBytes: {
        const QByteArray bytes = c.varying() ? varyingBytes(in, size) : in.bytes(size);
        // def.type is already set by fieldTypeOf, so text blobs are decoded as strings and other
        // blobs stay raw bytes.
        if (c.def.type == FieldType::Memo)
            return QVariant(ansiText(bytes));
        if (c.def.type == FieldType::WideMemo)
            return QVariant(utf16Text(bytes));
        return QVariant(bytes);
    }
    }
    invalid(QStringLiteral("field '%1' cannot be read").arg(c.def.name));
}

struct Row {
    quint8 status = 0;
    QVariantList values;
    QList<bool> notChanged;
};

Row readRow(Reader &in, const QList<Column> &columns)
{
    Row row;
    row.status = in.u8();
    // There are two bits per field and four fields per byte, rounded up, so 5 fields need 2 bytes.
    const QByteArray bitmap = in.bytes((columns.size() + 3) / 4);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Field i sits in byte i/4 at bit (i%4)*2; for field 5 that is byte 1, bits 2 and 3.
        const int bits = (static_cast<quint8>(bitmap[i / 4]) >> ((i % 4) * 2)) & 0x03;
        row.notChanged.append(bits & 0x02);
        // Any nonzero pair means no value is stored and the field reads as null; bit 0x02 also
        // marks it as not changed.
        row.values.append(bits ? QVariant() : readValue(in, columns[i]));
    }
    return row;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Two nulls are equal, and a null never equals a value.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

} // namespace

DeltaPacket readDeltaPacket(const QByteArray &packet)
{
    Reader in(packet);
    // The size check comes first so that the fixed header fields cannot run out.
    if (packet.size() < 24 || in.u32() != 0xBDE01996u)
        invalid(QStringLiteral("not a binary data packet"));
    const quint16 major = in.u16();
    in.u16(); // minor version
    const quint32 headerSize = in.u32();
    const quint16 columnCount = in.u16();
    const quint32 rowCount = in.u32();
    const quint32 properties = in.u32();
    const quint16 dataOffset = in.u16();
    // Only major versions 1 to 3 and a header of at least 24 bytes are accepted.
    if (major == 0 || major > 3 || headerSize < 24)
        invalid(QStringLiteral("an unknown header"));
    if (properties & 0x8000)
        invalid(QStringLiteral("an XML body where a binary change packet was expected"));
    // Header bytes beyond the fields read here are skipped.
    in.seek(headerSize);
    DeltaPacket delta;
    const QList<Column> columns = readColumns(in, columnCount);
    for (const Column &c : columns)
        delta.fields.append(c.def);
    const quint16 packetParams = in.u16();
    for (quint16 p = 0; p < packetParams; ++p)
        readParam(in, nullptr);
    // Property bit 0x02 together with a nonzero offset moves the cursor to where the rows start.
    if ((properties & 0x02) && dataOffset != 0)
        in.seek(dataOffset);

    // Holds an original row until the next row, which must be its modification.
    std::optional<Row> pendingOriginal;
    for (quint32 r = 0; r < rowCount; ++r) {
        Row row = readRow(in, columns);
        if (row.status & statusModified) {
            if (!pendingOriginal)
                invalid(QStringLiteral("a modified row without its original"));
            DeltaChange change;
            change.kind = DeltaChange::Modify;
            change.original = pendingOriginal->values;
            for (qsizetype i = 0; i < columns.size(); ++i) {
                // A field counts as changed only when it is not marked unchanged and its value
                // differs; otherwise current takes the original value, so current is always
                // complete.
                const bool set = !row.notChanged[i] && !sameValue(row.values[i], change.original[i]);
                change.changed.append(set);
                change.current.append(set ? row.values[i] : change.original[i]);
            }
            pendingOriginal.reset();
            delta.changes.append(change);
            continue;
        }
        if (pendingOriginal)
            invalid(QStringLiteral("an original row without its modification"));
        if (row.status & statusDeleted) {
            if (!(row.status & statusInserted)) // inserted and deleted again: nothing to do
                delta.changes.append({DeltaChange::Delete, row.values, {}, {}});
        } else if (row.status & statusInserted) {
            delta.changes.append({DeltaChange::Insert, {}, row.values, {}});
        } else if (row.status & statusOriginal) {
            // A row with none of the status bits adds no change.
            pendingOriginal = row;
        }
    }
    // The packet must not end on an unpaired original row.
    if (pendingOriginal)
        invalid(QStringLiteral("an original row without its modification"));
    return delta;
}

} // namespace kgw::plugin
