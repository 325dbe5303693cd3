// The binary packet form: a 24-byte header, field descriptors with their params, packet params, then the rows.

#include "config/codepage874.h"
#include "config/error.h"
#include "packetformat.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cmath>
#include <deque>

#include <cstring>
#include <limits>

namespace kgw {

using namespace packet;

namespace {

// Limits how deep readColumn may recurse into nested tables, so a packet cannot drive the
// recursion without bound.
constexpr int kMaxNesting = 16;

// Bounds-checked little-endian reader: every read states its size first, so no length from the packet is trusted.
class Reader {
public:
    // Keeps a pointer into bytes without copying it, so the QByteArray must stay alive and
    // unchanged while the Reader is used.
    explicit Reader(const QByteArray &bytes) : m_data(bytes.constData()), m_size(bytes.size()) {}

    qsizetype pos() const { return m_pos; }
    qsizetype remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos == m_size; }
    // pos may equal the size, which is the end position after the last byte has been read.
    void seek(qsizetype pos)
    {
        if (pos < 0 || pos > m_size)
            throwInvalidPacket(QStringLiteral("offset outside the packet"));
        m_pos = pos;
    }

    // Every other read goes through here. A negative or too-large count throws before the position
    // moves, so m_pos stays within [0, m_size].
    const char *take(qint64 n)
    {
        if (n < 0 || n > remaining())
            throwInvalidPacket(QStringLiteral("truncated at byte %1").arg(m_pos));
        const char *p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    quint8 u8() { return quint8(*take(1)); }
    quint16 u16() { return qFromLittleEndian<quint16>(take(2)); }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4)); }
    quint64 u64() { return qFromLittleEndian<quint64>(take(8)); }
    // Only widths of 1, 2, 4 and 8 bytes are accepted. Any other width in a type word ends the
    // parse.
    quint64 uint(int size)
    {
        switch (size) {
        case 1:
            return u8();
        case 2:
            return u16();
        case 4:
            return u32();
        case 8:
            return u64();
        default:
            throwInvalidPacket(QStringLiteral("bad integer size %1").arg(size));
        }
    }
    // Sign-extends by casting to the signed type of the same width. For example, size 2 with bytes
    // FF FF reads 0xFFFF and returns -1. Size 8 falls to the default, because uint has already
    // rejected every other size.
    qint64 sint(int size)
    {
        const quint64 v = uint(size);
        switch (size) {
        case 1:
            return qint8(v);
        case 2:
            return qint16(v);
        case 4:
            return qint32(v);
        default:
            return qint64(v);
        }
    }
    double f64()
    {
        const quint64 bits = u64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // A length-prefixed run of bytes; the prefix width is the type word's size.
    QByteArray varying(int prefixSize)
    {
        if (prefixSize != 1 && prefixSize != 2 && prefixSize != 4)
            throwInvalidPacket(QStringLiteral("bad length prefix %1").arg(prefixSize));
        const quint64 length = uint(prefixSize);
        // Clamping the length to remaining()+1 keeps the quint64-to-qint64 conversion from
        // wrapping. A length longer than the packet still makes take throw.
        const char *p = take(qint64(std::min<quint64>(length, quint64(remaining()) + 1)));
        return QByteArray(p, qsizetype(length));
    }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

// Trailing NULs are padding in fixed slots and terminators in param texts. Only the trailing ones
// are removed; NULs inside the text stay.
QString stripNuls(QString text)
{
    while (!text.isEmpty() && text.back() == QChar(0))
        text.chop(1);
    return text;
}

QString decodeName(const QByteArray &bytes)
{
    // Newer writers store UTF-8 names, older ones the ANSI code page. A name is not a document: a byte order mark at
    // its start is one of its characters, kept as the writer wrote it.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString name = utf8.decode(bytes);
    // Bytes that are not valid UTF-8 are read again as code page 874, so an old name still decodes
    // instead of failing the packet.
    if (utf8.hasError())
        name = fromCp874(bytes);
    return stripNuls(name);
}

QString utf16(const QByteArray &bytes)
{
    return stripNuls(textFromUtf16(bytes));
}

// Reads the value of a param or of a row cell that has no nested rows.
QVariant readScalar(Reader &in, quint32 word, FieldType type)
{
    // The type word gives both the code and the byte width. Each case reads exactly the bytes the
    // packet gives that value, so the next cell starts in the right place.
    const int size = typeSize(word);
    const bool varying = (word & kVarying) != 0;
    switch (typeCode(word)) {
    case CodeInt:
        return type == FieldType::LargeInt ? QVariant(qlonglong(in.sint(size))) : QVariant(int(in.sint(size)));
    case CodeUInt: {
        const quint64 v = in.uint(size);
        // Unsigned values of 4 bytes or more go into a qlonglong, because the largest 32-bit
        // unsigned value does not fit in an int.
        return size >= 4 ? QVariant(qlonglong(v)) : QVariant(int(v));
    }
    case CodeBool:
        return QVariant(in.uint(size) != 0);
    case CodeFloat:
    case CodeSingle:
        if (size == 8)
            return QVariant(in.f64());
        if (size == 4) {
            const quint32 bits = in.u32();
            float f;
            std::memcpy(&f, &bits, 4);
            return QVariant(double(f));
        }
        if (size == 10) {
            // 80-bit extended: 64-bit mantissa with explicit integer bit, 15-bit exponent, sign. The largest
            // exponent holds the infinities and, with any fraction bit set, NaN.
            const quint64 mantissa = in.u64();
            const quint16 se = in.u16();
            const int exponent = se & 0x7FFF;
            double v;
            if (exponent == 0x7FFF)
                v = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::quiet_NaN();
            else
                v = mantissa == 0 ? 0.0 : std::ldexp(double(mantissa), exponent - 16383 - 63);
            return QVariant((se & 0x8000) ? -v : v);
        }
        throwInvalidPacket(QStringLiteral("bad float size %1").arg(size));
    case CodeBcd:
    case CodeFmtBcd: {
        if (size < 2)
            throwInvalidPacket(QStringLiteral("bad BCD size"));
        return QVariant(decodeBcd(in.take(size), size));
    }
    case CodeDate: {
        const qint32 day = qint32(in.u32());
        // A day number of zero or below gives a null QVariant, and readRows then marks that cell
        // BlankNull.
        if (day <= 0)
            return QVariant();
        return QVariant(dateFromDayNumber(day));
    }
    case CodeTime: {
        const qint32 ms = qint32(in.u32());
        // kMsPerDay bounds the time, so 0 is midnight and the largest valid value is one
        // millisecond before the next midnight.
        if (ms < 0 || ms >= kMsPerDay)
            throwInvalidPacket(QStringLiteral("time out of range"));
        return QVariant(QTime::fromMSecsSinceStartOfDay(ms));
    }
    case CodeTimeStamp:
        return QVariant(dateTimeFromMs(in.f64()));
    case CodeSqlDateTime:
    case CodeDateTimeOffset: {
        const qint16 year = qint16(in.u16());
        const int month = in.u16(), day = in.u16(), hour = in.u16(), minute = in.u16(), second = in.u16();
        const quint32 fraction = in.u32();
        // The four offset bytes are skipped, not applied. writeScalar writes zeros there.
        if (typeCode(word) == CodeDateTimeOffset)
            in.take(4);
        const QDate date(year, month, day);
        // Only fraction % 1000 is kept, as milliseconds. writeScalar writes the milliseconds back
        // as the fraction, so a value read here writes back the same.
        const QTime time(hour, minute, second, int(fraction % 1000));
        if (!date.isValid() || !time.isValid())
            throwInvalidPacket(QStringLiteral("date-time out of range"));
        return QVariant(wallClock(date, time));
    }
    case CodeZString:
    case CodeBigDecimal:
        // A fixed string takes its whole slot, and the trailing NUL padding is stripped. A varying
        // one takes its own length prefix.
        return QVariant(stripNuls(fromCp874(varying ? in.varying(size) : QByteArray(in.take(size), size))));
    case CodeUnicode:
        return QVariant(utf16(varying ? in.varying(size) : QByteArray(in.take(size), size)));
    default: // a type this reader does not know: its type word still says how many bytes it takes
    case CodeBytes:
    case CodeUnknown: {
        QByteArray bytes;
        // A 4-byte length with its top bit set marks a value that was not fetched. No bytes
        // follow, and the cell reads as null.
        if (varying && size == 4) {
            const quint32 length = in.u32();
            if (length & 0x80000000u)
                return QVariant(); // not fetched
            bytes = QByteArray(in.take(length), length);
        } else {
            bytes = varying ? in.varying(size) : QByteArray(in.take(size), size);
        }
        // Memo and WideMemo cells become text in their encoding. Every other field type in this
        // branch stays as a QByteArray.
        if (type == FieldType::Memo)
            return QVariant(fromCp874(bytes));
        if (type == FieldType::WideMemo)
            return QVariant(utf16(bytes));
        return QVariant(bytes);
    }
    }
}

QVariant readParamValue(Reader &in, quint32 word)
{
    // An array is a 4-byte count followed by that many items of the word's size.
    if (word & kArray) {
        const quint32 count = in.u32();
        const int size = typeSize(word);
        // Checking count·size against the bytes left before reserve stops a forged count from
        // allocating more than the packet could hold.
        if (size <= 0 || quint64(count) * quint64(size) > quint64(in.remaining()))
            throwInvalidPacket(QStringLiteral("param array longer than the packet"));
        QVariantList items;
        items.reserve(count);
        const bool integer = typeCode(word) == CodeInt || typeCode(word) == CodeUInt;
        for (quint32 i = 0; i < count; ++i) {
            if (integer)
                items.append(qlonglong(typeCode(word) == CodeInt ? in.sint(size) : qint64(in.uint(size))));
            else
                items.append(QByteArray(in.take(size), size));
        }
        return items;
    }
    if ((word & kPseudo) != 0)
        throwInvalidPacket(QStringLiteral("composite param"));
    const int code = typeCode(word);
    // Integer and boolean params are kept as qlonglong, not bool, and writeParam writes them back
    // with toLongLong.
    if (code == CodeInt || code == CodeUInt || code == CodeBool) {
        const qint64 v = code == CodeInt ? in.sint(typeSize(word)) : qint64(in.uint(typeSize(word)));
        return QVariant(qlonglong(v));
    }
    if (code == CodeZString || code == CodeUnicode)
        return readScalar(in, word, FieldType::String);
    // Anything else is kept as its raw value bytes.
    const qsizetype start = in.pos();
    readScalar(in, word, FieldType::Blob);
    const qsizetype end = in.pos();
    in.seek(start);
    return QVariant(QByteArray(in.take(end - start), end - start));
}

QList<PacketParam> readParams(Reader &in)
{
    // A u16 count is followed by entries, each with a u8 name length, the name, a 4-byte type word
    // and the value.
    const int count = in.u16();
    QList<PacketParam> params;
    for (int i = 0; i < count; ++i) {
        PacketParam p;
        const int nameLength = in.u8();
        p.name = decodeName(QByteArray(in.take(nameLength), nameLength));
        if (p.name.isEmpty()) // also a name of NULs only: no writer could store it again
            throwInvalidPacket(QStringLiteral("param without a name"));
        p.typeWord = in.u32();
        p.value = readParamValue(in, p.typeWord);
        params.append(p);
    }
    return params;
}

std::vector<PacketColumn> readColumns(Reader &in, int count, int depth);

PacketColumn readColumn(Reader &in, int depth)
{
    PacketColumn c;
    const int nameLength = in.u8();
    c.def.name = decodeName(QByteArray(in.take(nameLength), nameLength));
    if (c.def.name.isEmpty()) // also a name of NULs only
        throwInvalidPacket(QStringLiteral("field without a name"));
    c.typeWord = in.u32();
    if (c.typeWord == 0) // no writer gives a field no type, and a column without one takes its type from its size
        throwInvalidPacket(QStringLiteral("field '%1' without a type").arg(c.def.name));
    const quint16 attributes = in.u16();
    c.def.hidden = attributes & kAttrHidden;
    c.def.readOnly = attributes & kAttrReadOnly;
    c.def.required = attributes & kAttrRequired;
    // The three flags go into the FieldDef. Any other attribute bits are kept in c.attributes so
    // that writeColumns can put them back.
    c.attributes = attributes & ~(kAttrHidden | kAttrReadOnly | kAttrRequired);
    int width = -1;
    // The recognised names become FieldDef members only when their value has the expected shape.
    // Any other param is kept in c.params in the order read.
    for (PacketParam &p : readParams(in)) {
        // SUBTYPE and ORIGIN are texts; one of another type is carried as an ordinary param, as it came.
        const bool text = p.value.typeId() == QMetaType::QString;
        if (p.name == QLatin1String("WIDTH") && !(p.typeWord & kArray))
            width = p.value.toInt();
        else if (p.name == QLatin1String("DECIMALS") && !(p.typeWord & kArray))
            c.def.decimals = p.value.toInt();
        else if (p.name == QLatin1String("SUBTYPE") && text)
            c.def.subtype = p.value.toString();
        else if (p.name == QLatin1String("PROVFLAGS") && !(p.typeWord & kArray))
            c.provFlags = p.value.toInt();
        else if (p.name == QLatin1String("ORIGIN") && text)
            c.origin = p.value.toString();
        else
            c.params.append(p);
    }
    c.def.type = fieldTypeFor(c.typeWord, c.def.subtype);
    c.def.inKey = provFlagsSayKey(c.provFlags);
    const int size = typeSize(c.typeWord);
    // ADT keeps the type word's size. A type with an implied size uses WIDTH when one was given,
    // divided by widthUnit. For example, a Unicode WIDTH of 20 bytes and a unit of 2 give a size
    // of 10. Other types leave def.size as it is.
    if (c.def.type == FieldType::ADT)
        c.def.size = size;
    else if (const std::optional<int> implied = sizeFromTypeWord(c.def.type, c.typeWord))
        c.def.size = width >= 0 ? width / widthUnit(c.def.type) : *implied;
    if (c.def.type == FieldType::DataSet) {
        if (depth >= kMaxNesting)
            throwInvalidPacket(QStringLiteral("nested tables too deep"));
        // For a DataSet field, the type word's size is the number of descriptors in the nested
        // level. The nested level's columns and params follow this field's own params.
        c.nested = readColumns(in, size, depth + 1);
        c.nestedParams = readParams(in);
    }
    return c;
}

std::vector<PacketColumn> readColumns(Reader &in, int count, int depth)
{
    std::vector<PacketColumn> columns;
    int used = 0;
    while (used < count) {
        PacketColumn c = readColumn(in, depth);
        // Each column uses one descriptor, and a DataSet column also uses its nested count. For
        // example, a level of 4 holds a DataSet of size 2, its two children and one more column: 3
        // + 1 = 4.
        used += 1 + typeSize(c.typeWord) * (c.def.type == FieldType::DataSet ? 1 : 0);
        if (used > count)
            throwInvalidPacket(QStringLiteral("nested table larger than its level"));
        columns.push_back(std::move(c));
    }
    return columns;
}

void readRows(Reader &in, const std::vector<PacketColumn> &columns, quint64 count, std::vector<PacketRow> &rows);

QVariant readCell(Reader &in, const PacketColumn &c)
{
    const int code = typeCode(c.typeWord);
    // Composite fields have no bytes in a row, so nothing is read for them.
    if (code == CodeAdt || code == CodeArrayField)
        return QVariant();
    if (code == CodeEmbeddedTable) {
        // An embedded table cell is a u32 row count followed by rows laid out like the top
        // level's, using the nested columns. writeCell later reads such a cell back from its bytes
        // with readBinaryPacket.
        const quint32 count = in.u32();
        if (count & 0x80000000u)
            return QVariant(); // details not fetched
        DataPacket nested;
        nested.columns = c.nested;
        readRows(in, c.nested, count, nested.rows);
        return QVariant(nestedRowsPacket(nested));
    }
    if (c.typeWord & kPseudo)
        throwInvalidPacket(QStringLiteral("unsupported composite field '%1'").arg(c.def.name));
    return readScalar(in, c.typeWord, c.def.type);
}

void readRows(Reader &in, const std::vector<PacketColumn> &columns, quint64 count, std::vector<PacketRow> &rows)
{
    const qsizetype n = qsizetype(columns.size());
    // Each column takes two bitmap bits, so four columns share a byte. For 5 columns the bitmap is
    // 2 bytes, and column 4 uses bits 0–1 of the second byte.
    const qsizetype bitmapBytes = (n + 3) / 4;
    // Each row takes at least its status byte and bitmap, which bounds any allocation by the packet's size.
    if (count > quint64(in.remaining()) / quint64(1 + bitmapBytes))
        throwInvalidPacket(QStringLiteral("more rows than the packet holds"));
    rows.reserve(rows.size() + count);
    for (quint64 r = 0; r < count; ++r) {
        PacketRow row;
        row.status = in.u8();
        const char *bitmap = in.take(bitmapBytes);
        row.values.resize(n);
        row.blanks.resize(n);
        for (qsizetype k = 0; k < n; ++k) {
            // A nonzero bit pair means no value follows for that column. When the BlankNull bit is
            // set the cell is null; otherwise it is marked not changed.
            const int bits = (static_cast<unsigned char>(bitmap[k / 4]) >> ((k % 4) * 2)) & 3;
            if (bits != 0) {
                row.blanks[k] = char((bits & BlankNull) ? BlankNull : BlankNotChanged);
                continue;
            }
            row.blanks[k] = char(BlankNone);
            row.values[k] = readCell(in, columns[size_t(k)]);
            // A value that was read but decoded to null, such as a day number of zero or an
            // unfetched blob, is recorded as BlankNull too.
            if (row.values[k].isNull())
                row.blanks[k] = char(BlankNull);
        }
        rows.push_back(std::move(row));
    }
}

void takePacketParams(DataPacket &packet, const QList<PacketParam> &params)
{
    // Narrows each list item to 16 bits, the width of the field indexes that PRIMARY_KEY and
    // DEFAULT_ORDER hold.
    auto shorts = [](const QVariant &v) {
        QList<quint16> list;
        for (const QVariant &item : v.toList())
            list.append(quint16(item.toLongLong()));
        return list;
    };
    for (const PacketParam &p : params) {
        const bool array = p.typeWord & kArray;
        // A known name is taken into its DataPacket member only when its array flag matches the
        // expected shape. Otherwise the param stays in packet.params and is written back
        // unchanged.
        if (p.name == QLatin1String("CHANGE_LOG") && array) {
            const QVariantList items = p.value.toList();
            // The change log is a flat list read in groups of three. A length that is not a
            // multiple of 3 rejects the packet.
            if (items.size() % 3 != 0)
                throwInvalidPacket(QStringLiteral("change log is not made of triples"));
            for (const QVariant &item : items)
                packet.changeLog.push_back(quint32(item.toLongLong()));
        } else if (p.name == QLatin1String("DATASET_DELTA") && !array) {
            packet.isDelta = p.value.toLongLong() != 0;
        } else if (p.name == QLatin1String("LCID") && !array) {
            packet.lcid = p.value.toInt();
        } else if (p.name == QLatin1String("PRIMARY_KEY") && array) {
            packet.primaryKey = shorts(p.value);
        } else if (p.name == QLatin1String("DEFAULT_ORDER") && array) {
            packet.defaultOrder = shorts(p.value);
        } else if (p.name == QLatin1String("AUTOINCVALUE") && !array) {
            packet.autoIncValue = p.value.toLongLong();
        } else {
            packet.params.append(p);
        }
    }
}

// ---------------------------------------------------------------- writer

class Writer {
public:
    QByteArray bytes;

    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void u64(quint64 v)
    {
        char b[8];
        qToLittleEndian(v, b);
        bytes.append(b, 8);
    }
    void uint(int size, quint64 v)
    {
        switch (size) {
        case 1:
            u8(quint8(v));
            break;
        case 2:
            u16(quint16(v));
            break;
        case 4:
            u32(quint32(v));
            break;
        case 8:
            u64(v);
            break;
        default:
            throw Error(QStringLiteral("Cannot write an integer of %1 bytes").arg(size));
        }
    }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    // The 80-bit extended form the reader takes: every double has an exact one.
    void f80(double v)
    {
        // Writes the same layout that readScalar decodes for size 10: the mantissa first, then the
        // sign and exponent word. NaN is given a mantissa with the integer bit and the top
        // fraction bit set, and infinity only the integer bit, so the reader tells them apart.
        quint16 se = std::signbit(v) ? 0x8000 : 0;
        quint64 mantissa = 0;
        if (std::isnan(v)) {
            se |= 0x7FFF;
            mantissa = 0xC000000000000000ull;
        } else if (std::isinf(v)) {
            se |= 0x7FFF;
            mantissa = 0x8000000000000000ull;
        } else if (v != 0) {
            // |v| = fraction * 2^exponent, fraction in [0.5, 1)
            int exponent = 0;
            const double fraction = std::frexp(std::fabs(v), &exponent);
            mantissa = quint64(std::ldexp(fraction, 64));
            // If |v| = f·2^e with f in [0.5, 1), the mantissa f·2^64 makes the reader's formula
            // give an exponent field of e+16382. For 1.0, frexp gives f = 0.5 and e = 1, so the
            // mantissa is 2^63 and the field is 16383.
            se |= quint16(exponent + 16382);
        }
        u64(mantissa);
        u16(se);
    }
    void varying(int prefixSize, const QByteArray &data, const QString &fieldName)
    {
        // The length must fit the prefix width, for example at most 255 bytes behind a 1-byte
        // prefix. Otherwise the write fails instead of storing a truncated length.
        const quint64 limit = prefixSize == 1 ? 0xFFu : prefixSize == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        if (quint64(data.size()) > limit)
            throw Error(QStringLiteral("Value of field '%1' is too long for the packet").arg(fieldName));
        uint(prefixSize, quint64(data.size()));
        bytes.append(data);
    }
    void name(const QString &text)
    {
        // UTF-8, as newer writers store names; an ASCII name is the same bytes in the single-byte code page.
        const QByteArray encoded = text.toUtf8();
        // The name's length goes in one byte, so an empty name or one over 255 UTF-8 bytes cannot
        // be written. The reader also rejects empty names.
        if (encoded.isEmpty() || encoded.size() > 255)
            throw Error(QStringLiteral("Field name '%1' cannot be stored").arg(text));
        u8(quint8(encoded.size()));
        bytes.append(encoded);
    }
};

QByteArray utf16Bytes(const QString &text)
{
    // Each UTF-16 code unit is written as 2 little-endian bytes, with no terminator and no byte
    // order mark.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian(text.at(i).unicode(), out.data() + 2 * i);
    return out;
}

QByteArray ansiBytes(const QString &text)
{
    return toCp874(text);
}

void writeScalar(Writer &out, quint32 word, const QVariant &value, const PacketColumn &c)
{
    const int size = typeSize(word);
    const bool varying = (word & kVarying) != 0;
    const QString &name = c.def.name;
    switch (typeCode(word)) {
    case CodeInt:
    case CodeUInt:
        out.uint(size, quint64(value.toLongLong()));
        return;
    case CodeBool:
        out.uint(size, value.toBool() ? 1 : 0);
        return;
    case CodeFloat:
    case CodeSingle:
        if (size == 8) {
            out.f64(value.toDouble());
        } else if (size == 4) {
            const float f = float(value.toDouble());
            quint32 bits;
            std::memcpy(&bits, &f, 4);
            out.u32(bits);
        } else if (size == 10) {
            out.f80(value.toDouble());
        } else {
            throw Error(QStringLiteral("Cannot write field '%1' as a %2-byte float").arg(name).arg(size));
        }
        return;
    case CodeBcd:
    case CodeFmtBcd:
        // encodeBcd gets the slot size from the type word. For a packet read with
        // holdBcdInFullSlots, that is the full slot.
        out.bytes.append(encodeBcd(value.toString(), size));
        return;
    case CodeDate:
        out.u32(quint32(qint32(dayNumber(value.toDate()))));
        return;
    case CodeTime:
        out.u32(quint32(value.toTime().msecsSinceStartOfDay()));
        return;
    case CodeTimeStamp:
        out.f64(msFromDateTime(value.toDateTime()));
        return;
    case CodeSqlDateTime:
    case CodeDateTimeOffset: {
        const QDateTime dt = value.toDateTime();
        out.u16(quint16(dt.date().year()));
        out.u16(quint16(dt.date().month()));
        out.u16(quint16(dt.date().day()));
        out.u16(quint16(dt.time().hour()));
        out.u16(quint16(dt.time().minute()));
        out.u16(quint16(dt.time().second()));
        out.u32(quint32(dt.time().msec()));
        if (typeCode(word) == CodeDateTimeOffset)
            out.u32(0);
        return;
    }
    case CodeZString:
    case CodeBigDecimal:
    case CodeUnicode: {
        const bool wide = typeCode(word) == CodeUnicode;
        QByteArray data = wide ? utf16Bytes(value.toString()) : ansiBytes(value.toString());
        if (varying) {
            // An empty single-byte string goes out as one NUL so that the platform reads it back as empty, not null.
            if (!wide && data.isEmpty())
                data = QByteArray(1, '\0');
            out.varying(size, data, name);
        } else {
            // A fixed slot is cut or padded with NULs to exactly size bytes. The reader strips the
            // trailing padding again.
            data = data.left(size);
            data.append(QByteArray(size - data.size(), '\0'));
            out.bytes.append(data);
        }
        return;
    }
    default: // kept as the raw bytes it was read as
    case CodeBytes:
    case CodeUnknown: {
        QByteArray data;
        // A QByteArray value is written as it was read. A text value is encoded by the field type:
        // UTF-16 for WideMemo, code page 874 for every other type.
        if (value.typeId() == QMetaType::QByteArray)
            data = value.toByteArray();
        else if (c.def.type == FieldType::WideMemo)
            data = utf16Bytes(value.toString());
        else
            data = ansiBytes(value.toString());
        if (varying) {
            out.varying(size, data, name);
        } else {
            data = data.left(size);
            data.append(QByteArray(size - data.size(), '\0'));
            out.bytes.append(data);
        }
        return;
    }
    }
}

void writeParam(Writer &out, const PacketParam &p)
{
    out.name(p.name);
    out.u32(p.typeWord);
    const int size = typeSize(p.typeWord);
    if (p.typeWord & kArray) {
        // Items held as bytes are cut or padded to the item size. Any other item is written as an
        // integer of that size, which mirrors readParamValue.
        const QVariantList items = p.value.toList();
        out.u32(quint32(items.size()));
        for (const QVariant &item : items) {
            if (item.typeId() == QMetaType::QByteArray) {
                QByteArray raw = item.toByteArray().left(size);
                raw.append(QByteArray(size - raw.size(), '\0'));
                out.bytes.append(raw);
            } else {
                out.uint(size, quint64(item.toLongLong()));
            }
        }
        return;
    }
    const int code = typeCode(p.typeWord);
    if (code == CodeInt || code == CodeUInt || code == CodeBool) {
        out.uint(size, quint64(p.value.toLongLong()));
    } else if (code == CodeZString && (p.typeWord & kVarying)) {
        // Param texts carry their terminating NUL in the length.
        out.varying(size, ansiBytes(p.value.toString()) + QByteArray(1, '\0'), p.name);
    } else if (code == CodeUnicode && (p.typeWord & kVarying)) {
        out.varying(size, utf16Bytes(p.value.toString()), p.name);
    } else if (p.value.typeId() == QMetaType::QByteArray) {
        // Raw bytes kept by readParamValue are written without a length or padding, since they
        // already include any prefix the value had.
        out.bytes.append(p.value.toByteArray());
    } else {
        // The temporary column carries only the name, which writeScalar uses in its error
        // messages.
        PacketColumn column;
        column.def.name = p.name;
        writeScalar(out, p.typeWord, p.value, column);
    }
}

constexpr quint32 kWidthType = 0x00020002;     // UINT16
constexpr quint32 kSubtypeType = 0x00490002;   // ZSTRING, 2-byte length
constexpr quint32 kProvFlagsType = 0x80010004; // INT32, copied into deltas
constexpr quint32 kOriginType = 0x80490002;
constexpr quint32 kIntType = 0x00010004;
constexpr quint32 kUIntType = 0x00020004;
constexpr quint32 kShortArrayType = 0x00820002;
constexpr quint32 kUIntArrayType = 0x00820004;

// Builds a field's params in this order: WIDTH, DECIMALS, SUBTYPE, PROVFLAGS, ORIGIN, then any
// params kept from reading. readColumn takes the named ones back into FieldDef.
QList<PacketParam> fieldParams(const PacketColumn &c, quint32 word)
{
    QList<PacketParam> params;
    const FieldDef &def = c.def;
    const int code = typeCode(word);
    auto add = [&params](const char *name, quint32 type, const QVariant &value) {
        params.append(PacketParam{QString::fromLatin1(name), type, value});
    };
    // Sizes go out as the platform's UINT16; one beyond it (only a damaged packet has one) as INT32, so that it
    // reads back as it was.
    auto addSize = [&add](const char *name, int value) {
        add(name, value >= 0 && value <= 0xFFFF ? kWidthType : kIntType, value);
    };
    // A field defined here gets the platform's WIDTH; a field read from a packet (it has its type word) gets the one
    // that reads back to its size, also where the type word alone would give another.
    const bool fromPacket = c.typeWord != 0;
    // widthWritten tells the implied-size check below whether the switch already wrote a WIDTH.
    bool widthWritten = true;
    switch (code) {
    case CodeZString:
        widthWritten = def.size > 0;
        if (widthWritten)
            addSize("WIDTH", def.size);
        break;
    case CodeUnicode:
        widthWritten = def.size > 0;
        if (widthWritten)
            addSize("WIDTH", def.size * 2); // bytes, as the platform counts them
        break;
    case CodeBcd:
    case CodeFmtBcd:
        // A BCD field defined here with no size gets a WIDTH of 32. A field read from a packet
        // keeps its own size, even 0.
        addSize("WIDTH", def.size > 0 || fromPacket ? def.size : 32);
        addSize("DECIMALS", def.decimals);
        break;
    case CodeBytes:
        widthWritten = def.size > 0;
        if (widthWritten)
            addSize("WIDTH", def.size);
        break;
    default:
        widthWritten = false;
        break;
    }
    const std::optional<int> implied = sizeFromTypeWord(def.type, word);
    // For types whose type word implies a size, WIDTH is written only when def.size differs. This
    // matches readColumn, which lets a WIDTH override the implied size.
    if (!widthWritten && implied && def.size != *implied)
        addSize("WIDTH", def.size * widthUnit(def.type));
    // BCD fields have already written DECIMALS. Other fields write it only when it is nonzero.
    if (code != CodeBcd && code != CodeFmtBcd && def.decimals != 0)
        addSize("DECIMALS", def.decimals);
    if (!def.subtype.isEmpty())
        add("SUBTYPE", kSubtypeType, def.subtype);
    const int provFlags = provFlagsToWrite(c);
    if (provFlags != kNoProvFlags)
        add("PROVFLAGS", kProvFlagsType, provFlags);
    if (!c.origin.isEmpty())
        add("ORIGIN", kOriginType, c.origin);
    params.append(c.params);
    return params;
}

void writeParams(Writer &out, const QList<PacketParam> &params)
{
    out.u16(quint16(params.size()));
    for (const PacketParam &p : params)
        writeParam(out, p);
}

// A field type code above CodeBytes at any level makes writeBinaryPacket give the header version 2
// instead of 1.
bool needsVersion2(const std::vector<PacketColumn> &columns)
{
    for (const auto &c : columns) {
        if (typeCode(typeWordFor(c)) > CodeBytes || needsVersion2(c.nested))
            return true;
    }
    return false;
}

// Counts every column at every level, which is the count that readColumns consumes for the
// header's column count.
int countDescriptors(const std::vector<PacketColumn> &columns)
{
    int count = 0;
    for (const auto &c : columns)
        count += 1 + countDescriptors(c.nested);
    return count;
}

void writeColumns(Writer &out, const std::vector<PacketColumn> &columns)
{
    for (const auto &c : columns) {
        const quint32 word = typeWordFor(c);
        out.name(c.def.name);
        out.u32(word);
        // The kept unknown attribute bits are combined with the three flags from FieldDef, the
        // reverse of the split in readColumn.
        quint16 attributes = c.attributes;
        if (c.def.hidden)
            attributes |= kAttrHidden;
        if (c.def.readOnly)
            attributes |= kAttrReadOnly;
        if (c.def.required)
            attributes |= kAttrRequired;
        out.u16(attributes);
        writeParams(out, fieldParams(c, word));
        // Nested columns and their params follow the field's own params, in the same order
        // readColumn reads them.
        if (typeCode(word) == CodeEmbeddedTable) {
            writeColumns(out, c.nested);
            writeParams(out, c.nestedParams);
        }
    }
}

void writeRows(Writer &out, const std::vector<PacketColumn> &columns, const std::vector<PacketRow> &rows);

void writeCell(Writer &out, const PacketColumn &c, const QVariant &value)
{
    const quint32 word = typeWordFor(c);
    if (typeCode(word) == CodeEmbeddedTable) {
        // A nested cell holds the bytes of a whole binary packet. Only its rows are written here,
        // under this field's nested columns, after a u32 count, as readCell expects. Its column
        // count must match.
        const DataPacket nested = readBinaryPacket(value.toByteArray());
        if (nested.columns.size() != c.nested.size())
            throw Error(QStringLiteral("Nested table of field '%1' does not match its fields").arg(c.def.name));
        out.u32(quint32(nested.rows.size()));
        writeRows(out, c.nested, nested.rows);
        return;
    }
    writeScalar(out, word, value, c);
}

void writeRows(Writer &out, const std::vector<PacketColumn> &columns, const std::vector<PacketRow> &rows)
{
    const qsizetype n = qsizetype(columns.size());
    const qsizetype bitmapBytes = (n + 3) / 4;
    for (const PacketRow &row : rows) {
        out.u8(row.status);
        const qsizetype bitmapAt = out.bytes.size();
        // The bitmap is first reserved as zeros and then filled in as each column is visited,
        // because the cell bytes follow it.
        out.bytes.append(QByteArray(bitmapBytes, '\0'));
        for (qsizetype k = 0; k < n; ++k) {
            const PacketColumn &c = columns[size_t(k)];
            const int code = typeCode(typeWordFor(c));
            const bool composite = code == CodeAdt || code == CodeArrayField;
            // A row shorter than the column list counts its missing cells as null. Unless they are
            // composite, they are written as BlankNull.
            const QVariant value = k < row.values.size() ? row.values[k] : QVariant();
            int blank = k < row.blanks.size() ? int(row.blanks[k]) : int(BlankNone);
            if (blank == BlankNone && value.isNull() && !composite)
                blank = BlankNull;
            if (blank != BlankNone) {
                // Sets the column's two bits. For example, k = 5 puts the blank value into bits
                // 2–3 of the bitmap's second byte.
                out.bytes[bitmapAt + k / 4] = char(out.bytes[bitmapAt + k / 4] | (blank << ((k % 4) * 2)));
                continue;
            }
            // A composite column writes no bytes, which matches readCell reading none for it.
            if (!composite)
                writeCell(out, c, value);
        }
    }
}

// ---------------------------------------------------------------- field descriptors seen before

// The packets of one select come again and again with the same fields, and their descriptors were much of the work
// of writing and reading a small packet. Each thread keeps the last few kinds of descriptors it wrote and read, as
// bytes and as columns: the same columns are written as the same bytes, and the same bytes read as the same columns.
constexpr size_t kKnownKinds = 16;

bool sameParams(const QList<PacketParam> &a, const QList<PacketParam> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // The held type is compared as well, because QVariant values of different held types can
        // compare equal while writeParam writes them differently.
        if (a[i].name != b[i].name || a[i].typeWord != b[i].typeWord || a[i].value != b[i].value ||
            a[i].value.typeId() != b[i].value.typeId())
            return false;
    }
    return true;
}

