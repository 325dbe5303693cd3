// An event's writes stand or fall together, a retry never writes a row twice whatever the table's engine, no value is
// rounded, cut or converted on its way, and a failure that kills its own session still counts against its row. Real
// databases (private servers where one must stop), the real libraries, the real passes.

#include "ctlprocess.h"
#include "engine/passes/gatewaypass.h"
#include "engine/passes/kovrapass.h"
#include "gatewayworld.h"
#include "labfixture.h"
#include "mappingbuilder.h"
#include "recordinghost.h"

#include <QtTest>

using namespace kgwtest;

namespace {

const QString kovraFlags =
    QStringLiteral("select lab_lis_track_id, gateway_flag from lab_lis_track order by lab_lis_track_id");
const QString gatewayFlags =
    QStringLiteral("select lab_lis_track_id, gateway_flag from login_lab_lis_track order by lab_lis_track_id");
const QString firstRow = QStringLiteral("(Kovra lab_lis_track_id=1, lab_order_number '1234')");

int count(TestDb &db, const QString &sql)
{
    return db.scalar(sql).toInt();
}

// Runs "k:" statements on Kovra and "g:" statements on the gateway.
void runEach(LabFixture &lab, const QStringList &statements)
{
    for (const QString &statement : statements)
        (statement.startsWith(QLatin1String("k:")) ? lab.kovra() : lab.gateway()).exec(statement.mid(2));
}

// A same-named column copied towards the gateway ("N") or written back ("Y").
FieldMappingDef copied(const QString &column, const QString &async = QStringLiteral("N"))
{
    FieldMappingDef field;
    field.src = column;
    field.target = column;
    field.async = async;
    return field;
}

// The lab order mapping with its locate fields, or without any (every row appended), and further same-named columns.
TableMappingDef labOrders(bool locate, const QStringList &extraColumns = {})
{
    TableMappingDef table = labOrderMapping();
    for (FieldMappingDef &field : table.fields) {
        if (!locate)
            field.acheck = QStringLiteral("N");
    }
    for (const QString &column : extraColumns)
        table.fields << copied(column);
    return table;
}

// Two lab orders with their ORDER-ENTRY events: 1234 (items 101-103, doctor D001) and 5001 (item 104, doctor D002).
void enterTwoOrders(LabFixture &lab)
{
    insertKovraLabOrder(lab.kovra(), {});
    insertKovraLabOrder(lab.kovra(), {5001, QStringLiteral("D002"), {104}});
    insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
    insertKovraEvent(lab.kovra(), 2, QStringLiteral("5001"), QStringLiteral("ORDER-ENTRY"));
}

// The error lines that name `error`, each of which must name the row too.
QStringList errorsNaming(const QStringList &lines, const QString &error, const QString &row)
{
    const QStringList named = lines.filter(error);
    for (const QString &line : named) {
        if (!line.endsWith(row))
            return {QStringLiteral("not naming the row: ") + line};
    }
    return named;
}

class CommitWatchingHost : public ResultHost {
public:
    std::function<void()> onCommitted;
    void eventCommitted(const QString &) override
    {
        if (onCommitted)
            onCommitted();
    }
};

} // namespace

Q_DECLARE_METATYPE(kgwtest::TableMappingDef)

