// The record transfer on in-memory tables: pairing by locate key, the forward copy, fixed track values, per-record
// failures, stop requests and the texts it leaves in the window.

#include "engine/passes/transferrecords.h"
#include "mappingbuilder.h"
#include "programfolder.h"
#include "recordinghost.h"

#include <QtTest>

using namespace kgw;
using namespace kgwtest;

namespace {

// The name and field type of one column that openTable creates.
struct Column {
    QString name;
    FieldType type;
};

// Creates one FieldDef per column, 50 wide for strings and size 0 otherwise, then appends and
// posts each row by field position. Values must follow column order; a shorter row leaves the
// remaining fields unset.
void openTable(ClientDataSet &table, const QList<Column> &columns, const QList<QVariantList> &rows)
{
    for (const Column &column : columns) {
        FieldDef def;
        def.name = column.name;
        def.type = column.type;
        def.size = column.type == FieldType::String ? 50 : 0;
        table.FieldDefs().append(def);
    }
    table.CreateDataSet();
    for (const QVariantList &row : rows) {
        table.Append();
        for (int i = 0; i < row.size(); ++i)
            table.Fields(i).SetAsVariant(row[i]);
        table.Post();
    }
    // Clearing the change log means ChangeCount later counts only what the transfer did; the
    // failure cases rely on this when they expect 0 or 2.
    table.MergeChangeLog(); // as if just read from a database
}

// Rows as "a|b|c", NULL as "NULL", in stored order.
QStringList rowsOf(ClientDataSet &table)
{
    // The loop runs from First to Eof, so it leaves the table's cursor at the end.
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next()) {
        QStringList values;
        for (int i = 0; i < table.FieldCount(); ++i)
            values << (table.Fields(i).IsNull() ? QStringLiteral("NULL") : table.Fields(i).AsString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// Tests pass "Y" as acheck for the fields the transfer pairs rows by; the default is "N".
FieldMappingDef field(const QString &src, const QString &target, const QString &acheck = QStringLiteral("N"))
{
    FieldMappingDef mapping;
    mapping.src = src;
    mapping.target = target;
    mapping.acheck = acheck;
    return mapping;
}

// Holds everything one call to TransferRecords needs, and keeps the outcome for the checks that
// follow.
struct Transfer {
    RecordingHost host;
    ClientDataSet kovra;
    ClientDataSet gateway;
    ClientDataSet mappings;
    ClientDataSet mappingsCopy;
    RecordOutcome outcome;
    bool completed = false;

    // Fills the mapping table and clears its change log. It copies the same rows into
    // mappingsCopy, because the transfer takes both tables. It sets the progress maximum to the
    // Kovra row count and the position to 0, as a caller would. completed is false only when the
    // outcome says the transfer stopped.
    void run(const QList<FieldMappingDef> &fields, bool useTracks = true,
             const QString &event = QStringLiteral("ORDER-ENTRY"))
    {
        fillFieldMappings(mappings, fields);
        mappings.MergeChangeLog();
        mappingsCopy.SetData(mappings.GetData());
        host.setProgressMaximum(kovra.RecordCount());
        host.setProgressPosition(0);
        outcome = TransferRecords(host, kovra, gateway, mappings, mappingsCopy, useTracks, event);
        completed = !outcome.stopped;
    }

    // The counts as the transfer's caller reports them once the rows are delivered.
    QStringList countLines() const
    {
        // Plain arg() does no thousands grouping; the counts here stay below 1,000.
        return {QStringLiteral(" Insert %1 records").arg(outcome.inserted),
                QStringLiteral(" Update %1 records").arg(outcome.updated)};
    }
};

// pairsRowsByLocateKey changes the type of the second column, the item code, on the Kovra side
// only.
const QList<Column> orderColumns = {{QStringLiteral("lab_order_number"), FieldType::Integer},
                                    {QStringLiteral("lab_items_code"), FieldType::Integer},
                                    {QStringLiteral("lab_order_result"), FieldType::String}};

} // namespace

// Every case builds in-memory Kovra and gateway tables, runs one transfer, and reads the gateway
// rows back in stored order.
class TestTransferRecords : public QObject {
    Q_OBJECT

    // Nothing here may reach a database: point every connection at a port where nothing listens.
    ProgramFolder m_folder;

private slots:
    // This runs once before all cases, so they all share the unreachable configuration.
    void initTestCase() { m_folder.writeConfig(QStringLiteral("nowhere_k"), QStringLiteral("nowhere_g"), 1); }

    // Each row gives the number of locate keys, the Kovra item-code type, the rows on each side,
    // the gateway rows expected afterwards, and the two count lines.
    void pairsRowsByLocateKey_data()
    {
        QTest::addColumn<int>("keyCount");
        QTest::addColumn<int>("kovraItemType");
        QTest::addColumn<QList<QVariantList>>("kovraRows");
        QTest::addColumn<QList<QVariantList>>("gatewayRows");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("counts");

        const int integer = int(FieldType::Integer);
        // (1234,101) updates its match in place, (1234,103) is left as it is, and (1234,102) has
        // no match, so it is appended after the existing rows.
        QTest::newRow("two keys: update the match, append the rest")
            << 2 << integer << QList<QVariantList>{{1234, 101, QStringLiteral("a")}, {1234, 102, QStringLiteral("b")}}
            << QList<QVariantList>{{1234, 101, QStringLiteral("old")}, {1234, 103, QStringLiteral("keep")}}
            << QStringList{QStringLiteral("1234|101|a"), QStringLiteral("1234|103|keep"), QStringLiteral("1234|102|b")}
            << QStringList{QStringLiteral(" Insert 1 records"), QStringLiteral(" Update 1 records")};
        // A NULL in a key field means the row is neither inserted nor updated, yet the record
        // panel still counts it: 1 / 1.
        QTest::newRow("a NULL key value passes the row over")
            << 2 << integer << QList<QVariantList>{{1234, QVariant(), QStringLiteral("x")}} << QList<QVariantList>{}
            << QStringList{} << QStringList{QStringLiteral(" Insert 0 records"), QStringLiteral(" Update 0 records")};
        // When two gateway rows match, only the first in stored order takes the new text; "second"
        // keeps its text.
        QTest::newRow("two gateway rows match: the first is updated")
            << 2 << integer << QList<QVariantList>{{1234, 101, QStringLiteral("new")}}
            << QList<QVariantList>{{1234, 101, QStringLiteral("first")}, {1234, 101, QStringLiteral("second")}}
            << QStringList{QStringLiteral("1234|101|new"), QStringLiteral("1234|101|second")}
            << QStringList{QStringLiteral(" Insert 0 records"), QStringLiteral(" Update 1 records")};
        // The Float 12.0 locates the integer 12, and the update also writes the order number, so 7
        // becomes 12.
        QTest::newRow("single key: a float 12.0 finds the integer 12")
            << 1 << int(FieldType::Float) << QList<QVariantList>{{12, 12.0, QStringLiteral("f")}}
            << QList<QVariantList>{{7, 12, QStringLiteral("old")}} << QStringList{QStringLiteral("12|12|f")}
            << QStringList{QStringLiteral(" Insert 0 records"), QStringLiteral(" Update 1 records")};
        // With no key, an identical row is appended rather than paired, which leaves two equal
        // rows.
        QTest::newRow("no locate field: every row is appended")
            << 0 << integer << QList<QVariantList>{{1234, 101, QStringLiteral("a")}}
            << QList<QVariantList>{{1234, 101, QStringLiteral("a")}}
            << QStringList{QStringLiteral("1234|101|a"), QStringLiteral("1234|101|a")}
            << QStringList{QStringLiteral(" Insert 1 records"), QStringLiteral(" Update 0 records")};
    }

    // The gateway keeps an Integer item code while the Kovra column takes the row's type, so keys
    // of different field types are compared.
    void pairsRowsByLocateKey()
    {
        QFETCH(int, keyCount);
        QFETCH(int, kovraItemType);
        QFETCH(QList<QVariantList>, kovraRows);
        QFETCH(QList<QVariantList>, gatewayRows);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, counts);

        Transfer t;
        QList<Column> kovraColumns = orderColumns;
        kovraColumns[1].type = FieldType(kovraItemType);
        openTable(t.kovra, kovraColumns, kovraRows);
        openTable(t.gateway, orderColumns, gatewayRows);
        QList<FieldMappingDef> fields;
        // With one key it is the item code alone; with two the order number comes first.
        if (keyCount == 1) {
            fields = {field(QStringLiteral("lab_items_code"), QStringLiteral("lab_items_code"), QStringLiteral("Y")),
                      field(QStringLiteral("lab_order_number"), QStringLiteral("lab_order_number")),
                      field(QStringLiteral("lab_order_result"), QStringLiteral("lab_order_result"))};
        } else {
            fields = plainFields({QStringLiteral("lab_order_number"), QStringLiteral("lab_items_code"),
                                  QStringLiteral("lab_order_result")},
                                 keyCount);
        }
        // Defaults apply: useTracks is on and the event is ORDER-ENTRY, but none of these mappings
        // has track rows.
        t.run(fields);

        QVERIFY(t.completed);
        QCOMPARE(rowsOf(t.gateway), expected);
        QCOMPARE(t.countLines(), counts);
        QCOMPARE(t.outcome.failed, 0);
        QVERIFY(t.host.errorLines().isEmpty());
        // Skipped rows are counted too: the record panel and the progress position both reach the
        // full Kovra row count.
        QCOMPARE(t.host.updates().filter(QStringLiteral("record:")).last(),
                 QStringLiteral("record:  %1 / %1 records").arg(kovraRows.size()));
        QCOMPARE(t.host.progressPosition(), kovraRows.size());
    }

    // "A1" matches neither "a1" nor "A1 " with its trailing blank, so it is appended third and
    // both gateway rows keep their text.
    void textKeysMatchWholeAndCaseSensitive()
    {
        Transfer t;
        const QList<Column> columns = {{QStringLiteral("code"), FieldType::String},
                                       {QStringLiteral("name"), FieldType::String}};
        openTable(t.kovra, columns, {{QStringLiteral("A1"), QStringLiteral("upper")}});
        openTable(t.gateway, columns,
                  {{QStringLiteral("a1"), QStringLiteral("lower")}, {QStringLiteral("A1 "), QStringLiteral("blank")}});
        t.run(plainFields({QStringLiteral("code"), QStringLiteral("name")}, 1));
        QCOMPARE(rowsOf(t.gateway),
                 (QStringList{QStringLiteral("a1|lower"), QStringLiteral("A1 |blank"), QStringLiteral("A1|upper")}));
    }

    // What reaches the gateway's lis_status column under one field mapping, for the copy and the track rows.
    void copyAndTrackRules_data()
    {
        // The Kovra row holds "K" and the gateway row holds "old"; expected is what lis_status
        // holds afterwards.
        QTest::addColumn<QString>("async");
        QTest::addColumn<QString>("transferType");
        QTest::addColumn<QList<TrackRowDef>>("tracks");
        QTest::addColumn<bool>("useTracks");
        QTest::addColumn<QString>("expected");

        const QList<TrackRowDef> entryNew = {{QStringLiteral("ORDER-ENTRY"), QStringLiteral("NEW")}};
        // Async "N" or NULL copies the Kovra value. "Y", and also lower-case "n", leave the column
        // as it was.
        QTest::newRow("Async N copies") << "N"
                                        << "Data" << entryNew << true << "K";
        QTest::newRow("Async NULL copies") << QString() << "Data" << entryNew << true << "K";
        QTest::newRow("Async Y leaves it out") << "Y"
                                               << "Data" << entryNew << true << "old";
        QTest::newRow("Async n (lower case) leaves it out") << "n"
                                                            << "Data" << entryNew << true << "old";
        // A Track type writes the matching track row's value over the copy, even with Async "Y".
        // "TRACK" also counts as Track, but "Track " with a trailing blank does not.
        QTest::newRow("Track value replaces the copy") << "N"
                                                       << "Track" << entryNew << true << "NEW";
        QTest::newRow("Track value despite Async Y") << "Y"
                                                     << "TRACK" << entryNew << true << "NEW";
        QTest::newRow("'Track ' with a blank applies no track row") << "Y"
                                                                    << "Track " << entryNew << true << "old";
        // With useTracks off, no track row applies, whatever the type.
        QTest::newRow("no track rows without UseTracks") << "Y"
                                                         << "Track" << entryNew << false << "old";
        // A track row applies only when its event word equals the event exactly: another event or
        // a lower-case word leaves "old".
        QTest::newRow("other events do not apply")
            << "Y"
            << "Track" << QList<TrackRowDef>{{QStringLiteral("ORDER-CANCEL"), QStringLiteral("C")}} << true << "old";
        QTest::newRow("lower-case event word never matches")
            << "Y"
            << "Track" << QList<TrackRowDef>{{QStringLiteral("order-entry"), QStringLiteral("x")}} << true << "old";
        // The kind " fixvalue " is trimmed before comparison, and the enabled flag "y" counts as
        // enabled.
        QTest::newRow("kind trimmed, both upper-cased")
            << "Y"
            << "Track"
            << QList<TrackRowDef>{{QStringLiteral("ORDER-ENTRY"), QStringLiteral("T"), QStringLiteral(" fixvalue "),
                                   QStringLiteral("y")}}
            << true << "T";
        // A row disabled with "N" and a row of kind Command both write nothing.
        QTest::newRow("disabled and Command rows do nothing")
            << "Y"
            << "Track"
            << QList<TrackRowDef>{{QStringLiteral("ORDER-ENTRY"), QStringLiteral("D"), QStringLiteral("FixValue"),
                                   QStringLiteral("N")},
                                  {QStringLiteral("ORDER-ENTRY"), QStringLiteral("C"), QStringLiteral("Command")}}
            << true << "old";
        // When several track rows match, they apply in order, so the last one's value stays.
        QTest::newRow("the last matching row wins")
            << "Y"
            << "Track"
            << QList<TrackRowDef>{{QStringLiteral("ORDER-ENTRY"), QStringLiteral("1st")},
                                  {QStringLiteral("ORDER-ENTRY"), QStringLiteral("2nd")}}
            << true << "2nd";
        // An empty track value is stored as empty text, not NULL; rowsOf would show NULL.
        QTest::newRow("an empty value gives empty text")
            << "Y"
            << "Track" << QList<TrackRowDef>{{QStringLiteral("ORDER-ENTRY"), QString()}} << true << "";
    }

    // The gateway row is located by id 7. The middle mapping, whose target is blanks, writes
    // nothing, and no error is logged.
    void copyAndTrackRules()
    {
        QFETCH(QString, async);
        QFETCH(QString, transferType);
        QFETCH(QList<TrackRowDef>, tracks);
        QFETCH(bool, useTracks);
        QFETCH(QString, expected);

        Transfer t;
        openTable(t.kovra,
                  {{QStringLiteral("id"), FieldType::Integer}, {QStringLiteral("receive_status"), FieldType::String}},
                  {{7, QStringLiteral("K")}});
        openTable(t.gateway,
                  {{QStringLiteral("id"), FieldType::Integer}, {QStringLiteral("lis_status"), FieldType::String}},
                  {{7, QStringLiteral("old")}});
        FieldMappingDef status = field(QStringLiteral("receive_status"), QStringLiteral("lis_status"));
        status.async = async;
        status.transferType = transferType;
        status.transferTracks = tracks;
        // An empty target in the middle stops nothing after it.
        t.run({field(QStringLiteral("id"), QStringLiteral("id"), QStringLiteral("Y")),
               field(QStringLiteral("receive_status"), QStringLiteral("  ")), status},
              useTracks);

        QVERIFY(t.host.errorLines().isEmpty());
        QCOMPARE(rowsOf(t.gateway), QStringList{QStringLiteral("7|") + expected});
    }

    // A track value is converted to the kind of its target column before it is stored.
    void trackValuesFollowTheFieldKind_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // "ERROR" when the record fails

        // "9" goes into the integer column as 9, while blank text or a word fails the record.
        QTest::newRow("integer") << "receive_flag"
                                 << "9"
                                 << "9";
        QTest::newRow("integer from blank text fails") << "receive_flag"
                                                       << ""
                                                       << "ERROR";
        QTest::newRow("integer from a word fails") << "receive_flag"
                                                   << "nine"
                                                   << "ERROR";
        // A date-time is read from "yyyy-MM-dd hh:mm:ss"; blanks give NULL.
        QTest::newRow("date-time") << "cancel_datetime"
                                   << "2026-12-12 10:15:00"
                                   << "2026-12-12 10:15:00";
        QTest::newRow("date-time from blanks is NULL") << "cancel_datetime"
                                                       << "  "
                                                       << "NULL";
        // Text is stored as given, with its leading and trailing blanks.
        QTest::newRow("text keeps its blanks") << "lis_status"
                                               << " X "
                                               << " X ";
    }