bool sameColumns(const std::vector<PacketColumn> &a, const std::vector<PacketColumn> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const PacketColumn &x = a[i];
        const PacketColumn &y = b[i];
        const FieldDef &d = x.def;
        const FieldDef &e = y.def;
        // Every member that can change the written bytes, or the columns handed back by a read, is
        // compared, including nested levels.
        if (d.name != e.name || d.type != e.type || d.size != e.size || d.decimals != e.decimals ||
            d.required != e.required || d.readOnly != e.readOnly || d.hidden != e.hidden || d.inKey != e.inKey ||
            d.subtype != e.subtype || x.typeWord != y.typeWord || x.attributes != y.attributes ||
            x.provFlags != y.provFlags || x.origin != y.origin || x.xmlName != y.xmlName ||
            !sameParams(x.params, y.params) || !sameColumns(x.nested, y.nested) ||
            !sameParams(x.nestedParams, y.nestedParams))
            return false;
    }
    return true;
}

struct KnownDescriptors {
    std::vector<PacketColumn> columns;
    QByteArray bytes;
    int count = 0; // the descriptor count of the header
};

// The newest kind goes to the front, and the oldest is dropped once there are more than
// kKnownKinds. Lookups scan from the front.
void remember(std::deque<KnownDescriptors> &known, KnownDescriptors kind)
{
    known.push_front(std::move(kind));
    if (known.size() > kKnownKinds)
        known.pop_back();
}

