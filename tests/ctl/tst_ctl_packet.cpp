// kovragw-ctl packet dump|xml|convert, run as a process on packets written here.

#include "ctlprocess.h"
#include "dataset/clientdataset.h"
#include "dataset/datapacket.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace kgw;

namespace {

using Run = kgwtest::CtlRun;

Run ctl(const QStringList &args)
{
    return kgwtest::runKovragwCtl(args);
}

// Sets only name, type, size and decimals; every other FieldDef member keeps its default, so the
// caller marks keys itself, as with id below.
FieldDef def(const char *name, FieldType type, int size = 0, int decimals = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    d.decimals = decimals;
    return d;
}

// One row with a value of every kind the JSON form distinguishes, one row of nulls, and a row deleted since.
QByteArray samplePacket()
{
    ClientDataSet tracks;
    // The nested set for the DataSet column: two string fields and one row, whose GetData bytes
    // become the tracks value of the first packet row.
    tracks.FieldDefs() = {def("Track", FieldType::String, 100), def("TrackEnable", FieldType::String, 1)};
    tracks.CreateDataSet();
    tracks.Append();
    tracks.Fields(0).SetAsString(QStringLiteral("ORDER"));
    tracks.Fields(1).SetAsString(QStringLiteral("Y"));
    tracks.Post();

    DataPacket packet;
    FieldDef key = def("id", FieldType::Integer);
    key.inKey = true;
    for (const FieldDef &d :
         {key, def("big", FieldType::LargeInt), def("ratio", FieldType::Float), def("amount", FieldType::FMTBcd, 12, 2),
          def("ok", FieldType::Boolean), def("born", FieldType::Date), def("at", FieldType::Time),
          def("stamp", FieldType::DateTime), def("name", FieldType::WideString, 50), def("note", FieldType::Memo),
          def("picture", FieldType::Blob), def("tracks", FieldType::DataSet)}) {
        // Column order here is the value order of every PacketRow; tracks must stay last because
        // the nested columns below are attached to columns.back().
        packet.columns.push_back(columnFromDef(d));
    }
    for (const FieldDef &d : tracks.FieldDefs())
        packet.columns.back().nested.push_back(columnFromDef(d));
    PacketRow full;
    // Twelve values, one per column. 9007199254740993 is 2^53 + 1, which no double holds exactly,
    // so the dump test can tell whether the value was kept as an integer. The blob is built with
    // an explicit length of 2 so its leading zero byte is kept.
    full.values = {1,
                   qlonglong(Q_INT64_C(9007199254740993)),
                   0.5,
                   QStringLiteral("-12.50"),
                   true,
                   QDate(2026, 3, 4),
                   QTime(5, 6, 7, 8),
                   QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8), Qt::UTC),
                   QStringLiteral("ครีเอตินิน \"q\""),
                   QStringLiteral("line1\nline2"),
                   QByteArray("\x00\xFF", 2),
                   tracks.GetData()};
    PacketRow empty;
    // Key 2 followed by eleven default QVariants; the dump test expects these as explicit JSON
    // nulls.
    empty.values = {2, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    // The third row copies the null row and changes only its key, to 3.
    PacketRow gone = empty;
    gone.values[0] = 3;
    packet.rows = {full, empty, gone};
    // Row 3 gets RowDeleted here and RowInserted added after the change log is set, so it carries
    // both flags; dump leaves it out, as its row count of 2 shows.
    packet.rows[2].status = RowDeleted;
    packet.rows[0].status = packet.rows[1].status = RowInserted;
    // Written as given; the xml test expects these twelve numbers back, space-separated, in the
    // CHANGE_LOG attribute.
    packet.changeLog = {1, 0, 4, 2, 0, 4, 3, 0, 4, 3, 0, 2};
    packet.rows[2].status |= RowInserted;
    return writeBinaryPacket(packet);
}

} // namespace

