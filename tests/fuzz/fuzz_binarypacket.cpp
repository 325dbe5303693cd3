// The binary packet reader: gwdata.data, query results and change packets all come to it. What it reads must be
// written and read back the same, and a dataset holding it must give every value.

#include "fuzzing.h"
#include "packetdiff.h"
#include "samplepackets.h"

#include "dataset/clientdataset.h"
#include "dataset/datapacket.h"

using namespace kgw;
using namespace kgwfuzz;

namespace {

void walkDataSet(const QByteArray &input)
{
    ClientDataSet data;
    data.SetData(input);
    for (data.First(); !data.Eof(); data.Next()) {
        for (int i = 0; i < data.FieldCount(); ++i)
            data.Fields(i).AsString();
    }
}

void binaryPacket(const QByteArray &input)
{
    DataPacket packet;
    if (!readsOrRefuses([&] { packet = readBinaryPacket(input); }, {"Invalid data packet"}, "reading the packet"))
        return;
    QByteArray written;
    if (!writesOrDeclines([&] { written = writeBinaryPacket(packet); }))
        return;
    DataPacket again;
    try {
        again = readBinaryPacket(written);
    } catch (const std::exception &e) {
        fault(QStringLiteral("the rewritten packet does not read: %1").arg(QString::fromUtf8(e.what())));
    }
    const QString difference = packetDifference(withSingleByteTexts(packet), again);
    if (!difference.isEmpty())
        fault(QStringLiteral("read, written and read again, the packet changed: ") + difference);
    readsOrRefuses([&] { walkDataSet(input); }, {"Invalid data packet"}, "loading the packet into a dataset");
}

QList<QByteArray> binarySeeds()
{
    return samplePackets(PacketFormat::Binary);
}

} // namespace

KGW_FUZZ_TARGET(binarypacket, binaryPacket, binarySeeds)