    // The Kovra table holds only id, and the tracked mapping has no source, so the value can come
    // only from its ORDER-CANCEL track row, which matches the event passed to run.
    void trackValuesFollowTheFieldKind()
    {
        QFETCH(QString, target);
        QFETCH(QString, value);
        QFETCH(QString, expected);

        Transfer t;
        openTable(t.kovra, {{QStringLiteral("id"), FieldType::Integer}}, {{7}});
        const QList<Column> gatewayColumns = {{QStringLiteral("id"), FieldType::Integer},
                                              {QStringLiteral("receive_flag"), FieldType::Integer},
                                              {QStringLiteral("cancel_datetime"), FieldType::DateTime},
                                              {QStringLiteral("lis_status"), FieldType::String}};
        openTable(t.gateway, gatewayColumns,
                  {{7, 1, QDateTime(QDate(2026, 1, 1), QTime(9, 0)), QStringLiteral("old")}});
        FieldMappingDef tracked = field(QString(), target);
        tracked.async = QStringLiteral("Y");
        tracked.transferType = QStringLiteral("Track");
        tracked.transferTracks = {{QStringLiteral("ORDER-CANCEL"), value}};
        t.run({field(QStringLiteral("id"), QStringLiteral("id"), QStringLiteral("Y")), tracked}, true,
              QStringLiteral("ORDER-CANCEL"));

        // A failed record leaves one error line and no change at all in the gateway table.
        if (expected == QLatin1String("ERROR")) {
            QCOMPARE(t.host.errorLines().size(), 1);
            QVERIFY(t.host.errorLines().first().startsWith(QStringLiteral(" Error (0) : ")));
            QCOMPARE(t.gateway.ChangeCount(), 0);
            return;
        }
        QVERIFY2(t.host.errorLines().isEmpty(), qPrintable(t.host.errorLines().join(QLatin1Char('\n'))));
        t.gateway.First();
        const Field f = t.gateway.FieldByName(target);
        // A NULL reads as "NULL", a date-time is formatted to the same pattern as the input, and
        // anything else is read with AsString.
        const QString actual = f.IsNull() ? QStringLiteral("NULL")
                               : f.DataType() == FieldType::DateTime
                                   ? f.AsDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                   : f.AsString();
        QCOMPARE(actual, expected);
    }

