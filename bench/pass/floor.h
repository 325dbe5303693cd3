#pragma once

// The floor of the pass benchmark: the same database work as a pass, written by hand against MariaDB Connector/C over
// one persistent connection per database, with no packets, datasets or mappings in between. Each function works on
// the world of the same name (passworlds.h) and leaves the databases as the pass would.

#include <QString>

namespace kgwbench {

// Per event: the order's head and rows read from Kovra, written to the gateway (the rows in one INSERT), the doctor
// and the lab items looked up in the gateway (copied when missing), the event copied and marked. Eight statements.
void forwardFloor(const QString &kovraDatabase, const QString &gatewayDatabase);

// Per order: the old image read, the gateway's head and rows read, the Kovra head and each row updated, the visit's
// screening values set in one UPDATE, a log number drawn, the audit row written, the event marked.
void writeBackFloor(const QString &kovraDatabase, const QString &gatewayDatabase);

// The whole lab_items table streamed from Kovra and written to the gateway 1,000 rows per INSERT; the event marked.
void initFloor(const QString &kovraDatabase, const QString &gatewayDatabase);

// The refresh of a table the gateway holds: the Kovra table streamed, and for each 1,000 rows the gateway rows of their
// codes read and the rows that differ written back in one INSERT ... ON DUPLICATE KEY UPDATE; the event marked.
void refreshFloor(const QString &kovraDatabase, const QString &gatewayDatabase);

} // namespace kgwbench
