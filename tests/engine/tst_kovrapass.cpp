// The Kovra-to-gateway direction end to end: real tables in MariaDB, the real connector libraries, a gwdata.data
// written through the mapping store, then the databases read back.

#include "engine/passes/kovrapass.h"
#include "labfixture.h"
#include "mappingbuilder.h"
#include "recordinghost.h"

#include <QSet>
#include <QtTest>

using namespace kgwtest;

namespace {

// Gateway head rows in order-number order, covering the copied columns and the status, flag and
// cancel columns that the event type sets, so one list comparison checks all of them; rows come
// back with columns joined by '|' and nulls as NULL.
const QString headRow = QStringLiteral("select lab_order_number, vn, hn, order_date, order_time, doctor_code, "
                                       "form_name, lis_status, receive_flag, cancel_datetime, confirm_report "
                                       "from lab_head order by lab_order_number");
// Ordered by lab_order_id, so rows appear in the order they were written; the result column is
// expected to stay NULL on the way to the gateway.
const QString orderRows = QStringLiteral("select lab_order_number, lab_items_code, lab_order_result, confirm, "
                                         "lis_order_status from lab_order order by lab_order_id");
// The gateway copy of each track event, including its gateway_flag and accept number, so a test
// can see both what the pass wrote and what it kept from an earlier copy.
const QString gatewayTracks = QStringLiteral("select lab_lis_track_id, lab_order_number, lab_lis_track_type, "
                                             "lab_lis_track_datetime, gateway_flag, lab_lis_accept_number "
                                             "from lab_lis_track order by lab_lis_track_id");
// The Kovra side of each event: gateway_flag reads 1 once the event is delivered, 0 while it is
// pending, and NULL on a row the pass never touched.
const QString kovraFlags =
    QStringLiteral("select lab_lis_track_id, gateway_flag from lab_lis_track order by lab_lis_track_id");

// The four process-pane lines logged for one table's transfer; for example,
// transferLines("lab_order", 3, 3, 0) gives the start line, "Insert 3 records", "Update 0 records"
// and "Transfer lab_order (3 records) to lab_order".
QStringList transferLines(const QString &table, int rows, int inserted, int updated)
{
    // arg() replaces every %1 at once, which puts the table name on both sides of the arrow; the
    // chained arg(rows) then fills %2.
    return {QStringLiteral(" Start transfer data : %1 --> %1").arg(table),
            QStringLiteral(" Insert %1 records").arg(inserted), QStringLiteral(" Update %1 records").arg(updated),
            QStringLiteral(" Transfer %1 (%2 records) to %1").arg(table).arg(rows)};
}

} // namespace

