// The XML packet form: <DATAPACKET> with <METADATA> (fields and params) and <ROWDATA> (one <ROW> per row, values as
// attributes, a null as an absent attribute).

#include "config/codepage874.h"
#include "config/error.h"
#include "packetformat.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace kgw {

using namespace packet;

namespace {

// Depth limit for the recursion in readFields and readRows. Deeper nesting is refused as an
// invalid packet.
constexpr int kMaxNesting = 16;

// ---------------------------------------------------------------- writing

void appendEscaped(QString &out, const QString &text)
{
    // The five XML specials become entities. CR, LF and tab are written as character references,
    // because an XML parser turns raw line breaks and tabs in an attribute value into spaces.
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'\'':
            out += QLatin1String("&apos;");
            break;
        case u'\r':
            out += QLatin1String("&#013;");
            break;
        case u'\n':
            out += QLatin1String("&#010;");
            break;
        case u'\t':
            out += QLatin1String("&#009;");
            break;
        case u'\\':
            out += QLatin1String("&#092;");
            break;
        default:
            // Other control characters have no place in XML 1.0, not even as references.
            if (c >= 0x20 && c != 0xFFFE && c != 0xFFFF)
                out += ch;
            break;
        }
    }
}

// Writes ` name="value"` with a leading space. Only the value is escaped; the name goes out
// exactly as given.
void appendAttribute(QString &out, const QString &name, const QString &value)
{
    out += u' ';
    out += name;
    out += QLatin1String("=\"");
    appendEscaped(out, value);
    out += u'"';
}

// A name may start only with '_' or a letter, so a leading digit, '-' or '.' makes attributeNames
// prepend '_'.
bool nameStart(QChar c)
{
    return c == u'_' || c.isLetter();
}

// Besides start characters, digits, '-', '.' and non-ASCII combining marks may follow. Anything
// else, including ':' and blanks, is replaced by '_'.
bool nameChar(QChar c)
{
    return nameStart(c) || c.isDigit() || c == u'-' || c == u'.' || (c.unicode() >= 0x80 && c.isMark());
}

// Row values are attributes named after their fields, so each field needs a valid, distinct XML name. The platform
// replaces blanks and a few punctuation marks with '_' and keeps the real name in "fieldname"; we do the same with
// every character a name cannot hold.
std::vector<QString> attributeNames(const std::vector<PacketColumn> &columns)
{
    std::vector<QString> names;
    // "RowState" is taken from the start because rows carry their state in an attribute of that
    // name, so a field called RowState becomes "RowState_2".
    QSet<QString> taken{QStringLiteral("RowState")};
    for (const PacketColumn &c : columns) {
        QString name = c.def.name;
        for (QChar &ch : name) {
            if (!nameChar(ch))
                ch = u'_';
        }
        // "2nd" becomes "_2nd", and an empty name becomes "_".
        if (name.isEmpty() || !nameStart(name.front()))
            name.prepend(u'_');
        QString unique = name;
        // A clash gets _2, _3 and so on until the name is free: fields "A B" and "A_B" become
        // "A_B" and "A_B_2". Names are indexed by column position, and readRows recomputes them
        // the same way.
        for (int n = 2; taken.contains(unique); ++n)
            unique = name + u'_' + QString::number(n);
        taken.insert(unique);
        names.push_back(unique);
    }
    return names;
}

// Milliseconds follow the seconds with no separator: 10:05:30.007 gives "10:05:30007", which
// parseTime accepts.
QString formatTime(const QTime &t)
{
    return t.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
}

// At midnight only the eight date digits are written; otherwise 'T' and the time follow. No zone
// offset is written for any of the three date-time kinds.
QString formatDateTime(const QDateTime &dt)
{
    const QString date = dt.date().toString(QStringLiteral("yyyyMMdd"));
    if (dt.time().msecsSinceStartOfDay() == 0)
        return date;
    return date + u'T' + formatTime(dt.time());
}

QString formatFloat(double v)
{
    // The shortest text that reads back as the same double; never more than 17 digits.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// A list becomes its items' texts joined by spaces, bytes become base64, and anything else becomes
// QVariant::toString.
QString paramText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &item : value.toList())
            parts.append(item.toString());
        return parts.join(u' ');
    }
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toBase64());
    return value.toString();
}

// Strips the array and include-in-delta bits and names the rest with the field-type vocabulary.
// The include-in-delta bit goes out separately as Roundtrip.
QString xmlParamType(quint32 word)
{
    PacketColumn c;
    c.typeWord = word & ~(kArray | kIncludeInDelta);
    return xmlFieldType(c);
}

// Text of one non-null cell, chosen by the type code: TRUE/FALSE, the shortest float text,
// yyyyMMdd, formatTime, formatDateTime, or base64 for bytes. A memo is held as text and is written
// as text. Integers, decimal text and strings use toString. parseValue reads back each of these
// forms.
QString cellText(const PacketColumn &c, const QVariant &value, quint32 word)
{
    switch (typeCode(word)) {
    case CodeBool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CodeFloat:
    case CodeSingle:
        return formatFloat(value.toDouble());
    case CodeDate:
        return value.toDate().toString(QStringLiteral("yyyyMMdd"));
    case CodeTime:
        return formatTime(value.toTime());
    case CodeTimeStamp:
    case CodeSqlDateTime:
    case CodeDateTimeOffset:
        return formatDateTime(value.toDateTime());
    case CodeBytes:
    case CodeUnknown:
        if (c.def.type == FieldType::Memo || c.def.type == FieldType::WideMemo)
            return value.toString();
        return QString::fromLatin1(value.toByteArray().toBase64());
    default:
        return value.toString();
    }
}

