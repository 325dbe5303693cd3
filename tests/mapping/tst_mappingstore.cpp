/*
 * Checks the mapping store's binary file and its nested tables against the layouts of
 * MappingLayoutFields. The helpers turn field definitions and row orders into plain text, so that
 * QCOMPARE shows a difference field by field or row by row. Most tests build a store in code with
 * buildLabMapping or buildSyncTypeRows, save it with SaveMappingStore into a temporary folder,
 * load it back and read down the nesting with ReadNestedTable. Others write files directly, with
 * SaveToFile or by hand, to see how loading and the pass order cope with change logs, garbage and
 * fields a file lacks.
 */
#include "labmapping.h"

#include "mapping/mappingjson.h"
#include "mapping/mappingstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace kgw;
using namespace mappingtest;

namespace {

// Names the four types the mapping layouts use; any other type shows its enum number, so an
// unexpected type still fails the comparison visibly.
QString typeName(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
        return QStringLiteral("int");
    case FieldType::String:
        return QStringLiteral("text");
    case FieldType::Memo:
        return QStringLiteral("memo");
    case FieldType::Blob:
        return QStringLiteral("blob");
    default:
        return QStringLiteral("other(%1)").arg(int(type));
    }
}

// "name type width subtype" per field, one field per line, so a mismatch shows the field at once.
QString describe(const QList<FieldDef> &defs)
{
    QStringList lines;
    // The first arg fills %1 and %2 at once, and the later calls fill %3 and %4. The subtype comes
    // last, so a field without a subtype gives a line ending in a space, as the expected strings
    // show.
    for (const FieldDef &def : defs)
        lines << QStringLiteral("%1 %2 %3 %4").arg(def.name, typeName(def.type)).arg(def.size).arg(def.subtype);
    return lines.join(QLatin1Char('\n'));
}

QList<FieldDef> loadedDefs(ClientDataSet &dataSet)
{
    // Taken from the open dataset's fields. After SetData these are the definitions the packet
    // carried, not the ones set through FieldDefs.
    QList<FieldDef> defs;
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        defs << dataSet.Fields(i).Def();
    return defs;
}

QString text(ClientDataSet &dataSet, const char *field)
{
    return dataSet.FieldByName(QLatin1String(field)).AsString();
}

QStringList visitOrder(ClientDataSet &tables)
{
    QStringList names;
    // Runs from First to Eof in the dataset's current order, so it reflects UsePassOrder when that
    // was called. It leaves the cursor past the last row.
    for (tables.First(); !tables.Eof(); tables.Next())
        names << text(tables, "table_src_name");
    return names;
}

// Single-byte Thai code page: U+0E01..U+0E5B sit at 0xA1..0xFB.
QByteArray cp874(const QString &thai)
{
    QByteArray bytes;
    // One byte per character. It is used only to search the saved file for the bytes the store
    // writes, so the text must be Thai only.
    for (const QChar c : thai)
        bytes.append(char(c.unicode() - 0x0E01 + 0xA1));
    return bytes;
}

} // namespace

class TestMappingStore : public QObject {
    Q_OBJECT
private slots:
    void layoutsAsStored_data()
    {
        // The layout is passed as an int because the data column needs a type that QTest can hold.
        // Memo fields carry the subtype Text, blob fields Binary, and fields without a subtype end
        // in a space.
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("expected");
        QTest::newRow("table mappings") << int(MappingLayout::Tables)
                                        << QStringLiteral("id int 0 \n"
                                                          "table_src_name text 200 \n"
                                                          "table_target_name text 200 \n"
                                                          "activate text 1 \n"
                                                          "mapping_fields blob 0 Binary\n"
                                                          "srcCondition memo 0 Text\n"
                                                          "targetCondition memo 0 Text\n"
                                                          "SyncType text 100 ");
        QTest::newRow("field mappings") << int(MappingLayout::Fields)
                                        << QStringLiteral("id int 0 \n"
                                                          "srcFieldName text 200 \n"
                                                          "targetFieldName text 200 \n"
                                                          "srcTableName text 200 \n"
                                                          "targetTableName text 200 \n"
                                                          "Async text 1 \n"
                                                          "ckSrcValueSQL text 1 \n"
                                                          "ckTargetValueSQL text 1 \n"
                                                          "TargetValueSQLSTR memo 0 Text\n"
                                                          "SrcValueSQLSTR memo 0 Text\n"
                                                          "Acheck text 1 \n"
                                                          "TransferType text 30 \n"
                                                          "TransferIsFixValue text 1 \n"
                                                          "TransferFixSTRValue text 255 \n"
                                                          "TransferTrackData blob 0 Binary\n"
                                                          "TransferSQLData memo 0 Text\n"
                                                          "AsyncType text 30 \n"
                                                          "AsyncIsFixValue text 1 \n"
                                                          "AsyncFixSTRValue text 255 \n"
                                                          "AsyncTrackData blob 0 Binary\n"
                                                          "AsyncSQLData memo 0 Text");
        QTest::newRow("track rows") << int(MappingLayout::Tracks)
                                    << QStringLiteral("Track text 100 \n"
                                                      "TrackType text 100 \n"
                                                      "TrackEnable text 1 \n"
                                                      "TrackValue memo 0 Text");
    }

