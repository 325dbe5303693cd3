// The XML packet reader: packets written by hand or by other programs in their XML form. What it reads must come
// back the same from its own XML form and from the binary form the program stores.

#include "fuzzing.h"
#include "packetdiff.h"
#include "samplepackets.h"

#include "dataset/datapacket.h"

using namespace kgw;
using namespace kgwfuzz;

namespace {

void readBackSame(const DataPacket &packet, const QByteArray &written, DataPacket (*read)(const QByteArray &),
                  const char *form)
{
    DataPacket again;
    try {
        again = read(written);
    } catch (const std::exception &e) {
        fault(QStringLiteral("the packet's %1 form does not read: %2")
                  .arg(QLatin1String(form), QString::fromUtf8(e.what())));
    }
    const QString difference = packetDifference(packet, again);
    if (!difference.isEmpty())
        fault(QStringLiteral("read, written in %1 form and read again, the packet changed: %2")
                  .arg(QLatin1String(form), difference));
}

void xmlPacket(const QByteArray &input)
{
    DataPacket packet;
    if (!readsOrRefuses([&] { packet = readXmlPacket(input); }, {"Invalid data packet"}, "reading the packet"))
        return;
    QByteArray xml;
    if (writesOrDeclines([&] { xml = writeXmlPacket(packet); }))
        readBackSame(packet, xml, readXmlPacket, "XML");
    QByteArray binary;
    if (writesOrDeclines([&] { binary = writeBinaryPacket(packet); }))
        readBackSame(withSingleByteTexts(packet), binary, readBinaryPacket, "binary");
}

QList<QByteArray> xmlSeeds()
{
    return samplePackets(PacketFormat::Xml);
}

} // namespace

KGW_FUZZ_TARGET(xmlpacket, xmlPacket, xmlSeeds)