    // "POS" cannot be stored in the Integer result_value column. That record fails and is logged
    // once, while the other two are inserted.
    void aFailingRecordIsLoggedAndLeftOut()
    {
        Transfer t;
        // The flag is set before the transfer so that the last check can show it was left alone.
        t.host.FConnectionReady = true;
        openTable(
            t.kovra, orderColumns,
            {{1234, 101, QStringLiteral("POS")}, {1234, 102, QStringLiteral("12")}, {1234, 103, QStringLiteral("13")}});
        openTable(t.gateway,
                  {{QStringLiteral("lab_order_number"), FieldType::Integer},
                   {QStringLiteral("lab_items_code"), FieldType::Integer},
                   {QStringLiteral("result_value"), FieldType::Integer}},
                  {});
        t.run({field(QStringLiteral("lab_order_number"), QStringLiteral("lab_order_number"), QStringLiteral("Y")),
               field(QStringLiteral("lab_items_code"), QStringLiteral("lab_items_code"), QStringLiteral("Y")),
               field(QStringLiteral("lab_order_result"), QStringLiteral("result_value"))});

        QCOMPARE(t.host.errorLines().size(), 1);
        QVERIFY2(t.host.errorLines().first().startsWith(QStringLiteral(" Error (0) : ")),
                 qPrintable(t.host.errorLines().first()));
        QCOMPARE(rowsOf(t.gateway), (QStringList{QStringLiteral("1234|102|12"), QStringLiteral("1234|103|13")}));
        // The count is 2, one for each appended row; the failed record left nothing behind.
        QCOMPARE(t.gateway.ChangeCount(), 2);
        // Only rows that posted count; the record panel counts every row.
        QCOMPARE(t.outcome.inserted, 2);
        QCOMPARE(t.outcome.updated, 0);
        QCOMPARE(t.outcome.failed, 1);
        // The transfer writes no process-pane lines; its counts stay in the outcome.
        QVERIFY(t.host.processLines().isEmpty());
        QCOMPARE(t.host.updates().filter(QStringLiteral("record:")).last(), QStringLiteral("record:  3 / 3 records"));
        // An in-memory failure says nothing about the servers: the flag is left alone.
        QVERIFY(t.host.FConnectionReady);
    }

