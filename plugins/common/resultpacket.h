#pragma once

// Runs a select and answers its rows as a binary data packet: one field per column, named as the column and in
// column order, typed by columntypes.h. A select without rows still carries its fields.

#include "mysqlsession.h"

#include <QByteArray>
#include <QString>

namespace kgw::plugin {

QByteArray selectToPacket(MySqlSession &session, const QString &sql);

} // namespace kgw::plugin
