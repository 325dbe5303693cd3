// Every tracking row is a unit of work of its own: a poison row is logged with its id and the reason, counted,
// parked after MAX_ATTEMPTS and never holds back the rows after it; a value that does not fit its column is an error
// naming the table and the column, never a shorter value. Real databases, the real libraries, the real passes and the
// real kovragw-ctl.

#include "ctlprocess.h"
#include "engine/passes/gatewaypass.h"
#include "engine/passes/kovrapass.h"
#include "gatewayworld.h"
#include "labfixture.h"
#include "mappingbuilder.h"
#include "recordinghost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace kgwtest;

namespace {

// LabFixture::rows gives each row as id|flag, ordered by id, so a table's whole state compares as
// one list, e.g. 1|0 and 2|1.
const QString kovraFlags =
    QStringLiteral("select lab_lis_track_id, gateway_flag from lab_lis_track order by lab_lis_track_id");
// Each gateway tracking row as id|accept number|flag, a NULL column showing as NULL, e.g.
// 62|NULL|1.
const QString gatewayTracks = QStringLiteral("select lab_lis_track_id, lab_lis_accept_number, gateway_flag "
                                             "from login_lab_lis_track order by lab_lis_track_id");

// `kovragw-ctl events --json` as "direction track_id state attempts" lines.
QStringList listedEvents()
{
    // A failing command returns a single line with its exit code and error text, so any comparison
    // of the list fails and shows why.
    const CtlRun run = runKovragwCtl({QStringLiteral("events"), QStringLiteral("--json")});
    if (run.exitCode != 0)
        return {QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.errText())};
    QStringList rows;
    // Only events the event state still holds are listed: an event delivered on its first try, or
    // delivered after a retry, does not appear.
    const QJsonArray listed = QJsonDocument::fromJson(run.out).object().value(QStringLiteral("rows")).toArray();
    for (const QJsonValue &value : listed) {
        const QJsonObject row = value.toObject();
        // One line per event, e.g. kovra 1 failing 1: direction, tracking id, state and attempts
        // counted.
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(row.value(QStringLiteral("direction")).toString())
                    .arg(row.value(QStringLiteral("track_id")).toInteger())
                    .arg(row.value(QStringLiteral("state")).toString())
                    .arg(row.value(QStringLiteral("attempts")).toInt());
    }
    return rows;
}

QStringList errorsAbout(const QStringList &errorLines, const QString &row)
{
    // filter keeps the lines that contain the text, case-sensitively; callers pass the prefix
    // ending in a comma, so row 1 does not also match row 12.
    return errorLines.filter(row);
}

// The operator's lab head mapping with the ORDER-ENTRY value of the gateway's receive_flag replaced.
TableMappingDef headMappingWithReceiveFlag(const QString &value)
{
    // Starts from the operator's mapping; a mapping with no receive_flag field comes back
    // unchanged.
    TableMappingDef table = labHeadMapping();
    for (FieldMappingDef &field : table.fields) {
        // Only the first transfer track is replaced, so the field must have at least one, and that
        // one is taken to be the ORDER-ENTRY value.
        if (field.target == QLatin1String("receive_flag"))
            field.transferTracks[0].value = value;
    }
    return table;
}

} // namespace

// Lets TableMappingDef be a column type of the QTest data table of
// forwardedValuesThatDoNotFitLeaveTheEventPending.
Q_DECLARE_METATYPE(kgwtest::TableMappingDef)

class TestEventUnits : public QObject {
    Q_OBJECT

private slots:
    // Each row is the raw SQL of a lab_order_number that names no usable order, spliced into the
    // tracking row as it stands.
    void kovraPoisonRowsArePassedByAndParked_data()
    {
        QTest::addColumn<QString>("storedNumber");
        QTest::newRow("NULL") << "NULL";
        QTest::newRow("empty") << "''";
        QTest::newRow("blank") << "'   '";
        QTest::newRow("text") << "'ABC'";
        QTest::newRow("an injection attempt") << "'5001 or 1=1'";
    }