// Declared ahead because writeField, defined first, calls writeFields for a nested table's own
// fields.
void writeFields(QString &out, const std::vector<PacketColumn> &columns);
void writeRows(QString &out, const std::vector<PacketColumn> &columns, const std::vector<PacketRow> &rows,
               const QString &rowTag);

// Writes one empty <PARAMS/> element that holds everything as attributes. When a packet is given,
// its settings come first, then CHANGE_LOG, then the free params. A nested table passes only its
// params. A repeated name throws; for example, a free param named LCID clashes when lcid is
// nonzero.
void writeLevelParams(QString &out, const QList<PacketParam> &params, const std::vector<quint32> *changeLog = nullptr,
                      const DataPacket *packet = nullptr)
{
    out += QLatin1String("<PARAMS");
    // Params are attributes here, and an element holds each attribute name once (the binary form may repeat one).
    QSet<QString> written;
    auto attribute = [&out, &written](const QString &name, const QString &value) {
        if (written.contains(name))
            throw Error(QStringLiteral("Param '%1' is given twice; the XML form holds each name once").arg(name));
        written.insert(name);
        appendAttribute(out, name, value);
    };
    if (packet) {
        auto shorts = [](const QList<quint16> &list) {
            QStringList parts;
            for (quint16 v : list)
                parts.append(QString::number(v));
            return parts.join(u' ');
        };
        if (!packet->defaultOrder.isEmpty())
            attribute(QStringLiteral("DEFAULT_ORDER"), shorts(packet->defaultOrder));
        if (!packet->primaryKey.isEmpty())
            attribute(QStringLiteral("PRIMARY_KEY"), shorts(packet->primaryKey));
        // An lcid of 0 and a negative autoIncValue mean unset, so they are left out;
        // readPacketParams reads these names back into the packet fields, not into params.
        if (packet->lcid != 0)
            attribute(QStringLiteral("LCID"), QString::number(packet->lcid));
        if (packet->autoIncValue >= 0)
            attribute(QStringLiteral("AUTOINCVALUE"), QString::number(packet->autoIncValue));
        if (packet->isDelta)
            attribute(QStringLiteral("DATASET_DELTA"), QStringLiteral("1"));
    }
    if (changeLog && !changeLog->empty()) {
        QStringList parts;
        for (quint32 v : *changeLog)
            parts.append(QString::number(v));
        // The numbers are joined by spaces; the reader refuses a count that is not a multiple of
        // three.
        attribute(QStringLiteral("CHANGE_LOG"), parts.join(u' '));
    }
    for (const PacketParam &p : params)
        attribute(p.name, paramText(p.value));
    out += QLatin1String("/>");
}

