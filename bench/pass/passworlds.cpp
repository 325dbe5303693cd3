/*
 * Builds the benchmark's databases in bulk. Each world makes a fresh LabFixture, fills the Kovra
 * and gateway tables with generated rows through multi-row INSERTs, and writes the mapping store
 * the pass reads. Orders are numbered from firstOrder up, each with itemsPerOrder lab_order rows
 * whose item codes cycle through items, and each visit number is derived from its order number, so
 * rows on both sides line up by number. refreshWorld is initWorld plus a gateway copy of the
 * table.
 */
#include "passworlds.h"

#include "gatewayworld.h"
#include "mappingbuilder.h"

#include <QStringList>

#include <functional>

using kgwtest::LabFixture;
using kgwtest::TestDb;

namespace kgwbench {

namespace {

// Order i of a world is firstOrder + i, while event ids count from 1, so event i + 1 names order
// firstOrder + i.
constexpr int firstOrder = 100001;
// Indexed alike: items[j] is the item of an order's row j, and results[j] is the result the
// gateway holds for it.
const int items[itemsPerOrder] = {101, 102, 103, 104, 105};
const char *const results[itemsPerOrder] = {"95", "5.6", "1.1", "14", "180"};

// Rows into `table` by multi-row INSERTs of up to 1,000 rows: `row(i)` gives the values text of row i.
void insertRows(TestDb &db, const QString &table, int count, const std::function<QString(int)> &row)
{
    // Example: count 2500 gives three INSERTs of 1000, 1000 and 500 rows; count 0 gives none.
    for (int start = 0; start < count; start += 1000) {
        QStringList values;
        for (int i = start; i < qMin(count, start + 1000); ++i)
            values << QLatin1Char('(') + row(i) + QLatin1Char(')');
        // `table` may carry a column list after the name, as the callers' "opdscreen (vn, hn, bps,
        // bpd)" does.
        db.exec(QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, values.join(QLatin1Char(','))));
    }
}

QString visitOf(int order)
{
    // The order number follows a fixed prefix: order 100001 gives visit "69121100001".
    return QStringLiteral("69121%1").arg(order);
}

void insertKovraOrders(TestDb &kovra, int orders)
{
    // Only item 105 is inserted here, though the lab_order rows below also use items 101 to 104.
    kovra.exec(QStringLiteral("INSERT INTO lab_items VALUES (105, 'Cholesterol', 'mg/dL', '0-200', 2)"));
    insertRows(kovra, QStringLiteral("lab_head"), orders, [](int i) {
        return QStringLiteral("%1, '%2', '000123456', '2026-12-12', '08:30:00', 'D001', 'เคมีคลินิก', 'N', NULL, 'N'")
            .arg(firstOrder + i)
            .arg(visitOf(firstOrder + i));
    });
    // Row i belongs to order i / itemsPerOrder and has item items[i % itemsPerOrder]: i = 7 gives
    // order 100002, item 103.
    insertRows(kovra, QStringLiteral("lab_order"), orders * itemsPerOrder, [](int i) {
        return QStringLiteral("%1, %2, NULL, 'N', 'ref %2'")
            .arg(firstOrder + i / itemsPerOrder)
            .arg(items[i % itemsPerOrder]);
    });
}

// The gateway's lab_order is read by its order number, as the laboratory's system reads it: an index it would have.
void indexGatewayOrders(TestDb &gateway)
{
    gateway.exec(QStringLiteral("ALTER TABLE lab_order ADD KEY ix_lab_order_number (lab_order_number)"));
}

} // namespace

// One ORDER-ENTRY event per order, each with gateway_flag '0' so the pass finds it pending.
std::unique_ptr<LabFixture> forwardWorld(int events)
{
    auto world = std::make_unique<LabFixture>(QStringLiteral("bench_fwd"));
    indexGatewayOrders(world->gateway());
    insertKovraOrders(world->kovra(), events);
    insertRows(world->kovra(), QStringLiteral("lab_lis_track"), events, [](int i) {
        return QStringLiteral("%1, '%2', 'ORDER-ENTRY', '2026-12-12 08:30:00', '0'").arg(i + 1).arg(firstOrder + i);
    });
    kgwtest::writeMappingStore({kgwtest::labHeadMapping(), kgwtest::labOrderMapping()});
    return world;
}

