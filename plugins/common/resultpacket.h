#pragma once

// Runs a select and answers its rows as binary data packets: one field per column, named as the column and in column
// order, typed by columntypes.h. A select without rows still carries its fields.

#include "mysqlsession.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace kgw::plugin {

QByteArray selectToPacket(MySqlSession &session, const QString &sql);

// The rows in packets of at most `rowsPerPacket` each, handed to `deliver` in order with the result's row count. The
// whole result is in the client library's hands before the first packet goes out.
void selectToPackets(MySqlSession &session, const QString &sql, int rowsPerPacket,
                     const std::function<void(const QByteArray &packet, quint64 total)> &deliver);

// As selectToPackets, but each packet goes out as soon as its rows have come, so memory holds one packet whatever
// the size of the result (the row count is taken first, in the same snapshot). The rows are streamed or come through
// a server-side cursor, as streamchoice.h decides. The session is busy with the read until it returns: `deliver`
// must not use it.
void streamSelectToPackets(MySqlSession &session, const QString &sql, int rowsPerPacket,
                           const std::function<void(const QByteArray &packet, quint64 total)> &deliver);

} // namespace kgw::plugin
