/*
 * Checks the dataset's packet reader and writer against packets the platform itself produced. Each
 * fixture in the shared directory is loaded, written back in binary and in XML, and reloaded, and
 * the copies must match the original. kgwtest::fieldSummary and visibleRows turn a dataset into
 * string lists, so each comparison is between those lists, the change count and the delta bytes.
 * Other cases tie the fields-only packet to an emptied copy, paired binary and XML fixtures to
 * each other, and change-log and wide-string details to known fixture content.
 */
#include "datasetfixtures.h"

#include "dataset/clientdataset.h"
#include "dataset/datapacket.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QtTest>

using namespace kgw;

// The platform's own packets load, and what we write from them loads back the same, in both forms.
class TestDataPackets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // An empty directory means the fixtures are absent, and skipping here skips every case in
        // the class rather than failing each one.
        if (kgwtest::datasnapDir().isEmpty())
            QSKIP("the shared packet fixtures (../shared/fixtures/datasnap) are not on this machine");
    }

    void everyFixtureRoundTrips_data()
    {
        QTest::addColumn<QString>("path");
        // One data row per fixture file, named by its file name, so a failure report points
        // straight at the packet that broke.
        for (const QString &path : kgwtest::datasnapFiles())
            QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
    }

    void everyFixtureRoundTrips()
    {
        QFETCH(QString, path);
        ClientDataSet original;
        original.LoadFromFile(path);
        const QStringList fields = kgwtest::fieldSummary(original);
        const QStringList rows = kgwtest::visibleRows(original);
        QVERIFY(!fields.isEmpty());
        // The change count and delta are taken from the original so the round trips below must
        // carry the pending change log, not only the visible rows.
        const int changes = original.ChangeCount();
        const QByteArray delta = original.Delta();

        ClientDataSet binary;
        // GetData gives the binary form; loading it into a fresh dataset is the binary half of the
        // round trip.
        binary.SetData(original.GetData());
        QCOMPARE(kgwtest::fieldSummary(binary), fields);
        QCOMPARE(kgwtest::visibleRows(binary), rows);
        QCOMPARE(binary.ChangeCount(), changes);
        QCOMPARE(binary.Delta(), delta);

        const QString xml = original.XMLData();
        QDomDocument dom;
        // The XML must parse and have a DATAPACKET root before it is reloaded, so a malformed
        // document fails here with a clear message instead of as a later field mismatch.
        const auto parsed = dom.setContent(xml);
        QVERIFY2(parsed, qPrintable(QStringLiteral("not well-formed XML")));
        QCOMPARE(dom.documentElement().tagName(), QStringLiteral("DATAPACKET"));
        ClientDataSet fromXml;
        // The same SetData entry point that took binary bytes takes the XML text as UTF-8 bytes.
        fromXml.SetData(xml.toUtf8());
        QCOMPARE(kgwtest::fieldSummary(fromXml), fields);
        QCOMPARE(kgwtest::visibleRows(fromXml), rows);
        QCOMPARE(fromXml.ChangeCount(), changes);
        QCOMPARE(fromXml.Delta(), delta);
    }

    // A packet of the fields without the rows is what emptying a copy leaves: the same fields and packet properties.
    void fieldsWithoutRowsAreAnEmptiedCopy_data() { everyFixtureRoundTrips_data(); }

    void fieldsWithoutRowsAreAnEmptiedCopy()
    {
        QFETCH(QString, path);
        ClientDataSet original;
        original.LoadFromFile(path);
        ClientDataSet emptied;
        emptied.SetData(original.GetData());
        emptied.EmptyDataSet();
        // Merging the change log leaves the emptied copy with no pending changes, so its GetData
        // can be compared byte for byte with a fields-only packet.
        emptied.MergeChangeLog();

        ClientDataSet fields;
        fields.SetData(original.GetFieldsData());
        // Zero records and the same field summary show the fields-only packet keeps the columns
        // and drops every row.
        QCOMPARE(fields.RecordCount(), 0);
        QCOMPARE(kgwtest::fieldSummary(fields), kgwtest::fieldSummary(original));
        // A byte-for-byte match also covers the packet properties, which neither the field summary
        // nor the record count would reveal.
        QCOMPARE(original.GetFieldsData(), emptied.GetData());
    }

    void binaryAndXmlFormsAgree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rowCount");
        // Each row names a fixture that exists as both .cds and .xml, with the record count the
        // binary file must hold.
        QTest::newRow("country") << "emb_country" << 18;
        QTest::newRow("customer") << "emb_customer" << 55;
        QTest::newRow("orders") << "emb_orders" << 205;
        QTest::newRow("events") << "emb_events" << 23;
    }

    void binaryAndXmlFormsAgree()
    {
        QFETCH(QString, name);
        QFETCH(int, rowCount);
        const QString base = kgwtest::datasnapDir() + u'/' + name;
        ClientDataSet binary, xml;
        binary.LoadFromFile(base + QStringLiteral(".cds"));
        xml.LoadFromFile(base + QStringLiteral(".xml"));
        // Only the binary side is checked against the expected count; the XML side must then match
        // it row by row below.
        QCOMPARE(binary.RecordCount(), rowCount);
        QCOMPARE(kgwtest::fieldSummary(xml), kgwtest::fieldSummary(binary));
        // The platform writes at most 16 digits into XML, so the last bit of a double may differ.
        QCOMPARE(kgwtest::visibleRows(xml, 15), kgwtest::visibleRows(binary, 15));
    }

    void changeLogShowsCurrentRows()
    {
        // Four inserts, then row 1 edited twice (record 1 -> 5 -> 6); an untouched row at the end.
        ClientDataSet data;
        data.LoadFromFile(kgwtest::datasnapDir() + QStringLiteral("/13_AdtDemo_data.cds"));
        // Six changes: the four inserts plus the two edits of row 1.
        QCOMPARE(data.ChangeCount(), 6);
        QStringList ids, first;
        // Only current rows are visited, so the two edits add no rows: five IDs, the four inserted
        // rows and the untouched one.
        for (data.First(); !data.Eof(); data.Next()) {
            ids << data.FieldByName(QStringLiteral("ID")).AsString();
            first << data.FieldByName(QStringLiteral("FirstName")).AsString();
        }
        QCOMPARE(ids.join(u','), QStringLiteral("1,2,3,5,4"));
        QCOMPARE(first.first(), QStringLiteral("Marco"));

        // Edits of rows that came from the database give original + modified rows in the change packet.
        ClientDataSet country;
        country.LoadFromFile(kgwtest::datasnapDir() + QStringLiteral("/13_data_country.cds"));
        QVERIFY(country.ChangeCount() > 0);
        const DataPacket delta = readBinaryPacket(country.Delta());
        QVERIFY(!delta.rows.empty());
        // Each RowModified entry in the delta must come directly after its RowOriginal partner, so
        // the original and new values travel as an adjacent pair.
        for (size_t i = 0; i < delta.rows.size(); ++i) {
            if (delta.rows[i].status == RowModified)
                QCOMPARE(delta.rows[i - 1].status, quint8(RowOriginal));
        }
    }

    void wideStringsAndDeltaFragment()
    {
        ClientDataSet wide;
        wide.LoadFromFile(kgwtest::datasnapDir() + QStringLiteral("/fitzos_8d2bf29_cdsMemberTeams.cds"));
        QCOMPARE(wide.Fields(0).DataType(), FieldType::WideString);
        QCOMPARE(wide.Fields(0).Def().size, 255); // WIDTH counts bytes in the packet

        // The fragment is read straight through readPacket, without a dataset, so its delta flag,
        // lcid and row status can be checked on the raw packet.
        const DataPacket fragment =
            readPacket(kgwtest::readFileBytes(kgwtest::datasnapDir() + QStringLiteral("/inetx_delta_fragment.xml")));
        QVERIFY(fragment.isDelta);
        QCOMPARE(fragment.lcid, 2057);
        QCOMPARE(fragment.rows.size(), size_t(1));
        QCOMPARE(fragment.rows[0].status, quint8(RowInserted));
    }
};

// No GUI is needed; the tests only build datasets and packets.
QTEST_GUILESS_MAIN(TestDataPackets)
#include "tst_datapackets.moc"