class TestCtlPacket : public QObject {
    Q_OBJECT

private slots:
    // Writes sample.cds once into m_dir, which lives as long as the test object, so every later
    // test function reads the same packet; QFile flushes and closes when it leaves scope.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile file(m_dir.filePath(QStringLiteral("sample.cds")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(samplePacket());
    }

    void dumpPrintsFieldsAndVisibleRows()
    {
        const Run run =
            ctl({QStringLiteral("packet"), QStringLiteral("dump"), m_dir.filePath(QStringLiteral("sample.cds"))});
        QCOMPARE(run.exitCode, 0);
        QJsonParseError error;
        const QJsonObject doc = QJsonDocument::fromJson(run.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);

        const QJsonArray fields = doc.value(QLatin1String("fields")).toArray();
        // The nested tracks column counts as one field; its own two fields do not appear at this
        // level.
        QCOMPARE(fields.size(), 12);
        const QJsonObject id = fields[0].toObject();
        QCOMPARE(id.value(QLatin1String("name")).toString(), QStringLiteral("id"));
        QCOMPARE(id.value(QLatin1String("type")).toString(), QStringLiteral("i4"));
        // isNull is false for an absent key, so width and subtype must be present as JSON null on
        // the integer key column.
        QVERIFY(id.value(QLatin1String("width")).isNull());
        QCOMPARE(id.value(QLatin1String("key")).toBool(), true);
        QVERIFY(id.value(QLatin1String("subtype")).isNull());
        // Expected type for each column in packet order. Memo and Blob both appear as bin.hex and
        // differ only by the Text subtype checked on note.
        const QStringList types =
            QStringLiteral("i4 i8 r8 fixedFMT boolean date time dateTime string.uni bin.hex bin.hex nested")
                .split(u' ');
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(fields[i].toObject().value(QLatin1String("type")).toString(), types[i]);
        QCOMPARE(fields[8].toObject().value(QLatin1String("width")).toInt(), 50);
        QCOMPARE(fields[9].toObject().value(QLatin1String("subtype")).toString(), QStringLiteral("Text"));
        QCOMPARE(fields[3].toObject().value(QLatin1String("key")).toBool(), false);

        const QJsonArray rows = doc.value(QLatin1String("rows")).toArray();
        QCOMPARE(rows.size(), 2); // the deleted row is not shown
        const QJsonObject row = rows[0].toObject();
        QCOMPARE(row.value(QLatin1String("id")).toInteger(), 1);
        // toInteger reads the exact 64-bit value, so this comparison fails if the dump passed the
        // number through a double.
        QCOMPARE(row.value(QLatin1String("big")).toInteger(), Q_INT64_C(9007199254740993));
        QCOMPARE(row.value(QLatin1String("ratio")).toDouble(), 0.5);
        QCOMPARE(row.value(QLatin1String("amount")).toString(), QStringLiteral("-12.50"));
        QCOMPARE(row.value(QLatin1String("ok")).toBool(), true);
        QCOMPARE(row.value(QLatin1String("born")).toString(), QStringLiteral("2026-03-04"));
        // Times keep their milliseconds, and the DateTime value, although built in UTC, is written
        // without a zone suffix.
        QCOMPARE(row.value(QLatin1String("at")).toString(), QStringLiteral("05:06:07.008"));
        QCOMPARE(row.value(QLatin1String("stamp")).toString(), QStringLiteral("2026-03-04T05:06:07.008"));
        QCOMPARE(row.value(QLatin1String("name")).toString(), QStringLiteral("ครีเอตินิน \"q\""));
        QCOMPARE(row.value(QLatin1String("note")).toString(), QStringLiteral("line1\nline2"));
        // A blob value is an object with a base64 member, not a bare string.
        QCOMPARE(row.value(QLatin1String("picture")).toObject().value(QLatin1String("base64")).toString(),
                 QStringLiteral("AP8="));
        const QJsonArray tracks = row.value(QLatin1String("tracks")).toArray();
        QCOMPARE(tracks.size(), 1);
        QCOMPARE(tracks[0].toObject().value(QLatin1String("Track")).toString(), QStringLiteral("ORDER"));
        const QJsonObject nulls = rows[1].toObject();
        // contains and isNull together require each listed name to be present with a JSON null
        // rather than left out.
        for (const QString &name : QStringLiteral("big amount stamp note picture tracks").split(u' '))
            QVERIFY2(nulls.value(name).isNull() && nulls.contains(name), qPrintable(name));
    }

    // Converting binary to XML and back to binary must reproduce the original file byte for byte,
    // and dumping the XML must give the same output as dumping the binary.
    void xmlAndConvertKeepThePacket()
    {
        const QString binary = m_dir.filePath(QStringLiteral("sample.cds"));
        const Run xml = ctl({QStringLiteral("packet"), QStringLiteral("xml"), binary});
        QCOMPARE(xml.exitCode, 0);
        QDomDocument dom;
        // setContent fails on malformed XML, so this checks that the whole output parses.
        QVERIFY(bool(dom.setContent(xml.out)));
        QVERIFY(xml.out.contains("CHANGE_LOG=\"1 0 4 2 0 4 3 0 4 3 0 2\""));

        const QString asXml = m_dir.filePath(QStringLiteral("sample.xml"));
        const QString back = m_dir.filePath(QStringLiteral("back.cds"));
        // --xml selects XML output; the second convert, without it, writes binary.
        QCOMPARE(
            ctl({QStringLiteral("packet"), QStringLiteral("convert"), binary, asXml, QStringLiteral("--xml")}).exitCode,
            0);
        QCOMPARE(ctl({QStringLiteral("packet"), QStringLiteral("convert"), asXml, back}).exitCode, 0);
        QFile original(binary), converted(back);
        QVERIFY(original.open(QIODevice::ReadOnly) && converted.open(QIODevice::ReadOnly));
        QCOMPARE(converted.readAll(), original.readAll());
        // XML input is recognised from its content
        QCOMPARE(ctl({QStringLiteral("packet"), QStringLiteral("dump"), asXml}).out,
                 ctl({QStringLiteral("packet"), QStringLiteral("dump"), binary}).out);
    }

    void badInputIsReported()
    {
        const QString junk = m_dir.filePath(QStringLiteral("junk.cds"));
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first 100 bytes of a valid packet: the file can be read but is rejected as a packet,
        // with exit code 1.
        file.write(samplePacket().left(100));
        file.close();
        Run run = ctl({QStringLiteral("packet"), QStringLiteral("dump"), junk});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errText().contains(QLatin1String("Invalid data packet")), qPrintable(run.errText()));
        run = ctl({QStringLiteral("packet"), QStringLiteral("xml"), m_dir.filePath(QStringLiteral("none.cds"))});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.errText().contains(QLatin1String("none.cds")));
        // convert with only one path and an unknown subcommand are usage errors with exit code 2.
        QCOMPARE(ctl({QStringLiteral("packet"), QStringLiteral("convert"), junk}).exitCode, 2);
        QCOMPARE(ctl({QStringLiteral("packet"), QStringLiteral("frobnicate")}).exitCode, 2);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCtlPacket)
#include "tst_ctl_packet.moc"