void writeKnownColumns(Writer &out, const std::vector<PacketColumn> &columns)
{
    // The cache is thread_local, so each thread has its own deque and no locking is needed.
    thread_local std::deque<KnownDescriptors> written;
    for (const KnownDescriptors &kind : written) {
        if (sameColumns(kind.columns, columns)) {
            out.bytes.append(kind.bytes);
            return;
        }
    }
    Writer section;
    // The columns are written into their own Writer so that exactly their bytes can be stored for
    // the next packet with the same columns.
    writeColumns(section, columns);
    out.bytes.append(section.bytes);
    remember(written, {columns, section.bytes, 0});
}

std::vector<PacketColumn> readKnownColumns(Reader &in, const QByteArray &bytes, int count)
{
    thread_local std::deque<KnownDescriptors> read;
    const qsizetype start = in.pos();
    for (const KnownDescriptors &kind : read) {
        // A hit needs the same header count and stored bytes found at the current position.
        // readColumns would consume exactly those bytes and give the same columns, so the reader
        // jumps past them.
        if (kind.count == count && bytes.size() - start >= kind.bytes.size() &&
            std::memcmp(bytes.constData() + start, kind.bytes.constData(), size_t(kind.bytes.size())) == 0) {
            in.seek(start + kind.bytes.size());
            return kind.columns;
        }
    }
    std::vector<PacketColumn> columns = readColumns(in, count, 0);
    // The columns are stored as readColumns returned them. parseBinary changes only its own copy
    // when it switches BCD slots, so the cache keeps the unchanged form.
    remember(read, {columns, bytes.mid(start, in.pos() - start), count});
    return columns;
}