class TestExactlyOnce : public QObject {
    Q_OBJECT

private slots:
    void forwardedValuesAreNeverChanged_data()
    {
        QTest::addColumn<QString>("kovraColumn");   // added to Kovra's lab_order
        QTest::addColumn<QString>("value");         // of lab order 1234's rows
        QTest::addColumn<QString>("gatewayColumn"); // added to the gateway's lab_order
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("mend"); // of the gateway column
        QTest::addColumn<QString>("stored");

        QTest::newRow("more decimal places than the column keeps")
            << "qty decimal(10,3)"
            << "1.235"
            << "qty decimal(10,2)"
            << "lab_order.qty: Value '1.235' does not fit field 'qty' exactly: it has 3 decimal places and the field "
               "keeps 2"
            << "qty decimal(10,3)"
            << "1.235";
        QTest::newRow("a fraction into a whole number")
            << "qty double"
            << "1.7"
            << "qty int"
            << "lab_order.qty: Value '1.7' does not fit field 'qty' exactly: the field holds whole numbers only"
            << "qty double"
            << "1.7";
        QTest::newRow("more digits than a FLOAT holds")
            << "qty double"
            << "123456789"
            << "qty float"
            << "The gateway database did not take the rows for lab_order: Value '123456789' does not fit column "
               "'qty' exactly: a FLOAT column would store it as 123456792"
            << "qty double"
            << "123456789";
        QTest::newRow("fractions of a second into a column without them")
            << "taken datetime(3)"
            << "'2026-12-12 08:30:00.500'"
            << "taken datetime"
            << "The gateway database did not take the rows for lab_order: Value '2026-12-12 08:30:00.500' does not "
               "fit column 'taken' exactly: the column keeps 0 digits of a second"
            << "taken datetime(3)"
            << "2026-12-12 08:30:00.500";
        QTest::newRow("a time of day into a date")
            << "taken datetime"
            << "'2026-12-12 08:30:00'"
            << "taken date"
            << "lab_order.taken: Value '2026-12-12 08:30:00' does not fit field 'taken' exactly: the field holds a "
               "date without a time of day"
            << "taken datetime"
            << "2026-12-12 08:30:00";
        QTest::newRow("text that the server would read as a whole number")
            << "qty varchar(20)"
            << "'1.5'"
            << "qty int"
            << "lab_order.qty: '1.5' is not a valid integer value"
            << "qty decimal(10,1)"
            << "1.5";
    }

    // The event stays pending with an error naming table, column, value and row; the next event is delivered in the
    // same pass; once the column can hold the value, it arrives exactly, once.
    void forwardedValuesAreNeverChanged()
    {
        QFETCH(QString, kovraColumn);
        QFETCH(QString, value);
        QFETCH(QString, gatewayColumn);
        QFETCH(QString, error);
        QFETCH(QString, mend);
        QFETCH(QString, stored);
        const QString column = kovraColumn.section(QLatin1Char(' '), 0, 0);
        LabFixture lab(QStringLiteral("eo_fwdvalue"));
        enterTwoOrders(lab);
        lab.kovra().exec(QStringLiteral("alter table lab_order add ") + kovraColumn);
        lab.kovra().exec(QStringLiteral("update lab_order set %1=%2 where lab_order_number=1234").arg(column, value));
        lab.gateway().exec(QStringLiteral("alter table lab_order add ") + gatewayColumn);
        writeMappingStore({labOrders(true, {column})});

        RecordingHost first;
        kgw::DirectionReport report = kgw::ProcessKovraTracks(first);
        QVERIFY2(!errorsNaming(first.errorLines(), error, firstRow).isEmpty(),
                 qPrintable(first.errorLines().join(QLatin1Char('\n'))));
        QCOMPARE(report.failed, 1);
        QCOMPARE(report.delivered, 1);
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|0"), QStringLiteral("2|1")}));
        QCOMPARE(count(lab.gateway(), QStringLiteral("select count(*) from lab_order where lab_order_number=1234")), 0);

        lab.gateway().exec(QStringLiteral("alter table lab_order modify ") + mend);
        RecordingHost second;
        QCOMPARE(kgw::ProcessKovraTracks(second).delivered, 1);
        QCOMPARE(LabFixture::rows(lab.gateway(),
                                  QStringLiteral("select %1 from lab_order where lab_order_number=1234").arg(column)),
                 QStringList(3, stored));
    }