// Writes the field at `i` and returns the index after it; a composite takes its children along inside it.
size_t writeField(QString &out, const std::vector<PacketColumn> &columns, const std::vector<QString> &names, size_t i)
{
    {
        // The name is taken before i moves on, so afterwards i points at a composite's first
        // child.
        const QString &attr = names[i];
        const PacketColumn &c = columns[i++];
        const quint32 word = typeWordFor(c);
        out += QLatin1String("<FIELD");
        appendAttribute(out, QStringLiteral("attrname"), attr);
        // fieldname appears only when the name had to change; the reader prefers fieldname over
        // attrname.
        if (attr != c.def.name)
            appendAttribute(out, QStringLiteral("fieldname"), c.def.name);
        appendAttribute(out, QStringLiteral("fieldtype"), xmlFieldType(c));
        if (c.def.readOnly)
            appendAttribute(out, QStringLiteral("readonly"), QStringLiteral("true"));
        if (c.def.required)
            appendAttribute(out, QStringLiteral("required"), QStringLiteral("true"));
        if (c.def.hidden)
            appendAttribute(out, QStringLiteral("hidden"), QStringLiteral("true"));
        if (c.attributes & kAttrLink)
            appendAttribute(out, QStringLiteral("linkfield"), QStringLiteral("true"));
        if (!c.def.subtype.isEmpty())
            appendAttribute(out, QStringLiteral("SUBTYPE"), c.def.subtype);
        const int code = typeCode(word);
        if (code == CodeBcd || code == CodeFmtBcd) {
            // A field read from a packet (it has its type word) keeps its width even where it is not a valid one.
            const bool fromPacket = c.typeWord != 0;
            appendAttribute(out, QStringLiteral("DECIMALS"), QString::number(c.def.decimals));
            appendAttribute(out, QStringLiteral("WIDTH"),
                            QString::number(c.def.size > 0 || fromPacket ? c.def.size : 32));
        } else if (c.def.size > 0 && (code == CodeZString || code == CodeBytes)) {
            appendAttribute(out, QStringLiteral("WIDTH"), QString::number(c.def.size));
        } else if (c.def.size > 0 && code == CodeUnicode) {
            appendAttribute(out, QStringLiteral("WIDTH"), QString::number(c.def.size * 2));
        }
        // A non-BCD field writes DECIMALS only when it is nonzero, while a BCD field always wrote
        // it above.
        if (code != CodeBcd && code != CodeFmtBcd && c.def.decimals != 0)
            appendAttribute(out, QStringLiteral("DECIMALS"), QString::number(c.def.decimals));
        // PROVFLAGS goes first and ORIGIN last around the field's own params. The reader maps
        // these two names back to provFlags and origin rather than to params.
        QList<PacketParam> children = c.params;
        const int provFlags = provFlagsToWrite(c);
        if (provFlags != kNoProvFlags)
            children.prepend(PacketParam{QStringLiteral("PROVFLAGS"), 0x80010004, provFlags});
        if (!c.origin.isEmpty())
            children.append(PacketParam{QStringLiteral("ORIGIN"), 0x80490002, c.origin});
        // A nested table holds its own FIELDS and PARAMS. An ADT or array field's children follow
        // it flat in columns, and typeSize(word) gives how many of them are direct.
        const bool nested = code == CodeEmbeddedTable;
        const bool composite = code == CodeAdt || code == CodeArrayField;
        // A plain field without params closes as an empty element.
        if (children.isEmpty() && !nested && !composite) {
            out += QLatin1String("/>");
            return i;
        }
        out += u'>';
        if (nested) {
            writeFields(out, c.nested);
            writeLevelParams(out, c.nestedParams);
        }
        if (composite) {
            out += QLatin1String("<FIELDS>");
            // Each recursive call consumes a child's whole subtree, so a child that is itself
            // composite takes its own children along. The bound on i stops at the last column if
            // the count runs past it.
            for (int child = 0; child < typeSize(word) && i < columns.size(); ++child)
                i = writeField(out, columns, names, i);
            out += QLatin1String("</FIELDS>");
        }
        for (const PacketParam &p : children) {
            out += QLatin1String("<PARAM");
            appendAttribute(out, QStringLiteral("Name"), p.name);
            appendAttribute(out, QStringLiteral("Value"), paramText(p.value));
            appendAttribute(out, QStringLiteral("Type"), xmlParamType(p.typeWord));
            // Roundtrip carries the include-in-delta bit that xmlParamType stripped.
            if (p.typeWord & kIncludeInDelta)
                appendAttribute(out, QStringLiteral("Roundtrip"), QStringLiteral("True"));
            out += QLatin1String("/>");
        }
        out += QLatin1String("</FIELD>");
    }
    // Index after this field and its subtree; the loop in writeFields and the composite loop
    // advance by it.
    return i;
}

void writeFields(QString &out, const std::vector<PacketColumn> &columns)
{
    out += QLatin1String("<FIELDS>");
    // Names are computed once for the whole level, composite children included, so they are
    // distinct across the flat list.
    const std::vector<QString> names = attributeNames(columns);
    for (size_t i = 0; i < columns.size();)
        i = writeField(out, columns, names, i);
    out += QLatin1String("</FIELDS>");
}

// One element per row, named rowTag. RowState appears only when the status is nonzero. Each
// non-blank scalar becomes an attribute, and an absent attribute means null. Nested-table values
// are read as binary packets and written as a child element named after the column's attribute,
// with its rows tagged "ROW" plus that name, as readRows expects.
void writeRows(QString &out, const std::vector<PacketColumn> &columns, const std::vector<PacketRow> &rows,
               const QString &rowTag)
{
    const std::vector<QString> names = attributeNames(columns);
    for (const PacketRow &row : rows) {
        out += u'<' + rowTag;
        if (row.status != 0)
            appendAttribute(out, QStringLiteral("RowState"), QString::number(row.status));
        // Child elements are collected apart from the row because all attributes must be written
        // before the row's '>' can close its start tag.
        QString children;
        for (size_t k = 0; k < columns.size(); ++k) {
            const PacketColumn &c = columns[k];
            const qsizetype i = qsizetype(k);
            // A row with fewer values than columns treats the missing ones as null.
            const QVariant value = i < row.values.size() ? row.values[i] : QVariant();
            const bool blank = (i < row.blanks.size() && row.blanks[i] != BlankNone) || value.isNull();
            const quint32 word = typeWordFor(c);
            const int code = typeCode(word);
            // ADT and array columns write nothing themselves; their children, which follow them as
            // columns, carry the values.
            if (blank || code == CodeAdt || code == CodeArrayField)
                continue;
            const QString &attr = names[k];
            if (code == CodeEmbeddedTable) {
                const DataPacket nested = readBinaryPacket(value.toByteArray());
                children += u'<' + attr + u'>';
                writeRows(children, c.nested, nested.rows, QStringLiteral("ROW") + attr);
                children += QLatin1String("</") + attr + u'>';
                continue;
            }
            appendAttribute(out, attr, cellText(c, value, word));
        }
        // A row without nested tables closes as an empty element.
        if (children.isEmpty()) {
            out += QLatin1String("/>");
        } else {
            out += u'>' + children + QLatin1String("</") + rowTag + u'>';
        }
    }
}