std::unique_ptr<LabFixture> writeBackWorld(int orders)
{
    auto world = std::make_unique<LabFixture>(QStringLiteral("bench_wb"));
    TestDb &kovra = world->kovra();
    TestDb &gateway = world->gateway();
    kgwtest::createKovraResultTables(kovra);
    indexGatewayOrders(gateway);
    insertKovraOrders(kovra, orders);
    insertRows(kovra, QStringLiteral("opdscreen (vn, hn, bps, bpd)"), orders,
               [](int i) { return QStringLiteral("'%1', '000123456', 120, 80").arg(visitOf(firstOrder + i)); });
    // fbs, hba1c, creatinine, bun, cholesterol
    const int screeningCodes[itemsPerOrder] = {2, 17, 3, 1, 4};
    // Links each item to the screening code at the same index: item 101 to 2, up to item 105 to 4.
    for (int i = 0; i < itemsPerOrder; ++i)
        kgwtest::linkLabItem(kovra, items[i], screeningCodes[i]);

    insertRows(gateway, QStringLiteral("lab_head (lab_order_number, vn, hn, lis_status, report_date, confirm_report)"),
               orders, [](int i) {
                   return QStringLiteral("%1, '%2', '000123456', 'REPORTED', '2026-12-12 10:00:00', 'N'")
                       .arg(firstOrder + i)
                       .arg(visitOf(firstOrder + i));
               });
    // The result comes from the same index as the item, so item 103 of every order carries "1.1".
    insertRows(gateway,
               QStringLiteral("lab_order (lab_order_number, lab_items_code, lab_order_result, confirm, "
                              "lis_order_status)"),
               orders * itemsPerOrder, [](int i) {
                   return QStringLiteral("%1, %2, '%3', 'N', 'REPORTED'")
                       .arg(firstOrder + i / itemsPerOrder)
                       .arg(items[i % itemsPerOrder])
                       .arg(QString::fromLatin1(results[i % itemsPerOrder]));
               });
    // One ORDER-REPORT event per order, with ids from 1, all pending.
    insertRows(
        gateway,
        QStringLiteral("login_lab_lis_track (lab_lis_track_id, lab_order_number, lab_lis_track_type, "
                       "lab_lis_track_datetime, gateway_flag)"),
        orders, [](int i) {
            return QStringLiteral("%1, %2, 'ORDER-REPORT', '2026-12-12 10:05:00', '0'").arg(i + 1).arg(firstOrder + i);
        });
    kgwtest::writeMappingStore({kgwtest::labHeadResultMapping(), kgwtest::labOrderResultMapping()});
    return world;
}

std::unique_ptr<LabFixture> initWorld(int rows)
{
    auto world = std::make_unique<LabFixture>(QStringLiteral("bench_init"));
    // Emptied first, so the Kovra table holds exactly `rows` items, coded from 10000 up.
    world->kovra().exec(QStringLiteral("DELETE FROM lab_items"));
    insertRows(world->kovra(), QStringLiteral("lab_items"), rows, [](int i) {
        // Example: i = 600 gives code 10600, range '0-100' and group 0.
        return QStringLiteral("%1, 'รายการตรวจ %1', 'mg/dL', '0-%2', %3").arg(10000 + i).arg(i % 500).arg(i % 12);
    });
    // A single INIT event with id 1, which the pass answers by copying the whole table.
    kgwtest::insertGatewayEvent(world->gateway(), 1, QString(), QStringLiteral("INIT"));

    kgwtest::TableMappingDef items;
    items.src = QStringLiteral("lab_items");
    items.target = QStringLiteral("lab_items");
    items.syncType = QStringLiteral("Data");
    items.fields = kgwtest::plainFields(
        {QStringLiteral("lab_items_code"), QStringLiteral("lab_items_name"), QStringLiteral("lab_items_unit")}, 1);
    kgwtest::FieldMappingDef group;
    group.src = QStringLiteral("lab_items_group");
    // The target name differs from the source in case: Lab_Items_Group.
    group.target = QStringLiteral("Lab_Items_Group");
    items.fields << group;
    kgwtest::writeMappingStore({items});
    return world;
}

std::unique_ptr<LabFixture> refreshWorld(int rows)
{
    std::unique_ptr<LabFixture> world = initWorld(rows);
    // The same codes and names as on the Kovra side but unit 'mmol/L' against 'mg/dL', so every
    // row differs; four values per row.
    insertRows(world->gateway(), QStringLiteral("lab_items"), rows,
               [](int i) { return QStringLiteral("%1, 'รายการตรวจ %1', 'mmol/L', %2").arg(10000 + i).arg(i % 12); });
    return world;
}

} // namespace kgwbench