    void writtenBackValuesAreNeverChanged_data()
    {
        QTest::addColumn<QString>("gatewayColumn"); // added to the gateway's lab_order
        QTest::addColumn<QString>("value");         // of lab order 1001's rows
        QTest::addColumn<QString>("kovraColumn");   // added to Kovra's lab_order
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("mend"); // of the Kovra column
        QTest::addColumn<QString>("stored");

        QTest::newRow("more decimal places than the column keeps")
            << "qty decimal(10,3)"
            << "1.235"
            << "qty decimal(10,2)"
            << "lab_order.qty: Value '1.235' does not fit field 'qty' exactly: it has 3 decimal places and the field "
               "keeps 2"
            << "qty decimal(10,3)"
            << "1.235";
        QTest::newRow("a fraction into a whole number")
            << "qty double"
            << "1.7"
            << "qty int"
            << "lab_order.qty: Value '1.7' does not fit field 'qty' exactly: the field holds whole numbers only"
            << "qty double"
            << "1.7";
    }

    void writtenBackValuesAreNeverChanged()
    {
        QFETCH(QString, gatewayColumn);
        QFETCH(QString, value);
        QFETCH(QString, kovraColumn);
        QFETCH(QString, error);
        QFETCH(QString, mend);
        QFETCH(QString, stored);
        const QString column = kovraColumn.section(QLatin1Char(' '), 0, 0);
        LabFixture lab(QStringLiteral("eo_backvalue"));
        createKovraResultTables(lab.kovra());
        for (int order : {1001, 1002}) {
            insertKovraLabOrder(lab.kovra(), {order, QStringLiteral("D001"), {101}});
            insertGatewayResults(lab.gateway(), order, {{101, QStringLiteral("95")}});
        }
        insertGatewayEvent(lab.gateway(), 62, QStringLiteral("1001"), QStringLiteral("ORDER-REPORT"));
        insertGatewayEvent(lab.gateway(), 63, QStringLiteral("1002"), QStringLiteral("ORDER-REPORT"));
        lab.gateway().exec(QStringLiteral("alter table lab_order add ") + gatewayColumn);
        lab.gateway().exec(QStringLiteral("update lab_order set %1=%2 where lab_order_number=1001").arg(column, value));
        lab.kovra().exec(QStringLiteral("alter table lab_order add ") + kovraColumn);
        TableMappingDef mapping = labOrderResultMapping();
        mapping.fields << copied(column, QStringLiteral("Y"));
        writeMappingStore({mapping});

        ResultHost first;
        kgw::DirectionReport report = kgw::ProcessGatewayTracks(first);
        QVERIFY2(!errorsNaming(first.errorPane(), error,
                               QStringLiteral("(gateway lab_lis_track_id=62, lab_order_number '1001')"))
                      .isEmpty(),
                 qPrintable(first.errorPane().join(QLatin1Char('\n'))));
        QCOMPARE(report.failed, 1);
        QCOMPARE(report.delivered, 1);
        QCOMPARE(LabFixture::rows(lab.gateway(), gatewayFlags),
                 (QStringList{QStringLiteral("62|0"), QStringLiteral("63|1")}));
        // Nothing of the report that failed reached Kovra: no result, no audit row.
        QCOMPARE(LabFixture::rows(lab.kovra(), QStringLiteral("select lab_order_result from lab_order "
                                                              "where lab_order_number=1001")),
                 QStringList{QStringLiteral("NULL")});
        QCOMPARE(count(lab.kovra(), QStringLiteral("select count(*) from lab_entry_log where lab_order_number=1001")),
                 0);

        lab.kovra().exec(QStringLiteral("alter table lab_order modify ") + mend);
        ResultHost second;
        QCOMPARE(kgw::ProcessGatewayTracks(second).delivered, 1);
        QCOMPARE(LabFixture::rows(lab.kovra(),
                                  QStringLiteral("select %1 from lab_order where lab_order_number=1001").arg(column)),
                 QStringList{stored});
        QCOMPARE(count(lab.kovra(), QStringLiteral("select count(*) from lab_entry_log where lab_order_number=1001")),
                 1);
    }

