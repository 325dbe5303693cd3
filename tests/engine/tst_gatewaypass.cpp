// The gateway-to-Kovra direction end to end: real Kovra and gateway databases, the real connector libraries, a
// gwdata.data written through the mapping store, the real pass; the databases are read back afterwards.

#include "dataset/clientdataset.h"
#include "engine/passes/gatewaypass.h"
#include "engine/running/processthread.h"
#include "gatewayworld.h"
#include "labfixture.h"

#include <QtTest>

using namespace kgwtest;

namespace {

// Reads the gateway's tracking rows as "id|accept number|flag" texts in id order; every test
// compares the pass's marking against this form, with a missing accept number shown as NULL.
QStringList trackRows(LabFixture &fx)
{
    return LabFixture::rows(fx.gateway(), QStringLiteral("SELECT lab_lis_track_id, lab_lis_accept_number, gateway_flag "
                                                         "FROM login_lab_lis_track ORDER BY lab_lis_track_id"));
}

// The rows of a packet kept in XML form, as "field=value" texts of the given fields.
QStringList packetRows(const QString &xml, const QStringList &fields)
{
    kgw::ClientDataSet packet;
    packet.SetData(xml.toUtf8());
    QStringList rows;
    // Walks the packet from its first row to Eof and joins the chosen fields of each row with '|'.
    // A null field is written NULL, so an empty result cannot pass for a missing one.
    for (packet.First(); !packet.Eof(); packet.Next()) {
        QStringList values;
        for (const QString &field : fields)
            values << (packet.FieldByName(field).IsNull() ? QStringLiteral("NULL")
                                                          : packet.FieldByName(field).AsString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// Keeps, in their order, the host updates that begin with the prefix, with the prefix cut off.
// This picks one kind of update ("status:", "tables:", "record:", "caption:") out of the host's
// mixed list.
QStringList withPrefix(const QStringList &updates, const QString &prefix)
{
    QStringList found;
    for (const QString &update : updates) {
        if (update.startsWith(prefix))
            found << update.mid(prefix.size());
    }
    return found;
}

} // namespace

// Each slot builds its own Kovra and gateway databases under a distinct fixture name, writes a
// mapping store, runs one pass against a ResultHost, then reads both databases and the host's
// recorded texts back.
class TestGatewayPass : public QObject {
    Q_OBJECT

private slots:
    void acceptNumbersResultsAndEntryLog();
    void initCopiesDataMappings();
    void rowsLeftPending();
    void emptyStoreStillAnswersAcceptNumbers();
    void stopDuringWriteBackMarksNothingCutShort();
    void onePassRunsBothDirections();
};

void TestGatewayPass::acceptNumbersResultsAndEntryLog()
{
    LabFixture fx(QStringLiteral("gwb_accept"));
    createKovraResultTables(fx.kovra());
    // Order 1001 carries items 101 and 103, order 1002 carries item 102; the later counts depend
    // on these sizes (Update 2 and Update 1 records).
    insertKovraLabOrder(fx.kovra(), {1001, QStringLiteral("D001"), {101, 103}});
    insertKovraLabOrder(fx.kovra(), {1002, QStringLiteral("D002"), {102}});
    insertOpdScreen(fx.kovra(), QStringLiteral("691212083000"));
    linkLabItem(fx.kovra(), 101, 11); // a code without a column
    linkLabItem(fx.kovra(), 102, 26); // pth, which this opdscreen lacks
    linkLabItem(fx.kovra(), 103, 3);  // creatinine
    insertGatewayResults(fx.gateway(), 1001, {{101, QStringLiteral("95")}, {103, QStringLiteral("1.2")}});
    insertGatewayResults(fx.gateway(), 1002, {{102, QStringLiteral("5.6")}});
    // Event 52 is lower case with spaces around it, yet it is expected to get accept number 5001,
    // so the request word is still recognised in that form.
    insertGatewayEvent(fx.gateway(), 51, QStringLiteral("1001"), QStringLiteral("ORDER-REPORT"));
    insertGatewayEvent(fx.gateway(), 52, QStringLiteral("1002"), QStringLiteral(" request-accept-number "));
    // Two mappings, so every tracking row gives one lab_head transfer and then one lab_order
    // transfer, shown as 1 of 2 and 2 of 2.
    writeMappingStore({labHeadResultMapping(), labOrderResultMapping()});

    ResultHost host;
    kgw::ProcessGatewayTracks(host);

    // The accept-number request alone gets a fresh number; both rows end marked.
    QCOMPARE(trackRows(fx), QStringList({QStringLiteral("51|NULL|1"), QStringLiteral("52|5001|1")}));
    // A pass that meets no connection error leaves the host's connection flag set.
    QVERIFY(host.FConnectionReady);

    // Results by the Async fields, with the ORDER-REPORT fixed values on top (a lower-case track word never applies).
    QCOMPARE(LabFixture::rows(fx.kovra(), QStringLiteral("SELECT lab_order_number, lab_items_code, lab_order_result, "
                                                         "confirm FROM lab_order ORDER BY 1, 2")),
             QStringList({QStringLiteral("1001|101|95|Y"), QStringLiteral("1001|103|1.2|Y"),
                          QStringLiteral("1002|102|5.6|N")}));
    // Both orders get the same report date, but confirm_report is Y only for 1001, whose event is
    // ORDER-REPORT.
    QCOMPARE(LabFixture::rows(fx.kovra(), QStringLiteral("SELECT lab_order_number, report_date, confirm_report "
                                                         "FROM lab_head ORDER BY 1")),
             QStringList({QStringLiteral("1001|2026-12-12 10:00:00|Y"), QStringLiteral("1002|2026-12-12 10:00:00|N")}));

    // Creatinine reached the visit; code 11 wrote nothing; the missing pth column was reported and the pass went on.
    QCOMPARE(LabFixture::rows(fx.kovra(), QStringLiteral("SELECT bps, bun, fbs, creatinine, hba1c FROM opdscreen")),
             QStringList({QStringLiteral("120|NULL|NULL|1.2|NULL")}));
    // Matched as an exact text, trailing space included; it is also taken out of the error pane
    // before that pane is compared.
    const QString missingPth = QStringLiteral("Fields pth ในตาราง opdscreen ไม่มี ");
    // Offered once for the one written-back row of item 102.
    QCOMPARE(host.errorPane().count(missingPth), 1);

    // One entry log row per tracking row, each with a new log number and both images as XML packets.
    const QList<QVariantList> log = fx.kovra().query(QStringLiteral(
        "SELECT log_number, lab_order_number, log_date_time, old_delta, new_delta FROM lab_entry_log ORDER BY 1"));
    QCOMPARE(log.size(), 2);
    // Log numbers follow tracking row order: 201 for order 1001 (row 51), then 202 for order 1002
    // (row 52).
    QCOMPARE(log[0][0].toInt(), 201);
    QCOMPARE(log[0][1].toInt(), 1001);
    QCOMPARE(log[1][0].toInt(), 202);
    QCOMPARE(log[1][1].toInt(), 1002);
    QVERIFY(!log[0][2].isNull());
    const QStringList orderFields = {QStringLiteral("lab_items_code"), QStringLiteral("lab_order_result")};
    // The old image is taken before the write-back, so both items still hold NULL results; the new
    // image holds the gateway values.
    QCOMPARE(packetRows(log[0][3].toString(), orderFields),
             QStringList({QStringLiteral("101|NULL"), QStringLiteral("103|NULL")}));
    QCOMPARE(packetRows(log[0][4].toString(), orderFields),
             QStringList({QStringLiteral("101|95"), QStringLiteral("103|1.2")}));
    QCOMPARE(packetRows(log[1][4].toString(), orderFields), QStringList({QStringLiteral("102|5.6")}));

    // The window and log texts.
    const QStringList rowLines = {QStringLiteral(" Start transfer data : lab_head <-- lab_head"),
                                  QStringLiteral(" Insert 0 records"),
                                  QStringLiteral(" Update 1 records"),
                                  QStringLiteral(" Transfer lab_head (1 records) to lab_head"),
                                  QStringLiteral(" Start transfer data : lab_order <-- lab_order"),
                                  QStringLiteral(" Insert 0 records")};
    // Both tracking rows give the same lab_head lines; lab_order then updates 2 rows for 1001 and
    // 1 for 1002. No row is inserted, since the Kovra rows already exist.
    QCOMPARE(host.processLines(), QStringList(rowLines)
                                      << QStringLiteral(" Update 2 records")
                                      << QStringLiteral(" Transfer lab_order (2 records) to lab_order") << rowLines
                                      << QStringLiteral(" Update 1 records")
                                      << QStringLiteral(" Transfer lab_order (1 records) to lab_order"));
    // The error pane gets one transfer header per transfer, so four headers for two rows of two
    // mappings.
    QStringList errors = host.errorPane();
    errors.removeAll(missingPth);
    QCOMPARE(errors,
             QStringList({QStringLiteral(" lab_head <-- lab_head "), QStringLiteral(" lab_order <-- lab_order "),
                          QStringLiteral(" lab_head <-- lab_head "), QStringLiteral(" lab_order <-- lab_order ")}));
    const QStringList updates = host.updates();
    // The mapping store path is reported once for the whole pass, not once per row.
    QCOMPARE(withPrefix(updates, QStringLiteral("status:")),
             QStringList({QStringLiteral("Data file.. ") + fx.mappingStorePath()}));
    QCOMPARE(withPrefix(updates, QStringLiteral("tables:")),
             QStringList({QStringLiteral(" (lab_head <-- lab_head) 1 of 2 Tables"),
                          QStringLiteral(" (lab_order <-- lab_order) 2 of 2 Tables"),
                          QStringLiteral(" (lab_head <-- lab_head) 1 of 2 Tables"),
                          QStringLiteral(" (lab_order <-- lab_order) 2 of 2 Tables")}));
    // The last record counter belongs to the final transfer, order 1002's single lab_order row, so
    // it reads 1 / 1.
    QCOMPARE(withPrefix(updates, QStringLiteral("record:")).last(), QStringLiteral("  1 / 1 records"));
    // Progress is set back to zero once the pass is over.
    QCOMPARE(host.progressPosition(), 0);
}

void TestGatewayPass::initCopiesDataMappings()
{
    LabFixture fx(QStringLiteral("gwb_init"));
    createKovraResultTables(fx.kovra());
    // D009 is inactive, so the mapping's source condition keeps it out of the copy.
    fx.kovra().exec(QStringLiteral("INSERT INTO doctor VALUES ('D009', 'นพ. เกษียณ แล้ว', 'ว99999', 'N')"));
    // D002 already exists in the gateway under an old name: the first copy updates it and inserts
    // the other two doctors (Insert 2, Update 1).
    fx.gateway().exec(QStringLiteral("INSERT INTO doctor VALUES ('D002', 'old name', NULL)"));
    insertGatewayEvent(fx.gateway(), 61, QString(), QStringLiteral("INIT"));
    // A lower-case "init" also triggers the copies: both rows end marked, and the copies run
    // twice.
    insertGatewayEvent(fx.gateway(), 62, QString(), QStringLiteral("init"));

    TableMappingDef doctors;
    doctors.src = QStringLiteral("doctor");
    doctors.target = QStringLiteral("doctor");
    doctors.syncType = QStringLiteral("Data");
    doctors.srcCondition = QStringLiteral("where active='Y'");
    doctors.fields = plainFields({QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("licenseno")}, 1);
    TableMappingDef items;
    items.src = QStringLiteral("lab_items");
    items.target = QStringLiteral("lab_items");
    items.syncType = QStringLiteral("Data");
    items.fields = plainFields(
        {QStringLiteral("lab_items_code"), QStringLiteral("lab_items_name"), QStringLiteral("lab_items_unit")}, 1);
    FieldMappingDef group;
    group.src = QStringLiteral("lab_items_group");
    // The target column name differs in case from the source; the check below reads
    // Lab_Items_Group back.
    group.target = QStringLiteral("Lab_Items_Group");
    items.fields << group;
    TableMappingDef inactive = items;
    // The copy keeps every field of the items mapping but has activate set to lower-case "y";
    // position 3 never appears in the tables updates, so this entry is skipped.
    inactive.activate = QStringLiteral("y");
    // The Track mapping is written last, yet it is reported below as 1 of 4.
    writeMappingStore({doctors, inactive, items, labOrderResultMapping()});

    ResultHost host;
    kgw::ProcessGatewayTracks(host);

    // INIT rows carry no order number, so neither row gets an accept number, though both are
    // marked.
    QCOMPARE(trackRows(fx), QStringList({QStringLiteral("61|NULL|1"), QStringLiteral("62|NULL|1")}));
    // Copied twice, paired by the locate field the second time: no row twice, the retired doctor left out.
    QCOMPARE(LabFixture::rows(fx.gateway(), QStringLiteral("SELECT code, name FROM doctor ORDER BY code")),
             QStringList({QStringLiteral("D001|นพ. สมชาย ใจดี"), QStringLiteral("D002|พญ. สุดา รักษา"),
                          QStringLiteral("O'NEIL|Dr. Kevin O'Neil")}));
    QCOMPARE(LabFixture::rows(fx.gateway(), QStringLiteral("SELECT lab_items_code, lab_items_name, Lab_Items_Group "
                                                           "FROM lab_items ORDER BY 1")),
             QStringList({QStringLiteral("101|Glucose (FBS)|1"), QStringLiteral("102|HbA1c|1"),
                          QStringLiteral("103|Creatinine|2"), QStringLiteral("104|ครีเอตินิน|2")}));
    // No order number: no entry log row, and no write-back for the Track mapping.
    QCOMPARE(fx.kovra().scalar(QStringLiteral("SELECT COUNT(*) FROM lab_entry_log")).toInt(), 0);

    const QStringList once = {QStringLiteral(" Start transfer data : doctor --> doctor"),
                              QStringLiteral(" Insert 2 records"),
                              QStringLiteral(" Update 1 records"),
                              QStringLiteral(" Transfer doctor (3 records) to doctor"),
                              QStringLiteral(" Start transfer data : lab_items --> lab_items"),
                              QStringLiteral(" Insert 4 records"),
                              QStringLiteral(" Update 0 records"),
                              QStringLiteral(" Transfer lab_items (4 records) to lab_items")};
    // On the second copy every row already exists: the 3 doctors and the 4 items are all updated
    // and none inserted.
    QStringList twice = once;
    twice[1] = QStringLiteral(" Insert 0 records");
    twice[2] = QStringLiteral(" Update 3 records");
    twice[5] = QStringLiteral(" Insert 0 records");
    twice[6] = QStringLiteral(" Update 4 records");
    QCOMPARE(host.processLines(), once + twice);
    QCOMPARE(host.errorPane(),
             QStringList({QStringLiteral(" doctor <-- doctor "), QStringLiteral(" lab_items <-- lab_items "),
                          QStringLiteral(" doctor <-- doctor "), QStringLiteral(" lab_items <-- lab_items ")}));
    // The Track mapping comes first (position 1) and is visited for both rows without a transfer; then the Data
    // mappings in stored order, each shown on its visit and again before its transfer; the inactive one takes no part.
    const QString track = QStringLiteral(" (lab_order <-- lab_order) 1 of 4 Tables");
    const QString doctor = QStringLiteral(" (doctor --> doctor) 2 of 4 Tables");
    const QString item = QStringLiteral(" (lab_items --> lab_items) 4 of 4 Tables");
    QCOMPARE(withPrefix(host.updates(), QStringLiteral("tables:")),
             QStringList({track, track, doctor, doctor, item, item, doctor, doctor, item, item}));
}

void TestGatewayPass::rowsLeftPending()
{
    LabFixture fx(QStringLiteral("gwb_pending"));
    createKovraResultTables(fx.kovra());
    insertKovraLabOrder(fx.kovra(), {1001, QStringLiteral("D001"), {101}});
    insertGatewayResults(fx.gateway(), 1001, {{101, QStringLiteral("95")}});
    // The track date of the test configuration is 12-03-2012.
    insertGatewayEvent(fx.gateway(), 71, QStringLiteral("1001"), QString());
    // Rows 72 and 74 are one second before the track date and row 73 falls exactly on it; only 73
    // is handled, so the date bound takes in its own first second.
    insertGatewayEvent(fx.gateway(), 72, QStringLiteral("1001"), QStringLiteral("ORDER-REPORT"),
                       QStringLiteral("2012-03-11 23:59:59"));
    insertGatewayEvent(fx.gateway(), 73, QStringLiteral("1001"), QStringLiteral("ORDER-ACCEPT"),
                       QStringLiteral("2012-03-12 00:00:00"));
    insertGatewayEvent(fx.gateway(), 74, QStringLiteral("1001"), QStringLiteral("REQUEST-ACCEPT-NUMBER"),
                       QStringLiteral("2012-03-11 23:59:59"));
    writeMappingStore({labOrderResultMapping()});

    // A second pass must change nothing: 73 is already marked, the others still qualify for
    // nothing, and the audit count stays at 1.
    for (int pass = 1; pass <= 2; ++pass) {
        ResultHost host;
        kgw::ProcessGatewayTracks(host);
        QCOMPARE(host.errorPane().filter(QStringLiteral("Error")), QStringList());
        QCOMPARE(trackRows(fx), QStringList({QStringLiteral("71|NULL|0"), QStringLiteral("72|NULL|0"),
                                             QStringLiteral("73|NULL|1"), QStringLiteral("74|NULL|0")}));
        // Only a delivered write-back is audited, once: the row without a track type writes nothing back, the rows
        // before the track date are left alone.
        QCOMPARE(fx.kovra().scalar(QStringLiteral("SELECT COUNT(*) FROM lab_entry_log")).toInt(), 1);
    }
    // This is the result delivered by row 73's write-back.
    QCOMPARE(fx.kovra().scalar(QStringLiteral("SELECT lab_order_result FROM lab_order")).toString(),
             QStringLiteral("95"));
}

void TestGatewayPass::emptyStoreStillAnswersAcceptNumbers()
{
    LabFixture fx(QStringLiteral("gwb_empty"));
    createKovraResultTables(fx.kovra());
    insertKovraLabOrder(fx.kovra(), {1001, QStringLiteral("D001"), {101}});
    insertGatewayResults(fx.gateway(), 1001, {{101, QStringLiteral("95")}});
    insertGatewayEvent(fx.gateway(), 81, QStringLiteral("1001"), QStringLiteral("REQUEST-ACCEPT-NUMBER"));
    insertGatewayEvent(fx.gateway(), 82, QStringLiteral("1001"), QStringLiteral("ORDER-REPORT"));
    insertGatewayEvent(fx.gateway(), 83, QString(), QStringLiteral("INIT"));
    insertGatewayEvent(fx.gateway(), 84, QStringLiteral("1001"), QStringLiteral("REQUEST-ACCEPT-NUMBER"));
    // An empty store means no mapping at all, so only the accept-number requests can be served.
    writeMappingStore({});

    ResultHost host;
    kgw::ProcessGatewayTracks(host);

    // Rows 81 and 84 share order 1001 but each draws its own number (5001, then 5002).
    // ORDER-REPORT and INIT stay unmarked with nothing to transfer.
    QCOMPARE(trackRows(fx), QStringList({QStringLiteral("81|5001|1"), QStringLiteral("82|NULL|0"),
                                         QStringLiteral("83|NULL|0"), QStringLiteral("84|5002|1")}));
    QCOMPARE(fx.kovra().scalar(QStringLiteral("SELECT lab_order_result FROM lab_order")), QVariant());
    // No mapping ran, so no transfer lines are written.
    QCOMPARE(host.processLines(), QStringList());
}

void TestGatewayPass::stopDuringWriteBackMarksNothingCutShort()
{
    LabFixture fx(QStringLiteral("gwb_stop"));
    createKovraResultTables(fx.kovra());
    // Three orders of three items each; each write-back of a full order reports three records.
    for (int order : {1001, 1002, 1003}) {
        insertKovraLabOrder(fx.kovra(), {order, QStringLiteral("D001"), {101, 102, 103}});
        insertGatewayResults(fx.gateway(), order,
                             {{101, QStringLiteral("95")}, {102, QStringLiteral("5.6")}, {103, QStringLiteral("1.2")}});
    }
    insertGatewayEvent(fx.gateway(), 91, QStringLiteral("1001"), QStringLiteral("ORDER-REPORT"));
    insertGatewayEvent(fx.gateway(), 92, QStringLiteral("1002"), QStringLiteral("ORDER-REPORT"));
    insertGatewayEvent(fx.gateway(), 93, QStringLiteral("1003"), QStringLiteral("ORDER-REPORT"));
    writeMappingStore({labOrderResultMapping()});

    ResultHost host;
    int records = 0;
    host.onRecordInfo = [&](const QString &) {
        // The window's Stop button, pressed while the second order's write-back is at its second row.
        if (++records == 5)
            host.FStopProcess = true;
    };
    kgw::ProcessGatewayTracks(host);

    // Only row 91 completed; 92 was cut short and 93 was never reached.
    QCOMPARE(trackRows(fx),
             QStringList({QStringLiteral("91|NULL|1"), QStringLiteral("92|NULL|0"), QStringLiteral("93|NULL|0")}));
    // The order cut short went back with its transaction, whole; the direction ended at once.
    QCOMPARE(
        LabFixture::rows(fx.kovra(), QStringLiteral("SELECT lab_order_number, lab_items_code, lab_order_result "
                                                    "FROM lab_order WHERE lab_order_result IS NOT NULL "
                                                    "ORDER BY 1, 2")),
        QStringList({QStringLiteral("1001|101|95"), QStringLiteral("1001|102|5.6"), QStringLiteral("1001|103|1.2")}));
    // The order cut short is not audited yet: its audit row comes with its delivered write-back.
    QCOMPARE(fx.kovra().scalar(QStringLiteral("SELECT COUNT(*) FROM lab_entry_log")).toInt(), 1);
    // Only one full write-back produced its totals.
    QCOMPARE(host.processLines().count(QStringLiteral(" Update 3 records")), 1);
    // Nothing follows the start of the transfer that was cut short: no totals for 1002 and no
    // lines at all for 1003.
    QCOMPARE(host.processLines().last(), QStringLiteral(" Start transfer data : lab_order <-- lab_order"));
}

void TestGatewayPass::onePassRunsBothDirections()
{
    LabFixture fx(QStringLiteral("gwb_both"));
    createKovraResultTables(fx.kovra());
    insertKovraLabOrder(fx.kovra(), {1234, QStringLiteral("D001"), {101, 102}});
    // This event sits in Kovra's own tracking table and drives the Kovra-to-gateway direction of
    // the same run.
    insertKovraEvent(fx.kovra(), 11, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
    insertKovraLabOrder(fx.kovra(), {1001, QStringLiteral("D001"), {103}});
    insertGatewayResults(fx.gateway(), 1001, {{103, QStringLiteral("1.2")}});
    insertGatewayEvent(fx.gateway(), 51, QStringLiteral("1001"), QStringLiteral("ORDER-REPORT"));
    writeMappingStore({labOrderResultMapping()});

    ResultHost host;
    // One Execute runs both directions in a single working pass.
    kgw::TProcessThread(host).Execute();

    // Forward: the entered order reached the gateway and its event is marked. Backward: the reported result is back.
    QCOMPARE(LabFixture::rows(fx.gateway(), QStringLiteral("SELECT lab_order_number, lab_items_code FROM lab_order "
                                                           "WHERE lab_order_number=1234 ORDER BY 2")),
             QStringList({QStringLiteral("1234|101"), QStringLiteral("1234|102")}));
    // Kovra's own tracking row is marked once its order has reached the gateway.
    QCOMPARE(fx.kovra().scalar(QStringLiteral("SELECT gateway_flag FROM lab_lis_track")).toString(),
             QStringLiteral("1"));
    QCOMPARE(fx.kovra()
                 .scalar(QStringLiteral("SELECT lab_order_result FROM lab_order WHERE lab_order_number=1001"))
                 .toString(),
             QStringLiteral("1.2"));
    QCOMPARE(trackRows(fx), QStringList({QStringLiteral("51|NULL|1")}));
    QCOMPARE(host.errorPane().filter(QStringLiteral("Error")), QStringList());
    // The caption names the pass once, as the first working process.
    QCOMPARE(withPrefix(host.updates(), QStringLiteral("caption:")),
             QStringList({QStringLiteral("Working process (1)")}));
}

QTEST_GUILESS_MAIN(TestGatewayPass)
#include "tst_gatewaypass.moc"
