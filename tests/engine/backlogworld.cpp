/*
 * Builds the two-database backlog world from the demo schema script and checks afterwards that it
 * was delivered exactly once. schemaStatements reads the script from KGW_SOURCE_DIR, cuts it at
 * the gateway's DROP DATABASE line into the Kovra half and the gateway half, names both after the
 * given database and splits them into single statements. createBacklogWorld runs each half, drops
 * the gateway keys, then fills both sides with generated rows in one multi-row insert per table.
 * verifyDeliveredExactlyOnce reads only counts, and relies on the order-number ranges set here to
 * tell forwarded orders from reported ones.
 */
#include "backlogworld.h"

#include <QFile>
#include <QtTest>

namespace kgwtest {

namespace {

// Forwarded orders start at 690001, so up to 9,999 of them end at 699999, under the 700000 cut the
// checks use to pick them out.
const int FirstForwardOrder = 690001;
const int FirstReportedOrder = 700001; // forwarded orders are numbered below it

// The demo's schema, one database's half of it, under the given name.
QStringList schemaStatements(bool kovraHalf, const QString &database)
{
    QFile file(qEnvironmentVariable("KGW_SOURCE_DIR") + QStringLiteral("/scripts/demo-data/schema.sql"));
    // A missing script yields no statements, so nothing is created and the later inserts have no
    // tables to go into.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    const qsizetype split = text.indexOf(QStringLiteral("DROP DATABASE IF EXISTS @GATEWAY_DB@"));
    // The Kovra half is everything before the marker; the gateway half starts at the marker and so
    // includes its DROP DATABASE.
    text = kovraHalf ? text.left(split) : text.mid(split);
    // Both placeholders get the same name because each half runs on its own server under one
    // database name.
    text.replace(QStringLiteral("@KOVRA_DB@"), database).replace(QStringLiteral("@GATEWAY_DB@"), database);
    QStringList statements;
    // Statements are cut at every semicolon, so the script must have none inside a string or a
    // comment.
    for (QString statement : text.split(QLatin1Char(';'))) {
        QStringList lines = statement.split(QLatin1Char('\n'));
        // Lines that are only SQL comments are removed first, so a chunk holding nothing but
        // comments trims to empty and is skipped.
        lines.removeIf([](const QString &line) { return line.trimmed().startsWith(QStringLiteral("--")); });
        statement = lines.join(QLatin1Char('\n')).trimmed();
        if (!statement.isEmpty())
            statements << statement;
    }
    return statements;
}

} // namespace

void createBacklogWorld(TestDb &kovra, TestDb &gateway, const QString &kovraName, const QString &gatewayName,
                        const Backlog &backlog)
{
    for (const QString &sql : schemaStatements(true, kovraName))
        kovra.exec(sql);
    for (const QString &sql : schemaStatements(false, gatewayName))
        gateway.exec(sql);
    // Without keys a row written twice stays twice, where a key would have refused or hidden it.
    for (const char *sql : {"ALTER TABLE lab_head DROP PRIMARY KEY", "ALTER TABLE lab_order DROP COLUMN lab_order_id",
                            "ALTER TABLE lab_lis_track DROP PRIMARY KEY", "ALTER TABLE doctor DROP PRIMARY KEY",
                            "ALTER TABLE lab_items DROP PRIMARY KEY"})
        gateway.exec(QString::fromLatin1(sql));

    QStringList heads, orders, events;
    // Each forwarded order gets one head, two items and one ORDER-ENTRY event; for i = 4 that is
    // order 690005, VN 691212080004, doctor D002, items 101 and 103, and track id 5.
    for (int i = 0; i < backlog.forwardOrders; ++i) {
        const int order = FirstForwardOrder + i;
        heads << QStringLiteral("(%1, '69121208%2', '%3', '2026-12-12', '08:30:00', 'D00%4', 'เคมีคลินิก', 'N', NULL, "
                                "NULL, 'N')")
                     .arg(order)
                     .arg(i, 4, 10, QLatin1Char('0'))
                     .arg(100000 + i, 9, 10, QLatin1Char('0'))
                     .arg(1 + i % 3);
        // The second item cycles through 102, 103 and 104, so a given order never lists the same
        // item twice.
        for (int item : {101, 102 + i % 3})
            orders << QStringLiteral("(%1, %2, NULL, 'N', 'ref')").arg(order).arg(item);
        events << QStringLiteral("(%1, '%2', 'ORDER-ENTRY', '2026-12-12 08:30:00', '0')").arg(i + 1).arg(order);
    }
    QStringList reportedHeads, reportedOrders, gatewayHeads, gatewayOrders, requests, screens;
    // Each reported order is in Kovra and in the gateway under the same VN; the gateway side holds
    // the results to write back and two tracking requests.
    for (int i = 0; i < backlog.reportedOrders; ++i) {
        const int order = FirstReportedOrder + i;
        const QString vn = QStringLiteral("69121209%1").arg(i, 4, 10, QLatin1Char('0'));
        reportedHeads << QStringLiteral("(%1, '%2', '000000001', '2026-12-12', '09:00:00', 'D001', 'เคมีคลินิก', 'Y', "
                                        "NULL, NULL, 'N')")
                             .arg(order)
                             .arg(vn);
        gatewayHeads << QStringLiteral("(%1, '%2', '000000001', '2026-12-12', '09:00:00', 'D001', 'เคมีคลินิก', "
                                       "'REPORTED', 0, NULL, '2026-12-12 10:00:00', NULL, 'N')")
                            .arg(order)
                            .arg(vn);
        screens << QStringLiteral("('%1', '000000001', 120, 80)").arg(vn);
        for (int item : {101, 103}) {
            reportedOrders << QStringLiteral("(%1, %2, NULL, 'N', 'ref')").arg(order).arg(item);
            // Item 101 gets a result from 90 to 129 (90 + i % 40) and item 103 gets 1.
            gatewayOrders << QStringLiteral("(%1, %2, '%3', 'ref', 'N', 'REPORTED')")
                                 .arg(order)
                                 .arg(item)
                                 .arg(item == 101 ? 90 + i % 40 : 1);
        }
        // Track ids 2i+1 and 2i+2 give each order a request and a report, for example 1 and 2 for
        // i = 0, without overlap between orders.
        requests
            << QStringLiteral("(%1, %2, 'REQUEST-ACCEPT-NUMBER', '2026-12-12 10:05:00', '0', NULL)")
                   .arg(2 * i + 1)
                   .arg(order)
            << QStringLiteral("(%1, %2, 'ORDER-REPORT', '2026-12-12 10:05:00', '0', NULL)").arg(2 * i + 2).arg(order);
    }
    // Kovra's lab_head and lab_order hold both the forwarded and the reported orders, while its
    // tracking events cover only the forwarded ones.
    kovra.exec(QStringLiteral("INSERT INTO lab_head VALUES ") + (heads + reportedHeads).join(QLatin1Char(',')));
    kovra.exec(QStringLiteral("INSERT INTO lab_order VALUES ") + (orders + reportedOrders).join(QLatin1Char(',')));
    kovra.exec(QStringLiteral("INSERT INTO lab_lis_track VALUES ") + events.join(QLatin1Char(',')));
    kovra.exec(QStringLiteral("INSERT INTO opdscreen (vn, hn, bps, bpd) VALUES ") + screens.join(QLatin1Char(',')));
    gateway.exec(QStringLiteral("INSERT INTO lab_head VALUES ") + gatewayHeads.join(QLatin1Char(',')));
    // The gateway's lab_order insert names its columns and leaves the rest to the table's
    // defaults.
    gateway.exec(QStringLiteral("INSERT INTO lab_order (lab_order_number, lab_items_code, lab_order_result, "
                                "normal_value, confirm, lis_order_status) VALUES ") +
                 gatewayOrders.join(QLatin1Char(',')));
    gateway.exec(QStringLiteral("INSERT INTO login_lab_lis_track VALUES ") + requests.join(QLatin1Char(',')));
}

void verifyDeliveredExactlyOnce(TestDb &kovra, TestDb &gateway, const Backlog &backlog)
{
    // Runs a COUNT query and returns it as an int.
    const auto count = [](TestDb &db, const char *sql) { return db.scalar(QString::fromLatin1(sql)).toInt(); };
    // Every forwarded row is in the gateway once.
    QCOMPARE(count(gateway, "SELECT COUNT(*) FROM lab_head WHERE lab_order_number < 700000"), backlog.forwardOrders);
    // With the defaults, 200 forwarded plus 100 reported gives 300 distinct order numbers.
    QCOMPARE(count(gateway, "SELECT COUNT(DISTINCT lab_order_number) FROM lab_head"),
             backlog.forwardOrders + backlog.reportedOrders);
    // Two items per forwarded order: 400 with the defaults.
    QCOMPARE(count(gateway, "SELECT COUNT(*) FROM lab_order WHERE lab_order_number < 700000"),
             2 * backlog.forwardOrders);
    QCOMPARE(count(gateway, "SELECT COUNT(*) FROM (SELECT 1 FROM lab_order GROUP BY lab_order_number, "
                            "lab_items_code HAVING COUNT(*) > 1) twice"),
             0);
    QCOMPARE(count(gateway, "SELECT COUNT(*) FROM lab_lis_track"), backlog.forwardOrders);
    // A total equal to the distinct count means no tracking row arrived twice.
    QCOMPARE(count(gateway, "SELECT COUNT(DISTINCT lab_lis_track_id) FROM lab_lis_track"), backlog.forwardOrders);
    // Total minus distinct is zero only when no code appears twice.
    QCOMPARE(count(gateway, "SELECT COUNT(*) - COUNT(DISTINCT code) FROM doctor"), 0);
    QCOMPARE(count(gateway, "SELECT COUNT(*) - COUNT(DISTINCT lab_items_code) FROM lab_items"), 0);
    // Every result came back, and each tracking row's write-back is audited once.
    QCOMPARE(count(kovra, "SELECT COUNT(*) FROM lab_order WHERE lab_order_number >= 700000 AND "
                          "lab_order_result IS NOT NULL"),
             2 * backlog.reportedOrders);
    QCOMPARE(count(kovra, "SELECT COUNT(*) FROM lab_entry_log"), 2 * backlog.reportedOrders);
    // Each reported order must have exactly two audit rows, so neither a lost write-back nor a
    // repeated one goes unseen.
    QCOMPARE(count(kovra, "SELECT COUNT(*) FROM (SELECT lab_order_number FROM lab_entry_log GROUP BY 1 "
                          "HAVING COUNT(*) <> 2) odd"),
             0);
    // Every request holds a number of its own.
    QCOMPARE(count(gateway, "SELECT COUNT(DISTINCT lab_lis_accept_number) FROM login_lab_lis_track "
                            "WHERE lab_lis_track_type='REQUEST-ACCEPT-NUMBER'"),
             backlog.reportedOrders);
    QCOMPARE(count(gateway, "SELECT COUNT(*) FROM login_lab_lis_track WHERE lab_lis_track_type='ORDER-REPORT' "
                            "AND lab_lis_accept_number IS NOT NULL"),
             0);
}

} // namespace kgwtest
