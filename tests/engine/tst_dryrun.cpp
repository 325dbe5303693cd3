// A dry run of one tracking row: the whole work of the row is shown, and not one byte of either database changes
// (every table of both is checksummed before and after), no serial is drawn and the event state is not touched.

#include "ctlprocess.h"
#include "engine/tools/dryrun.h"
#include "gatewayworld.h"
#include "labfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace kgwtest;

namespace {

// Every table of the database with its checksum.
QMap<QString, QString> checksums(TestDb &db, const QString &database)
{
    // Builds a map from each table name in the schema to its checksum, so two calls taken at
    // different moments can be compared whole.
    QMap<QString, QString> sums;
    // Lists the schema's tables through information_schema; each answer row is a QVariantList
    // whose first value is the table name.
    for (const QVariantList &table :
         db.query(QStringLiteral("select table_name from information_schema.tables where table_schema='%1'")
                      .arg(database))) {
        const QString name = table.value(0).toString();
        // CHECKSUM TABLE answers one row of table name and checksum, so value(0).value(1) takes
        // the checksum; QList::value gives a default value instead of failing when a row or column
        // is absent, so a missing answer becomes an empty string.
        sums.insert(
            name,
            db.query(QStringLiteral("checksum table `%1`.`%2`").arg(database, name)).value(0).value(1).toString());
    }
    // A QMap is ordered by key, so two maps compare equal only when the same table names hold the
    // same checksums.
    return sums;
}

// Checksums of both databases taken together; the defaulted == compares both maps, so a single
// changed table on either side makes two snapshots differ.
struct Snapshot {
    QMap<QString, QString> kovra;
    QMap<QString, QString> gateway;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(LabFixture &lab)
{
    // Each side is summed through its own connection and under its own schema name, Kovra first,
    // then the gateway.
    return {checksums(lab.kovra(), lab.kovraName), checksums(lab.gateway(), lab.gatewayName)};
}

// The entry of the dry run that writes `table`.
QJsonObject written(const QJsonObject &result, const QString &table)
{
    // Returns the first entry of the result's mappings array whose table matches; with no match,
    // or no mappings array at all, it returns an empty object, so the size checks on it fail
    // instead of crashing.
    for (const QJsonValue &entry : result.value(QStringLiteral("mappings")).toArray()) {
        if (entry.toObject().value(QStringLiteral("table")).toString() == table)
            return entry.toObject();
    }
    return {};
}

QJsonArray array(const QJsonObject &entry, const char *key)
{
    // A missing key, or one that holds no array, yields an empty QJsonArray.
    return entry.value(QLatin1String(key)).toArray();
}

} // namespace

class TestDryRun : public QObject {
    Q_OBJECT

private slots:
    // Order 1234 with items 101 and 102 and its ORDER-ENTRY event 1 are dry-run: one lab_head
    // insert, two lab_order inserts, one gateway tracking insert and the mark that would set
    // gateway_flag to '1' must all be shown, with both databases unchanged.
    void kovraRowShowsItsRowsAndWritesNothing()
    {
        LabFixture lab(QStringLiteral("dry_fwd"));
        insertKovraLabOrder(lab.kovra(), {1234, QStringLiteral("D001"), {101, 102}});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping(), labOrderMapping()});
        // Taken after every setup write, so only a write made by the dry run itself can change it.
        const Snapshot before = snapshot(lab);

        // The Kovra direction with tracking id 1; completed is false when the work would fail, and
        // the error text then explains why.
        const kgw::DryRun run = kgw::DryRunTrackingRow(kgw::Direction::Kovra, 1);
        QVERIFY2(run.completed, qPrintable(run.result.value(QStringLiteral("error")).toString()));
        QCOMPARE(snapshot(lab), before);
        // The event state is kept in kovragw-events.db in the program folder; the file not
        // existing shows the dry run did not create it.
        QVERIFY(!QFile::exists(lab.folder.filePath(QStringLiteral("kovragw-events.db"))));

