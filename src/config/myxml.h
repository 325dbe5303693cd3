#pragma once

// A small XML document model of our own: element nodes with attributes and text, a lenient line-oriented reader and
// an indenting writer. gwconfig.xml is written with it when missing and read with it by the connection tests and
// the track-date readers. It knows elements, attributes, character text, the five predefined entities in text and
// the XML declaration; anything else is read leniently and never reported.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace kgw {

class TMyXml;
class TXmlNode;

struct TXmlAttribute {
    QString Name;
    QString Value;
};

// Names of elements and attributes match after folding the ASCII letters A-Z to lower case; nothing else is folded.
bool XmlNamesMatch(const QString &a, const QString &b);

// The attributes of one element in order of insertion; owns its items.
class TXmlAttributeList {
public:
    TXmlAttribute *Add(const QString &name, const QString &value);
    TXmlAttribute *Find(const QString &attrName) const;
    int Count() const { return int(m_items.size()); }
    TXmlAttribute *operator[](int index) const { return m_items[size_t(index)].get(); }

private:
    std::vector<std::unique_ptr<TXmlAttribute>> m_items;
};

// An ordered list of nodes. A node's ChildNodes owns its items; the list FindNodes returns only refers to them.
class TXmlNodeList {
public:
    explicit TXmlNodeList(bool ownsItems) : m_ownsItems(ownsItems) {}
    ~TXmlNodeList();
    TXmlNodeList(TXmlNodeList &&other) noexcept;
    TXmlNodeList &operator=(TXmlNodeList &&) = delete;
    TXmlNodeList(const TXmlNodeList &) = delete;
    TXmlNodeList &operator=(const TXmlNodeList &) = delete;

    void Add(TXmlNode *node) { m_items.push_back(node); }
    void Insert(int index, TXmlNode *node);
    int Count() const { return int(m_items.size()); }
    TXmlNode *operator[](int index) const { return m_items[size_t(index)]; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<TXmlNode *> m_items;
    bool m_ownsItems;
};

class TXmlNode {
public:
    explicit TXmlNode(const QString &name = QString()) : NodeName(name) {}
    TXmlNode(const TXmlNode &) = delete;
    TXmlNode &operator=(const TXmlNode &) = delete;

    TXmlAttributeList &Attributes() { return FAttributes; }
    const TXmlAttributeList &Attributes() const { return FAttributes; }

    // Children only, never deeper descendants.
    TXmlNode *Find(const QString &name) const;
    TXmlNode *Find(const QString &name, const QString &attribute) const;
    TXmlNode *Find(const QString &name, const QString &attribute, const QString &value) const;
    TXmlNodeList FindNodes(const QString &name) const;
    bool HasAttribute(const QString &name) const { return FAttributes.Find(name) != nullptr; }
    bool HasChild(const QString &name) const { return Find(name) != nullptr; }

    TXmlNode *AddChild(const QString &name);
    TXmlNode *InsertChild(const QString &name, int index);
    TXmlNode *SetText(const QString &value);
    // Replaces the value of an existing attribute (its name takes this call's letter case) or appends a new one.
    TXmlNode *SetAttribute(const QString &attrName, const QString &value);
    QString AttributeValue(const QString &attrName) const;

    TXmlNode *Parent = nullptr;
    QString NodeName;
    TXmlNodeList ChildNodes{true};
    QString Text;

private:
    TXmlAttributeList FAttributes;
};

// Called by the reader with the document, the node and the element's name or decoded text.
using TXmlOnNodeSetText = std::function<void(TMyXml &sender, TXmlNode &node, const QString &text)>;

class TMyXml {
public:
    TMyXml();
    TMyXml(const TMyXml &) = delete;
    TMyXml &operator=(const TMyXml &) = delete;

    // A fresh document: an unnamed empty root, a declaration with version "1.0", two blanks of indentation.
    void Clear();
    // Throws ConfigError naming the file when it cannot be opened; the document is then unchanged.
    void LoadFromFile(const QString &fileName);
    void LoadFromStream(QIODevice &stream);
    void LoadFromBytes(const QByteArray &bytes);
    void SaveToStream(QIODevice &stream);
    // Throws ConfigError naming the file when it cannot be written.
    void SaveToFile(const QString &fileName);
    // The serialised document; lines end in CR LF, or are joined without a break when Ident is empty.
    QString Text();
    // The bytes SaveToStream writes: UTF-8 with a byte order mark when the declaration's encoding is "utf-8",
    // otherwise the Thai code page 874 without a mark.
    QByteArray Bytes();

    static QString Escape(const QString &text);
    static QString Unescape(const QString &text);

    void DefaultOnNodeSetName(TMyXml &sender, TXmlNode &node, const QString &text);
    void DefaultOnNodeSetText(TMyXml &sender, TXmlNode &node, const QString &text);

    QStringList Lines;
    TXmlOnNodeSetText OnNodeSetText;
    TXmlOnNodeSetText OnNodeSetName;
    // Never null: input without any element leaves the unnamed empty root of Clear().
    std::unique_ptr<TXmlNode> Root;
    std::unique_ptr<TXmlNode> Header;
    QString Ident;

private:
    void Parse(const QString &content);
    void WriteNode(const QString &indent, const TXmlNode &node);
};

} // namespace kgw