// ---------------------------------------------------------------- reading

QString decodeDocument(const QByteArray &bytes)
{
    // A UTF-8 byte order mark is stripped. A UTF-16 mark picks the byte order and is dropped too.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    // Otherwise the first 200 bytes, read as Latin-1, are searched for an encoding declaration.
    // The expression is static, so it is compiled once.
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    const auto match = declaration.match(QString::fromLatin1(bytes.left(200)));
    const QString encoding = match.hasMatch() ? match.captured(1).toUpper() : QString();
    if (encoding == QLatin1String("UTF-8") || encoding == QLatin1String("UTF8"))
        return QString::fromUtf8(bytes);
    // Without a declaration, a strict UTF-8 decode is kept only when it reports no invalid
    // sequence.
    if (encoding.isEmpty()) {
        // Without a declared encoding the platform wrote its ANSI code page; our own files are UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return text;
    }
    // Reached for any declared encoding other than UTF-8, whatever its name, and for undeclared
    // bytes that are not valid UTF-8.
    return fromCp874(bytes);
}

// Reads a decoded document through one QXmlStreamReader. read() walks DATAPACKET, then METADATA,
// then ROWDATA; rows need the columns and the delta flag that METADATA supplies. Each structural
// error goes through invalidAtLine, which throws with the current line. m_directChildren counts
// fields per level so that a struct learns its child count.
class XmlReader {
public:
    explicit XmlReader(const QString &text) : m_xml(text) {}

    DataPacket read()
    {
        DataPacket packet;
        // The first start element must be DATAPACKET; an empty document or any other root is
        // refused.
        if (!nextStart() || m_xml.name() != QLatin1String("DATAPACKET"))
            invalidAtLine(QStringLiteral("no DATAPACKET element"));
        bool haveMetadata = false;
        // Children are taken in document order, and unknown ones are skipped with their content. A
        // second ROWDATA appends its rows after the first.
        while (nextChild()) {
            if (m_xml.name() == QLatin1String("METADATA")) {
                readMetadata(packet);
                haveMetadata = true;
            } else if (m_xml.name() == QLatin1String("ROWDATA")) {
                if (!haveMetadata)
                    invalidAtLine(QStringLiteral("rows before the fields"));
                readRows(packet.columns, QStringLiteral("ROW"), packet.rows, 0);
                // In a delta's modified row an absent value means "unchanged".
                if (packet.isDelta) {
                    for (PacketRow &row : packet.rows) {
                        if (row.status & RowModified)
                            row.blanks.replace(char(BlankNull), char(BlankNotChanged));
                    }
                }
            } else {
                m_xml.skipCurrentElement();
            }
        }
        if (m_xml.hasError())
            invalidAtLine(m_xml.errorString());
        if (!haveMetadata)
            invalidAtLine(QStringLiteral("no METADATA element"));
        // The change log is checked only once the whole packet has been read.
        checkChangeLog(packet);
        return packet;
    }

private:
    // The packet is invalid: `detail` with the line the reader stands on.
    [[noreturn]] void invalidAtLine(const QString &detail)
    {
        throwInvalidPacket(QStringLiteral("%1 (line %2)").arg(detail).arg(m_xml.lineNumber()));
    }

    // Advances to the next start element anywhere, passing the prolog, comments and text. It is
    // false at the end of the document, and a parse error throws instead.
    bool nextStart()
    {
        while (!m_xml.atEnd()) {
            if (m_xml.readNext() == QXmlStreamReader::StartElement)
                return true;
        }
        if (m_xml.hasError())
            invalidAtLine(m_xml.errorString());
        return false;
    }

    // Next child element of the current one; false at its end tag.
    bool nextChild()
    {
        // readNextStartElement also returns false on an error, so the error is checked here;
        // otherwise a broken document would look like the end of the element.
        const bool ok = m_xml.readNextStartElement();
        if (m_xml.hasError())
            invalidAtLine(m_xml.errorString());
        return ok;
    }

    // FIELDS gives the top-level columns. PARAMS is read from its attributes, and then its content
    // is skipped.
    void readMetadata(DataPacket &packet)
    {
        while (nextChild()) {
            if (m_xml.name() == QLatin1String("FIELDS")) {
                packet.columns = readFields(0);
            } else if (m_xml.name() == QLatin1String("PARAMS")) {
                readPacketParams(packet);
                m_xml.skipCurrentElement();
            } else {
                m_xml.skipCurrentElement();
            }
        }
    }

    // Numbers separated by spaces. toUInt reads a part it cannot parse as 0 rather than failing.
    static QList<quint16> shorts(const QString &text)
    {
        QList<quint16> list;
        for (const QString &part : text.split(u' ', Qt::SkipEmptyParts))
            list.append(quint16(part.toUInt()));
        return list;
    }

