// The write-back on in-memory rows: pairing, the Async copy, the async track values by field kind, a failed post and
// a stop. (The lab order table's OPD hook needs Kovra and is covered by the pass tests.)

#include "engine/passes/writeback.h"
#include "mappingbuilder.h"
#include "programfolder.h"
#include "recordinghost.h"

#include <QtTest>

using namespace kgwtest;
using kgw::ClientDataSet;
using kgw::FieldType;

namespace {

// Builds one column definition for fillRows; only the two text columns pass a size (10 for code,
// 50 for note), and the others keep 0.
kgw::FieldDef fieldDef(const char *name, FieldType type, int size = 0)
{
    kgw::FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    def.size = size;
    return def;
}

// Rows of a result table, the same columns on both sides: id (integer), code (text), qty (integer), amount (float),
// seen (date-time), note (text). `rows` are "id|code|qty|amount|seen|note" with "NULL" for a null value.
void fillRows(ClientDataSet &dataSet, const QStringList &rows)
{
    dataSet.FieldDefs() = {fieldDef("id", FieldType::Integer),    fieldDef("code", FieldType::String, 10),
                           fieldDef("qty", FieldType::Integer),   fieldDef("amount", FieldType::Float),
                           fieldDef("seen", FieldType::DateTime), fieldDef("note", FieldType::String, 50)};
    // CreateDataSet comes after the six definitions are assigned, so the table is built with
    // exactly these columns.
    dataSet.CreateDataSet();
    for (const QString &row : rows) {
        const QStringList cells = row.split(QLatin1Char('|'));
        dataSet.Append();
        // Cells go to columns by position. A row with fewer than six cells leaves the trailing
        // columns unset, and each value goes in as text through SetAsString.
        for (int i = 0; i < cells.size(); ++i) {
            // A "NULL" cell is simply never set, which is what leaves that field null once the row
            // is posted.
            if (cells[i] != QLatin1String("NULL"))
                dataSet.Fields(i).SetAsString(cells[i]);
        }
        dataSet.Post();
    }
    dataSet.MergeChangeLog();
}

QStringList rowsOf(ClientDataSet &dataSet)
{
    QStringList rows;
    // Walks every row from the first until Eof, so the list keeps the data set's row order. Kovra
    // rows therefore come back in the order they were filled.
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        QStringList cells;
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            const kgw::Field field = dataSet.Fields(i);
            // Date-times are printed to the minute only. For example, a gateway value "2026-12-12
            // 10:00:00" comes back as "2026-12-12 10:00", which is why the expected rows drop the
            // seconds.
            cells << (field.IsNull() ? QStringLiteral("NULL")
                      : field.DataType() == FieldType::DateTime
                          ? field.AsDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                          : field.AsString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Maps a column onto the same name on both sides. acheck "Y" makes it a key for pairing rows, and
// async "Y" asks for the gateway value to be copied.
FieldMappingDef field(const char *name, const QString &acheck, const QString &async)
{
    FieldMappingDef mapping;
    mapping.src = QString::fromLatin1(name);
    mapping.target = mapping.src;
    mapping.acheck = acheck;
    mapping.async = async;
    return mapping;
}

FieldMappingDef trackField(const char *name, const QList<TrackRowDef> &tracks)
{
    // A track field is neither a key nor copied, so only its track rows can change the Kovra
    // value.
    FieldMappingDef mapping = field(name, QStringLiteral("N"), QStringLiteral("N"));
    mapping.transferType = QStringLiteral("Track");
    mapping.asyncTracks = tracks;
    return mapping;
}

// What one write-back left behind, gathered so each test can compare it with plain string lists.
struct Run {
    bool complete = false;
    QStringList kovra;
    QStringList process; // the counts as the caller reports them once the rows are delivered
    // Rows whose post threw. They are reported through the host's error lines and are not counted
    // as updated.
    qint64 failed = 0;
    QStringList errors;
    QString recordInfo;
};

// Fills both sides and the mapping table, then runs WriteBackRecords with event "ORDER-REPORT" and
// table "result_head". It reads back the Kovra rows, the counts, the error lines and the last
// record-progress update.
Run writeBack(const QStringList &kovraRows, const QStringList &gatewayRows, const QList<FieldMappingDef> &mappings,
              bool refuseEmptyCode = false, bool stop = false)
{
    ClientDataSet kovra;
    fillRows(kovra, kovraRows);
    // Stands for the Kovra side refusing a row (a rule of the table, a value it cannot take) when it is posted.
    if (refuseEmptyCode) {
        // Throws from BeforePost whenever code is null, so the post of that row fails. The
        // failed-post test relies on this to make exactly one row fail.
        kovra.BeforePost = [](ClientDataSet &rows) {
            if (rows.FieldByName(QStringLiteral("code")).IsNull())
                throw std::runtime_error("Field 'code' must have a value");
        };
    }
    ClientDataSet gateway;
    fillRows(gateway, gatewayRows);
    ClientDataSet fields;
    fillFieldMappings(fields, mappings);
    ClientDataSet fieldsCopy;
    // fieldsCopy receives the same mapping rows through GetData and SetData, and both tables are
    // handed to the write-back.
    fieldsCopy.SetData(fields.GetData());

    RecordingHost host;
    // Set before the call, so the host already asks to stop when the write-back starts.
    host.FStopProcess = stop;
    Run run;
    const kgw::RecordOutcome outcome = kgw::WriteBackRecords(
        host, kovra, gateway, fields, fieldsCopy, true, QStringLiteral("ORDER-REPORT"), QStringLiteral("result_head"));
    run.complete = !outcome.stopped;
    run.kovra = rowsOf(kovra);
    // Counts are only built for a run that was not stopped. A stopped run therefore leaves process
    // empty, which the stop test checks.
    if (!outcome.stopped)
        run.process = QStringList{QStringLiteral(" Insert %1 records").arg(outcome.inserted),
                                  QStringLiteral(" Update %1 records").arg(outcome.updated)};
    run.failed = outcome.failed;
    run.errors = host.errorLines();
    const QStringList updates = host.updates().filter(QStringLiteral("record:"));
    // Keeps the last "record:" update without its seven-character prefix. For example, "record:  2
    // / 2 records" becomes "  2 / 2 records". No such update gives an empty string.
    run.recordInfo = updates.isEmpty() ? QString() : updates.last().mid(7);
    return run;
}

// The Kovra rows every test starts from: ids 1 and 2, codes A and B, and note "old".
const QStringList KovraRows = {QStringLiteral("1|A|1|1.5|NULL|old"), QStringLiteral("2|B|2|2.5|NULL|old")};

} // namespace

// Needed so QTest::addColumn and QFETCH can carry a list of mappings as test data.
Q_DECLARE_METATYPE(QList<kgwtest::FieldMappingDef>)

class TestWriteBack : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pairing_data();
    void pairing();
    void trackValues_data();
    void trackValues();
    void failedPostIsReportedAndTheRestGoesOn();
    void stopLeavesTheRowsUntouched();

private:
    ProgramFolder m_folder; // nothing here reaches a database; the folder keeps the machine's own out of reach
};

void TestWriteBack::initTestCase()
{
    // QtTest runs initTestCase once before the first test slot, so the folder's config is in place
    // for every run.
    m_folder.writeConfig(QStringLiteral("mysql"), QStringLiteral("mysql"));
}

void TestWriteBack::pairing_data()
{
    QTest::addColumn<QList<FieldMappingDef>>("mappings");
    QTest::addColumn<QStringList>("gatewayRows");
    QTest::addColumn<QStringList>("kovraAfter");
    QTest::addColumn<QStringList>("counts");

    const QString Y = QStringLiteral("Y");
    const QString N = QStringLiteral("N");
    // Gateway rows arrive in the order 2, 1, 3. Row 3 has no Kovra partner, so pairing cannot
    // depend on position, and the unmatched row must not be added.
    const QStringList gateway = {QStringLiteral("2|B|20|NULL|2026-12-12 10:00:00|new B"),
                                 QStringLiteral("1|A|10|11.5|NULL|new A"), QStringLiteral("3|Z|30|0|NULL|new Z")};
    // Row 2 shows a null amount overwriting 2.5, so a copied null stays null. Its date-time
    // appears to the minute.
    const QStringList both = {QStringLiteral("1|A|10|11.5|NULL|new A"),
                              QStringLiteral("2|B|20|NULL|2026-12-12 10:00|new B")};
    const QStringList counts2 = {QStringLiteral(" Insert 0 records"), QStringLiteral(" Update 2 records")};

    QTest::newRow("two keys") << QList<FieldMappingDef>{field("id", Y, N),     field("code", Y, N), field("qty", N, Y),
                                                        field("amount", N, Y), field("seen", N, Y), field("note", N, Y)}
                              << gateway << both << counts2;
    QTest::newRow("one integer key") << QList<FieldMappingDef>{field("id", Y, N), field("qty", N, Y),
                                                               field("amount", N, Y), field("seen", N, Y),
                                                               field("note", N, Y)}
                                     << gateway << both << counts2;
    QTest::newRow("one text key") << QList<FieldMappingDef>{field("code", Y, N), field("qty", N, Y),
                                                            field("amount", N, Y), field("seen", N, Y),
                                                            field("note", N, Y)}
                                  << gateway << both << counts2;
    QTest::newRow("keys match whole values, case-sensitively")
        << QList<FieldMappingDef>{field("code", Y, N), field("note", N, Y)}
        << QStringList({QStringLiteral("1|a|0|0|NULL|x"), QStringLiteral("2|B |0|0|NULL|y")}) << KovraRows
        << QStringList({QStringLiteral(" Insert 0 records"), QStringLiteral(" Update 0 records")});
    // A blank code " " and a null code both fail to pair, even though the ids 1 and 2 exist in
    // Kovra.
    QTest::newRow("blank or null key passed over")
        << QList<FieldMappingDef>{field("id", Y, N), field("code", Y, N), field("note", N, Y)}
        << QStringList({QStringLiteral("1| |0|0|NULL|x"), QStringLiteral("2|NULL|0|0|NULL|y")}) << KovraRows
        << QStringList({QStringLiteral(" Insert 0 records"), QStringLiteral(" Update 0 records")});
    // With no key at all, the counts report 3 inserts, yet Kovra keeps its two rows unchanged.
    QTest::newRow("no locate field: nothing copied, nothing added")
        << QList<FieldMappingDef>{field("id", N, N), field("note", N, Y)} << gateway << KovraRows
        << QStringList({QStringLiteral(" Insert 3 records"), QStringLiteral(" Update 0 records")});
    FieldMappingDef blankSource = field("note", N, Y);
    blankSource.src = QStringLiteral("  ");
    // The case expects only "Y" to copy: qty with "y" and amount with an empty Async keep 1 and
    // 2.5. The mapping whose source is two blanks is passed over without an error, and note alone
    // is copied.
    QTest::newRow("Async other than Y is not copied; a blank source field is skipped")
        << QList<FieldMappingDef>{field("id", Y, N), field("qty", N, QStringLiteral("y")), blankSource,
                                  field("amount", N, QString()), field("note", N, QStringLiteral("Y"))}
        << gateway << QStringList({QStringLiteral("1|A|1|1.5|NULL|new A"), QStringLiteral("2|B|2|2.5|NULL|new B")})
        << counts2;
}

void TestWriteBack::pairing()
{
    QFETCH(QList<FieldMappingDef>, mappings);
    QFETCH(QStringList, gatewayRows);
    QFETCH(QStringList, kovraAfter);
    QFETCH(QStringList, counts);

    const Run run = writeBack(KovraRows, gatewayRows, mappings);
    QVERIFY(run.complete);
    QCOMPARE(run.kovra, kovraAfter);
    QCOMPARE(run.process, counts);
    QCOMPARE(run.errors, QStringList());
    // Progress counts every gateway row, paired or not. For example, the three-row gateway list
    // gives "  3 / 3 records" even though only two rows were updated.
    QCOMPARE(run.recordInfo, QStringLiteral("  %1 / %1 records").arg(gatewayRows.size()));
}

void TestWriteBack::trackValues_data()
{
    QTest::addColumn<QList<FieldMappingDef>>("mappings");
    QTest::addColumn<QString>("rowAfter");

    const QString Y = QStringLiteral("Y");
    const QString N = QStringLiteral("N");
    // A track row for the run's own event, with the other settings left at their defaults. The
    // first case shows that these defaults apply.
    const auto report = [](const char *value) {
        return TrackRowDef{QStringLiteral("ORDER-REPORT"), QString::fromUtf8(value)};
    };

    QTest::newRow("values by kind, over the copy")
        << QList<FieldMappingDef>{field("id", Y, N), trackField("qty", {report("7")}),
                                  trackField("amount", {report("2.25")}),
                                  trackField("seen", {report("2026-12-12 11:30:00")}),
                                  trackField("note", {report(" done ")})}
        << QStringLiteral("1|A|7|2.25|2026-12-12 11:30| done ");
    // Blank track values do not become text for number and date fields. Numbers get 0, the date
    // gets NULL, and the note becomes empty rather than null.
    QTest::newRow("blank values: number 0, date NULL, text empty")
        << QList<FieldMappingDef>{field("id", Y, N), trackField("qty", {report(" ")}),
                                  trackField("amount", {report("")}), trackField("seen", {report(" ")}),
                                  trackField("note", {report("")})}
        << QStringLiteral("1|A|0|0|NULL|");
    // Async "Y" first copies "copied" from the gateway. Then both track rows apply in order, so
    // "last" is what remains.
    FieldMappingDef copiedThenOverridden = trackField("note", {report("first"), report("last")});
    copiedThenOverridden.async = Y;
    QTest::newRow("the last matching row wins over the copied value")
        << QList<FieldMappingDef>{field("id", Y, N), copiedThenOverridden} << QStringLiteral("1|A|1|1.5|NULL|last");
    // None of these rows applies: a lower-case event, an event with a trailing blank, another
    // event, enable "N", and type "Command". So note keeps "old", and the gateway's "copied" is
    // not taken either because Async is "N".
    QTest::newRow("rows that do not apply")
        << QList<FieldMappingDef>{field("id", Y, N),
                                  trackField("note", {{QStringLiteral("order-report"), QStringLiteral("lower")},
                                                      {QStringLiteral("ORDER-REPORT "), QStringLiteral("blank")},
                                                      {QStringLiteral("ORDER-CANCEL"), QStringLiteral("other event")},
                                                      {QStringLiteral("ORDER-REPORT"), QStringLiteral("off"),
                                                       QStringLiteral("FixValue"), QStringLiteral("N")},
                                                      {QStringLiteral("ORDER-REPORT"), QStringLiteral("command"),
                                                       QStringLiteral("Command")}})}
        << QStringLiteral("1|A|1|1.5|NULL|old");
    // " fixvalue " and "y" are accepted, so type and enable are compared trimmed and upper-cased,
    // unlike the event name.
    QTest::newRow("enable and type compared trimmed and upper-cased")
        << QList<FieldMappingDef>{field("id", Y, N),
                                  trackField("note", {{QStringLiteral("ORDER-REPORT"), QStringLiteral("loose"),
                                                       QStringLiteral(" fixvalue "), QStringLiteral("y")}})}
        << QStringLiteral("1|A|1|1.5|NULL|loose");
    FieldMappingDef trailingBlank = trackField("note", {report("never")});
    trailingBlank.transferType = QStringLiteral("Track ");
    // "Track " is not taken as a track transfer, so its track row never applies.
    QTest::newRow("TransferType with a trailing blank uses no track rows")
        << QList<FieldMappingDef>{field("id", Y, N), trailingBlank} << QStringLiteral("1|A|1|1.5|NULL|old");
}

void TestWriteBack::trackValues()
{
    QFETCH(QList<FieldMappingDef>, mappings);
    QFETCH(QString, rowAfter);

    // Only id 1 is in the gateway, so the second Kovra row must come through unchanged.
    const Run run = writeBack(KovraRows, {QStringLiteral("1|A|10|11.5|NULL|copied")}, mappings);
    QVERIFY(run.complete);
    QCOMPARE(run.kovra.first(), rowAfter);
    QCOMPARE(run.kovra.last(), KovraRows.last());
    QCOMPARE(run.errors, QStringList());
}

void TestWriteBack::failedPostIsReportedAndTheRestGoesOn()
{
    const QString Y = QStringLiteral("Y");
    const QString N = QStringLiteral("N");
    // The first gateway row would empty a field that Kovra requires: its post fails, the second row is written.
    const Run run =
        writeBack(KovraRows, {QStringLiteral("2|NULL|0|0|NULL|lost"), QStringLiteral("1|Q|10|11.5|NULL|kept")},
                  {field("id", Y, N), field("code", N, Y), field("note", N, Y)}, true);
    QVERIFY(run.complete);
    // Row 1 takes code Q and note "kept" while qty stays 1 because qty is not mapped. Row 2 keeps
    // its original values after its post failed.
    QCOMPARE(run.kovra, QStringList({QStringLiteral("1|Q|1|1.5|NULL|kept"), KovraRows.last()}));
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors.first().startsWith(QStringLiteral(" Error (0) : ")), qPrintable(run.errors.first()));
    // Only the row that posted counts as updated.
    QCOMPARE(run.process, QStringList({QStringLiteral(" Insert 0 records"), QStringLiteral(" Update 1 records")}));
    QCOMPARE(run.failed, 1);
    // The failed row still counts toward progress, so it reads 2 of 2.
    QCOMPARE(run.recordInfo, QStringLiteral("  2 / 2 records"));
}

void TestWriteBack::stopLeavesTheRowsUntouched()
{
    const QString Y = QStringLiteral("Y");
    const QString N = QStringLiteral("N");
    const Run run = writeBack(KovraRows, {QStringLiteral("1|A|10|11.5|NULL|new")},
                              {field("id", Y, N), field("note", N, Y)}, false, true);
    // Nothing is written, so Kovra equals its starting rows.
    QVERIFY(!run.complete);
    QCOMPARE(run.kovra, KovraRows);
    QCOMPARE(run.process, QStringList());
    // An empty recordInfo means the host received no "record:" update before the stop.
    QCOMPARE(run.recordInfo, QString());
}

// Provides main without a GUI application, since the test shows no windows.
QTEST_GUILESS_MAIN(TestWriteBack)
#include "tst_writeback.moc"