// Makes every fixed BCD field's type word say the full 18-byte slot, for a packet whose rows hold its BCD values
// that way: the rows are then read as they are, and written back as they were read.
void holdBcdInFullSlots(std::vector<PacketColumn> &columns)
{
    for (PacketColumn &c : columns) {
        const int code = typeCode(c.typeWord);
        if ((code == CodeBcd || code == CodeFmtBcd) && !(c.typeWord & kVarying))
            c.typeWord = (c.typeWord & ~0xFFFFu) | quint32(kBcdSlot);
        holdBcdInFullSlots(c.nested);
    }
}

DataPacket parseBinary(const QByteArray &bytes, bool bcdInFullSlots)
{
    Reader in(bytes);
    // The 24-byte header is: magic, major, minor, header size, column count at byte 12, row count,
    // properties, and the data offset at byte 22.
    if (bytes.size() < 24 || in.u32() != kMagic)
        throwInvalidPacket();
    const int major = in.u16();
    in.u16(); // minor
    const quint32 headerSize = in.u32();
    const int columnCount = in.u16();
    const quint32 rowCount = in.u32();
    const quint32 properties = in.u32();
    in.u16(); // data offset: rows follow the metadata in every packet, so the position we reach is the one we use
    if (major < 1 || major > 3)
        throwInvalidPacket(QStringLiteral("unsupported version %1").arg(major));
    if (properties & 0x8000)
        throwInvalidPacket(QStringLiteral("XML body in a binary header"));
    if (headerSize < 24)
        throwInvalidPacket(QStringLiteral("bad header size"));
    // A header size past the end is clamped to size+1, which makes seek throw instead of the
    // quint32 being cut when converted.
    in.seek(qsizetype(std::min<quint32>(headerSize, quint32(bytes.size()) + 1)));
    DataPacket packet;
    packet.columns = readKnownColumns(in, bytes, columnCount);
    if (bcdInFullSlots)
        holdBcdInFullSlots(packet.columns);
    takePacketParams(packet, readParams(in));
    readRows(in, packet.columns, rowCount, packet.rows);
    // Every byte must be used: metadata, params and rows have to account for the whole packet, or
    // it is rejected.
    if (!in.atEnd())
        throwInvalidPacket(QStringLiteral("%1 bytes after the last row").arg(in.remaining()));
    checkChangeLog(packet);
    return packet;
}