    // The packet settings that writeLevelParams writes go back into their own packet fields; any
    // other attribute becomes a free param.
    void readPacketParams(DataPacket &packet)
    {
        for (const QXmlStreamAttribute &a : m_xml.attributes()) {
            const QString name = a.name().toString();
            const QString value = a.value().toString();
            if (name == QLatin1String("CHANGE_LOG")) {
                for (const QString &part : value.split(u' ', Qt::SkipEmptyParts)) {
                    bool ok = false;
                    packet.changeLog.push_back(part.toUInt(&ok));
                    if (!ok)
                        invalidAtLine(QStringLiteral("bad CHANGE_LOG"));
                }
                // The numbers must come in threes: six are accepted, seven are refused.
                if (packet.changeLog.size() % 3 != 0)
                    invalidAtLine(QStringLiteral("change log is not made of triples"));
            } else if (name == QLatin1String("DATASET_DELTA")) {
                // "1" or "true" in any case marks a delta.
                packet.isDelta =
                    value == QLatin1String("1") || value.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
            } else if (name == QLatin1String("LCID")) {
                // A value that is not a number reads as 0, which the writer treats as unset.
                packet.lcid = value.toInt();
            } else if (name == QLatin1String("PRIMARY_KEY")) {
                packet.primaryKey = shorts(value);
            } else if (name == QLatin1String("DEFAULT_ORDER")) {
                packet.defaultOrder = shorts(value);
            } else if (name == QLatin1String("AUTOINCVALUE")) {
                packet.autoIncValue = value.toLongLong();
            } else {
                packet.params.append(guessParam(name, value));
            }
        }
    }

    // XML keeps no param types, so a value that parses as a 64-bit integer gets the integer type
    // word and anything else gets the text word: "42" is an integer, "4.2" is text.
    static PacketParam guessParam(const QString &name, const QString &value)
    {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (ok)
            return PacketParam{name, 0x00010004, number};
        return PacketParam{name, 0x00490002, value};
    }

    // Fixed names map to a fixed code and size; "r10" reads as an 8-byte float. For string and
    // string.uni, a width from 1 to 254 gives slot 1, while WIDTH 300 or no WIDTH (-1) gives 2.
    // "nested" and "struct" start at size 0, which readField fixes once their fields are read. Any
    // other type throws.
    static quint32 typeWordForXml(const QString &type, int width, const QString &name)
    {
        static const QHash<QString, quint32> fixed = {
            {QStringLiteral("i1"), makeType(CodeInt, 1)},
            {QStringLiteral("i2"), makeType(CodeInt, 2)},
            {QStringLiteral("i4"), makeType(CodeInt, 4)},
            {QStringLiteral("i8"), makeType(CodeInt, 8)},
            {QStringLiteral("ui1"), makeType(CodeUInt, 1)},
            {QStringLiteral("ui2"), makeType(CodeUInt, 2)},
            {QStringLiteral("ui4"), makeType(CodeUInt, 4)},
            {QStringLiteral("ui8"), makeType(CodeUInt, 8)},
            {QStringLiteral("boolean"), makeType(CodeBool, 2)},
            {QStringLiteral("r8"), makeType(CodeFloat, 8)},
            {QStringLiteral("r10"), makeType(CodeFloat, 8)},
            {QStringLiteral("r4"), makeType(CodeFloat, 4)},
            {QStringLiteral("fixed"), makeType(CodeBcd, kBcdSlot)},
            {QStringLiteral("fixedFMT"), makeType(CodeFmtBcd, kBcdSlot)},
            {QStringLiteral("date"), makeType(CodeDate, 4)},
            {QStringLiteral("time"), makeType(CodeTime, 4)},
            {QStringLiteral("dateTime"), makeType(CodeTimeStamp, 8)},
            {QStringLiteral("SQLdateTime"), makeType(CodeSqlDateTime, 16)},
            {QStringLiteral("SQLdateTimeOffset"), makeType(CodeDateTimeOffset, 20)},
            {QStringLiteral("bin.hex"), makeType(CodeBytes, 4, kVarying)},
            {QStringLiteral("struct"), makeType(CodeAdt, 0, kPseudo)},
        };
        const auto it = fixed.constFind(type);
        if (it != fixed.constEnd())
            return *it;
        if (type == QLatin1String("string"))
            return makeType(CodeZString, width > 0 && width < 255 ? 1 : 2, kVarying);
        if (type == QLatin1String("string.uni"))
            return makeType(CodeUnicode, width > 0 && width < 255 ? 1 : 2, kVarying);
        if (type == QLatin1String("nested"))
            return makeType(CodeEmbeddedTable, 0, kPseudo | kEmbedded);
        throwInvalidPacket(QStringLiteral("field '%1' has the unsupported type '%2'").arg(name, type));
    }

    // Collects the FIELD children of one FIELDS element at the given depth. Other elements are
    // skipped.
    std::vector<PacketColumn> readFields(int depth)
    {
        if (depth > kMaxNesting)
            invalidAtLine(QStringLiteral("nested tables too deep"));
        std::vector<PacketColumn> columns;
        while (nextChild()) {
            if (m_xml.name() != QLatin1String("FIELD")) {
                m_xml.skipCurrentElement();
                continue;
            }
            readField(columns, depth);
        }
        return columns;
    }