    void aRetryNeverWritesARowTwice_data()
    {
        QTest::addColumn<QStringList>("setup"); // "k:" Kovra statements, "g:" gateway statements
        QTest::addColumn<QList<TableMappingDef>>("mappings");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("mend");
        QTest::addColumn<int>("rowsWhileFailing"); // of lab order 1234 in the gateway's lab_order

        // The event's rows are sent, then its doctor does not fit the gateway's doctor table.
        const QStringList longDoctorCode = {
            QStringLiteral("k:alter table doctor modify code varchar(20)"),
            QStringLiteral("k:alter table lab_head modify doctor_code varchar(20)"),
            QStringLiteral("k:insert into doctor values ('D-0000001', 'Dr. Long', 'v9', 'Y')"),
            QStringLiteral("k:update lab_head set doctor_code='D-0000001' where lab_order_number=1234"),
            QStringLiteral("g:alter table lab_head modify doctor_code varchar(20)")};
        const QString doctorError = QStringLiteral("doctor: Text of 9 characters does not fit field 'code' of width 7");
        const QStringList widerDoctorCode = {QStringLiteral("g:alter table doctor modify code varchar(20)")};
        // The third row of lab order 1234 holds a character that the gateway's column cannot hold.
        const QStringList refusedThirdRow = {
            QStringLiteral("k:alter table lab_order modify lab_items_normal_value_ref varchar(100) character set "
                           "utf8mb4"),
            QStringLiteral("k:update lab_order set lab_items_normal_value_ref='ref 🧪' where lab_order_number=1234 "
                           "and lab_items_code=103"),
            QStringLiteral("g:alter table lab_order add lab_items_normal_value_ref varchar(100)"),
            QStringLiteral("g:alter table lab_order engine=MyISAM")};
        const QStringList plainThirdRow = {QStringLiteral("k:update lab_order set lab_items_normal_value_ref='ref 103' "
                                                          "where lab_items_code=103")};
        const QString refusedError = QStringLiteral("Incorrect string value");
        const QStringList myIsam = {QStringLiteral("g:alter table lab_order engine=MyISAM"),
                                    QStringLiteral("g:alter table lab_head engine=MyISAM")};

        QTest::newRow("rows without a locate field, the doctor refused after them")
            << longDoctorCode << QList<TableMappingDef>{labOrders(false), labHeadMapping()} << doctorError
            << widerDoctorCode << 0;
        QTest::newRow("the same into MyISAM tables, which keep what was sent")
            << longDoctorCode + myIsam << QList<TableMappingDef>{labOrders(false), labHeadMapping()} << doctorError
            << widerDoctorCode << 3;
        QTest::newRow("MyISAM, the third row refused by the server")
            << refusedThirdRow
            << QList<TableMappingDef>{labOrders(true, {QStringLiteral("lab_items_normal_value_ref")})} << refusedError
            << plainThirdRow << 2;
        QTest::newRow("MyISAM without a locate field, the third row refused by the server")
            << refusedThirdRow
            << QList<TableMappingDef>{labOrders(false, {QStringLiteral("lab_items_normal_value_ref")})} << refusedError
            << plainThirdRow << 2;
    }

