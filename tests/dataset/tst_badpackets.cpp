#include "datasetfixtures.h"

#include "dataset/clientdataset.h"
#include "dataset/datapacket.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

using namespace kgw;

namespace {

enum class Outcome { Loaded, Refused, WrongError };

// Loads the bytes and, when they load, uses the dataset the way callers do. Anything but a clean load or an
// "Invalid data packet" error is a fault; a crash or an out-of-bounds read ends the test run (under ASan too).
Outcome tryLoad(const QByteArray &bytes, QString *message = nullptr)
{
    ClientDataSet data;
    try {
        data.SetData(bytes);
    } catch (const std::runtime_error &e) {
        const QString what = QString::fromUtf8(e.what());
        if (message)
            *message = what;
        return what.startsWith(QLatin1String("Invalid data packet")) ? Outcome::Refused : Outcome::WrongError;
    }
    try {
        for (data.First(); !data.Eof(); data.Next()) {
            for (int i = 0; i < data.FieldCount(); ++i)
                data.Fields(i).AsString();
        }
        data.GetData();
        data.XMLData();
        data.Delta();
    } catch (const std::exception &) {
        // a packet that loads may still hold values our writer refuses; a clean error is fine
    }
    return Outcome::Loaded;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray header(quint16 columns, quint32 rows)
{
    QByteArray h = le32(0xBDE01996u);
    h += QByteArray("\x02\x00\x00\x00", 4) + le32(24);
    h += QByteArray(2, '\0');
    qToLittleEndian(columns, h.data() + 12);
    h += le32(rows) + le32(3) + QByteArray(2, '\0');
    return h;
}

QByteArray descriptor(const char *name, quint32 type, const QByteArray &params = QByteArray(2, '\0'))
{
    return QByteArray(1, char(qstrlen(name))) + name + le32(type) + QByteArray(2, '\0') + params;
}

} // namespace

class TestBadPackets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (kgwtest::datasnapDir().isEmpty())
            QSKIP("the shared packet fixtures (../shared/fixtures/datasnap) are not on this machine");
    }

    // Every prefix of a packet is refused cleanly. By default files up to 8 KB are cut at every offset; larger ones at
    // every offset of their first 2 KB and last 64 bytes, and at offsets spread over the rest (fewer for the largest
    // files, to bound the run). KGW_FUZZ_FULL=1 cuts files up to 128 KB at every offset, and the two large event
    // files at every offset of their first 64 KB and last 512 bytes plus 2,000 more (set QTEST_FUNCTION_TIMEOUT).
    void truncatedFixturesAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString &path : kgwtest::datasnapFiles())
            QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
    }

    void truncatedFixturesAreRefused()
    {
        QFETCH(QString, path);
        const QByteArray bytes = kgwtest::readFileBytes(path);
        const bool xml = looksLikeXmlPacket(bytes);
        // An XML document is complete once its last tag closes; only what comes after may be cut harmlessly.
        const qsizetype complete = xml ? bytes.lastIndexOf('>') + 1 : bytes.size();
        const bool full = qEnvironmentVariableIntValue("KGW_FUZZ_FULL") != 0;
        const qsizetype whole = full ? 128 * 1024 : 8 * 1024;
        const qsizetype head = full ? 64 * 1024 : 2048;
        const qsizetype tail = full ? 512 : 64;
        const qsizetype spread =
            full ? 2000 : std::clamp<qsizetype>(qsizetype(60) * 1024 * 1024 / bytes.size(), 50, 1500);
        QList<qsizetype> cuts;
        for (qsizetype n = 0; n < bytes.size(); ++n) {
            if (bytes.size() <= whole || n < head || n >= bytes.size() - tail)
                cuts.append(n);
        }
        if (bytes.size() > whole) {
            for (qsizetype i = 0; i < spread; ++i)
                cuts.append(head + (bytes.size() - head - tail) * i / spread);
        }
        for (qsizetype n : cuts) {
            QString message;
            const Outcome outcome = tryLoad(bytes.left(n), &message);
            if (outcome == Outcome::WrongError)
                QFAIL(qPrintable(QStringLiteral("cut at %1: unexpected error '%2'").arg(n).arg(message)));
            if (outcome == Outcome::Loaded && n < complete)
                QFAIL(qPrintable(QStringLiteral("cut at %1 of %2 bytes loaded").arg(n).arg(bytes.size())));
        }
    }

    // A few thousand random damages: flipped bytes, huge lengths and counts, bytes inserted and removed.
    void mutatedFixturesNeverCrash()
    {
        QRandomGenerator random(20261212);
        QList<QByteArray> seeds;
        for (const QString &path : kgwtest::datasnapFiles()) {
            const QByteArray bytes = kgwtest::readFileBytes(path);
            if (bytes.size() <= 24 * 1024)
                seeds.append(bytes);
        }
        // The XML form of packets with a change log, which no shared XML fixture has.
        for (const char *name : {"13_AdtDemo_data.cds", "emb_Products.cds", "13_data_country.cds"}) {
            ClientDataSet data;
            data.LoadFromFile(kgwtest::datasnapDir() + u'/' + QString::fromLatin1(name));
            seeds.append(data.XMLData().toUtf8());
        }
        QVERIFY(!seeds.isEmpty());
        static const quint32 hostile[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x0000FFFFu, 0x00010000u, 0};
        int loaded = 0, refused = 0;
        for (int i = 0; i < 4000; ++i) {
            QByteArray bytes = seeds[random.bounded(qsizetype(seeds.size()))];
            const int damages = 1 + random.bounded(4);
            for (int k = 0; k < damages && bytes.size() > 8; ++k) {
                const qsizetype at = random.bounded(bytes.size() - 4);
                switch (random.bounded(4)) {
                case 0:
                    bytes[at] = char(random.bounded(256));
                    break;
                case 1:
                    qToLittleEndian(hostile[random.bounded(6)], bytes.data() + at);
                    break;
                case 2:
                    bytes.insert(at, char(random.bounded(256)));
                    break;
                default:
                    bytes.remove(at, 1 + random.bounded(8));
                    break;
                }
            }
            QString message;
            const Outcome outcome = tryLoad(bytes, &message);
            if (outcome == Outcome::WrongError)
                QFAIL(qPrintable(QStringLiteral("mutation %1: unexpected error '%2'").arg(i).arg(message)));
            (outcome == Outcome::Loaded ? loaded : refused)++;
        }
        qInfo("%d mutated packets loaded, %d refused", loaded, refused);
        QVERIFY(refused > 0);
    }

    void hostileShapesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray intField = descriptor("a", 0x00010004) + QByteArray(2, '\0'); // + packet params
        QTest::newRow("four billion rows")
            << header(1, 0xFFFFFFFFu) + intField + QByteArray("\x00\x00\x01\x00\x00\x00", 6);
        QTest::newRow("more columns than bytes") << header(0xFFFF, 1) + intField;
        QByteArray hugeLog =
            QByteArray("\x01\x00", 2) + QByteArray("\x0A") + "CHANGE_LOG" + le32(0x00820004) + le32(0x40000000);
        QTest::newRow("huge change log") << header(1, 0) + descriptor("a", 0x00010004) + hugeLog;
        QTest::newRow("huge blob length") << header(1, 1) + descriptor("b", 0x004B0004) + QByteArray(2, '\0') +
                                                 QByteArray(2, '\0') + le32(0x7FFFFFF0u);
        QByteArray deep = header(0xFFFF, 0);
        for (int i = 0; i < 2000; ++i)
            deep += descriptor("n", 0x050E0000u | quint32(0xFFFF - 1 - i));
        QTest::newRow("nested tables nested forever") << deep;
        QTest::newRow("change log naming missing rows") << header(1, 0) + descriptor("a", 0x00010004) +
                                                               QByteArray("\x01\x00\x0A", 3) + "CHANGE_LOG" +
                                                               le32(0x00820004) + le32(3) + le32(7) + le32(0) + le32(4);
        QTest::newRow("zero-length name") << header(1, 0) + QByteArray(1, '\0') + le32(0x00010004);
        QTest::newRow("xml without fields") << QByteArray("<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>");
        QTest::newRow("xml bad number") << QByteArray(
            "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/></FIELDS><PARAMS/>"
            "</METADATA><ROWDATA><ROW a=\"12x\"/></ROWDATA></DATAPACKET>");
        QTest::newRow("xml change log naming missing rows")
            << QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/></FIELDS>"
                          "<PARAMS CHANGE_LOG=\"1 0 4 0 9 8\"/></METADATA><ROWDATA><ROW RowState=\"4\" a=\"1\"/>"
                          "</ROWDATA></DATAPACKET>");
        QTest::newRow("xml entity bomb") << QByteArray(
            "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><DATAPACKET><METADATA><FIELDS>"
            "<FIELD attrname=\"a\" fieldtype=\"string\"/></FIELDS></METADATA><ROWDATA>"
            "<ROW a=\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\" RowState=\"999\"/></ROWDATA></DATAPACKET>");
    }

    void hostileShapesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QString message;
        QCOMPARE(tryLoad(bytes, &message), Outcome::Refused);
        QVERIFY2(message.startsWith(QLatin1String("Invalid data packet")), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestBadPackets)
#include "tst_badpackets.moc"