    // The declared layout, and the same layout after a trip through a stored packet: what the codec keeps of the
    // widths and subtypes is what a file of the earlier program carries.
    void layoutsAsStored()
    {
        // The declared definitions are compared first. Then come the definitions rebuilt from the
        // binary packet of an empty dataset, so widths and subtypes have to survive GetData and
        // SetData unchanged.
        QFETCH(int, layout);
        QFETCH(QString, expected);
        QCOMPARE(describe(MappingLayoutFields(MappingLayout(layout))), expected);

        ClientDataSet written;
        DefineMappingLayout(written, MappingLayout(layout));
        written.CreateDataSet();
        ClientDataSet read;
        read.SetData(written.GetData());
        QCOMPARE(describe(loadedDefs(read)), expected);
    }

    void saveLoadKeepsEveryNestedLevel()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwdata.data"));
        // The whole store is compared through its JSON export before a single path is checked by
        // hand.
        ClientDataSet built;
        buildLabMapping(built);
        SaveMappingStore(built, path);

        ClientDataSet tables;
        LoadMappingStore(tables, path);
        QCOMPARE(MappingStoreToJson(tables), MappingStoreToJson(built));

        // Down the nesting by hand, as a pass walks it: lab_order, its `confirm` field mapping, its async tracks.
        QVERIFY(tables.Locate(QStringLiteral("table_src_name"), QStringLiteral("lab_order")));
        // Locate leaves the cursor on lab_order, so this reads that row's mapping_fields.
        ClientDataSet fields;
        ReadNestedTable(tables, QStringLiteral("mapping_fields"), fields, MappingLayout::Fields);
        // lab_order has five field mappings: two locate keys, two forwarded fields and confirm.
        QCOMPARE(fields.RecordCount(), 5);
        QVERIFY(fields.Locate(QStringLiteral("srcFieldName"), QStringLiteral("confirm")));
        QCOMPARE(text(fields, "TransferFixSTRValue"), ThaiConfirmText);
        ClientDataSet tracks;
        ReadNestedTable(fields, QStringLiteral("AsyncTrackData"), tracks, MappingLayout::Tracks);
        // confirm's async tracks in stored order: ORDER-REPORT with value "Y", then ORDER-ACCEPT.
        QCOMPARE(tracks.RecordCount(), 2);
        tracks.First();
        QCOMPARE(text(tracks, "Track"), QStringLiteral("ORDER-REPORT"));
        QCOMPARE(text(tracks, "TrackValue"), QStringLiteral("Y"));
    }

    void thaiTextIsStoredSingleByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwdata.data"));
        ClientDataSet tables;
        DefineMappingLayout(tables, MappingLayout::Tables);
        tables.CreateDataSet();
        tables.Append();
        // The same Thai text goes into a short text field and into a memo. A count of 2 in the
        // file shows that both are stored as code-page bytes, and the next check shows that
        // neither is stored as UTF-8.
        const QString thai = QStringLiteral("ผลแล็บ");
        tables.FieldByName(QStringLiteral("table_src_name")).SetAsString(thai);
        tables.FieldByName(QStringLiteral("srcCondition"))
            .SetAsString(QStringLiteral("where x='") + thai + QLatin1Char('\''));
        tables.Post();
        SaveMappingStore(tables, path);

        const QByteArray file = readFile(path);
        QCOMPARE(file.count(cp874(thai)), 2);
        QVERIFY(!file.contains(thai.toUtf8()));
        ClientDataSet loaded;
        LoadMappingStore(loaded, path);
        // Loading maps the single bytes back to the same Unicode text.
        QCOMPARE(text(loaded, "table_src_name"), thai);
    }

    // A pass that opened the old file keeps reading it whole: the new content arrives by a rename, never by
    // rewriting the old file in place, and no temporary file stays behind.
    void saveReplacesTheFileByRename()
    {
        // Each test uses its own temporary folder, so nothing one test saves is seen by another.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwdata.data"));
        ClientDataSet tables;
        buildSyncTypeRows(tables, {{QStringLiteral("old"), QStringLiteral("Track")}});
        SaveMappingStore(tables, path);
        const QByteArray before = readFile(path);
        const QString reader = dir.filePath(QStringLiteral("held-by-a-reader"));
        // The hard link stands for a reader holding the old file open. Had the save rewritten the
        // file in place, the linked name would show the new bytes; after a rename it still points
        // to the old data.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(reader).constData()), 0);

        // buildLabMapping rebuilds the dataset, so the second save holds the three lab rows in
        // place of "old".
        buildLabMapping(tables);
        SaveMappingStore(tables, path);

        QCOMPARE(readFile(reader), before);
        ClientDataSet loaded;
        LoadMappingStore(loaded, path);
        QCOMPARE(loaded.RecordCount(), 3);
        // Hidden is listed too, so a leftover temporary dot-file would appear and fail the
        // comparison.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("gwdata.data"), QStringLiteral("held-by-a-reader")}));
    }

    void savePostsTheOpenRowAndMergesTheChangeLog()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwdata.data"));
        ClientDataSet tables;
        buildLabMapping(tables);
        // An edit, a delete of the last row (lab_order) and an append left unposted in Insert
        // state.
        tables.First();
        tables.Edit();
        tables.FieldByName(QStringLiteral("activate")).SetAsString(QStringLiteral("N"));
        tables.Post();
        tables.Last();
        tables.Delete();
        tables.Append();
        tables.FieldByName(QStringLiteral("table_src_name")).SetAsString(QStringLiteral("still being typed"));
        QVERIFY(tables.ChangeCount() > 0);

        // Saving posts the open row and merges the log. So the loaded file has no changes,
        // lab_order is gone, the typed row follows the two kept ones, and lab_head keeps activate
        // "N".
        SaveMappingStore(tables, path);

        ClientDataSet loaded;
        LoadMappingStore(loaded, path);
        QCOMPARE(loaded.ChangeCount(), 0);
        QCOMPARE(visitOrder(loaded), QStringList({QStringLiteral("lab_head"), QStringLiteral("lab_items"),
                                                  QStringLiteral("still being typed")}));
        loaded.First();
        QCOMPARE(text(loaded, "activate"), QStringLiteral("N"));
    }

    // Files of the earlier program keep the dataset's change log: the passes and the export see the current rows,
    // ordered by their current SyncType, without the deleted ones.
    void storeWithChangeLogShowsItsCurrentRows()
    {
        // Three rows: a Data, b Track, c Track. Then a becomes Track, b is deleted and d is
        // appended as Data, all left in the change log.
        ClientDataSet tables;
        buildSyncTypeRows(tables, {{QStringLiteral("a"), QStringLiteral("Data")},
                                   {QStringLiteral("b"), QStringLiteral("Track")},
                                   {QStringLiteral("c"), QStringLiteral("Track")}});
        QVERIFY(tables.Locate(QStringLiteral("table_src_name"), QStringLiteral("a")));
        tables.Edit();
        tables.FieldByName(QStringLiteral("SyncType")).SetAsString(QStringLiteral("Track"));
        tables.Post();
        QVERIFY(tables.Locate(QStringLiteral("table_src_name"), QStringLiteral("b")));
        tables.Delete();
        tables.Append();
        tables.FieldByName(QStringLiteral("table_src_name")).SetAsString(QStringLiteral("d"));
        tables.FieldByName(QStringLiteral("SyncType")).SetAsString(QStringLiteral("Data"));
        tables.Post();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwdata.data"));
        // SaveToFile keeps the change log, which SaveMappingStore would merge away.
        tables.SaveToFile(path); // as the earlier program wrote it: change log and all
        ClientDataSet loaded;
        LoadMappingStore(loaded, path);
        QVERIFY(loaded.ChangeCount() > 0);
        UsePassOrder(loaded);
        // Ordered by the current SyncTypes: the Track rows a and c come before the Data row d. b
        // is absent although the log still holds its deletion, and the export leaves it out too.
        QCOMPARE(visitOrder(loaded), QStringList({QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
        QVERIFY(!MappingStoreToJson(loaded).contains("\"b\""));
    }

    void loadAndSaveFailures()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("gwdata.data"));
        ClientDataSet tables;
        try {
            LoadMappingStore(tables, missing);
            QFAIL("a missing file loaded");
        } catch (const std::exception &e) {
            // The message names the missing path.
            QVERIFY2(QString::fromUtf8(e.what()).contains(missing), e.what());
        }

        // The OrEmpty form returns false for a missing file and leaves an open, empty table of the
        // Tables layout. For a file that exists but is not a packet it still throws, as the calls
        // below check.
        QVERIFY(!LoadMappingStoreOrEmpty(tables, missing));
        QVERIFY(tables.Active());
        QCOMPARE(tables.RecordCount(), 0);
        QCOMPARE(describe(loadedDefs(tables)), describe(MappingLayoutFields(MappingLayout::Tables)));

        QFile garbage(missing);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("not a packet");
        garbage.close();
        QVERIFY_THROWS_EXCEPTION(std::exception, LoadMappingStore(tables, missing));
        QVERIFY_THROWS_EXCEPTION(std::exception, LoadMappingStoreOrEmpty(tables, missing));

        // A closed table writes nothing over the file it could not read.
        ClientDataSet closed;
        // The closed table is refused before anything is written, so the garbage file keeps its
        // bytes.
        QVERIFY_THROWS_EXCEPTION(std::exception, SaveMappingStore(closed, missing));
        QCOMPARE(readFile(missing), QByteArray("not a packet"));

        ClientDataSet rows;
        // An empty list gives an open table with no rows, which is fine to save; only the missing
        // folder makes this save fail, and the message names the target path.
        buildSyncTypeRows(rows, {});
        const QString nowhere = dir.filePath(QStringLiteral("no-such-folder/gwdata.data"));
        try {
            SaveMappingStore(rows, nowhere);
            QFAIL("saved into a missing folder");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(nowhere), e.what());
        }
    }

    void emptyBlobReadsAsEmptyTable_data()
    {
        QTest::addColumn<QString>("blob");
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("nullBlob");
        // The null and the empty case are each checked on both nesting levels.
        QTest::newRow("null mapping_fields") << "mapping_fields" << int(MappingLayout::Fields) << true;
        QTest::newRow("empty mapping_fields") << "mapping_fields" << int(MappingLayout::Fields) << false;
        QTest::newRow("null TransferTrackData") << "TransferTrackData" << int(MappingLayout::Tracks) << true;
        QTest::newRow("empty AsyncTrackData") << "AsyncTrackData" << int(MappingLayout::Tracks) << false;
    }

    void emptyBlobReadsAsEmptyTable()
    {
        QFETCH(QString, blob);
        QFETCH(int, layout);
        QFETCH(bool, nullBlob);
        ClientDataSet parent;
        // The parent is the layout that holds the blob: Tables for mapping_fields, Fields for the
        // two track blobs.
        DefineMappingLayout(parent,
                            layout == int(MappingLayout::Fields) ? MappingLayout::Tables : MappingLayout::Fields);
        parent.CreateDataSet();
        parent.Append();
        // Without this call the blob stays null; with it, it holds an empty byte array.
        if (!nullBlob)
            parent.FieldByName(blob).SetAsBytes(QByteArray());
        parent.Post();

        ClientDataSet nested;
        ReadNestedTable(parent, blob, nested, MappingLayout(layout));
        QVERIFY(nested.Active());
        QCOMPARE(nested.RecordCount(), 0);
        QCOMPARE(describe(loadedDefs(nested)), describe(MappingLayoutFields(MappingLayout(layout))));
    }

    void writeNestedTable()
    {
        ClientDataSet fields;
        DefineMappingLayout(fields, MappingLayout::Fields);
        fields.CreateDataSet();
        fields.Append();
        fields.FieldByName(QStringLiteral("srcFieldName")).SetAsString(QStringLiteral("confirm"));
        fields.Post();

        ClientDataSet tracks;
        DefineMappingLayout(tracks, MappingLayout::Tracks);
        tracks.CreateDataSet();
        tracks.Append();
        tracks.FieldByName(QStringLiteral("Track")).SetAsString(QStringLiteral("ORDER-REPORT"));
        tracks.Post();
        // Kept to show that WriteNestedTable leaves the track table's change log as it was.
        const int pending = tracks.ChangeCount();

        // From Browse: the row is edited and posted here; the track table itself keeps its change log.
        WriteNestedTable(tracks, fields, QStringLiteral("TransferTrackData"));
        // From Browse, the parent row is back in Browse after the write.
        QCOMPARE(fields.State(), DataSetState::Browse);
        QCOMPARE(tracks.ChangeCount(), pending);

        // From Edit: the caller posts.
        fields.Edit();
        // From Edit, the row stays in Edit, and only the explicit Post stores both blobs.
        WriteNestedTable(tracks, fields, QStringLiteral("AsyncTrackData"));
        QCOMPARE(fields.State(), DataSetState::Edit);
        fields.Post();

        for (const QString &blob : {QStringLiteral("TransferTrackData"), QStringLiteral("AsyncTrackData")}) {
            ClientDataSet read;
            ReadNestedTable(fields, blob, read, MappingLayout::Tracks);
            // The nested packet holds the one posted row and no change log, although the track
            // table itself still had one.
            QCOMPARE(read.ChangeCount(), 0);
            QCOMPARE(read.RecordCount(), 1);
            QCOMPARE(text(read, "Track"), QStringLiteral("ORDER-REPORT"));
        }
    }

    void passOrderPutsTrackBeforeDataKeepingStoredOrder()
    {
        ClientDataSet tables;
        // Track and Data rows alternate, so the result shows that each group keeps its stored
        // order.
        buildSyncTypeRows(tables, {{QStringLiteral("d1"), QStringLiteral("Data")},
                                   {QStringLiteral("t1"), QStringLiteral("Track")},
                                   {QStringLiteral("d2"), QStringLiteral("Data")},
                                   {QStringLiteral("t2"), QStringLiteral("Track")},
                                   {QStringLiteral("t3"), QStringLiteral("Track")},
                                   {QStringLiteral("d3"), QStringLiteral("Data")}});
        UsePassOrder(tables);
        QCOMPARE(visitOrder(tables), QStringList({QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"),
                                                  QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d3")}));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwdata.data"));
        ClientDataSet lab;
        buildLabMapping(lab);
        SaveMappingStore(lab, path);
        ClientDataSet loaded;
        LoadMappingStore(loaded, path);
        UsePassOrder(loaded);
        // In the lab store lab_items is the only Data mapping, so it moves from second place to
        // last.
        QCOMPARE(visitOrder(loaded),
                 QStringList({QStringLiteral("lab_head"), QStringLiteral("lab_order"), QStringLiteral("lab_items")}));
    }

    // No migration of older layouts: a stored table without a field loads, and fails where the field is named.
    void missingFieldFailsWhereItIsUsed()
    {
        // Tables and tracks are built from their layouts with one field removed, and written with
        // the same calls as a full store.
        ClientDataSet tables;
        // mid(0, 7) keeps the first seven definitions of the Tables layout and drops SyncType, the
        // eighth and last.
        tables.FieldDefs() = MappingLayoutFields(MappingLayout::Tables).mid(0, 7); // no SyncType
        tables.CreateDataSet();
        tables.Append();
        tables.FieldByName(QStringLiteral("table_src_name")).SetAsString(QStringLiteral("lab_head"));

        ClientDataSet tracks;
        tracks.FieldDefs() = MappingLayoutFields(MappingLayout::Tracks);
        // Index 2 is TrackEnable, the third field of the Tracks layout.
        tracks.FieldDefs().removeAt(2); // no TrackEnable
        tracks.CreateDataSet();
        tracks.Append();
        tracks.FieldByName(QStringLiteral("Track")).SetAsString(QStringLiteral("ORDER-ENTRY"));
        tracks.Post();
        ClientDataSet fields;
        DefineMappingLayout(fields, MappingLayout::Fields);
        fields.CreateDataSet();
        fields.Append();
        // fields is still in Insert state after Append, so WriteNestedTable writes into the
        // unposted row and the Post follows. The same holds for tables two steps later.
        WriteNestedTable(tracks, fields, QStringLiteral("TransferTrackData"));
        fields.Post();
        WriteNestedTable(fields, tables, QStringLiteral("mapping_fields"));
        tables.Post();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gwdata.data"));
        SaveMappingStore(tables, path);
        ClientDataSet loaded;
        // Loading accepts the narrower layout and adds no missing field.
        LoadMappingStore(loaded, path);
        try {
            // UsePassOrder orders by SyncType, so it throws with that field's name.
            UsePassOrder(loaded);
            QFAIL("ordered by a field the file lacks");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("SyncType")), e.what());
        }

        ClientDataSet loadedFields;
        ReadNestedTable(loaded, QStringLiteral("mapping_fields"), loadedFields, MappingLayout::Fields);
        ClientDataSet loadedTracks;
        // ReadNestedTable is given the Tracks layout, yet the dataset keeps the packet's own
        // fields: Track reads back, and FieldByName for the absent TrackEnable throws with its
        // name.
        ReadNestedTable(loadedFields, QStringLiteral("TransferTrackData"), loadedTracks, MappingLayout::Tracks);
        QCOMPARE(text(loadedTracks, "Track"), QStringLiteral("ORDER-ENTRY"));
        try {
            loadedTracks.FieldByName(QStringLiteral("TrackEnable"));
            QFAIL("read a field the packet lacks");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("TrackEnable")), e.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestMappingStore)
#include "tst_mappingstore.moc"