bool hasFixedBcd(const std::vector<PacketColumn> &columns)
{
    for (const auto &c : columns) {
        const int code = typeCode(c.typeWord);
        // A BCD field whose size is already kBcdSlot reads the same either way, so only other
        // sizes make a second try worthwhile.
        if (((code == CodeBcd || code == CodeFmtBcd) && typeSize(c.typeWord) != kBcdSlot) || hasFixedBcd(c.nested))
            return true;
    }
    return false;
}

} // namespace

DataPacket readBinaryPacket(const QByteArray &bytes)
{
    try {
        return parseBinary(bytes, false);
    } catch (const Error &) {
        // Some writers move a full 18-byte slot for every BCD value whatever the descriptor says; a packet that
        // does not parse the first way gets a second try that way.
        Reader probe(bytes);
        DataPacket shape;
        bool retry = false;
        try {
            // The probe reads only the column descriptors, from byte 24 and without the cache, to
            // see whether any fixed BCD field could change the reading.
            if (bytes.size() >= 24 && probe.u32() == kMagic) {
                probe.seek(12);
                const int columnCount = probe.u16();
                probe.seek(24);
                shape.columns = readColumns(probe, columnCount, 0);
                retry = hasFixedBcd(shape.columns);
            }
        } catch (const Error &) {
        }
        // With no reason to retry, the first parse error is rethrown as it was. Errors from the
        // probe itself are dropped.
        if (!retry)
            throw;
        return parseBinary(bytes, true);
    }
}