    // Three passes fail on the event and the next event is delivered in the first; then the cause is mended, and the
    // failing event's rows are in the gateway exactly once. A table that can roll back holds nothing of the event
    // meanwhile, master rows included; one that cannot keeps what the first attempt wrote, and no more.
    void aRetryNeverWritesARowTwice()
    {
        QFETCH(QStringList, setup);
        QFETCH(QList<TableMappingDef>, mappings);
        QFETCH(QString, error);
        QFETCH(QStringList, mend);
        QFETCH(int, rowsWhileFailing);
        LabFixture lab(QStringLiteral("eo_retry"));
        enterTwoOrders(lab);
        runEach(lab, setup);
        writeMappingStore(mappings);
        const QString orderRows = QStringLiteral("select count(*) from lab_order where lab_order_number=1234");

        for (int pass = 1; pass <= 3; ++pass) {
            RecordingHost host;
            const kgw::DirectionReport report = kgw::ProcessKovraTracks(host);
            QVERIFY2(!errorsNaming(host.errorLines(), error, firstRow).isEmpty(),
                     qPrintable(host.errorLines().join(QLatin1Char('\n'))));
            QCOMPARE(report.failed, 1);
            QCOMPARE(report.delivered, pass == 1 ? 1 : 0);
            QCOMPARE(count(lab.gateway(), orderRows), rowsWhileFailing);
            // The lab items of the failing event went back with it; the other event's one is there.
            QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lab_items_code from lab_items")),
                     QStringList{QStringLiteral("104")});
            QCOMPARE(count(lab.gateway(), QStringLiteral("select count(*) from lab_lis_track")), 1);
        }

