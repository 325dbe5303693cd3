// The lenient reader of TMyXml. It walks the text line by line with three states (inside a tag, inside an element's
// text, inside double quotes within a tag) and never reports an error: malformed input yields whatever tree the
// steps build.

#include "myxml.h"

namespace kgw {

namespace {

struct ReaderState {
    bool inTag = false;
    bool inText = false;
    bool inQuote = false;
    QString tagText;
    QString elementText;
    bool textSpansLines = false; // a line ended while the element text was gathered
    TXmlNode *current = nullptr;
};

// Moves characters from source[pos] on into target until the source is used up or the stop character comes up
// outside double quotes; each double quote moved toggles the quote state. The stop character stays in the source.
void readUntil(const QString &source, qsizetype &pos, QChar stop, QString &target, bool &inQuote)
{
    const qsizetype start = pos;
    while (pos < source.size()) {
        const QChar c = source.at(pos);
        if (c == stop && !inQuote)
            break;
        if (c == QLatin1Char('"'))
            inQuote = !inQuote;
        ++pos;
    }
    target += QStringView(source).mid(start, pos - start);
}

// Element text up to the next "<". A double quote is an ordinary character here (a password may hold one); quoted
// runs only matter inside a tag.
void readText(const QString &source, qsizetype &pos, QString &target)
{
    qsizetype stop = source.indexOf(QLatin1Char('<'), pos);
    if (stop < 0)
        stop = source.size();
    target += QStringView(source).mid(pos, stop - pos);
    pos = stop;
}

QStringList splitLines(const QString &content)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QChar c = content.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(content.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < content.size() && content.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < content.size())
        lines.append(content.mid(start));
    return lines;
}

bool isDeclaration(const QString &tagText)
{
    return tagText.left(4).compare(QLatin1String("?xml"), Qt::CaseInsensitive) == 0;
}

class TMyXmlReader {
public:
    explicit TMyXmlReader(TMyXml &document) : m_doc(document) {}

    void parse(const QString &content)
    {
        m_doc.Root.reset();
        for (const QString &line : splitLines(content)) {
            parseLine(line);
            if (m_state.inText)
                m_state.textSpansLines = true;
        }
        // Input without any element keeps an unnamed empty root, so callers always have a node to search.
        if (!m_doc.Root)
            m_doc.Root = std::make_unique<TXmlNode>();
    }

private:
    void parseLine(const QString &line)
    {
        qsizetype pos = 0;
        while (pos < line.size()) {
            if (!m_state.inTag && !m_state.inText) {
                const qsizetype open = line.indexOf(QLatin1Char('<'), pos);
                if (open < 0)
                    return;
                pos = open + 1;
                m_state.inTag = true;
                m_state.inQuote = false;
                m_state.tagText.clear();
            } else if (m_state.inTag) {
                readUntil(line, pos, QLatin1Char('>'), m_state.tagText, m_state.inQuote);
                if (pos < line.size()) {
                    ++pos;
                    m_state.inTag = false;
                    handleTag(m_state.tagText);
                }
            } else {
                readText(line, pos, m_state.elementText);
                if (pos < line.size())
                    finishText(line, pos);
            }
        }
    }

    // `line[pos]` is the "<" that ends the text.
    void finishText(const QString &line, qsizetype pos)
    {
        m_state.inText = false;
        QString text = m_state.elementText;
        // A value as the writer puts it (on the line of its opening tag, right up to its closing tag) is read exactly
        // as written, blanks included. Anywhere else leading blanks are indentation: before a child element, or on
        // the line after the opening tag of a hand-written file.
        const bool closesOnSameLine = !m_state.textSpansLines && pos + 1 < line.size() && line.at(pos + 1) == u'/';
        if (!closesOnSameLine) {
            qsizetype blanks = 0;
            while (blanks < text.size() && text.at(blanks) == QLatin1Char(' '))
                ++blanks;
            text.remove(0, blanks);
        }
        // Text after an empty top-level element has no element to go to.
        if (m_state.current)
            m_doc.OnNodeSetText(m_doc, *m_state.current, TMyXml::Unescape(text));
    }

    void handleTag(QString tag)
    {
        if (tag.startsWith(QLatin1Char('/'))) {
            // More closing tags than opening ones simply leave no current element.
            if (m_state.current)
                m_state.current = m_state.current->Parent;
            return;
        }
        TXmlNode *parent = m_state.current;
        m_state.inText = true;
        m_state.inQuote = false;
        auto node = std::make_unique<TXmlNode>();

        const bool declaration = isDeclaration(tag);
        if (declaration) {
            while (!tag.isEmpty() && tag.back().unicode() <= 32)
                tag.chop(1);
            if (tag.endsWith(QLatin1Char('?')))
                tag.chop(1);
        }
        const bool empty = tag.endsWith(QLatin1Char('/'));
        if (empty)
            tag.chop(1);

        QString name = tag;
        QString attributeText;
        const qsizetype blank = tag.indexOf(QLatin1Char(' '));
        if (blank >= 0) {
            name = tag.left(blank);
            attributeText = tag.mid(blank + 1);
        }
        readAttributes(*node, attributeText, declaration);
        m_doc.OnNodeSetName(m_doc, *node, name);
        m_state.elementText.clear();
        m_state.textSpansLines = false;

        if (declaration) {
            // A declaration inside an element is dropped: the document keeps its header and the element stays
            // current, as after an empty element.
            if (parent)
                return;
            m_doc.Header = std::move(node);
            m_state.inText = false;
            m_state.current = nullptr;
            return;
        }

        node->Parent = parent;
        TXmlNode *linked = node.get();
        if (parent) {
            parent->ChildNodes.Add(node.release());
        } else {
            // Only reached with no current element, so nothing points into the tree being replaced: the last
            // top-level element wins.
            m_doc.Root = std::move(node);
        }
        m_state.current = empty ? parent : linked;
    }

    void readAttributes(TXmlNode &node, const QString &text, bool declaration)
    {
        qsizetype pos = 0;
        while (pos < text.size()) {
            QString name;
            QString value;
            readUntil(text, pos, QLatin1Char('='), name, m_state.inQuote);
            readUntil(text, pos, QLatin1Char(' '), value, m_state.inQuote);
            if (!value.isEmpty()) {
                value.remove(0, 1); // the "="
                if (value.startsWith(QLatin1Char('"'))) {
                    value.remove(0, 1);
                    if (value.endsWith(QLatin1Char('"')))
                        value.chop(1);
                }
            }
            ++pos; // the separating blank
            if (!(declaration && name == QLatin1String("?")))
                node.Attributes().Add(name, value);
            m_state.inQuote = false;
        }
    }

    TMyXml &m_doc;
    ReaderState m_state;
};

} // namespace

void TMyXml::Parse(const QString &content)
{
    TMyXmlReader(*this).parse(content);
}

} // namespace kgw