// Each slot builds its own LabFixture, writes a mapping store, runs ProcessKovraTracks against a
// RecordingHost, and then reads both databases back.
class TestKovraPass : public QObject {
    Q_OBJECT

private slots:
    void forwardsAnOrderEntryThroughBothTrackMappings()
    {
        // The default order built from {} is, as the expectations below show, number 1234 with
        // doctor D001 and items 101, 102 and 103.
        LabFixture lab(QStringLiteral("fwd_entry"));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        // The store's order fixes the turn order, lab_head then lab_order, which is what the log
        // lists and the "1 of 2" and "2 of 2" panel lines expect.
        writeMappingStore({labHeadMapping(), labOrderMapping()});

        RecordingHost host;
        kgw::ProcessKovraTracks(host);

        // When nothing fails, the error pane holds only one header line per mapping.
        QCOMPARE(host.errorLines(),
                 (QStringList{QStringLiteral(" lab_head --> lab_head "), QStringLiteral(" lab_order --> lab_order ")}));
        // One head row and three item rows, all inserted because the gateway starts empty.
        QCOMPARE(host.processLines(), transferLines(QStringLiteral("lab_head"), 1, 1, 0) +
                                          transferLines(QStringLiteral("lab_order"), 3, 3, 0));
        QVERIFY(!host.badStampSeen());
        const QStringList updates = host.updates();
        QVERIFY(updates.contains(QStringLiteral("status:Data file.. ") + lab.mappingStorePath()));
        QVERIFY(updates.contains(QStringLiteral("tables: (lab_head --> lab_head) 1 of 2 Tables")));
        QVERIFY(updates.contains(QStringLiteral("tables: (lab_order --> lab_order) 2 of 2 Tables")));
        // The record counter ends at the last of the lab_order turn's three rows; the two spaces
        // are part of the text.
        QVERIFY(updates.contains(QStringLiteral("record:  3 / 3 records")));
        QCOMPARE(host.trims(), 1);
        // The progress bar is returned to zero at the end of the pass.
        QCOMPARE(host.progressPosition(), 0);
        // Both servers answered, so the connection flag stays set.
        QVERIFY(host.FConnectionReady);

        // Copied columns and the ORDER-ENTRY fixed values; Async "Y" columns stay empty on the way out.
        QCOMPARE(LabFixture::rows(lab.gateway(), headRow),
                 QStringList{QStringLiteral("1234|691212083000|000123456|2026-12-12|08:30:00|D001|เคมีคลินิก|NEW|0|"
                                            "NULL|NULL")});
        // Result NULL, confirm N and status ORDERED for each of the three items, as the
        // ORDER-ENTRY fixed values require.
        QCOMPARE(LabFixture::rows(lab.gateway(), orderRows),
                 (QStringList{QStringLiteral("1234|101|NULL|N|ORDERED"), QStringLiteral("1234|102|NULL|N|ORDERED"),
                              QStringLiteral("1234|103|NULL|N|ORDERED")}));
        // Event 1 is marked delivered on the Kovra side.
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags), QStringList{QStringLiteral("1|1")});
        // The gateway copy is flagged 1 and has no accept number, since none existed before.
        QCOMPARE(LabFixture::rows(lab.gateway(), gatewayTracks),
                 QStringList{QStringLiteral("1|1234|ORDER-ENTRY|2026-12-12 08:30:00|1|NULL")});
        // The master rows the order refers to; a column whose name differs in case is not carried.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select * from doctor")),
                 QStringList{QStringLiteral("D001|นพ. สมชาย ใจดี|ว12345")});
        // The fourth column is NULL for each item because its source column name differs only in
        // case.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select * from lab_items order by 1")),
                 (QStringList{QStringLiteral("101|Glucose (FBS)|mg/dL|NULL"), QStringLiteral("102|HbA1c|%|NULL"),
                              QStringLiteral("103|Creatinine|mg/dL|NULL")}));

        // The cancel of the same order, a pass later: the rows are updated, the master rows not added again.
        lab.gateway().exec(QStringLiteral("update doctor set name='changed at the gateway'"));
        // A second event for the same order, this time a cancel.
        insertKovraEvent(lab.kovra(), 2, QStringLiteral("1234"), QStringLiteral("ORDER-CANCEL"));
        RecordingHost second;
        kgw::ProcessKovraTracks(second);
        // On failure the joined error lines are printed; exactly two means only the two headers
        // appeared.
        QVERIFY2(second.errorLines().size() == 2, qPrintable(second.errorLines().join(QLatin1Char('\n'))));
        // The same 1 and 3 rows now count as updates and not inserts, because each row is found
        // again at the gateway through the mapping's locate fields.
        QCOMPARE(second.processLines(), transferLines(QStringLiteral("lab_head"), 1, 0, 1) +
                                            transferLines(QStringLiteral("lab_order"), 3, 0, 3));
        // The head row now carries the ORDER-CANCEL values: CANCEL, flag 9 and a cancel time.
        QCOMPARE(LabFixture::rows(lab.gateway(), headRow),
                 QStringList{QStringLiteral("1234|691212083000|000123456|2026-12-12|08:30:00|D001|เคมีคลินิก|CANCEL|"
                                            "9|2026-12-12 10:15:00|NULL")});
        // Every one of the three item rows is cancelled, and none is added.
        QCOMPARE(lab.gateway()
                     .scalar(QStringLiteral("select count(*) from lab_order where "
                                            "lis_order_status='CANCELLED'"))
                     .toInt(),
                 3);
        // A master row already at the gateway is left alone, so the name edited there survives the
        // second pass.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select name from doctor")),
                 QStringList{QStringLiteral("changed at the gateway")});
        // Still three lab_items rows: the master rows are not copied again.
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_items")).toInt(), 3);
        // Both events are now marked delivered.
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|1"), QStringLiteral("2|1")}));
    }

    // An entry and its cancel in the same pass must leave one head row and three item rows in the
    // cancelled state.
    void entryAndCancelInOnePassUpdateRatherThanDuplicate()
    {
        LabFixture lab(QStringLiteral("fwd_cancel"));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        // Lower case and surrounding spaces: the pass still treats this as a cancel.
        insertKovraEvent(lab.kovra(), 2, QStringLiteral("1234"), QStringLiteral(" order-cancel "));
        writeMappingStore({labHeadMapping(), labOrderMapping()});

        RecordingHost host;
        kgw::ProcessKovraTracks(host);

        // A single head row in the cancelled state shows the cancel was applied after the entry as
        // an update.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lis_status, receive_flag from lab_head")),
                 QStringList{QStringLiteral("CANCEL|9")});
        // Grouping by status gives one group of three, so there are no duplicate or leftover
        // ORDERED rows.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lis_order_status, count(*) from lab_order "
                                                                "group by lis_order_status")),
                 QStringList{QStringLiteral("CANCELLED|3")});
        // The gateway copy carries the library's type, trimmed (not upper-cased).
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lab_lis_track_id, lab_lis_track_type from "
                                                                "lab_lis_track order by 1")),
                 (QStringList{QStringLiteral("1|ORDER-ENTRY"), QStringLiteral("2|order-cancel")}));
        // Both events of the pass are flagged delivered.
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|1"), QStringLiteral("2|1")}));
    }

    // An event written while a pass runs is neither half-delivered nor lost; it is delivered whole
    // on the next pass.
    void anEventArrivingBetweenTwoTurnsWaitsForTheNextPass()
    {
        LabFixture lab(QStringLiteral("fwd_between"));
        insertKovraLabOrder(lab.kovra(), {});
        // A second order, 1235, with doctor D002 and the single item 104; no event refers to it
        // yet.
        insertKovraLabOrder(lab.kovra(), {1235, QStringLiteral("D002"), {104}});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping(), labOrderMapping()});

        // The second event is written while the lab_head turn runs: only the lab_order turn sees it.
        RecordingHost host;
        // onLog sees every log line, so event 2 is written exactly when the lab_head turn starts
        // and before the lab_order turn reads.
        host.onLog = [&lab](kgw::LogPane, const QString &message) {
            // Exact match with the line from transferLines, including the leading space and no
            // trailing space.
            if (message == QLatin1String(" Start transfer data : lab_head --> lab_head"))
                insertKovraEvent(lab.kovra(), 2, QStringLiteral("1235"), QStringLiteral("ORDER-ENTRY"));
        };
        kgw::ProcessKovraTracks(host);
        // Event 2 stays pending: one turn did not carry it, so it is not marked delivered.
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|1"), QStringLiteral("2|0")}));
        // Neither a head row nor a track copy for 1235 reached the gateway in that pass.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lab_order_number from lab_head")),
                 QStringList{QStringLiteral("1234")});
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_lis_track")).toInt(), 1);

        // A fresh host for the next pass delivers event 2 through both turns.
        RecordingHost next;
        kgw::ProcessKovraTracks(next);
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|1"), QStringLiteral("2|1")}));
        // Event 2's head row now joins the one already delivered.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lab_order_number from lab_head order by 1")),
                 (QStringList{QStringLiteral("1234"), QStringLiteral("1235")}));
        // Order 1235 has one item row, for item 104.
        QCOMPARE(
            lab.gateway().scalar(QStringLiteral("select count(*) from lab_order where lab_order_number=1235")).toInt(),
            1);
    }

    // The track date decides which events are read, and only active track mappings transfer.
    void trackDateAndWhichMappingsTakePart()
    {
        LabFixture lab(QStringLiteral("fwd_select"));
        // Three orders that all use doctor D002 and item 104.
        for (int order : {1001, 1002, 1003})
            insertKovraLabOrder(lab.kovra(), {order, QStringLiteral("D002"), {104}});
        // The configured track date is 12 March 2012.
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1001"), QStringLiteral("ORDER-ENTRY"),
                         QStringLiteral("2012-03-11 23:59:59"));
        // Event 1 falls one second before the configured track date and stays pending; event 2
        // falls exactly on it and is taken.
        insertKovraEvent(lab.kovra(), 2, QStringLiteral("1002"), QStringLiteral("ORDER-ENTRY"),
                         QStringLiteral("2012-03-12 00:00:00"));
        // Event 3 has no date and no flag; the expected NULL below shows the pass leaves it
        // untouched.
        lab.kovra().exec(QStringLiteral("insert into lab_lis_track values (3, '1003', 'ORDER-ENTRY', NULL, NULL)"));

        // Of these four mappings only the lower-case "track" one transfers: activate "y" leaves a
        // mapping inactive, " TRACK" with a leading space does not count as a track mapping, and
        // "Data" is another kind; the empty lab_head table shows the first two did not run.
        TableMappingDef lowerActivate = labHeadMapping();
        lowerActivate.activate = QStringLiteral("y");
        TableMappingDef blankSyncType = labHeadMapping();
        blankSyncType.syncType = QStringLiteral(" TRACK");
        TableMappingDef lowerSyncType = labOrderMapping();
        lowerSyncType.syncType = QStringLiteral("track");
        TableMappingDef data = labOrderMapping();
        data.syncType = QStringLiteral("Data");
        writeMappingStore({lowerActivate, blankSyncType, lowerSyncType, data});

        RecordingHost host;
        kgw::ProcessKovraTracks(host);

        // The error pane lists a header only for the mapping that ran.
        QCOMPARE(host.errorLines(), QStringList{QStringLiteral(" lab_order --> lab_order ")});
        // One row, from event 2, the only event in range.
        QCOMPARE(host.processLines(), transferLines(QStringLiteral("lab_order"), 1, 1, 0));
        // Every active mapping shows on the tables panel, whatever its kind; the inactive one does not.
        const QStringList panels = host.updates().filter(QStringLiteral("tables:"));
        // Distinct panel lines are counted: three, one for each active mapping, whatever its kind.
        QCOMPARE(QSet<QString>(panels.cbegin(), panels.cend()).size(), 3);
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_head")).toInt(), 0);
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lab_order_number, lab_items_code from "
                                                                "lab_order")),
                 QStringList{QStringLiteral("1002|104")});
        // Event 1 is pending, event 2 is delivered, and event 3 keeps its NULL flag.
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|0"), QStringLiteral("2|1"), QStringLiteral("3|NULL")}));
        // Item 104 is copied once, although all three orders use it.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lab_items_code from lab_items")),
                 QStringList{QStringLiteral("104")});
    }

    // The event names its order as "0012" while the order row holds 12, and the gateway already
    // holds a copy of track event 5 with different values.
    void libraryNumberAndAnExistingGatewayCopy()
    {
        LabFixture lab(QStringLiteral("fwd_copy"));
        // Order 12 with a doctor code that contains a single quote.
        insertKovraLabOrder(lab.kovra(), {12, QStringLiteral("O'NEIL"), {101}});
        insertKovraEvent(lab.kovra(), 5, QStringLiteral("0012"), QStringLiteral("ORDER-ENTRY"));
        // An earlier gateway copy of event 5: order 999, type OLD, flag '0', accept number 77.
        lab.gateway().exec(QStringLiteral("insert into lab_lis_track values (5, 999, 'OLD', '2020-01-01', '0', 77)"));
        writeMappingStore({labHeadMapping(), labOrderMapping()});

        RecordingHost host;
        kgw::ProcessKovraTracks(host);

        // Only the two headers: the quote and the padded number caused no error.
        QCOMPARE(host.errorLines().size(), 2);
        // The copy is overwritten with order 12, the new type, the date and flag 1, but its accept
        // number 77 is kept.
        QCOMPARE(LabFixture::rows(lab.gateway(), gatewayTracks),
                 QStringList{QStringLiteral("5|12|ORDER-ENTRY|2026-12-12 08:30:00|1|77")});
        // The head row uses the number 12 and the quoted doctor code.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lab_order_number, doctor_code from lab_head")),
                 QStringList{QStringLiteral("12|O'NEIL")});
        // The doctor code with its quote reaches both reads intact.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select code, name from doctor")),
                 QStringList{QStringLiteral("O'NEIL|Dr. Kevin O'Neil")});
        // Kovra event 5 is marked delivered.
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags), QStringList{QStringLiteral("5|1")});
    }

    // Half a lab order is not delivered: one bad record keeps the whole event pending, and nothing of it is sent.
    void aFailingRecordLeavesTheEventPendingAndSendsNothing()
    {
        // Each row's value must fit the target column, or the whole event is held back.
        LabFixture lab(QStringLiteral("fwd_failrec"));
        insertKovraLabOrder(lab.kovra(), {});
        // Item 101 gets a value that is not a number, and items 102 and 103 get '12', so exactly
        // one of the three rows fails.
        lab.kovra().exec(QStringLiteral("update lab_order set lab_order_result = case lab_items_code "
                                        "when 101 then 'POS' else '12' end"));
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        TableMappingDef orders = labOrderMapping();
        FieldMappingDef value;
        value.src = QStringLiteral("lab_order_result");
        value.target = QStringLiteral("result_value");
        orders.fields << value;
        // Only lab_order takes part, now with the extra result_value field.
        writeMappingStore({orders});

        RecordingHost host;
        const kgw::DirectionReport report = kgw::ProcessKovraTracks(host);

        // Each error line ends with the Kovra event id and order number it concerns.
        const QString row = QStringLiteral(" (Kovra lab_lis_track_id=1, lab_order_number '1234')");
        // First the row's own error, then a summary saying 1 of 3 rows failed and none was sent.
        QCOMPARE(host.errorLines(),
                 (QStringList{
                     QStringLiteral(" lab_order --> lab_order "),
                     QStringLiteral(" Error (0) : lab_order.result_value: 'POS' is not a valid integer value") + row,
                     QStringLiteral(" Error : 1 of 3 rows could not be carried into lab_order; none of them "
                                    "was sent") +
                         row}));
        // Only the start line is logged, with no insert, update or transfer lines, because nothing
        // was written.
        QCOMPARE(host.processLines(), QStringList{QStringLiteral(" Start transfer data : lab_order --> lab_order")});
        // Neither the two good item rows nor the track copy reached the gateway.
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_order")).toInt(), 0);
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_lis_track")).toInt(), 0);
        // A row error does not drop the connection.
        QVERIFY(host.FConnectionReady);
        // The event stays pending for a later pass.
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags), QStringList{QStringLiteral("1|0")});
        // The report counts one failed event, none delivered, and marks the pass as leaving work
        // pending because of an error.
        QCOMPARE(report.failed, 1);
        QCOMPARE(report.delivered, 0);
        QVERIFY(report.leftPendingByError());
    }

    // Master rows are looked up once per pass, but only a copy that succeeded counts: every event of the pass that
    // needs a lab item the gateway refuses stays pending, not only the first.
    void aRefusedMasterRowHoldsBackEveryEventThatNeedsIt()
    {
        // Orders 1234 (items 101 and 102) and 1235 (item 101) both need item 101.
        LabFixture lab(QStringLiteral("fwd_master"));
        insertKovraLabOrder(lab.kovra(), {1234, QStringLiteral("D001"), {101, 102}});
        insertKovraLabOrder(lab.kovra(), {1235, QStringLiteral("D001"), {101}});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        insertKovraEvent(lab.kovra(), 2, QStringLiteral("1235"), QStringLiteral("ORDER-ENTRY"));
        // Five characters fit "HbA1c" for item 102 but not "Glucose (FBS)" for item 101, so the
        // gateway refuses the 101 master row.
        lab.gateway().exec(QStringLiteral("alter table lab_items modify lab_items_name varchar(5)"));
        writeMappingStore({labOrderMapping()});

        RecordingHost refused;
        const kgw::DirectionReport first = kgw::ProcessKovraTracks(refused);
        // Both events fail, not only the first one that looked up item 101.
        QCOMPARE(first.failed, 2);
        QCOMPARE(first.delivered, 0);
        // Both stay pending.
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|0"), QStringLiteral("2|0")}));

        // With the column wide enough again, the same lookups succeed on the next pass.
        lab.gateway().exec(QStringLiteral("alter table lab_items modify lab_items_name varchar(150)"));
        RecordingHost host;
        // Both held-back events are delivered.
        QCOMPARE(kgw::ProcessKovraTracks(host).delivered, 2);
        // Items 101 and 102 each arrive once.
        QCOMPARE(LabFixture::rows(lab.gateway(), QStringLiteral("select lab_items_code from lab_items order by 1")),
                 (QStringList{QStringLiteral("101"), QStringLiteral("102")}));
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags),
                 (QStringList{QStringLiteral("1|1"), QStringLiteral("2|1")}));
    }

    // With acheck N on every field a mapping has no locate fields, so nothing is matched and each
    // pass inserts its rows again.
    void withoutLocateFieldsRowsRepeatEveryTime()
    {
        LabFixture lab(QStringLiteral("fwd_nokey"));
        insertKovraLabOrder(lab.kovra(), {});
        TableMappingDef orders = labOrderMapping();
        for (FieldMappingDef &field : orders.fields)
            field.acheck = QStringLiteral("N");
        writeMappingStore({orders});

        // Two events for the same order, each on its own pass.
        for (int event : {1, 2}) {
            insertKovraEvent(lab.kovra(), event, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
            RecordingHost host;
            kgw::ProcessKovraTracks(host);
            // Each pass reports three inserts and no updates.
            QCOMPARE(host.processLines(), transferLines(QStringLiteral("lab_order"), 3, 3, 0));
        }
        // Two passes of three rows give six copies of the same order's items.
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_order")).toInt(), 6);
    }

    // A stop request during a turn rolls back the whole event, including turns already finished.
    void aStopDuringATransferLeavesTheEventPending()
    {
        LabFixture lab(QStringLiteral("fwd_stop"));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping(), labOrderMapping()});

        RecordingHost host;
        // The stop is raised when the record counter shows the first of lab_order's three rows.
        host.onRecordInfo = [&host](const QString &text) {
            if (text == QLatin1String("  1 / 3 records"))
                host.FStopProcess = true;
        };
        kgw::ProcessKovraTracks(host);

        // lab_head logged a full transfer and lab_order only its start.
        QCOMPARE(host.processLines(),
                 transferLines(QStringLiteral("lab_head"), 1, 1, 0) +
                     QStringList{QStringLiteral(" Start transfer data : lab_order --> lab_order")});
        // The event stays pending and has no gateway copy.
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags), QStringList{QStringLiteral("1|0")});
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_lis_track")).toInt(), 0);
        // What was sent before the stop went back with the event's transaction; the next pass delivers it whole.
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_order")).toInt(), 0);
        // Even the head row from the finished lab_head turn went back with the event.
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_head")).toInt(), 0);

        // A pass with no stop request delivers the event whole.
        RecordingHost next;
        kgw::ProcessKovraTracks(next);
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_order")).toInt(), 3);
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_head")).toInt(), 1);
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags), QStringList{QStringLiteral("1|1")});
    }

    // What is wrong with the whole direction (not with one row) ends it with one line naming the library or the
    // table at fault; no row is marked and none is counted against.
    void errorsThatEndTheDirection_data()
    {
        // SQL run on the Kovra side before the pass; "select 1" changes nothing.
        QTest::addColumn<QString>("setup");
        // When set, the connector library file is removed from the fixture's folder before the
        // pass.
        QTest::addColumn<bool>("withoutLabOrderLibrary");
        // The start of the single error line expected.
        QTest::addColumn<QString>("message");
        QTest::newRow("a missing lab order library is named")
            << "select 1" << true << " Error : the connector library LISEncryptionUtilsLIB.so could not be loaded";
        // With opdconfig empty, the hospital code cannot be read and the direction ends.
        QTest::newRow("empty opdconfig") << "delete from opdconfig" << false
                                         << " Error : Cannot read the hospital code: opdconfig holds no row";
    }

    void errorsThatEndTheDirection()
    {
        QFETCH(QString, setup);
        QFETCH(bool, withoutLabOrderLibrary);
        QFETCH(QString, message);
        LabFixture lab(QStringLiteral("fwd_errors"));
        // QFile::remove returns false if the file was not there, which would fail the test here.
        if (withoutLabOrderLibrary)
            QVERIFY(QFile::remove(lab.folder.filePath(QStringLiteral("LISEncryptionUtilsLIB.so"))));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 2, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        // Runs after the order and event exist, so only the setup differs between the rows.
        lab.kovra().exec(setup);
        // One mapping is enough, since the direction ends before any turn.
        writeMappingStore({labHeadMapping()});

        RecordingHost host;
        const kgw::DirectionReport report = kgw::ProcessKovraTracks(host);

        // Both connections still answer: no disconnect line follows.
        const QStringList errors = host.errorLines().filter(QStringLiteral(" Error"));
        // Exactly one error line: no row errors and no disconnect line.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(message), qPrintable(errors.first()));
        // No turn started.
        QVERIFY(host.processLines().isEmpty());
        QVERIFY(host.FConnectionReady);
        // The report marks the direction as ended by error without counting the event as failed.
        QVERIFY(report.endedByError);
        QCOMPARE(report.failed, 0);
        // No event is flagged and no head row is written.
        QCOMPARE(
            lab.kovra().scalar(QStringLiteral("select count(*) from lab_lis_track where gateway_flag='1'")).toInt(), 0);
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_head")).toInt(), 0);
    }

    // Without a mapping store or a ready connection, a pass only resets the progress minimum.
    void nothingWithoutStoreOrConnection()
    {
        LabFixture lab(QStringLiteral("fwd_idle"));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));

        // No store written yet: the only update is min:0.
        RecordingHost noStore;
        kgw::ProcessKovraTracks(noStore);
        QCOMPARE(noStore.updates(), QStringList{QStringLiteral("min:0")});

        writeMappingStore({labHeadMapping()});
        RecordingHost notReady;
        // With a store but the connection flag cleared, the pass still does nothing beyond min:0.
        notReady.FConnectionReady = false;
        kgw::ProcessKovraTracks(notReady);
        QCOMPARE(notReady.updates(), QStringList{QStringLiteral("min:0")});

        // An empty store is read (its path is shown) but has no mapping to run.
        writeMappingStore({});
        RecordingHost emptyStore;
        kgw::ProcessKovraTracks(emptyStore);
        QCOMPARE(emptyStore.updates(), (QStringList{QStringLiteral("min:0"),
                                                    QStringLiteral("status:Data file.. ") + lab.mappingStorePath()}));
        // The event stays pending through all three passes.
        QCOMPARE(LabFixture::rows(lab.kovra(), kovraFlags), QStringList{QStringLiteral("1|0")});
    }
};

QTEST_GUILESS_MAIN(TestKovraPass)
#include "tst_kovrapass.moc"
