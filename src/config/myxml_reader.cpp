// The lenient reader of TMyXml. It walks the text with three states (inside a tag, inside an element's text, inside
// double quotes within a tag) and never reports an error: malformed input yields whatever tree the steps build.
//
// Line breaks never reach the parser: the pieces of a tag or a text that span lines are joined with nothing between
// them. The reader works on the text with its line breaks taken out and remembers where they were, since an element's
// text that runs over a line break loses its leading blanks (they are indentation).
//
// Comments, processing instructions, a document type declaration and character data sections are ordinary XML that
// operators put into gwconfig.xml by hand. They are recognised wherever markup may start, also across line breaks and
// between the pieces of an element's text: a comment or processing instruction is skipped, a document type
// declaration too, and a character data section adds its characters to the text as they stand.

#include "myxml.h"

#include <algorithm>
#include <vector>

namespace kgw {

namespace {

// The content without its line breaks (CR, LF or CR LF) and the offsets in it where a line ended.
struct JoinedLines {
    QString text;
    std::vector<qsizetype> breaks; // ascending; a break at k means a line ended just before text[k]

    // Whether a line ended anywhere from just before `from` to just before `to` (both included).
    bool hasBreakBetween(qsizetype from, qsizetype to) const
    {
        const auto first = std::lower_bound(breaks.begin(), breaks.end(), from);
        return first != breaks.end() && *first <= to;
    }
};

JoinedLines joinLines(const QString &content)
{
    JoinedLines joined;
    joined.text.reserve(content.size());
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QChar c = content.at(i);
        if (c != u'\r' && c != u'\n') {
            joined.text.append(c);
            continue;
        }
        joined.breaks.push_back(joined.text.size());
        if (c == u'\r' && i + 1 < content.size() && content.at(i + 1) == u'\n')
            ++i;
    }
    return joined;
}

// "?xml" in any letter case, standing alone as the name of the tag: the declaration, handled as a tag. Any other
// "<?" begins a processing instruction.
bool isDeclaration(QStringView tagText)
{
    if (tagText.left(4).compare(QLatin1String("?xml"), Qt::CaseInsensitive) != 0)
        return false;
    if (tagText.size() == 4)
        return true;
    const QChar next = tagText.at(4);
    return next.unicode() <= 32 || next == u'?' || next == u'>';
}

enum class Markup { Tag, Comment, ProcessingInstruction, DocumentType, CharacterData };

const QLatin1String CommentOpen("<!--");
const QLatin1String CommentClose("-->");
const QLatin1String InstructionOpen("<?");
const QLatin1String InstructionClose("?>");
const QLatin1String CharacterDataOpen("<![CDATA[");
const QLatin1String CharacterDataClose("]]>");

// What the "<" at `at` opens.
Markup markupAt(const QString &text, qsizetype at)
{
    const QStringView rest = QStringView(text).mid(at);
    if (rest.startsWith(CommentOpen))
        return Markup::Comment;
    if (rest.startsWith(CharacterDataOpen))
        return Markup::CharacterData;
    if (rest.startsWith(QLatin1String("<!")))
        return Markup::DocumentType;
    if (rest.startsWith(InstructionOpen) && !isDeclaration(rest.mid(1)))
        return Markup::ProcessingInstruction;
    return Markup::Tag;
}

// Just after the markup that begins at `at` (not a tag), or the end of the text when it is never closed.
qsizetype skipMarkup(const QString &text, qsizetype at, Markup markup)
{
    const auto after = [&text](qsizetype from, QLatin1String close) {
        const qsizetype found = text.indexOf(close, from);
        return found < 0 ? text.size() : found + close.size();
    };
    switch (markup) {
    case Markup::Comment:
        return after(at + CommentOpen.size(), CommentClose);
    case Markup::ProcessingInstruction:
        return after(at + InstructionOpen.size(), InstructionClose);
    case Markup::CharacterData:
        return after(at + CharacterDataOpen.size(), CharacterDataClose);
    case Markup::DocumentType: {
        // Its internal subset in brackets may hold ">" of its own declarations.
        int depth = 0;
        for (qsizetype i = at + 2; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == u'[')
                ++depth;
            else if (c == u']' && depth > 0)
                --depth;
            else if (c == u'>' && depth == 0)
                return i + 1;
        }
        return text.size();
    }
    case Markup::Tag:
        break;
    }
    return at;
}