    void kovraPoisonRowsArePassedByAndParked()
    {
        // NULL stays SQL NULL and the quoted rows become strings, since the value is put into the
        // insert unchanged.
        QFETCH(QString, storedNumber);
        LabFixture lab(QStringLiteral("eu_kpoison"));
        // Two counted failures park an event, so the three passes below run through failing,
        // parked and left alone.
        lab.folder.setConfigurationOption(QStringLiteral("MAX_ATTEMPTS"), QStringLiteral("2"));
        insertKovraLabOrder(lab.kovra(), {});
        // Order 5001 exists, so the poison row can later be fixed by pointing it at 5001.
        insertKovraLabOrder(lab.kovra(), {5001, QStringLiteral("D002"), {104}});
        lab.kovra().exec(QStringLiteral("insert into lab_lis_track values (1, %1, 'ORDER-ENTRY', "
                                        "'2026-12-12 08:00:00', '0')")
                             .arg(storedNumber));
        insertKovraEvent(lab.kovra(), 2, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping()});
        // Prefix of the error lines about row 1; the comma ends the id.
        const QString poison = QStringLiteral("Kovra lab_lis_track_id=1,");
        const QString heads = QStringLiteral("select lab_order_number from lab_head order by 1");

        // The poison row is named and passed by; the ordinary row after it is delivered in the same pass.
        RecordingHost first;
        kgw::DirectionReport report = kgw::ProcessKovraTracks(first);
        QCOMPARE(errorsAbout(first.errorLines(), poison).size(), 1);
        // Exactly one error line in the whole pass, so event 2 raised none.
        QCOMPARE(first.errorLines().filter(QStringLiteral(" Error")).size(), 1);
        // A bad row does not drop the connection.
        QVERIFY(first.FConnectionReady);
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|0"), QStringLiteral("2|1")}));
        QCOMPARE(LabFixture::rows(lab.gateway(), heads), QStringList{QStringLiteral("1234")});
        QCOMPARE(report.delivered, 1);
        QCOMPARE(report.failed, 1);
        // After one failure the event is failing with one attempt counted.
        QCOMPARE(listedEvents(), QStringList{QStringLiteral("kovra 1 failing 1")});

        // The second counted failure parks it, with one line saying so; after that passes leave it alone.
        RecordingHost second;
        report = kgw::ProcessKovraTracks(second);
        const QStringList secondErrors = errorsAbout(second.errorLines(), poison);
        // The second pass writes the failure again and then one more line saying the row is
        // parked.
        QCOMPARE(secondErrors.size(), 2);
        QVERIFY2(secondErrors[1].contains(QStringLiteral("is parked after 2 failed attempts")),
                 qPrintable(secondErrors[1]));
        QCOMPARE(report.parked, 1);
        RecordingHost third;
        report = kgw::ProcessKovraTracks(third);
        // The parked row is not tried again: no error line at all and no failure counted.
        QCOMPARE(third.errorLines().filter(QStringLiteral(" Error")), QStringList());
        QCOMPARE(report.failed, 0);
        QCOMPARE(listedEvents(), QStringList{QStringLiteral("kovra 1 parked 2")});