QByteArray writeBinaryPacket(const DataPacket &packet)
{
    Writer out;
    // Room for the usual packet at once, instead of growing it a few bytes at a time.
    out.bytes.reserve(qsizetype(512 + packet.columns.size() * (64 + packet.rows.size() * 16)));
    out.u32(kMagic);
    // Version 2 is written only when needsVersion2 finds a newer field type. Otherwise it is
    // version 1.
    out.u16(needsVersion2(packet.columns) ? 2 : 1);
    out.u16(0);
    out.u32(24);
    const int descriptors = countDescriptors(packet.columns);
    if (descriptors > 0xFFFF)
        throw Error("Too many fields for a data packet");
    out.u16(quint16(descriptors));
    out.u32(quint32(packet.rows.size()));
    out.u32(3);
    out.u16(0); // data offset, patched below
    writeKnownColumns(out, packet.columns);

    QList<PacketParam> params;
    auto shortsParam = [](const char *name, const QList<quint16> &values) {
        QVariantList items;
        for (quint16 v : values)
            items.append(qlonglong(v));
        return PacketParam{QString::fromLatin1(name), kShortArrayType, items};
    };
    if (!packet.defaultOrder.isEmpty())
        params.append(shortsParam("DEFAULT_ORDER", packet.defaultOrder));
    if (!packet.primaryKey.isEmpty())
        params.append(shortsParam("PRIMARY_KEY", packet.primaryKey));
    if (packet.lcid != 0)
        params.append(PacketParam{QStringLiteral("LCID"), kIntType, packet.lcid});
    // A negative autoIncValue writes no AUTOINCVALUE param.
    if (packet.autoIncValue >= 0)
        params.append(PacketParam{QStringLiteral("AUTOINCVALUE"), kIntType, qlonglong(packet.autoIncValue)});
    if (packet.isDelta)
        params.append(PacketParam{QStringLiteral("DATASET_DELTA"), kUIntType, 1});
    if (!packet.changeLog.empty()) {
        QVariantList items;
        for (quint32 v : packet.changeLog)
            items.append(qlonglong(v));
        params.append(PacketParam{QStringLiteral("CHANGE_LOG"), kUIntArrayType, items});
    }
    params.append(packet.params);
    writeParams(out, params);

    // The data offset is 16 bits wide, so it is filled in only when the metadata fits. Otherwise
    // it stays 0, which parseBinary ignores.
    if (out.bytes.size() <= 0xFFFF)
        qToLittleEndian(quint16(out.bytes.size()), out.bytes.data() + 22);
    writeRows(out, packet.columns, packet.rows);
    return out.bytes;
}

} // namespace kgw
