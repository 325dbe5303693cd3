// kovragw-ctl mapping check against the real lab schemas of both databases: a sound mapping passes, and each kind of
// mistake an operator makes is named by table and column.

#include "ctlprocess.h"
#include "labfixture.h"
#include "mappingbuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// This lets QList<TableMappingDef> be used as a QTest data column in findings_data.
Q_DECLARE_METATYPE(QList<kgwtest::TableMappingDef>)

using namespace kgwtest;

namespace {

// The head of a lab order by its number, every column going into a column of the same shape.
TableMappingDef soundHeadMapping()
{
    TableMappingDef table;
    table.src = QStringLiteral("lab_head");
    table.target = QStringLiteral("lab_head");
    // The second argument of plainFields marks locate fields. Passing 0, as in the "no locate
    // field" row, gives a mapping that the check reports as having none.
    table.fields = plainFields({QStringLiteral("lab_order_number"), QStringLiteral("vn"), QStringLiteral("hn"),
                                QStringLiteral("order_date"), QStringLiteral("doctor_code")},
                               1);
    return table;
}

FieldMappingDef field(const QString &src, const QString &target)
{
    // Only the two names are set; every other member keeps its default, so a plain field changes
    // nothing else about the check.
    FieldMappingDef def;
    def.src = src;
    def.target = target;
    return def;
}

} // namespace

class TestMappingCheck : public QObject {
    Q_OBJECT

private slots:
    // One lab fixture is shared by findings, json and unreachableDatabase; unreachableDatabase
    // rewrites its configuration.
    void initTestCase() { m_lab = std::make_unique<LabFixture>(QStringLiteral("mapcheck")); }
    void cleanupTestCase() { m_lab.reset(); }

    void findings_data()
    {
        QTest::addColumn<QList<TableMappingDef>>("mappings");
        QTest::addColumn<QStringList>("expected"); // beginnings of the output lines, in order
        QTest::addColumn<int>("exitCode");

        const TableMappingDef sound = soundHeadMapping();
        // A sound mapping prints nothing and exits 0.
        QTest::newRow("sound") << QList<TableMappingDef>{sound} << QStringList{} << 0;

        TableMappingDef missing = sound;
        // ward exists in neither lab_head table, so the check reports it twice: first for the
        // Kovra side, then for the gateway side.
        missing.fields << field(QStringLiteral("ward"), QStringLiteral("ward"));
        QTest::newRow("missing column")
            << QList<TableMappingDef>{missing}
            << QStringList{QStringLiteral("error lab_head.ward: the Kovra table has no such column"),
                           QStringLiteral("error lab_head.ward: the gateway table has no such column")}
            << 1;

        TableMappingDef narrow = sound;
        // form_name goes into doctor_code, and the message reports the target as holding 7
        // characters against source values of up to 150.
        narrow.fields << field(QStringLiteral("form_name"), QStringLiteral("doctor_code"));
        QTest::newRow("too narrow") << QList<TableMappingDef>{narrow}
                                    << QStringList{QStringLiteral(
                                           "error lab_head.doctor_code: holds at most 7 characters, but values of "
                                           "lab_head.form_name (varchar) take up to 150")}
                                    << 1;

        TableMappingDef noLocate = sound;
        // The field list is replaced rather than extended, so that no field of the mapping is a
        // locate field.
        noLocate.fields = plainFields({QStringLiteral("lab_order_number"), QStringLiteral("vn")}, 0);
        QTest::newRow("no locate field") << QList<TableMappingDef>{noLocate}
                                         << QStringList{QStringLiteral(
                                                "error lab_head: the Track mapping from lab_head has no locate field")}
                                         << 1;

        TableMappingDef fixed = sound;
        FieldMappingDef flag = field(QStringLiteral("receive_status"), QStringLiteral("receive_flag"));
        // The field is copied back asynchronously with a Track transfer and a fixed value. This
        // makes two problems at once: the gateway's int receive_flag, up to 11 characters, flows
        // back into the 1-character receive_status, and 'NEW' is not a whole number for an int
        // column.
        flag.async = QStringLiteral("Y");
        flag.transferType = QStringLiteral("Track");
        flag.transferTracks = {{QStringLiteral("ORDER-ENTRY"), QStringLiteral("NEW")}};
        fixed.fields << flag;
        QTest::newRow("fixed value and a wide value back into a narrow column")
            << QList<TableMappingDef>{fixed}
            << QStringList{QStringLiteral("error lab_head.receive_status: holds at most 1 characters, but values of "
                                          "lab_head.receive_flag (int) take up to 11"),
                           QStringLiteral("error lab_head.receive_flag: the fixed value 'NEW' for ORDER-ENTRY is not "
                                          "a whole number")}
            << 1;

        TableMappingDef items;
        items.src = QStringLiteral("lab_items");
        items.target = QStringLiteral("lab_items");
        items.syncType = QStringLiteral("Data");
        items.fields = plainFields({QStringLiteral("lab_items_code"), QStringLiteral("lab_items_name")}, 1);
        // This condition fails on Kovra's server. Only the start of the line is matched, because
        // the server's own error text follows the colon.
        items.srcCondition = QStringLiteral("where lab_items_grup=1");
        TableMappingDef nowhere = sound;
        nowhere.target = QStringLiteral("lab_header");
        TableMappingDef inactive = nowhere;
        // A mapping with activate set to N produces no line even though its target table is also
        // missing, so three mappings give only two lines.
        inactive.activate = QStringLiteral("N");
        QTest::newRow("condition and table")
            << QList<TableMappingDef>{items, nowhere, inactive}
            << QStringList{QStringLiteral("error lab_items: the condition \"where lab_items_grup=1\" fails in the "
                                          "Kovra database: "),
                           QStringLiteral("error lab_header: the gateway database has no such table")}
            << 1;

        TableMappingDef widening;
        widening.src = QStringLiteral("lab_order");
        widening.target = QStringLiteral("lab_order");
        widening.fields = plainFields({QStringLiteral("lab_order_number"), QStringLiteral("lab_items_code")}, 2);
        // A text result going into result_value only earns a warning, and a warning alone leaves
        // the exit code at 0.
        widening.fields << field(QStringLiteral("lab_order_result"), QStringLiteral("result_value"));
        QTest::newRow("a warning alone passes")
            << QList<TableMappingDef>{widening}
            << QStringList{QStringLiteral("warning lab_order.result_value: receives text of "
                                          "lab_order.lab_order_result: a value that is not a valid integer fails")}
            << 0;
    }

