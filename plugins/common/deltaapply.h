#pragma once

// Applies a change packet to the table that the select text reads: one transaction, bound parameters only. Rows are
// found by the table's primary key (by all original non-blob values when it has none); an update or delete that finds
// no row fails the whole packet, and so does any other error: the transaction is rolled back and nothing is written.

#include "mysqlsession.h"

#include <QByteArray>
#include <QString>

namespace kgw::plugin {

// Returns the number of rows applied (inserted, updated and deleted).
int applyDelta(MySqlSession &session, const QByteArray &delta, const QString &selectSql);

} // namespace kgw::plugin