        QCOMPARE(run.result.value(QStringLiteral("direction")).toString(), QStringLiteral("kovra"));
        QCOMPARE(run.result.value(QStringLiteral("track_id")).toInteger(), 1);
        QCOMPARE(run.result.value(QStringLiteral("lab_order_number")).toString(), QStringLiteral("1234"));
        const QJsonObject head = written(run.result, QStringLiteral("lab_head"));
        QCOMPARE(head.value(QStringLiteral("source")).toString(), QStringLiteral("lab_head"));
        QCOMPARE(array(head, "insert").size(), 1);
        QCOMPARE(array(head, "insert")[0].toObject().value(QStringLiteral("lab_order_number")).toInteger(), 1234);
        const QJsonArray orders = array(written(run.result, QStringLiteral("lab_order")), "insert");
        QCOMPARE(orders.size(), 2);
        // orders[1] being 102 checks that the second row carries its own item code and that the
        // rows keep the items' order.
        QCOMPARE(orders[1].toObject().value(QStringLiteral("lab_items_code")).toInteger(), 102);
        // The gateway's copy of the tracking row, then the mark of the Kovra row.
        QCOMPARE(array(written(run.result, QStringLiteral("lab_lis_track")), "insert").size(), 1);
        // The mark names the database, the key of the row that would be marked and the values that
        // would be set on it.
        const QJsonObject mark = run.result.value(QStringLiteral("mark")).toObject();
        QCOMPARE(mark.value(QStringLiteral("database")).toString(), QStringLiteral("kovra"));
        QCOMPARE(mark.value(QStringLiteral("key")).toObject().value(QStringLiteral("lab_lis_track_id")).toInteger(), 1);
        QCOMPARE(mark.value(QStringLiteral("set")).toObject().value(QStringLiteral("gateway_flag")).toString(),
                 QStringLiteral("1"));
    }

    // Order 1001 has results 95 for item 101 and 1.2 for item 103, which is linked to a screening
    // field; event 51 reports the results and event 52 asks for an accept number.
    void gatewayRowShowsWriteBackAuditAndSerials()
    {
        LabFixture lab(QStringLiteral("dry_back"));
        createKovraResultTables(lab.kovra());
        insertKovraLabOrder(lab.kovra(), {1001, QStringLiteral("D001"), {101, 103}});
        insertOpdScreen(lab.kovra(), QStringLiteral("691212083000"));
        linkLabItem(lab.kovra(), 103, 3); // creatinine
        insertGatewayResults(lab.gateway(), 1001, {{101, QStringLiteral("95")}, {103, QStringLiteral("1.2")}});
        insertGatewayEvent(lab.gateway(), 51, QStringLiteral("1001"), QStringLiteral("ORDER-REPORT"));
        insertGatewayEvent(lab.gateway(), 52, QStringLiteral("1001"), QStringLiteral("REQUEST-ACCEPT-NUMBER"));
        writeMappingStore({labHeadResultMapping(), labOrderResultMapping()});
        const Snapshot before = snapshot(lab);

        const kgw::DryRun report = kgw::DryRunTrackingRow(kgw::Direction::Gateway, 51);
        QVERIFY2(report.completed, qPrintable(report.result.value(QStringLiteral("error")).toString()));
        // Each update carries the key, the before image and the after image; the before result is
        // null because Kovra has no result for the item yet.
        const QJsonArray updates = array(written(report.result, QStringLiteral("lab_order")), "update");
        QCOMPARE(updates.size(), 2);
        const QJsonObject first = updates[0].toObject();
        QCOMPARE(first.value(QStringLiteral("key")).toObject().value(QStringLiteral("lab_items_code")).toInteger(),
                 101);
        QVERIFY(first.value(QStringLiteral("before")).toObject().value(QStringLiteral("lab_order_result")).isNull());
        QCOMPARE(first.value(QStringLiteral("after")).toObject().value(QStringLiteral("lab_order_result")).toString(),
                 QStringLiteral("95"));
        // The screening value and the audit row, whose log number is not drawn.
        const QJsonArray screen = array(written(report.result, QStringLiteral("opdscreen")), "update");
        QCOMPARE(screen.size(), 1);
        // Compared as the JSON number 1.2, not as the gateway's text, so the screening value is
        // shown already converted.
        QCOMPARE(screen[0].toObject().value(QStringLiteral("after")).toObject().value(QStringLiteral("creatinine")),
                 QJsonValue(1.2));
        const QJsonArray audit = array(written(report.result, QStringLiteral("lab_entry_log")), "insert");
        QCOMPARE(audit.size(), 1);
        // A placeholder takes the place of a log number, so no serial is drawn to show the audit
        // row.
        QCOMPARE(audit[0].toObject().value(QStringLiteral("log_number")).toString(), QStringLiteral("<next serial>"));

        // The accept number request only marks its row; the number it would get is again the
        // placeholder.
        const kgw::DryRun accept = kgw::DryRunTrackingRow(kgw::Direction::Gateway, 52);
        QVERIFY(accept.completed);
        QCOMPARE(accept.result.value(QStringLiteral("mark"))
                     .toObject()
                     .value(QStringLiteral("set"))
                     .toObject()
                     .value(QStringLiteral("lab_lis_accept_number"))
                     .toString(),
                 QStringLiteral("<next serial>"));

        // A single snapshot after both dry runs covers them both, so neither may write.
        QCOMPARE(snapshot(lab), before);
        QVERIFY(!QFile::exists(lab.folder.filePath(QStringLiteral("kovragw-events.db"))));
    }

    // The command: JSON on stdout; a row that does not exist, or work that would fail, exits 1 and says why.
    void command()
    {
        // The order is made with default values; event 2 names order '12A', which is not a number,
        // and so serves as the row whose work would fail.
        LabFixture lab(QStringLiteral("dry_ctl"));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        insertKovraEvent(lab.kovra(), 2, QStringLiteral("12A"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping()});

        const CtlRun good = runKovragwCtl({QStringLiteral("dry-run"), QStringLiteral("kovra"), QStringLiteral("1")});
        QCOMPARE(good.exitCode, 0);
        const QJsonObject result = QJsonDocument::fromJson(good.out).object();
        QCOMPARE(result.value(QStringLiteral("track_id")).toInteger(), 1);
        QCOMPARE(array(written(result, QStringLiteral("lab_head")), "insert").size(), 1);

        // No gateway tracking row 9 exists, so the command fails and names the missing id.
        const CtlRun missing =
            runKovragwCtl({QStringLiteral("dry-run"), QStringLiteral("gateway"), QStringLiteral("9")});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.errLines().join(u'\n').contains(QStringLiteral("no row with lab_lis_track_id=9")),
                 missing.err.constData());

        const CtlRun poison = runKovragwCtl({QStringLiteral("dry-run"), QStringLiteral("kovra"), QStringLiteral("2")});
        QCOMPARE(poison.exitCode, 1);
        // Even a failing dry run prints JSON, with an error member; stderr names the bad order
        // number.
        QVERIFY(QJsonDocument::fromJson(poison.out).object().contains(QStringLiteral("error")));
        QVERIFY(poison.errLines().join(u'\n').contains(QStringLiteral("12A")));
        // Nothing is marked even for the failing event: a dry run leaves the flag alone.
        QCOMPARE(
            lab.kovra().scalar(QStringLiteral("select count(*) from lab_lis_track where gateway_flag='1'")).toInt(), 0);

        // The missing tracking id makes a usage error, exit 2, apart from the exit 1 of a dry run
        // that fails.
        QCOMPARE(runKovragwCtl({QStringLiteral("dry-run"), QStringLiteral("kovra")}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestDryRun)
#include "tst_dryrun.moc"