    // Text is never cut to fit the receiving column: the record fails, naming the table, the column, the row and
    // both lengths.
    void textLongerThanTheColumnFailsTheRecord()
    {
        // The gateway field is built by hand as a WideString 9 wide, narrower than openTable's 50,
        // so the 17-character text cannot fit.
        Transfer t;
        const QList<Column> columns = {{QStringLiteral("hn"), FieldType::String}};
        openTable(t.kovra, columns, {{QStringLiteral("123456789-ABCDEFG")}});
        FieldDef narrow;
        narrow.name = QStringLiteral("hn");
        narrow.type = FieldType::WideString;
        narrow.size = 9;
        t.gateway.FieldDefs().append(narrow);
        t.gateway.CreateDataSet();
        fillFieldMappings(t.mappings, {field(QStringLiteral("hn"), QStringLiteral("hn"))});
        t.mappings.MergeChangeLog();
        t.mappingsCopy.SetData(t.mappings.GetData());
        // The call passes useTracks off, an empty event, and a table name with a context text.
        // Both appear in the error line, as "lab_head.hn" and "(Kovra lab_lis_track_id=5)".
        t.outcome = TransferRecords(t.host, t.kovra, t.gateway, t.mappings, t.mappingsCopy, false, QString(),
                                    {QStringLiteral("lab_head"), QStringLiteral("Kovra lab_lis_track_id=5")});

        QCOMPARE(t.outcome.failed, 1);
        // The failed row is not kept in the gateway table.
        QCOMPARE(t.gateway.RecordCount(), 0);
        QCOMPARE(t.host.errorLines(), QStringList{QStringLiteral(
                                          " Error (0) : lab_head.hn: Text of 17 characters does not fit field 'hn' of "
                                          "width 9 (Kovra lab_lis_track_id=5)")});
    }