    void findings()
    {
        QFETCH(QList<TableMappingDef>, mappings);
        QFETCH(QStringList, expected);
        QFETCH(int, exitCode);
        // The mappings are written where the separate kovragw-ctl process reads them.
        writeMappingStore(mappings);
        const CtlRun run = runKovragwCtl({QStringLiteral("mapping"), QStringLiteral("check")});
        const QStringList lines = run.outLines();
        // If the line count differs, stdout and stderr are printed so the difference can be seen.
        QVERIFY2(lines.size() == expected.size(), qPrintable(lines.join(u'\n') + run.errText()));
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].startsWith(expected[i]), qPrintable(lines[i]));
        // Any error line makes the exit code 1, while a warning alone leaves it at 0.
        QCOMPARE(run.exitCode, exitCode);
    }

    void valuesThatWouldChangeAndTablesThatCannotRollBack_data()
    {
        QTest::addColumn<QStringList>("setup"); // "k:" Kovra statements, "g:" gateway statements
        QTest::addColumn<QString>("column");    // copied into the gateway column of the same name
        QTest::addColumn<QString>("expected");

        QTest::newRow("more decimals") << QStringList{QStringLiteral("k:qty decimal(10,3)"),
                                                      QStringLiteral("g:qty decimal(10,2)")}
                                       << "qty"
                                       << "warning lab_items.qty: keeps 2 decimals, values of lab_items.qty have 3: a "
                                          "value with more fails";
        QTest::newRow("a double into a float")
            << QStringList{QStringLiteral("k:qty double"), QStringLiteral("g:qty float")} << "qty"
            << "warning lab_items.qty: holds about 7 digits, values of lab_items.qty "
               "(double) take up to 15: a value with more fails";
        QTest::newRow("a date-time into a date")
            << QStringList{QStringLiteral("k:taken datetime"), QStringLiteral("g:taken date")} << "taken"
            << "warning lab_items.taken: holds a date only: a value of "
               "lab_items.taken with a time of day fails";
        QTest::newRow("fractions of a second")
            << QStringList{QStringLiteral("k:taken datetime(3)"), QStringLiteral("g:taken datetime")} << "taken"
            << "warning lab_items.taken: keeps 0 digits of a second, values of "
               "lab_items.taken have 3: a value with more fails";
        QTest::newRow("a table that cannot roll back, no locate field")
            << QStringList{QStringLiteral("g:engine=MyISAM")} << QString()
            << "warning lab_items: cannot roll back (MyISAM) and the mapping from lab_items has no locate field: a "
               "copy that fails part-way keeps the rows it wrote, and its retry appends them again";
    }

    // Each finding says what now happens: such a value fails (it is never rounded or cut), and a table of an engine
    // without transactions keeps the rows of a copy that failed.
    void valuesThatWouldChangeAndTablesThatCannotRollBack()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        // Each row gets its own fixture because the ALTER TABLE statements change the schema, and
        // a later row must not see them.
        LabFixture lab(QStringLiteral("mapcheck_fit"));
        // mid(2) strips the "k:" or "g:" prefix. An engine clause is applied as it stands, while
        // anything else is added as a column.
        for (const QString &statement : setup)
            (statement.startsWith(QLatin1String("k:")) ? lab.kovra() : lab.gateway())
                .exec(QStringLiteral("alter table lab_items ") + (statement.mid(2).startsWith(QLatin1String("engine"))
                                                                      ? statement.mid(2)
                                                                      : QStringLiteral("add ") + statement.mid(2)));
        TableMappingDef items;
        items.src = QStringLiteral("lab_items");
        items.target = QStringLiteral("lab_items");
        items.syncType = QStringLiteral("Data");
        // Without a column the mapping has no locate field, which is exactly what the MyISAM row
        // needs in order to get its warning.
        items.fields = plainFields({QStringLiteral("lab_items_code")}, column.isEmpty() ? 0 : 1);
        if (!column.isEmpty())
            items.fields << field(column, column);
        writeMappingStore({items});
        const CtlRun run = runKovragwCtl({QStringLiteral("mapping"), QStringLiteral("check")});
        // Exactly one line is expected, and the exit code stays 0 because every case here is a
        // warning.
        QCOMPARE(run.outLines(), QStringList{expected});
        QCOMPARE(run.exitCode, 0);
    }

    void json()
    {
        TableMappingDef narrow = soundHeadMapping();
        narrow.fields << field(QStringLiteral("form_name"), QStringLiteral("doctor_code"));
        writeMappingStore({narrow});
        // With --json the findings come as one JSON object on stdout instead of lines.
        const CtlRun run =
            runKovragwCtl({QStringLiteral("mapping"), QStringLiteral("check"), QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 1);
        const QJsonObject result = QJsonDocument::fromJson(run.out).object();
        // Counters and findings are checked together: one mapping checked, one error, and that
        // error named by severity, table and column.
        QCOMPARE(result.value(QStringLiteral("mappings_checked")).toInt(), 1);
        QCOMPARE(result.value(QStringLiteral("errors")).toInt(), 1);
        const QJsonObject finding = result.value(QStringLiteral("findings")).toArray().at(0).toObject();
        QCOMPARE(finding.value(QStringLiteral("severity")).toString(), QStringLiteral("error"));
        QCOMPARE(finding.value(QStringLiteral("table")).toString(), QStringLiteral("lab_head"));
        QCOMPARE(finding.value(QStringLiteral("column")).toString(), QStringLiteral("doctor_code"));
    }

    // Without a server the check cannot be made: that is a failure of its own, not an empty list of findings.
    void unreachableDatabase()
    {
        writeMappingStore({soundHeadMapping()});
        // The configuration now names the databases none_k and none_g. This is the last test slot,
        // so no later test runs against this configuration.
        m_lab->folder.writeConfig(QStringLiteral("none_k"), QStringLiteral("none_g"), 1);
        const CtlRun run = runKovragwCtl({QStringLiteral("mapping"), QStringLiteral("check")});
        QCOMPARE(run.exitCode, 1);
        // Nothing goes to stdout; the reason goes to stderr with the program's prefix.
        QVERIFY(run.outLines().isEmpty());
        QVERIFY2(run.errText().contains(QStringLiteral("kovragw-ctl: ")), qPrintable(run.errText()));
    }

private:
    std::unique_ptr<LabFixture> m_lab;
};

QTEST_GUILESS_MAIN(TestMappingCheck)
#include "tst_mappingcheck.moc"
