// The XML model's reader: gwconfig.xml is edited by hand. Whatever tree it reads, the writer must write a text that
// reads back to the same tree.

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

void myXml(const QByteArray &input)
{
    TMyXml first;
    first.LoadFromBytes(input);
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
                              "</Configuration>\r\n")};
}

} // namespace

KGW_FUZZ_TARGET(myxml, myXml, configSeeds)