        runEach(lab, mend);
        RecordingHost host;
        QCOMPARE(kgw::ProcessKovraTracks(host).delivered, 1);
        QCOMPARE(host.errorLines().filter(QStringLiteral("Error")), QStringList());
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lab_order_number, lab_items_code from "
                                                                "lab_order order by 1, 2")),
                 (QStringList{QStringLiteral("1234|101"), QStringLiteral("1234|102"), QStringLiteral("1234|103"),
                              QStringLiteral("5001|104")}));
        QCOMPARE(count(lab.gateway(), QStringLiteral("select count(*) from lab_lis_track")), 2);
        QCOMPARE(count(lab.gateway(), QStringLiteral("select count(*) from lab_items")), 4);
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|1"), QStringLiteral("2|1")}));
    }

    // A value larger than the server takes in one statement makes it drop the session. The connection test answers
    // afterwards, so the row is to blame: it counts, is parked, and the row after it is delivered meanwhile.
    void aRowThatDropsItsSessionIsCountedAndParked()
    {
        PrivateServer gatewayServer;
        TestDb(QString(), gatewayServer.port()).exec(QStringLiteral("set global max_allowed_packet=1048576"));
        LabFixture lab(QStringLiteral("eo_packet"), gatewayServer.port());
        lab.folder.setConfigurationOption(QStringLiteral("MAX_ATTEMPTS"), QStringLiteral("2"));
        enterTwoOrders(lab);
        lab.kovra().exec(QStringLiteral("alter table lab_head add note longtext"));
        lab.kovra().exec(QStringLiteral("update lab_head set note=repeat('x', 2000000) where lab_order_number=1234"));
        lab.gateway().exec(QStringLiteral("alter table lab_head add note longtext"));
        TableMappingDef heads = labHeadMapping();
        heads.fields << copied(QStringLiteral("note"));
        writeMappingStore({heads});

        RecordingHost first;
        kgw::DirectionReport report = kgw::ProcessKovraTracks(first);
        QVERIFY2(first.errorLines().filter(firstRow).size() == 1,
                 qPrintable(first.errorLines().join(QLatin1Char('\n'))));
        QVERIFY(first.FConnectionReady);
        QCOMPARE(report.failed, 1);
        QCOMPARE(report.delivered, 1);
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|0"), QStringLiteral("2|1")}));

        RecordingHost second;
        report = kgw::ProcessKovraTracks(second);
        QCOMPARE(report.parked, 1);
        QCOMPARE(second.errorLines().filter(QStringLiteral("is parked after 2 failed attempts")).size(), 1);
        lab.reconnectGateway();
        QCOMPARE(count(lab.gateway(), QStringLiteral("select count(*) from lab_head")), 1);
    }

    // The gateway writes of an event were committed, then the Kovra server went away before the mark. The next pass
    // finds the event's copy in the gateway's lab_lis_track, its receipt, and only sets the mark: rows without a
    // locate field would show a second write.
    void aCommittedEventIsOnlyMarked()
    {
        PrivateServer kovraServer;
        LabFixture lab(QStringLiteral("eo_receipt"), 0, kovraServer.port());
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labOrders(false), labHeadMapping()});

        CommitWatchingHost host;
        host.onCommitted = [&] { kovraServer.stop(); };
        QCOMPARE(kgw::ProcessKovraTracks(host).delivered, 0);
        QCOMPARE(count(lab.gateway(), QStringLiteral("select count(*) from lab_order")), 3);

        kovraServer.resume();
        lab.reconnectKovra();
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags), QStringList{QStringLiteral("1|0")});
        RecordingHost next;
        QCOMPARE(kgw::ProcessKovraTracks(next).delivered, 1);
        QCOMPARE(next.processLines().filter(QStringLiteral("was written to the gateway before")).size(), 1);
        QCOMPARE(count(lab.gateway(), QStringLiteral("select count(*) from lab_order")), 3);
        QCOMPARE(count(lab.gateway(), QStringLiteral("select count(*) from lab_head")), 1);
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags), QStringList{QStringLiteral("1|1")});
    }

    // The same for a report: its Kovra writes were committed, then the gateway server went away before the mark. The
    // next pass finds the audit row it committed with, and only sets the mark: no second audit row, no second serial.
    void aCommittedWriteBackIsOnlyMarked()
    {
        PrivateServer gatewayServer;
        LabFixture lab(QStringLiteral("eo_audit"), gatewayServer.port());
        createKovraResultTables(lab.kovra());
        insertKovraLabOrder(lab.kovra(), {1001, QStringLiteral("D001"), {101}});
        insertGatewayResults(lab.gateway(), 1001, {{101, QStringLiteral("95")}});
        insertGatewayEvent(lab.gateway(), 62, QStringLiteral("1001"), QStringLiteral("ORDER-REPORT"));
        writeMappingStore({labOrderResultMapping()});

        CommitWatchingHost host;
        host.onCommitted = [&] { gatewayServer.stop(); };
        QCOMPARE(kgw::ProcessGatewayTracks(host).delivered, 0);
        QCOMPARE(count(lab.kovra(), QStringLiteral("select count(*) from lab_entry_log")), 1);

        gatewayServer.resume();
        lab.reconnectGateway();
        QCOMPARE(LabFixture::rows(lab.gateway(), gatewayFlags), QStringList{QStringLiteral("62|0")});
        ResultHost next;
        QCOMPARE(kgw::ProcessGatewayTracks(next).delivered, 1);
        QCOMPARE(next.processLines().filter(QStringLiteral("was written back before")).size(), 1);
        QCOMPARE(count(lab.kovra(), QStringLiteral("select count(*) from lab_entry_log")), 1);
        QCOMPARE(count(lab.kovra(), QStringLiteral("select serial_no from serial where name='lab_log_number'")), 201);
        QCOMPARE(LabFixture::rows(lab.gateway(), gatewayFlags), QStringList{QStringLiteral("62|1")});
    }

    // A pass asks once for many coming events which lab orders the gateway holds no rows of yet. Rows another writer
    // puts there for such an order are found all the same once that answer is a second old: the event updates them
    // rather than failing on its key or appending its rows beside them.
    void rowsAddedMeanwhileAreFoundOnceTheAnswerIsASecondOld()
    {
        LabFixture lab(QStringLiteral("eo_neworders"));
        enterTwoOrders(lab);
        writeMappingStore({labOrders(true), labHeadMapping()});

        CommitWatchingHost host;
        host.onCommitted = [&] {
            if (count(lab.gateway(), QStringLiteral("select count(*) from lab_head where lab_order_number=5001")) > 0)
                return;
            insertGatewayResults(lab.gateway(), 5001, {{104, QStringLiteral("95")}});
            QTest::qSleep(1100);
        };
        QCOMPARE(kgw::ProcessKovraTracks(host).delivered, 2);
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lab_order_number, count(*) from lab_order "
                                                                "group by lab_order_number order by 1")),
                 (QStringList{QStringLiteral("1234|3"), QStringLiteral("5001|1")}));
        QCOMPARE(count(lab.gateway(), QStringLiteral("select count(*) from lab_head")), 2);
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|1"), QStringLiteral("2|1")}));
    }

    // A mark is sent from the tracking row as the pass read it, not read again. A row deleted after that stays
    // deleted (never recreated as a bare flag); a row of a table without a key that was changed meanwhile is read again
    // and marked as it now is. Both directions, the change made between the event's commit and its mark.
    void aMarkFindsTheRowAsItNowIs_data()
    {
        QTest::addColumn<bool>("kovraEvent"); // a Kovra event forwarded, or a gateway report written back
        QTest::addColumn<QString>("setup");   // on the tracking table, before the pass
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QStringList>("trackingRows"); // id|flag|type afterwards

        const QString noKey = QStringLiteral("alter table %1 drop primary key");
        const QString retyped = QStringLiteral("update %1 set lab_lis_track_type='ORDER-EDIT'");
        QTest::newRow("Kovra event, row deleted") << true << ""
                                                  << "delete from %1" << QStringList();
        QTest::newRow("Kovra event, table without a key, row changed")
            << true << noKey << retyped << QStringList{QStringLiteral("1|1|ORDER-EDIT")};
        QTest::newRow("gateway report, row deleted") << false << ""
                                                     << "delete from %1" << QStringList();
        QTest::newRow("gateway report, table without a key, row changed")
            << false << noKey << retyped << QStringList{QStringLiteral("62|1|ORDER-EDIT")};
    }

    void aMarkFindsTheRowAsItNowIs()
    {
        QFETCH(bool, kovraEvent);
        QFETCH(QString, setup);
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, trackingRows);

        LabFixture lab(QStringLiteral("eo_mark"));
        TestDb &tracking = kovraEvent ? lab.kovra() : lab.gateway();
        const QString table = kovraEvent ? QStringLiteral("lab_lis_track") : QStringLiteral("login_lab_lis_track");
        if (kovraEvent) {
            insertKovraLabOrder(lab.kovra(), {});
            insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
            writeMappingStore({labOrders(false), labHeadMapping()});
        } else {
            createKovraResultTables(lab.kovra());
            insertKovraLabOrder(lab.kovra(), {1001, QStringLiteral("D001"), {101}});
            insertGatewayResults(lab.gateway(), 1001, {{101, QStringLiteral("95")}});
            insertGatewayEvent(lab.gateway(), 62, QStringLiteral("1001"), QStringLiteral("ORDER-REPORT"));
            writeMappingStore({labOrderResultMapping()});
        }
        if (!setup.isEmpty())
            tracking.exec(setup.arg(table));

        CommitWatchingHost host;
        host.onCommitted = [&] { tracking.exec(meanwhile.arg(table)); };
        const kgw::DirectionReport report =
            kovraEvent ? kgw::ProcessKovraTracks(host) : kgw::ProcessGatewayTracks(host);
        QCOMPARE(host.errorLines().filter(QStringLiteral("database")), QStringList());
        QCOMPARE(report.delivered, 1);
        QCOMPARE(LabFixture::rows(tracking, QStringLiteral("select lab_lis_track_id, gateway_flag, lab_lis_track_type "
                                                           "from %1 order by lab_lis_track_id")
                                                .arg(table)),
                 trackingRows);
        QCOMPARE(count(kovraEvent ? lab.gateway() : lab.kovra(),
                       kovraEvent ? QStringLiteral("select count(*) from lab_order")
                                  : QStringLiteral("select count(*) from lab_entry_log")),
                 kovraEvent ? 3 : 1);
    }
};

QTEST_GUILESS_MAIN(TestExactlyOnce)
#include "tst_exactlyonce.moc"
