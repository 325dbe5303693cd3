/*
 * Holds an XML document in memory as TXmlNode trees. Each node has a name, text, attributes and
 * children owned by a TXmlNodeList. TMyXml keeps a Header and a Root node, loads bytes decoded by
 * their byte order mark into Parse, and writes by collecting one line per tag in Lines. Bytes then
 * encodes that text as UTF-8 with a mark, or as code page 874. All element and attribute names are
 * matched ignoring ASCII case only.
 */
#include "myxml.h"

#include "codepage874.h"
#include "error.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

namespace kgw {

// Only A to Z are folded; any other character, Thai included, must match exactly.
static char16_t foldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

bool XmlNamesMatch(const QString &a, const QString &b)
{
    // Folding maps one unit to one unit, so names of different length never match: "PORT" matches
    // "port", but "PORT " does not.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a.at(i).unicode()) != foldAscii(b.at(i).unicode()))
            return false;
    }
    return true;
}

// --- lists

TXmlAttribute *TXmlAttributeList::Add(const QString &name, const QString &value)
{
    // Appends without looking for the name; SetAttribute is what replaces an existing one.
    m_items.push_back(std::make_unique<TXmlAttribute>(TXmlAttribute{name, value}));
    return m_items.back().get();
}

TXmlAttribute *TXmlAttributeList::Find(const QString &attrName) const
{
    for (const auto &attribute : m_items) {
        if (XmlNamesMatch(attribute->Name, attrName))
            return attribute.get();
    }
    return nullptr;
}

TXmlNodeList::TXmlNodeList(TXmlNodeList &&other) noexcept
    : m_items(std::move(other.m_items)), m_ownsItems(other.m_ownsItems)
{
    // The moved-from list is left empty, so its destructor frees nothing the new list now owns.
    other.m_items.clear();
}

TXmlNodeList::~TXmlNodeList()
{
    // A list that does not own its nodes, such as a FindNodes result, only points into another
    // tree.
    if (!m_ownsItems)
        return;
    // Freed without recursion, so a hostile file nested a hundred thousand levels deep cannot exhaust the stack.
    std::vector<TXmlNode *> pending = std::move(m_items);
    while (!pending.empty()) {
        TXmlNode *node = pending.back();
        pending.pop_back();
        // The children go onto the worklist and the node's own list is emptied before the delete,
        // so deleting the node frees none of them a second time.
        pending.insert(pending.end(), node->ChildNodes.m_items.begin(), node->ChildNodes.m_items.end());
        node->ChildNodes.m_items.clear();
        delete node;
    }
}

void TXmlNodeList::Insert(int index, TXmlNode *node)
{
    // An out-of-range index is clamped: -1 inserts at the front, and one past Count() appends.
    index = std::clamp(index, 0, Count());
    m_items.insert(m_items.begin() + index, node);
}

// --- nodes

TXmlNode *TXmlNode::Find(const QString &name) const
{
    for (TXmlNode *child : ChildNodes) {
        if (XmlNamesMatch(child->NodeName, name))
            return child;
    }
    return nullptr;
}

TXmlNode *TXmlNode::Find(const QString &name, const QString &attribute) const
{
    for (TXmlNode *child : ChildNodes) {
        // The attribute only has to be present, with any value.
        if (XmlNamesMatch(child->NodeName, name) && child->HasAttribute(attribute))
            return child;
    }
    return nullptr;
}

TXmlNode *TXmlNode::Find(const QString &name, const QString &attribute, const QString &value) const
{
    for (TXmlNode *child : ChildNodes) {
        if (!XmlNamesMatch(child->NodeName, name))
            continue;
        const TXmlAttribute *found = child->FAttributes.Find(attribute);
        // The value is compared exactly, case included, unlike the names.
        if (found && found->Value == value)
            return child;
    }
    return nullptr;
}

TXmlNodeList TXmlNode::FindNodes(const QString &name) const
{
    // The result does not own its nodes, so its pointers stay valid only while this node's
    // children live.
    TXmlNodeList found(false);
    for (TXmlNode *child : ChildNodes) {
        if (XmlNamesMatch(child->NodeName, name))
            found.Add(child);
    }
    return found;
}

TXmlNode *TXmlNode::AddChild(const QString &name)
{
    return InsertChild(name, ChildNodes.Count());
}

TXmlNode *TXmlNode::InsertChild(const QString &name, int index)
{
    // The unique_ptr frees the child if Insert throws; once the list holds it, the list owns it.
    auto child = std::make_unique<TXmlNode>(name);
    child->Parent = this;
    ChildNodes.Insert(index, child.get());
    return child.release();
}

TXmlNode *TXmlNode::SetText(const QString &value)
{
    Text = value;
    return this;
}

TXmlNode *TXmlNode::SetAttribute(const QString &attrName, const QString &value)
{
    if (TXmlAttribute *attribute = FAttributes.Find(attrName)) {
        // The stored name takes the caller's spelling, so setting "version" over "Version"
        // rewrites its case.
        attribute->Name = attrName;
        attribute->Value = value;
    } else {
        FAttributes.Add(attrName, value);
    }
    return this;
}

QString TXmlNode::AttributeValue(const QString &attrName) const
{
    const TXmlAttribute *attribute = FAttributes.Find(attrName);
    return attribute ? attribute->Value : QString();
}

// --- document