    // The hook sets FStopProcess at the first record-info update. The first row is still written,
    // and the transfer returns stopped before the second.
    void stopEndsTheTransferBeforeTheNextRecord()
    {
        Transfer t;
        openTable(
            t.kovra, orderColumns,
            {{1234, 101, QStringLiteral("a")}, {1234, 102, QStringLiteral("b")}, {1234, 103, QStringLiteral("c")}});
        openTable(t.gateway, orderColumns, {});
        t.host.onRecordInfo = [&t](const QString &) { t.host.FStopProcess = true; };
        t.run(plainFields(
            {QStringLiteral("lab_order_number"), QStringLiteral("lab_items_code"), QStringLiteral("lab_order_result")},
            2));

        QVERIFY(!t.completed);
        QCOMPARE(rowsOf(t.gateway), QStringList{QStringLiteral("1234|101|a")});
        // A stopped transfer writes no process-pane lines.
        QVERIFY(t.host.processLines().isEmpty());
    }

    // With no Kovra rows, the transfer completes with zero counts and never updates the record
    // panel.
    void noKovraRows()
    {
        Transfer t;
        openTable(t.kovra, orderColumns, {});
        openTable(t.gateway, orderColumns, {});
        t.run(plainFields({QStringLiteral("lab_order_number")}, 1));
        QVERIFY(t.completed);
        QVERIFY(t.host.updates().filter(QStringLiteral("record:")).isEmpty());
        QCOMPARE(t.countLines(),
                 (QStringList{QStringLiteral(" Insert 0 records"), QStringLiteral(" Update 0 records")}));
    }

    // A locate field missing from Kovra is not a per-record failure: TransferRecords throws an
    // exception out of the call and logs nothing to the error pane.
    void aLocateFieldMissingFromKovraFailsTheWholeTransfer()
    {
        Transfer t;
        openTable(t.kovra, orderColumns, {{1234, 101, QStringLiteral("a")}});
        openTable(t.gateway, orderColumns, {});
        QVERIFY_THROWS_EXCEPTION(
            std::exception,
            t.run({field(QStringLiteral("no_such_column"), QStringLiteral("lab_order_number"), QStringLiteral("Y"))}));
        QVERIFY(t.host.errorLines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTransferRecords)
#include "tst_transferrecords.moc"
