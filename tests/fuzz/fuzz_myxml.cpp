// The XML model's reader: gwconfig.xml is edited by hand. Every input must read without a fault, and a tree the
// writer can hold must be written as a text that reads back to the same tree.

#include "fuzzing.h"

#include "config/configfile.h"
#include "config/myxml.h"

#include <utility>
#include <vector>

using namespace kgw;
using namespace kgwfuzz;

namespace {

QString describeNode(const TXmlNode &node)
{
    QString text = QLatin1Char('<') + node.NodeName;
    for (int i = 0; i < node.Attributes().Count(); ++i)
        text += QStringLiteral(" [%1]=[%2]").arg(node.Attributes()[i]->Name, node.Attributes()[i]->Value);
    return text + QStringLiteral("> text [%1], %2 children").arg(node.Text).arg(node.ChildNodes.Count());
}

bool sameNode(const TXmlNode &a, const TXmlNode &b)
{
    if (a.NodeName != b.NodeName || a.Text != b.Text || a.ChildNodes.Count() != b.ChildNodes.Count() ||
        a.Attributes().Count() != b.Attributes().Count())
        return false;
    for (int i = 0; i < a.Attributes().Count(); ++i) {
        if (a.Attributes()[i]->Name != b.Attributes()[i]->Name || a.Attributes()[i]->Value != b.Attributes()[i]->Value)
            return false;
    }
    return true;
}

// Walks both trees without recursion: a file may nest elements far deeper than the stack would allow.
QString treeDifference(const TXmlNode &a, const TXmlNode &b)
{
    std::vector<std::pair<const TXmlNode *, const TXmlNode *>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (!sameNode(*x, *y))
            return describeNode(*x) + QStringLiteral(" / ") + describeNode(*y);
        for (int i = 0; i < x->ChildNodes.Count(); ++i)
            pending.emplace_back(x->ChildNodes[i], y->ChildNodes[i]);
    }
    return QString();
}

bool plainName(const QString &name)
{
    return !name.contains(u' ') && !name.contains(u'>') && !name.contains(u'"') && !name.startsWith(u'/') &&
           !name.endsWith(u'/');
}

// The lenient reader also builds trees that no writer could produce, and that the writer therefore cannot write
// back: a double quote inside an attribute value (an odd quote in the file), an element name with a blank, quote or
// slash where markup goes, or text beside child elements (the reader keeps only the text after the last empty
// child). The writer indents every level, so its text grows with the square of the depth: a file nested thousands
// of levels deep reads fine but cannot be written back. The program writes only its default file and reads only
// the text of leaf elements, so such trees are checked for faults while reading, not for the round trip.
constexpr int kWritableDepth = 200;

bool writable(const TXmlNode &root)
{
    std::vector<std::pair<const TXmlNode *, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > kWritableDepth || !plainName(node->NodeName) ||
            (!node->Text.isEmpty() && node->ChildNodes.Count() > 0))
            return false;
        for (int i = 0; i < node->Attributes().Count(); ++i) {
            const TXmlAttribute *attribute = node->Attributes()[i];
            if (attribute->Name.contains(u'=') || attribute->Name.contains(u'"') || attribute->Value.contains(u'"'))
                return false;
        }
        for (const TXmlNode *child : node->ChildNodes)
            pending.emplace_back(child, depth + 1);
    }
    return true;
}

void myXml(const QByteArray &input)
{
    TMyXml first;
    first.LoadFromBytes(input);
    if (!writable(*first.Header) || !writable(*first.Root))
        return;
    const QString text = first.Text();
    TMyXml second;
    second.LoadFromBytes(text.toUtf8());
    QString difference = treeDifference(*first.Header, *second.Header);
    if (difference.isEmpty())
        difference = treeDifference(*first.Root, *second.Root);
    if (!difference.isEmpty())
        fault(QStringLiteral("read, written and read again, the tree changed: ") + difference);
}

QList<QByteArray> configSeeds()
{
    return {DefaultConfigBytes(ConfigSection::Kovra), DefaultConfigBytes(ConfigSection::Gateway),
            QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Configuration>\r\n"
                              "  <MAX_ATTEMPTS>10</MAX_ATTEMPTS>\r\n"
                              "  <KovraConfig ADDRESS=\"10.0.0.5\" USER=\"root\" PASSWORD=\"a&amp;b\">\r\n"
                              "    <ADDRESS>10.0.0.5</ADDRESS>\r\n    <PORT>3307</PORT>\r\n"
                              "    <PASSWORD>s&lt;e&gt;c&quot;r&apos;t</PASSWORD>\r\n  </KovraConfig>\r\n"
                              "  <ExtConfig ADDRESS=\"lis\" DATABASE=\"gw\"/>\r\n  <!-- note -->\r\n"
                              "</Configuration>\r\n"),
            QByteArrayLiteral("<?xml version=\"1.0\"?>\r\n<!DOCTYPE Configuration [<!ENTITY e \"x\">]>\r\n"
                              "<?editor keep?>\r\n<Configuration>\r\n  <KovraConfig>\r\n"
                              "    <!-- read-only user -->\r\n    <USER>ro</USER>\r\n"
                              "    <PASSWORD><!-- was: a--b -->s<![CDATA[<&>]]>t<?v 1?></PASSWORD>\r\n"
                              "  </KovraConfig>\r\n</Configuration>\r\n<!-- end\r\n -->\r\n")};
}

} // namespace

KGW_FUZZ_TARGET(myxml, myXml, configSeeds)