TMyXml::TMyXml()
{
    // By default the handlers only assign the name or text to the node; a caller may set other
    // handlers.
    OnNodeSetName = [this](TMyXml &sender, TXmlNode &node, const QString &text) {
        DefaultOnNodeSetName(sender, node, text);
    };
    OnNodeSetText = [this](TMyXml &sender, TXmlNode &node, const QString &text) {
        DefaultOnNodeSetText(sender, node, text);
    };
    Clear();
}

void TMyXml::DefaultOnNodeSetName(TMyXml &, TXmlNode &node, const QString &text)
{
    node.NodeName = text;
}

void TMyXml::DefaultOnNodeSetText(TMyXml &, TXmlNode &node, const QString &text)
{
    node.Text = text;
}

void TMyXml::Clear()
{
    // Replacing Root frees the former tree. The new header has only version="1.0", so Bytes writes
    // code page 874 until an encoding attribute of utf-8 is set.
    Root = std::make_unique<TXmlNode>();
    Header = std::make_unique<TXmlNode>(QStringLiteral("?xml"));
    Header->SetAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    Ident = QStringLiteral("  ");
    Lines.clear();
}

void TMyXml::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()), fileName);
    LoadFromStream(file);
}

void TMyXml::LoadFromStream(QIODevice &stream)
{
    LoadFromBytes(stream.readAll());
}

void TMyXml::LoadFromBytes(const QByteArray &bytes)
{
    Clear();
    // A byte order mark picks UTF-8 or UTF-16; without one the text is UTF-8 whatever the declaration says.
    auto encoding = QStringConverter::encodingForData(bytes);
    // Data with no mark, and any mark other than UTF-16, is decoded as UTF-8.
    if (!encoding || (*encoding != QStringConverter::Utf16LE && *encoding != QStringConverter::Utf16BE))
        encoding = QStringConverter::Utf8;
    QStringDecoder decoder(*encoding);
    Parse(decoder.decode(bytes));
}

QString TMyXml::Escape(const QString &text)
{
    QString result = text;
    // The ampersand goes first, so the ampersands of the entities added next are not escaped
    // again.
    result.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    result.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    result.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    result.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    result.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return result;
}

QString TMyXml::Unescape(const QString &text)
{
    QString result = text;
    result.replace(QLatin1String("&lt;"), QLatin1String("<"));
    result.replace(QLatin1String("&gt;"), QLatin1String(">"));
    result.replace(QLatin1String("&apos;"), QLatin1String("'"));
    result.replace(QLatin1String("&quot;"), QLatin1String("\""));
    // The ampersand entity goes last, so "&amp;lt;" becomes "&lt;" and not "<".
    result.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return result;
}

// --- writer

void TMyXml::WriteNode(const QString &indent, const TXmlNode &node)
{
    QString line = indent + QLatin1Char('<') + node.NodeName;
    const TXmlAttributeList &attributes = node.Attributes();
    for (int i = 0; i < attributes.Count(); ++i)
        line += QLatin1Char(' ') + attributes[i]->Name + QLatin1String("=\"") + attributes[i]->Value + QLatin1Char('"');
    const bool isHeader = &node == Header.get();
    // The header ends as '<?xml version="1.0" ?>' and never gets an end tag.
    if (isHeader)
        line += QLatin1String(" ?");
    // A node with neither text nor children closes itself, as in "<PORT />".
    const bool writtenEmpty = node.Text.isEmpty() && node.ChildNodes.Count() == 0 && !isHeader;
    if (writtenEmpty)
        line += QLatin1String(" /");
    line += QLatin1Char('>');
    if (!node.Text.isEmpty())
        line += Escape(node.Text);
    // A node with text and no children takes one line, as in "<PORT>3306</PORT>". With children as
    // well, the text follows the start tag and the end tag gets a line of its own.
    if (node.ChildNodes.Count() == 0 && !node.Text.isEmpty()) {
        Lines.append(line + QLatin1String("</") + node.NodeName + QLatin1Char('>'));
        return;
    }
    Lines.append(line);
    for (const TXmlNode *child : node.ChildNodes)
        WriteNode(indent + Ident, *child);
    if (!isHeader && !writtenEmpty)
        Lines.append(indent + QLatin1String("</") + node.NodeName + QLatin1Char('>'));
}

QString TMyXml::Text()
{
    Lines.clear();
    WriteNode(QString(), *Header);
    WriteNode(QString(), *Root);
    QString text;
    // An empty Ident joins the lines with no breaks; otherwise every line, the last one too, ends
    // in CRLF.
    if (Ident.isEmpty()) {
        text = Lines.join(QString());
    } else {
        for (const QString &line : std::as_const(Lines))
            text += line + QLatin1String("\r\n");
    }
    // Lines holds text only during a call.
    Lines.clear();
    return text;
}

QByteArray TMyXml::Bytes()
{
    const QString text = Text();
    // Only "utf-8" in any case selects UTF-8 with a byte order mark; any other value, or no
    // encoding attribute, gives code page 874.
    if (Header->AttributeValue(QStringLiteral("encoding")).toLower() == QLatin1String("utf-8"))
        return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    return toCp874(text);
}

void TMyXml::SaveToStream(QIODevice &stream)
{
    const QByteArray bytes = Bytes();
    // A short write is an Error without a file name, since a stream may have none.
    if (stream.write(bytes) != bytes.size())
        throw Error(QStringLiteral("Cannot write XML: %1").arg(stream.errorString()));
}

void TMyXml::SaveToFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ConfigError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()), fileName);
    SaveToStream(file);
    // Buffered bytes reach the file only at flush, so a failing flush is reported as a write error
    // naming the file.
    if (!file.flush())
        throw ConfigError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()), fileName);
}

} // namespace kgw