struct ReaderState {
    bool inTag = false;
    bool inText = false;
    bool inQuote = false;
    QString tagText;
    QString elementText;         // as written: entities are decoded when the text is complete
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

class TMyXmlReader {
public:
    explicit TMyXmlReader(TMyXml &document) : m_doc(document) {}

    void parse(const QString &content)
    {
        m_doc.Root.reset();
        m_input = joinLines(content);
        const QString &text = m_input.text;
        qsizetype pos = 0;
        while (pos < text.size()) {
            if (!m_state.inTag && !m_state.inText) {
                const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
                if (open < 0)
                    break;
                const Markup markup = markupAt(text, open);
                if (markup != Markup::Tag) {
                    // Outside an element's text there is nothing for character data to go to either.
                    pos = skipMarkup(text, open, markup);
                    continue;
                }
                pos = open + 1;
                m_state.inTag = true;
                m_state.inQuote = false;
                m_state.tagText.clear();
            } else if (m_state.inTag) {
                readUntil(text, pos, QLatin1Char('>'), m_state.tagText, m_state.inQuote);
                if (pos < text.size()) {
                    ++pos;
                    m_state.inTag = false;
                    handleTag(m_state.tagText);
                }
            } else {
                pos = readText(pos);
            }
        }
        // Input without any element keeps an unnamed empty root, so callers always have a node to search.
        if (!m_doc.Root)
            m_doc.Root = std::make_unique<TXmlNode>();
    }

private:
    // Gathers element text from `pos` up to the next "<" and returns where reading goes on. Markup other than a tag
    // leaves the text open: a comment between the pieces of a value is not part of it, and the value goes on after it.
    qsizetype readText(qsizetype pos)
    {
        const QString &text = m_input.text;
        qsizetype stop = text.indexOf(QLatin1Char('<'), pos);
        if (stop < 0)
            stop = text.size();
        m_state.elementText += QStringView(text).mid(pos, stop - pos);
        if (m_input.hasBreakBetween(pos, stop))
            m_state.textSpansLines = true;
        if (stop == text.size())
            return stop;
        const Markup markup = markupAt(text, stop);
        if (markup == Markup::Tag) {
            finishText(stop); // the "<" stays for the tag
            return stop;
        }
        if (markup == Markup::CharacterData) {
            // Its characters stand as written, entities included: escaped here, they come back unchanged when the
            // whole text is decoded.
            const qsizetype from = stop + CharacterDataOpen.size();
            qsizetype to = text.indexOf(CharacterDataClose, from);
            if (to < 0)
                to = text.size();
            m_state.elementText += TMyXml::Escape(text.mid(from, to - from));
        }
        return skipMarkup(text, stop, markup);
    }

    // `at` is the "<" that ends the text.
    void finishText(qsizetype at)
    {
        m_state.inText = false;
        QString text = m_state.elementText;
        // A value as the writer puts it (on the line of its opening tag, right up to its closing tag) is read exactly
        // as written, blanks included. Anywhere else leading blanks are indentation: before a child element, or on
        // the line after the opening tag of a hand-written file.
        const QString &input = m_input.text;
        const bool closesOnSameLine = !m_state.textSpansLines && at + 1 < input.size() && input.at(at + 1) == u'/' &&
                                      !m_input.hasBreakBetween(at + 1, at + 1);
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
    JoinedLines m_input;
    ReaderState m_state;
};

} // namespace

void TMyXml::Parse(const QString &content)
{
    TMyXmlReader(*this).parse(content);
}

} // namespace kgw
