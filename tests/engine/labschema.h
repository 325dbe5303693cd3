#pragma once

// Realistic Kovra and gateway databases for end-to-end pass tests: the hospital side's tracking table, lab order
// tables and master tables, and the gateway's copies of them, in the shapes the two systems use.

#include "testdb.h"

#include <QString>

namespace kgwtest {

// Recreates `name` (tis620) on the harness server (or the server on `port`) with the Kovra tables:
// opdconfig (hospital code "11053"), lab_lis_track, lab_head, lab_order, doctor, lab_items, lab_entry_log,
// opdscreen, sys_lab_link, serial.
void createKovraDatabase(const QString &name, int port = 0);

// Recreates `name` with the gateway tables: lab_lis_track, login_lab_lis_track, lab_head, lab_order (with an
// auto-increment id, so rows without a locate key can repeat), doctor, lab_items.
void createGatewayDatabase(const QString &name, int port = 0);

// Writes gwconfig.xml into the current program folder ($KOVRAGW_HOME) with each section on its own server, so a
// test can stop one database and keep the other.
void writeSplitConfig(const QString &kovraDatabase, int kovraPort, const QString &gatewayDatabase, int gatewayPort);

// A lab order on the Kovra side: one lab_head row and one lab_order row per item code, plus the pending event.
struct KovraLabOrder {
    int orderNumber = 1234;
    QString doctorCode = QStringLiteral("D001");
    QList<int> itemCodes = {101, 102, 103};
};
void insertKovraLabOrder(TestDb &kovra, const KovraLabOrder &order);
// A pending event in the Kovra lab_lis_track (gateway_flag 0). `orderNumber` is text as the tracking table keeps it.
void insertKovraEvent(TestDb &kovra, int trackId, const QString &orderNumber, const QString &type,
                      const QString &dateTime = QStringLiteral("2026-12-12 08:30:00"));

} // namespace kgwtest