        // The cause fixed and the row retried, the next pass delivers it.
        lab.kovra().exec(QStringLiteral("update lab_lis_track set lab_order_number='5001' where lab_lis_track_id=1"));
        // Retry returns the parked event to pending with its attempts reset to 0, as the listing
        // below shows.
        const CtlRun retry = runKovragwCtl(
            {QStringLiteral("events"), QStringLiteral("retry"), QStringLiteral("kovra"), QStringLiteral("1")});
        QCOMPARE(retry.exitCode, 0);
        QCOMPARE(listedEvents(), QStringList{QStringLiteral("kovra 1 pending 0")});
        RecordingHost fourth;
        report = kgw::ProcessKovraTracks(fourth);
        QCOMPARE(report.delivered, 1);
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|1"), QStringLiteral("2|1")}));
        QCOMPARE(LabFixture::rows(lab.gateway(), heads), (QStringList{QStringLiteral("1234"), QStringLiteral("5001")}));
        // With both events delivered, the listing is empty.
        QCOMPARE(listedEvents(), QStringList());
    }

    void gatewayPoisonRowsArePassedByAndDrawNothingTwice_data()
    {
        QTest::addColumn<QString>("storedNumber");
        QTest::newRow("NULL") << "NULL";
        QTest::newRow("empty") << "''";
        QTest::newRow("blank") << "'  '";
        QTest::newRow("text") << "'ABC'";
        QTest::newRow("an injection attempt") << "'1001 or 1=1'";
    }

    void gatewayPoisonRowsArePassedByAndDrawNothingTwice()
    {
        // Same poison values, now on the gateway's accept number request, with one bad row and one
        // good report after it.
        QFETCH(QString, storedNumber);
        LabFixture lab(QStringLiteral("eu_gpoison"));
        lab.folder.setConfigurationOption(QStringLiteral("MAX_ATTEMPTS"), QStringLiteral("2"));
        createKovraResultTables(lab.kovra());
        // lab_order_number is widened to text so that the blank and text values can be stored at
        // all.
        lab.gateway().exec(QStringLiteral("alter table login_lab_lis_track modify lab_order_number varchar(15)"));
        insertKovraLabOrder(lab.kovra(), {1001, QStringLiteral("D001"), {101}});
        insertGatewayResults(lab.gateway(), 1001, {{101, QStringLiteral("95")}});
        lab.gateway().exec(QStringLiteral("insert into login_lab_lis_track (lab_lis_track_id, lab_order_number, "
                                          "lab_lis_track_type, lab_lis_track_datetime, gateway_flag) values (61, %1, "
                                          "'REQUEST-ACCEPT-NUMBER', '2026-12-12 10:05:00', '0')")
                               .arg(storedNumber));
        insertGatewayEvent(lab.gateway(), 62, QStringLiteral("1001"), QStringLiteral("ORDER-REPORT"));
        writeMappingStore({labOrderResultMapping()});

        // Pass 1 counts a failure, pass 2 counts another and parks the row, pass 3 leaves it
        // alone: one, two, then zero error lines.
        for (int pass = 1; pass <= 3; ++pass) {
            ResultHost host;
            const kgw::DirectionReport report = kgw::ProcessGatewayTracks(host);
            QCOMPARE(report.failed, pass <= 2 ? 1 : 0);
            QCOMPARE(report.parked, pass == 2 ? 1 : 0);
            // Error lines about row 61, with the comma after the id.
            QCOMPARE(errorsAbout(host.errorPane(), QStringLiteral("gateway lab_lis_track_id=61,")).size(), pass == 1 ? 1
                                                                                                           : pass == 2
                                                                                                               ? 2
                                                                                                               : 0);
            QVERIFY(host.FConnectionReady);
            // The request holds the number drawn for it and keeps it; the row after it is answered in full.
            QCOMPARE(LabFixture::rows(lab.gateway(), gatewayTracks),
                     (QStringList{QStringLiteral("61|5001|0"), QStringLiteral("62|NULL|1")}));
        }
        // The report was written back: the gateway's 95 is in Kovra.
        QCOMPARE(lab.kovra().scalar(QStringLiteral("select lab_order_result from lab_order")).toString(),
                 QStringLiteral("95"));
        // lab_receive_number stays at 5001, the number row 61 holds, and lab_log_number at 201,
        // one log number for the one audit row, so the repeated failures draw nothing more.
        QCOMPARE(LabFixture::rows(lab.kovra(), QStringLiteral("select name, serial_no from serial order by 1")),
                 (QStringList{QStringLiteral("lab_log_number|201"), QStringLiteral("lab_receive_number|5001")}));
        QCOMPARE(lab.kovra().scalar(QStringLiteral("select count(*) from lab_entry_log")).toInt(), 1);
        QCOMPARE(listedEvents(), QStringList{QStringLiteral("gateway 61 parked 2")});
    }

    // Each row gives a Kovra setup, a gateway setup, the mapping to use and the error text
    // expected for event 1.
    void forwardedValuesThatDoNotFitLeaveTheEventPending_data()
    {
        QTest::addColumn<QString>("kovraSetup");
        QTest::addColumn<QString>("gatewaySetup");
        QTest::addColumn<TableMappingDef>("mapping");
        QTest::addColumn<QString>("error");

        // An extra field sends hn to a column the gateway's lab_head lacks.
        TableMappingDef missingColumn = labHeadMapping();
        FieldMappingDef nowhere;
        nowhere.src = QStringLiteral("hn");
        nowhere.target = QStringLiteral("no_such_column");
        missingColumn.fields << nowhere;
        QTest::newRow("a column the table lacks")
            << "select 1"
            << "select 1" << missingColumn << "lab_head.no_such_column: Field 'no_such_column' not found";
        QTest::newRow("text into an integer column") << "select 1"
                                                     << "select 1" << headMappingWithReceiveFlag(QStringLiteral("NEW"))
                                                     << "lab_head.receive_flag: 'NEW' is not a valid integer value";
        // 70000 is beyond a smallint column and is refused with a message about the field.
        QTest::newRow("a number beyond a smallint")
            << "select 1"
            << "alter table lab_head modify receive_flag smallint"
            << headMappingWithReceiveFlag(QStringLiteral("70000"))
            << "lab_head.receive_flag: 70000 is not a valid value for field 'receive_flag'";
        // 200 is beyond a tinyint; here the expected text is the gateway database's own refusal of
        // the rows.
        QTest::newRow("a number beyond a tinyint")
            << "select 1"
            << "alter table lab_head modify receive_flag tinyint" << headMappingWithReceiveFlag(QStringLiteral("200"))
            << "The gateway database did not take the rows for lab_head: Out of range value for column 'receive_flag'";
        // Kovra's hn is widened and holds 17 characters, too many for the gateway's column of
        // width 9.
        QTest::newRow("text longer than the column")
            << "alter table lab_head modify hn varchar(20); update lab_head set hn='123456789-ABCDEFG'"
            << "select 1" << labHeadMapping()
            << "lab_head.hn: Text of 17 characters does not fit field 'hn' of width 9";
        // Kovra holds an emoji in a utf8mb4 column; the gateway refuses it as an incorrect string
        // value.
        QTest::newRow("a character the column's character set cannot hold")
            << "alter table lab_head modify form_name varchar(150) character set utf8mb4; "
               "update lab_head set form_name='เคมี 🧪'"
            << "select 1" << labHeadMapping()
            << "The gateway database did not take the rows for lab_head: Incorrect string value";
    }

    void forwardedValuesThatDoNotFitLeaveTheEventPending()
    {
        QFETCH(QString, kovraSetup);
        QFETCH(QString, gatewaySetup);
        QFETCH(TableMappingDef, mapping);
        QFETCH(QString, error);
        LabFixture lab(QStringLiteral("eu_fit"));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        // The Kovra setup may hold several statements joined by "; ", each run on its own.
        for (const QString &sql : kovraSetup.split(QStringLiteral("; ")))
            lab.kovra().exec(sql);
        // The gateway setup is one statement; "select 1" changes nothing.
        lab.gateway().exec(gatewaySetup);
        writeMappingStore({mapping});

        RecordingHost host;
        const kgw::DirectionReport report = kgw::ProcessKovraTracks(host);

        const QStringList named = host.errorLines().filter(error);
        QVERIFY2(named.size() == 1, qPrintable(host.errorLines().join(QLatin1Char('\n'))));
        // The error ends with the event's tracking id and order number, which tie it to the row.
        QVERIFY(named.first().endsWith(QStringLiteral("(Kovra lab_lis_track_id=1, lab_order_number '1234')")));
        QCOMPARE(report.failed, 1);
        // Nothing arrives, shortened or otherwise, and the event waits.
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_head")).toInt(), 0);
        // The flag stays 0, so the event is tried again on the next pass.
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags), QStringList{QStringLiteral("1|0")});
    }

    void resultsThatDoNotFitKovraStayPendingUnaudited_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        // 300 characters are too many for Kovra's result column of width 255.
        QTest::newRow("longer than the column")
            << QString(300, QLatin1Char('7'))
            << "lab_order.lab_order_result: Text of 300 characters does not fit field 'lab_order_result' of width 255";
        QTest::newRow("a character tis620 cannot hold")
            << QStringLiteral("บวก 🧪")
            << "The Kovra database did not take the rows for lab_order: Incorrect string value";
    }

    void resultsThatDoNotFitKovraStayPendingUnaudited()
    {
        QFETCH(QString, result);
        QFETCH(QString, error);
        LabFixture lab(QStringLiteral("eu_back"));
        createKovraResultTables(lab.kovra());
        // The gateway's column is widened to utf8mb4 and 400 characters, so it holds results Kovra
        // cannot take.
        lab.gateway().exec(QStringLiteral("alter table lab_order modify lab_order_result varchar(400) "
                                          "character set utf8mb4"));
        insertKovraLabOrder(lab.kovra(), {1001, QStringLiteral("D001"), {101}});
        insertGatewayResults(lab.gateway(), 1001, {{101, result}});
        insertGatewayEvent(lab.gateway(), 62, QStringLiteral("1001"), QStringLiteral("ORDER-REPORT"));
        writeMappingStore({labOrderResultMapping()});

        // Both passes fail the same way and leave row 62 unmarked.
        for (int pass = 1; pass <= 2; ++pass) {
            ResultHost host;
            kgw::ProcessGatewayTracks(host);
            QCOMPARE(host.errorPane().filter(error).size(), 1);
            QCOMPARE(LabFixture::rows(lab.gateway(), gatewayTracks), QStringList{QStringLiteral("62|NULL|0")});
        }
        // Nothing was written back, nothing audited, no log number drawn.
        QCOMPARE(lab.kovra().scalar(QStringLiteral("select lab_order_result from lab_order")), QVariant());
        QCOMPARE(lab.kovra().scalar(QStringLiteral("select count(*) from lab_entry_log")).toInt(), 0);
        // The log number serial is still 200: none was drawn for the failed attempts.
        QCOMPARE(lab.kovra().scalar(QStringLiteral("select serial_no from serial where name='lab_log_number'")).toInt(),
                 200);

        // Once the laboratory corrects the result, it is delivered and audited once, the old image as Kovra held it
        // before the first attempt.
        lab.gateway().exec(QStringLiteral("update lab_order set lab_order_result='95'"));
        // The corrected result is delivered in a single pass.
        ResultHost host;
        QCOMPARE(kgw::ProcessGatewayTracks(host).delivered, 1);
        QCOMPARE(lab.kovra().scalar(QStringLiteral("select lab_order_result from lab_order")).toString(),
                 QStringLiteral("95"));
        const QList<QVariantList> log =
            lab.kovra().query(QStringLiteral("select log_number, old_delta, new_delta from lab_entry_log"));
        QCOMPARE(log.size(), 1);
        // 201 is the first number drawn after 200.
        QCOMPARE(log[0][0].toInt(), 201);
        kgw::ClientDataSet before;
        // old_delta holds a data set image; its result field is null, as Kovra held it before the
        // first failed attempt.
        before.SetData(log[0][1].toString().toUtf8());
        QVERIFY(before.FieldByName(QStringLiteral("lab_order_result")).IsNull());
        kgw::ClientDataSet after;
        after.SetData(log[0][2].toString().toUtf8());
        // new_delta holds the after image with the corrected result 95.
        QCOMPARE(after.FieldByName(QStringLiteral("lab_order_result")).AsString(), QStringLiteral("95"));
    }

    // Each row gives a Configuration element and a value it cannot use.
    void anUnusableSettingNeverStopsThePasses_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("value");
        QTest::newRow("LOG_KEEP_DAYS 0") << "LOG_KEEP_DAYS"
                                         << "0";
        QTest::newRow("MAX_ATTEMPTS in words") << "MAX_ATTEMPTS"
                                               << "ten";
        QTest::newRow("STATUS_PORT beyond the ports") << "STATUS_PORT"
                                                      << "70000";
    }

    // The window reports such a setting once and runs on with the default; the passes take the default too instead
    // of failing on it. kovragw-ctl run refuses to start, naming the element and the value.
    void anUnusableSettingNeverStopsThePasses()
    {
        QFETCH(QString, element);
        QFETCH(QString, value);
        LabFixture lab(QStringLiteral("eu_setting"));
        // The setting is written into the program folder's configuration before the pass.
        lab.folder.setConfigurationOption(element, value);
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping()});

        RecordingHost host;
        // The pass delivers the event despite the setting and writes no error line about it.
        QCOMPARE(kgw::ProcessKovraTracks(host).delivered, 1);
        QCOMPARE(host.errorLines().filter(QStringLiteral(" Error")), QStringList());
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags), QStringList{QStringLiteral("1|1")});

        // kovragw-ctl run checks its settings before starting and exits 1 on this one.
        const CtlRun run = runKovragwCtl({QStringLiteral("run"), QStringLiteral("--once")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errText().contains(
                     QStringLiteral("'%1' is not a valid value for Configuration/%2 in").arg(value, element)),
                 qPrintable(run.errText()));
    }

    // A NUL inside a value that goes into SQL text would cut the statement short; it travels escaped instead.
    void aDoctorCodeWithANulByteIsCopiedWhole()
    {
        // Order 1234 is made with doctor code DX first; the code is then changed to D, NUL, X in
        // both Kovra tables.
        LabFixture lab(QStringLiteral("eu_nul"));
        insertKovraLabOrder(lab.kovra(), {1234, QStringLiteral("DX"), {101}});
        // concat with char(0) puts a real NUL byte between D and X.
        lab.kovra().exec(QStringLiteral("insert into doctor values (concat('D', char(0), 'X'), 'Dr. Nul', 'v1', 'Y')"));
        lab.kovra().exec(QStringLiteral("update lab_head set doctor_code=concat('D', char(0), 'X')"));
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping()});

        RecordingHost host;
        QCOMPARE(kgw::ProcessKovraTracks(host).delivered, 1);
        QCOMPARE(host.errorLines().filter(QStringLiteral(" Error")), QStringList());
        // hex() of the bytes D, NUL and X is 440058, so comparing in hex shows the NUL arrived
        // with both letters around it.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select hex(code), name from doctor")),
                 QStringList{QStringLiteral("440058|Dr. Nul")});
        // The event is marked as delivered.
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags), QStringList{QStringLiteral("1|1")});
    }
};

QTEST_GUILESS_MAIN(TestEventUnits)
#include "tst_eventunits.moc"
