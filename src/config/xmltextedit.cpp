/*
 * Keeps a settings file as decoded text plus an index of its elements (name, decoded attributes,
 * parent, tag offsets and the comments and processing instructions directly inside). scan builds
 * that index with QXmlStreamReader. Every edit goes through replace, which splices the text and
 * then rescans, so all offsets and indices are rebuilt after each change and must not be kept
 * across one. Lookups walk the index in document order. bytes re-encodes the text in the encoding
 * and byte order mark it was read with.
 */
#include "xmltextedit.h"

#include "error.h"
#include "myxml.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>

namespace kgw {

namespace {

// These are the four characters XML counts as white space between tokens.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Attribute values keep tabs and line breaks only as character references; a parser turns raw ones into blanks.
QString escapeAttribute(const QString &value)
{
    // Both quote characters are escaped because setAttribute writes the value between whichever
    // quote the tag already uses. Example: a\tb"c becomes a&#9;b&quot;c.
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&':
            escaped += QLatin1String("&amp;");
            break;
        case u'<':
            escaped += QLatin1String("&lt;");
            break;
        case u'>':
            escaped += QLatin1String("&gt;");
            break;
        case u'"':
            escaped += QLatin1String("&quot;");
            break;
        case u'\'':
            escaped += QLatin1String("&apos;");
            break;
        case u'\t':
            escaped += QLatin1String("&#9;");
            break;
        case u'\n':
            escaped += QLatin1String("&#10;");
            break;
        case u'\r':
            escaped += QLatin1String("&#13;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

XmlTextEdit::XmlTextEdit(const QByteArray &bytes, const QString &fileName) : m_fileName(fileName)
{
    // Without a byte order mark the bytes are taken as UTF-8 and m_encoding keeps its default.
    QByteArray body = bytes;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_encoding = Encoding::Utf8WithMark;
        body = bytes.mid(3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        m_encoding = Encoding::Utf16LE;
        body = bytes.mid(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        m_encoding = Encoding::Utf16BE;
        body = bytes.mid(2);
    }
    const bool utf16 = m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE;
    if (utf16) {
        QStringDecoder decoder(m_encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        m_text = decoder.decode(body);
    } else {
        m_text = QString::fromUtf8(body);
    }
    // Text that does not survive decoding would come back changed even where nothing was edited.
    if (bytes != this->bytes())
        m_unchangeable =
            QStringLiteral("The file \"%1\" is not %2 text, so it cannot be changed without altering the rest of it")
                .arg(m_fileName, utf16 ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8"));
    // CRLF wins as soon as the text holds one, LF is used when only bare LFs occur, and text with
    // no line break at all gets CRLF for the lines that appendChild adds.
    m_newline = m_text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n")
                : m_text.contains(QLatin1Char('\n'))   ? QStringLiteral("\n")
                                                       : QStringLiteral("\r\n");
    // This runs last because it needs m_text, and it throws for text that is not well-formed.
    scan();
}

QByteArray XmlTextEdit::bytes() const
{
    switch (m_encoding) {
    case Encoding::Utf8:
        return m_text.toUtf8();
    case Encoding::Utf8WithMark:
        return QByteArrayLiteral("\xEF\xBB\xBF") + m_text.toUtf8();
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool little = m_encoding == Encoding::Utf16LE;
        QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        // The Stateless encoder writes no byte order mark itself, so the mark read at load is
        // prepended here.
        return (little ? QByteArrayLiteral("\xFF\xFE") : QByteArrayLiteral("\xFE\xFF")) + QByteArray(encoder(m_text));
    }
    }
    return {};
}

// Element boundaries come from the reader's offsets: after a start or end tag the offset is just past its ">", and
// no "<" can occur inside a tag of a well-formed document, so the tag begins at the last "<" before that.
void XmlTextEdit::scan()
{
    // The index is rebuilt from scratch because replace calls this after every edit.
    m_elements.clear();
    QXmlStreamReader reader(m_text);
    // With namespace processing off, qualifiedName is the name exactly as written, prefix
    // included.
    reader.setNamespaceProcessing(false);
    // This is a stack of indices of the elements whose end tag has not yet been read; its top is
    // the parent of whatever is read next.
    std::vector<int> open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const qsizetype offset = reader.characterOffset();
        // Comments and processing instructions outside the document element have no open element,
        // so they are not recorded.
        if (token == QXmlStreamReader::Comment && !open.empty()) {
            // A comment holds no "--", so its "<!--" is the last one before its end.
            m_elements[size_t(open.back())].notes.append(
                {m_text.lastIndexOf(QLatin1String("<!--"), offset - 1), offset});
        } else if (token == QXmlStreamReader::ProcessingInstruction && !open.empty()) {
            const QString start = QLatin1String("<?") + reader.processingInstructionTarget().toString();
            m_elements[size_t(open.back())].notes.append({m_text.lastIndexOf(start, offset - 1), offset});
        } else if (token == QXmlStreamReader::StartElement) {
            Element element;
            element.name = reader.qualifiedName().toString();
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                element.attributes.append({attribute.qualifiedName().toString(), attribute.value().toString()});
            element.parent = open.empty() ? -1 : open.back();
            element.startTagEnd = offset;
            element.start = m_text.lastIndexOf(QLatin1Char('<'), offset - 1);
            // Example: for <A x='1'/> the offset is just past ">", so offset - 2 is the "/".
            element.selfClosing = offset >= 2 && m_text.at(offset - 2) == u'/';
            open.push_back(int(m_elements.size()));
            m_elements.push_back(element);
        } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
            Element &element = m_elements[size_t(open.back())];
            open.pop_back();
            if (element.selfClosing) {
                // The reader reports an empty-element tag's end at the same offset as its start,
                // so the end tag is given zero length at startTagEnd.
                element.endTagStart = element.end = element.startTagEnd;
            } else {
                element.end = offset;
                element.endTagStart = m_text.lastIndexOf(QLatin1Char('<'), offset - 1);
            }
        }
    }
    if (reader.hasError())
        throw ConfigError(QStringLiteral("The file \"%1\" is not valid XML: %2 (line %3, column %4)")
                              .arg(m_fileName, reader.errorString())
                              .arg(reader.lineNumber())
                              .arg(reader.columnNumber()),
                          m_fileName);
    // Every lookup starts from index 0, so an index with no element cannot be used.
    if (m_elements.empty())
        throw ConfigError(QStringLiteral("The file \"%1\" has no document element").arg(m_fileName), m_fileName);
}

int XmlTextEdit::documentElement() const
{
    // Index 0 is the first StartElement that scan recorded.
    return 0; // a well-formed document has exactly one, and it comes first
}

int XmlTextEdit::child(int parent, const QString &name, bool ignoreAsciiCase) const
{
    // Children come after their parent in document order, so the search starts just past it; the
    // first match wins when names repeat.
    for (int i = parent + 1; i < int(m_elements.size()); ++i) {
        const Element &element = m_elements[size_t(i)];
        if (element.parent != parent)
            continue;
        if (ignoreAsciiCase ? XmlNamesMatch(element.name, name) : element.name == name)
            return i;
    }
    return -1;
}

int XmlTextEdit::lastChild(int parent) const
{
    int last = -1;
    // The whole remaining index is walked, because children and their descendants interleave, and
    // the last entry with this parent is kept; the result is -1 when there is none.
    for (int i = parent + 1; i < int(m_elements.size()); ++i) {
        if (m_elements[size_t(i)].parent == parent)
            last = i;
    }
    return last;
}

int XmlTextEdit::ensureChild(int parent, const QString &name, bool ignoreAsciiCase)
{
    if (const int found = child(parent, name, ignoreAsciiCase); found >= 0)
        return found;
    // After the rescan in replace, the new element is the parent's last child, which is what
    // lastChild returns.
    appendChild(parent, QLatin1Char('<') + name + QLatin1String("/>"));
    return lastChild(parent);
}

// The blanks that put an element on its own line, or nothing when something else precedes it on that line.
QString XmlTextEdit::indentOf(int index) const
{
    // Example: for "\n    <Db" this gives four spaces. For "<A><B", it gives an empty string for
    // B. At the very start of the text, the blanks from offset 0 are returned.
    const qsizetype start = m_elements[size_t(index)].start;
    qsizetype from = start;
    while (from > 0 && (m_text.at(from - 1) == u' ' || m_text.at(from - 1) == u'\t'))
        --from;
    if (from > 0 && m_text.at(from - 1) != u'\n' && m_text.at(from - 1) != u'\r')
        return QString();
    return m_text.mid(from, start - from);
}

void XmlTextEdit::appendChild(int parent, const QString &markup)
{
    if (const int last = lastChild(parent); last >= 0) {
        // With existing children, the new markup goes on its own line just after the last child's
        // end tag, with the same indent as that child.
        const qsizetype at = m_elements[size_t(last)].end;
        replace(at, at, m_newline + indentOf(last) + markup);
        return;
    }
    // This is a copy because replace rebuilds m_elements.
    const Element element = m_elements[size_t(parent)];
    const QString parentIndent = indentOf(parent);
    const QString childLine = m_newline + parentIndent + QStringLiteral("  ") + markup;
    if (element.selfClosing) {
        // Example: <Db a="1" /> becomes <Db a="1"> with the child on the next line indented two
        // spaces more, then </Db> at the parent's indent. The blanks before "/" are cut.
        qsizetype cut = element.startTagEnd - 2; // the "/" of "/>"
        while (cut > element.start && isBlank(m_text.at(cut - 1)))
            --cut;
        replace(cut, element.startTagEnd,
                QLatin1Char('>') + childLine + m_newline + parentIndent + QLatin1String("</") + element.name +
                    QLatin1Char('>'));
        return;
    }
    const qsizetype contentLength = element.endTagStart - element.startTagEnd;
    const bool onlyBlanks = m_text.mid(element.startTagEnd, contentLength).trimmed().isEmpty();
    // Content that is only blanks is replaced entirely. Otherwise, text or comments already there
    // are kept and the child goes just before the end tag.
    const qsizetype from = onlyBlanks ? element.startTagEnd : element.endTagStart;
    replace(from, element.endTagStart, childLine + m_newline + parentIndent);
}

void XmlTextEdit::checkChangeable() const
{
    if (!m_unchangeable.isEmpty())
        throw ConfigError(m_unchangeable, m_fileName);
}

void XmlTextEdit::replace(qsizetype from, qsizetype to, const QString &text)
{
    // m_unchangeable was set by the constructor when the bytes did not survive decoding.
    checkChangeable();
    // m_text is spliced first and scan then reads the whole new text, so each edit costs a full
    // parse.
    m_text.replace(from, to - from, text);
    scan();
}

std::optional<QString> XmlTextEdit::attribute(const QString &section, const QString &key) const
{
    const int found = child(documentElement(), section, false);
    if (found < 0)
        return std::nullopt;
    // Names are compared exactly and the value is the one the reader decoded; the first section
    // with that name is the one read.
    for (const auto &[name, value] : m_elements[size_t(found)].attributes) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

void XmlTextEdit::setAttribute(const QString &section, const QString &key, const QString &value)
{
    const int index = ensureChild(documentElement(), section, false);
    // This is taken after ensureChild, whose edit may have rebuilt m_elements.
    const Element &element = m_elements[size_t(index)];
    // Walk the start tag: its name, then name="value" pairs (quoted with " or ', as a well-formed tag has them).
    qsizetype pos = element.start + 1;
    while (!isBlank(m_text.at(pos)) && m_text.at(pos) != u'/' && m_text.at(pos) != u'>')
        ++pos;
    // When the tag has no attributes, a new attribute goes right after the element name; each
    // attribute parsed below moves this past its closing quote.
    qsizetype insertAt = pos;
    const auto skipBlanks = [&] {
        while (isBlank(m_text.at(pos)))
            ++pos;
    };
    for (;;) {
        skipBlanks();
        if (m_text.at(pos) == u'/' || m_text.at(pos) == u'>')
            break;
        const qsizetype nameStart = pos;
        while (m_text.at(pos) != u'=' && !isBlank(m_text.at(pos)))
            ++pos;
        const QString name = m_text.mid(nameStart, pos - nameStart);
        skipBlanks();
        ++pos; // "="
        skipBlanks();
        const QChar quote = m_text.at(pos);
        const qsizetype valueStart = pos + 1;
        // In a well-formed tag a value never holds its own quote character, so the next one closes
        // it.
        const qsizetype valueEnd = m_text.indexOf(quote, valueStart);
        pos = valueEnd + 1;
        insertAt = pos;
        if (name == key) {
            // Only the characters between the quotes are replaced, so the quote style and the
            // spacing around "=" stay as they were.
            replace(valueStart, valueEnd, escapeAttribute(value));
            return;
        }
    }
    // Example: <Db host="a"/> with a new key port and the value 5 becomes <Db host="a" port="5"/>.
    replace(insertAt, insertAt, QLatin1Char(' ') + key + QLatin1String("=\"") + escapeAttribute(value) + u'"');
}

void XmlTextEdit::setElementText(const QString &section, const QString &key, const QString &value)
{
    // Here, unlike setAttribute, section and key names match ignoring ASCII case.
    const int sectionIndex = ensureChild(documentElement(), section, true);
    const QString text = TMyXml::Escape(value);
    const int index = child(sectionIndex, key, true);
    if (index < 0) {
        appendChild(sectionIndex,
                    QLatin1Char('<') + key + QLatin1Char('>') + text + QLatin1String("</") + key + QLatin1Char('>'));
        return;
    }
    // This is a copy, because replace rebuilds m_elements.
    const Element element = m_elements[size_t(index)];
    // An empty-element key such as <Port /> becomes <Port>text</Port>, again dropping the blanks
    // before "/".
    if (element.selfClosing) {
        qsizetype cut = element.startTagEnd - 2;
        while (cut > element.start && isBlank(m_text.at(cut - 1)))
            --cut;
        replace(cut, element.startTagEnd,
                QLatin1Char('>') + text + QLatin1String("</") + element.name + QLatin1Char('>'));
        return;
    }
    replace(element.startTagEnd, element.endTagStart, contentKeepingNotes(element, text));
}

// The element's content with `text` in place of its character data: its comments and processing instructions stay
// byte for byte, and the text goes where the first piece of text that is not blank was (first when there was none).
QString XmlTextEdit::contentKeepingNotes(const Element &element, const QString &text) const
{
    if (element.notes.isEmpty())
        return text;
    // With n notes there are n + 1 pieces.
    QStringList pieces; // the character data before each note, and after the last
    qsizetype pos = element.startTagEnd;
    for (const auto &[from, to] : element.notes) {
        pieces.append(m_text.mid(pos, from - pos));
        pos = to;
    }
    pieces.append(m_text.mid(pos, element.endTagStart - pos));
    qsizetype valueAt = 0;
    // The value goes in at the first piece that is not only blanks, or at piece 0 when all are
    // blank.
    while (valueAt < pieces.size() && pieces[valueAt].trimmed().isEmpty())
        ++valueAt;
    if (valueAt == pieces.size())
        valueAt = 0;
    QString content;
    // Only the text and the notes are written, so every old piece, blank or not, is dropped.
    // Example: "\n  <!--a-->old<?p x?>\n" gives the pieces "\n  ", "old" and "\n", valueAt is 1,
    // and the result is "<!--a-->" + text + "<?p x?>".
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i == valueAt)
            content += text;
        if (i < element.notes.size())
            content += m_text.mid(element.notes[i].first, element.notes[i].second - element.notes[i].first);
    }
    return content;
}

} // namespace kgw
