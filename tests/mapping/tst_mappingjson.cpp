/*
 * Qt Test cases for the JSON form of the mapping store. The committed fixture has to equal the
 * export of buildLabMapping's store, and an import followed by an export has to give it back byte
 * for byte. ImportMappingFile writes the binary store file and keeps the previous file as a .bak.
 * A refused import throws with the path of the offending key and leaves both files as they were.
 * Keys missing from the JSON import as nulls, and an export that meets an unreadable nested blob
 * throws, naming its row and field.
 */
#include "labmapping.h"

#include "mapping/mappingjson.h"
#include "mapping/mappingstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kgw;
using namespace mappingtest;

namespace {

// Relative to the fixtures folder; fixturePath adds the source root in front of it.
const QString LabMappingJson = QStringLiteral("mapping/lab_mapping.json");

// In a void helper QVERIFY only returns from the helper, so a failed open skips the write and the
// caller goes on to its own comparison.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class TestMappingJson : public QObject {
    Q_OBJECT
private slots:
    // The committed fixture is the JSON of the store built in code: the other modules' tests import it.
    void exportGivesTheFixture()
    {
        // The other modules' tests import the fixture, so any change in the export shows up here
        // first.
        ClientDataSet tables;
        buildLabMapping(tables);
        const QByteArray json = MappingStoreToJson(tables);
        // On a mismatch the actual export is left in the temp folder so that it can be inspected;
        // the QCOMPARE below then fails.
        if (json != readFile(fixturePath(LabMappingJson)))
            writeFile(QDir::temp().filePath(QStringLiteral("lab_mapping.actual.json")), json);
        QCOMPARE(json, readFile(fixturePath(LabMappingJson)));
    }