    // Appends the field, and for a composite its children after it, as the binary form lists them.
    void readField(std::vector<PacketColumn> &columns, int depth)
    {
        PacketColumn c;
        std::vector<PacketColumn> children;
        const QXmlStreamAttributes attrs = m_xml.attributes();
        // attrname is required. fieldname, written only when the name had to change, gives the
        // real name. xmlName keeps the attribute name, which readRows uses to match row
        // attributes.
        const QString attrName = attrs.value(QLatin1String("attrname")).toString();
        const QString fieldName = attrs.value(QLatin1String("fieldname")).toString();
        if (attrName.isEmpty())
            invalidAtLine(QStringLiteral("field without a name"));
        c.def.name = fieldName.isEmpty() ? attrName : fieldName;
        c.xmlName = attrName;
        const QString type = attrs.value(QLatin1String("fieldtype")).toString();
        c.def.readOnly = attrs.value(QLatin1String("readonly")) == QLatin1String("true");
        c.def.required = attrs.value(QLatin1String("required")) == QLatin1String("true");
        c.def.hidden = attrs.value(QLatin1String("hidden")) == QLatin1String("true");
        if (attrs.value(QLatin1String("linkfield")) == QLatin1String("true"))
            c.attributes |= kAttrLink;
        c.def.subtype = attrs.value(QLatin1String("SUBTYPE")).toString();
        // A missing WIDTH reads as -1 so that the size implied by the type word is used below;
        // WIDTH="0" gives size 0.
        const int width = attrs.hasAttribute(QLatin1String("WIDTH")) ? attrs.value(QLatin1String("WIDTH")).toInt() : -1;
        c.def.decimals = attrs.value(QLatin1String("DECIMALS")).toInt();
        c.typeWord = typeWordForXml(type, width, c.def.name);
        // A nested table's FIELDS become its nested columns, and a struct's FIELDS become children
        // appended flat after it. A nested table's PARAMS go to nestedParams. Each PARAM becomes
        // provFlags, origin or a param.
        while (nextChild()) {
            if (m_xml.name() == QLatin1String("FIELDS") && typeCode(c.typeWord) == CodeEmbeddedTable) {
                c.nested = readFields(depth + 1);
            } else if (m_xml.name() == QLatin1String("FIELDS") && typeCode(c.typeWord) == CodeAdt) {
                // Each readField one level down adds 1, and any deeper struct restores the counter
                // before adding its own 1, so the difference counts direct children only. A struct
                // of A and B, where B is a struct of C and D, appends A, B, C, D but gets size 2.
                // Restoring lets the outer level's count resume.
                const qsizetype before = m_directChildren;
                children = readFields(depth + 1);
                c.typeWord = makeType(CodeAdt, int(m_directChildren - before), kPseudo);
                m_directChildren = before;
            } else if (m_xml.name() == QLatin1String("PARAMS") && typeCode(c.typeWord) == CodeEmbeddedTable) {
                for (const QXmlStreamAttribute &a : m_xml.attributes())
                    c.nestedParams.append(guessParam(a.name().toString(), a.value().toString()));
                m_xml.skipCurrentElement();
            } else if (m_xml.name() == QLatin1String("PARAM")) {
                const QXmlStreamAttributes p = m_xml.attributes();
                const QString name = p.value(QLatin1String("Name")).toString();
                const QString value = p.value(QLatin1String("Value")).toString();
                if (name == QLatin1String("PROVFLAGS"))
                    c.provFlags = value.toInt();
                else if (name == QLatin1String("ORIGIN"))
                    c.origin = value;
                else {
                    PacketParam param = guessParam(name, value);
                    // Roundtrip of "True" in any case sets the include-in-delta bit, as the writer
                    // does.
                    if (p.value(QLatin1String("Roundtrip")).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                        param.typeWord |= kIncludeInDelta;
                    c.params.append(param);
                }
                m_xml.skipCurrentElement();
            } else {
                m_xml.skipCurrentElement();
            }
        }
        // A nested table's size counts each nested column plus the size of each nested table among
        // them. Columns A, B and a table T of size 2 give 3 + 2 = 5. Beyond 0xFFFF the field is
        // refused.
        if (typeCode(c.typeWord) == CodeEmbeddedTable) {
            int count = 0;
            for (const auto &n : c.nested)
                count += 1 + (typeCode(n.typeWord) == CodeEmbeddedTable ? typeSize(n.typeWord) : 0);
            if (count > 0xFFFF)
                invalidAtLine(QStringLiteral("nested table too large"));
            c.typeWord = makeType(CodeEmbeddedTable, count, kPseudo | kEmbedded);
        }
        c.def.type = fieldTypeFor(c.typeWord, c.def.subtype);
        c.def.inKey = provFlagsSayKey(c.provFlags);
        // An ADT's size is its direct child count. Otherwise, where the type word implies a size,
        // a WIDTH that is present overrides it after division by widthUnit.
        if (c.def.type == FieldType::ADT)
            c.def.size = typeSize(c.typeWord);
        else if (const std::optional<int> implied = sizeFromTypeWord(c.def.type, c.typeWord))
            c.def.size = width >= 0 ? width / widthUnit(c.def.type) : *implied;
        // The field counts toward its enclosing struct; its struct children follow it flat, as
        // writeField expects.
        ++m_directChildren;
        columns.push_back(std::move(c));
        for (auto &child : children)
            columns.push_back(std::move(child));
    }

    // Turns one attribute's text into the value held in memory for the column. Any failure throws
    // with the field name and the first 40 characters of the text.
    QVariant parseValue(const PacketColumn &c, const QString &text)
    {
        const quint32 word = c.typeWord;
        bool ok = true;
        QVariant value;
        switch (typeCode(word)) {
        case CodeInt:
        case CodeUInt: {
            // Surrounding blanks are ignored and the range follows the field's bytes: i1 refuses
            // "200", and ui1 accepts it. LargeInt stays 64-bit, and other integers are held as
            // int.
            const qlonglong v = text.trimmed().toLongLong(&ok);
            ok = ok && fitsInteger(v, typeCode(word) == CodeUInt, typeSize(word));
            value = c.def.type == FieldType::LargeInt ? QVariant(v) : QVariant(int(v));
            break;
        }
        case CodeBool:
            // Accepts TRUE or FALSE in any case, or 1 and 0.
            if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
                value = true;
            else if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
                value = false;
            else
                ok = false;
            break;
        case CodeFloat: {
            double v = text.trimmed().toDouble(&ok);
            if (ok && typeSize(word) == 4) {
                // A 4-byte float holds the nearest single-precision value; one beyond its range is refused.
                ok = !std::isfinite(v) || std::fabs(v) <= double(std::numeric_limits<float>::max());
                v = ok ? double(float(v)) : v;
            }
            value = v;
            break;
        }
        case CodeBcd:
        case CodeFmtBcd: {
            // As with integers, a number the field's bytes cannot hold is refused rather than read and lost later.
            const QString d = normalizeDecimal(text);
            ok = !d.isEmpty() && fitsBcdSlot(d, typeSize(word));
            // The decimal is held as its canonical text.
            value = d;
            break;
        }
        case CodeDate: {
            const QDate d = parseDate(text);
            ok = d.isValid();
            value = d;
            break;
        }
        case CodeTime: {
            const QTime t = parseTime(text);
            ok = t.isValid();
            value = t;
            break;
        }
        case CodeTimeStamp:
        case CodeSqlDateTime:
        case CodeDateTimeOffset: {
            // The date comes before 'T' and the time after it; without 'T' the time is midnight.
            const qsizetype tee = text.indexOf(u'T');
            const QDate d = parseDate(tee < 0 ? QStringView(text) : QStringView(text).left(tee));
            QTime t(0, 0);
            if (tee >= 0) {
                QStringView timeText = QStringView(text).mid(tee + 1);
                // a zone offset ("+07:00") may follow the time of a date-time with offset
                if (timeText.size() > 6 &&
                    (timeText[timeText.size() - 6] == u'+' || timeText[timeText.size() - 6] == u'-'))
                    timeText.chop(6);
                t = parseTime(timeText);
            }
            ok = d.isValid() && t.isValid();
            // The offset, if present, was cut off above rather than applied, so
            // "T10:00:00000+07:00" is held as 10:00 wall-clock time.
            value = wallClock(d, t);
            break;
        }
        case CodeBytes:
            // A memo carries plain text. Other bytes are base64, decoded strictly so that bad
            // input is refused.
            if (c.def.type == FieldType::Memo || c.def.type == FieldType::WideMemo) {
                value = text;
            } else {
                const auto decoded =
                    QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                ok = bool(decoded);
                value = decoded.decoded;
            }
            break;
        // Strings and the remaining codes keep the text as it stands.
        default:
            value = text;
            break;
        }
        if (!ok)
            invalidAtLine(QStringLiteral("bad value '%1' for field '%2'").arg(text.left(40), c.def.name));
        return value;
    }

    // Whether an integer fits the bytes of its field. Eight-byte values are held as qint64 whatever their sign, as
    // the binary form holds them.
    static bool fitsInteger(qlonglong v, bool isUnsigned, int size)
    {
        // Eight-byte and unknown sizes pass unchecked. Size 2 allows -32768 to 32767 signed, or 0
        // to 65535 unsigned.
        if (size <= 0 || size >= 8)
            return true;
        const int bits = size * 8;
        if (isUnsigned)
            return v >= 0 && v < (qlonglong(1) << bits);
        return v >= -(qlonglong(1) << (bits - 1)) && v < (qlonglong(1) << (bits - 1));
    }

    static QDate parseDate(QStringView text)
    {
        // Eight characters are read as yyyyMMdd. A month of 13 gives an invalid QDate, which the
        // caller refuses. Other lengths go through ISO yyyy-MM-dd.
        if (text.size() == 8) {
            const int y = digits(text, 0, 4), m = digits(text, 4, 2), d = digits(text, 6, 2);
            return y < 0 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
        }
        return QDate::fromString(text.toString(), Qt::ISODate);
    }

    // Base-10 value of count ASCII digits starting at `at`, or -1 on any other character. Callers
    // check the length first, so every index is in range.
    static int digits(QStringView text, qsizetype at, qsizetype count)
    {
        int value = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    }

    // HH:MM:SS followed by up to three digits of milliseconds, with or without a separator ("10:00:00000").
    static QTime parseTime(QStringView text)
    {
        text = text.trimmed();
        // The colons must sit at fixed positions 2 and 5, so single-digit hours are refused.
        if (text.size() < 8 || text[2] != u':' || text[5] != u':')
            return QTime();
        qsizetype at = 8;
        if (at < text.size() && (text[at] == u'.' || text[at] == u','))
            ++at;
        const qsizetype msDigits = text.size() - at;
        if (msDigits > 3)
            return QTime();
        // Fewer than three millisecond digits are scaled up: "5" gives 500, "05" gives 50, "007"
        // gives 7. An out-of-range hour such as 25 makes QTime invalid, which callers check.
        int ms = msDigits == 0 ? 0 : digits(text, at, msDigits);
        for (qsizetype i = msDigits; i < 3 && ms >= 0; ++i)
            ms *= 10;
        const int h = digits(text, 0, 2), m = digits(text, 3, 2), sec = digits(text, 6, 2);
        if (h < 0 || m < 0 || sec < 0 || ms < 0)
            return QTime();
        return QTime(h, m, sec, ms);
    }

    void readRows(const std::vector<PacketColumn> &columns, const QString &rowTag, std::vector<PacketRow> &rows,
                  int depth)
    {
        if (depth > kMaxNesting)
            invalidAtLine(QStringLiteral("nested rows too deep"));
        // Attribute name to column index. Columns read from XML use their stored xmlName, and
        // columns built in memory use the names the writer would compute.
        QHash<QString, int> byAttr;
        const std::vector<QString> computed = attributeNames(columns);
        for (size_t k = 0; k < columns.size(); ++k)
            byAttr.insert(columns[k].xmlName.isEmpty() ? computed[k] : columns[k].xmlName, int(k));
        const qsizetype n = qsizetype(columns.size());
        while (nextChild()) {
            if (m_xml.name() != rowTag) {
                m_xml.skipCurrentElement();
                continue;
            }
            PacketRow row;
            row.values.resize(n);
            // Every value starts null, and only the attributes that are present fill it.
            row.blanks = QByteArray(n, char(BlankNull));
            for (const QXmlStreamAttribute &a : m_xml.attributes()) {
                const QString name = a.name().toString();
                if (name == QLatin1String("RowState")) {
                    bool ok = false;
                    const uint state = a.value().toUInt(&ok);
                    // RowState must be a number from 0 to 255.
                    if (!ok || state > 0xFF)
                        invalidAtLine(QStringLiteral("bad RowState"));
                    row.status = quint8(state);
                    continue;
                }
                const auto it = byAttr.constFind(name);
                if (it == byAttr.constEnd())
                    continue;
                const PacketColumn &c = columns[size_t(*it)];
                const int code = typeCode(c.typeWord);
                // Attributes on ADT or nested-table columns are ignored; the values of those
                // columns come from their children.
                if (code == CodeEmbeddedTable || code == CodeAdt)
                    continue;
                row.values[*it] = parseValue(c, a.value().toString());
                row.blanks[*it] = char(BlankNone);
            }
            // A child element named after a nested-table column holds that table's rows, tagged
            // "ROW" plus the name. Any other child is skipped.
            while (nextChild()) {
                const auto it = byAttr.constFind(m_xml.name().toString());
                if (it == byAttr.constEnd() || typeCode(columns[size_t(*it)].typeWord) != CodeEmbeddedTable) {
                    m_xml.skipCurrentElement();
                    continue;
                }
                const PacketColumn &c = columns[size_t(*it)];
                DataPacket nested;
                nested.columns = c.nested;
                readRows(c.nested, QStringLiteral("ROW") + m_xml.name().toString(), nested.rows, depth + 1);
                // The nested rows are stored as a value packed by nestedRowsPacket together with
                // the nested columns.
                row.values[*it] = nestedRowsPacket(nested);
                row.blanks[*it] = char(BlankNone);
            }
            rows.push_back(std::move(row));
        }
    }

    // The single reader that every method advances; each method leaves it on the end element of
    // what it handled.
    QXmlStreamReader m_xml;
    qsizetype m_directChildren = 0; // fields read at the level being read, for a composite's child count
};

} // namespace

DataPacket readXmlPacket(const QByteArray &bytes)
{
    const QString text = decodeDocument(bytes);
    // XML has no place for control characters other than tab and line breaks, not even as references; the stream
    // reader lets some through in names, where no packet could carry them on.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF)
            throwInvalidPacket(QStringLiteral("character U+%1 that XML does not allow (line %2)")
                                   .arg(int(c), 4, 16, QLatin1Char('0'))
                                   .arg(QStringView(text).left(i).count(u'\n') + 1));
    }
    return XmlReader(text).read();
}

// Writes UTF-8 under a declaration that says so, which decodeDocument reads back. METADATA holds
// FIELDS and then PARAMS, and it precedes ROWDATA, as the reader requires.
QByteArray writeXmlPacket(const DataPacket &packet)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  "
                                 "<DATAPACKET Version=\"2.0\"><METADATA>");
    writeFields(out, packet.columns);
    writeLevelParams(out, packet.params, &packet.changeLog, &packet);
    out += QLatin1String("</METADATA><ROWDATA>");
    writeRows(out, packet.columns, packet.rows, QStringLiteral("ROW"));
    out += QLatin1String("</ROWDATA></DATAPACKET>");
    return out.toUtf8();
}

} // namespace kgw