    void importThenExportGivesTheSameJson()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwdata.data"));
        const QByteArray fixture = readFile(fixturePath(LabMappingJson));
        // The store lands in a temporary folder that is removed when dir goes out of scope.
        ImportMappingFile(fixture, path);
        QCOMPARE(ExportMappingFile(path), fixture);
    }

    void importKeepsThePreviousFileAsBackup()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwdata.data"));
        const QString backup = path + QStringLiteral(".bak");
        // The first import has no earlier file, so it makes no backup. Each later import moves the
        // file then present to .bak, so the backup holds only the last previous file: after the
        // third import it equals the second file, not the first.
        ImportMappingFile(R"({"tables":[{"table_src_name":"first"}]})", path);
        QVERIFY(!QFile::exists(backup));
        const QByteArray first = readFile(path);

        ImportMappingFile(R"({"tables":[{"table_src_name":"second"}]})", path);
        QCOMPARE(readFile(backup), first);
        const QByteArray second = readFile(path);

        ImportMappingFile(readFile(fixturePath(LabMappingJson)), path);
        QCOMPARE(readFile(backup), second);
    }

    void missingKeysStoreNull()
    {
        ClientDataSet tables;
        MappingStoreFromJson(R"({"tables":[{"table_src_name":"lab_head","mapping_fields":[{"srcFieldName":"hn",
                             "TransferTrackData":[{"Track":"ORDER-ENTRY"}]}]}]})",
                             tables);
        // An import leaves no change log behind.
        QCOMPARE(tables.ChangeCount(), 0);
        // Keys absent from the JSON become null fields, not empty texts, at all three nesting
        // levels. Exported again, a null field is written as null and a null blob as an empty
        // array.
        QVERIFY(tables.FieldByName(QStringLiteral("activate")).IsNull());
        QVERIFY(tables.FieldByName(QStringLiteral("id")).IsNull());
        ClientDataSet fields;
        ReadNestedTable(tables, QStringLiteral("mapping_fields"), fields, MappingLayout::Fields);
        QVERIFY(fields.FieldByName(QStringLiteral("Async")).IsNull());
        QVERIFY(fields.FieldByName(QStringLiteral("AsyncTrackData")).IsNull());
        ClientDataSet tracks;
        ReadNestedTable(fields, QStringLiteral("TransferTrackData"), tracks, MappingLayout::Tracks);
        QCOMPARE(tracks.FieldByName(QStringLiteral("Track")).AsString(), QStringLiteral("ORDER-ENTRY"));
        QVERIFY(tracks.FieldByName(QStringLiteral("TrackEnable")).IsNull());

        const QByteArray json = MappingStoreToJson(tables);
        QVERIFY(json.contains("\"activate\": null"));
        QVERIFY(json.contains("\"AsyncTrackData\": []"));
    }

    void importRefusesWhatTheLayoutCannotHold_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        // Each row pairs an input with a fragment the error message must contain. Indices in the
        // path count from 0, so tables[1].mapping_fields[1] is the second field mapping of the
        // second table.
        QTest::newRow("not JSON") << QByteArray("{\"tables\": [") << "JSON: ";
        QTest::newRow("not an object") << QByteArray("[]") << "JSON: must be an object";
        QTest::newRow("unknown top key") << QByteArray(R"({"tables":[],"version":2})") << "unknown key 'version'";
        QTest::newRow("tables not an array") << QByteArray(R"({"tables":{}})") << "tables: must be an array";
        QTest::newRow("row not an object") << QByteArray(R"({"tables":[1]})") << "tables[0]: must be an object";
        // Keys are matched with their case, so "Activate" is refused although "activate" is a
        // table field.
        QTest::newRow("table key of another case")
            << QByteArray(R"({"tables":[{"Activate":"Y"}]})") << "tables[0]: unknown key 'Activate'";
        QTest::newRow("field mapping key")
            << QByteArray(R"({"tables":[{},{"mapping_fields":[{"Acheck":"Y"},{"Acheks":"Y"}]}]})")
            << "tables[1].mapping_fields[1]: unknown key 'Acheks'";
        QTest::newRow("track key")
            << QByteArray(R"({"tables":[{"mapping_fields":[{"AsyncTrackData":[{"Track":"INIT","Value":"1"}]}]}]})")
            << "tables[0].mapping_fields[0].AsyncTrackData[0]: unknown key 'Value'";
        // Every key is checked against its own level's layout; a field-mapping key on a table row
        // is unknown there.
        QTest::newRow("field of another layout")
            << QByteArray(R"({"tables":[{"srcFieldName":"hn"}]})") << "unknown key 'srcFieldName'";
        QTest::newRow("id as text") << QByteArray(R"({"tables":[{"id":"1"}]})") << "tables[0].id: must be a whole";
        QTest::newRow("id fraction") << QByteArray(R"({"tables":[{"id":1.5}]})") << "tables[0].id: must be a whole";
        // 4294967296 is 2^32, outside the 32-bit range that a whole-number id is read into.
        QTest::newRow("id too large") << QByteArray(R"({"tables":[{"id":4294967296}]})")
                                      << "tables[0].id: must be a whole";
        // activate is one character wide (see the layout test of the store), so "YY" is refused
        // instead of being cut.
        QTest::newRow("flag too long") << QByteArray(R"({"tables":[{"activate":"YY"}]})")
                                       << "tables[0].activate: is longer than the field's 1";
        QTest::newRow("number as text") << QByteArray(R"({"tables":[{"SyncType":1}]})")
                                        << "tables[0].SyncType: must be a text";
        QTest::newRow("rows where a memo goes")
            << QByteArray(R"({"tables":[{"srcCondition":[]}]})") << "tables[0].srcCondition: must be a text";
        QTest::newRow("text where rows go")
            << QByteArray(R"({"tables":[{"mapping_fields":"hn"}]})") << "tables[0].mapping_fields: must be an array";
        // Characters of another script next to Thai ones make the text unfit for the single-byte
        // Thai code page the store uses.
        QTest::newRow("text outside the Thai code page")
            << QStringLiteral(R"({"tables":[{"mapping_fields":[{"TransferFixSTRValue":"ผล 化验"}]}]})").toUtf8()
            << "tables[0].mapping_fields[0].TransferFixSTRValue: holds characters";
    }

    // A refused import names the place and leaves the store and its backup as they were.
    void importRefusesWhatTheLayoutCannotHold()
    {
        // Each case starts from a valid store, so there are file bytes that must stay unchanged.
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwdata.data"));
        // This import into an empty folder makes no backup, which the last check relies on.
        ImportMappingFile(readFile(fixturePath(LabMappingJson)), path);
        const QByteArray before = readFile(path);

        try {
            ImportMappingFile(json, path);
            QFAIL("the import was accepted");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
        QCOMPARE(readFile(path), before);
        // No .bak after the refused import shows that it failed before the old file was moved.
        QVERIFY(!QFile::exists(path + QStringLiteral(".bak")));
    }

    void exportNamesAnUnreadableNestedTable()
    {
        ClientDataSet tables;
        buildSyncTypeRows(
            tables, {{QStringLiteral("a"), QStringLiteral("Track")}, {QStringLiteral("b"), QStringLiteral("Track")}});
        // The garbage blob goes into the second row, so the message has to carry index 1.
        tables.Last();
        tables.Edit();
        tables.FieldByName(QStringLiteral("mapping_fields")).SetAsBytes("garbage");
        tables.Post();
        try {
            MappingStoreToJson(tables);
            QFAIL("exported an unreadable blob");
        } catch (const std::exception &e) {
            // The message begins with the place; whatever follows comes from the nested read.
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QLatin1String("tables[1].mapping_fields: ")), e.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestMappingJson)
#include "tst_mappingjson.moc"
