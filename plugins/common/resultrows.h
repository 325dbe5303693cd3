#pragma once

// Reading the result of a select into a data set, over either protocol of the server: one field per column, named as
// the column and typed by columntypes.h, then the rows as read. resultpacket.cpp chooses the protocol.

#include "columntypes.h"
#include "dataset/clientdataset.h"

#include <QByteArray>
#include <QList>

struct st_mysql_field;

namespace kgw::plugin {

class MySqlSession;

// Over the text protocol: the statement text goes to the server and the rows come back, in one exchange. False, with
// nothing read, when a column's text would not carry its exact value: a FLOAT's text keeps only six digits.
bool readTextResult(MySqlSession &session, const QByteArray &sql, ClientDataSet &into);

// Over the binary protocol: the statement is prepared and run in one exchange, and every value travels as the server
// keeps it.
void readBinaryResult(MySqlSession &session, const QByteArray &sql, ClientDataSet &into);

// What both readers share.
[[noreturn]] void noRowsToCarry();
[[noreturn]] void valueError(const ColumnType &type, const QString &what);
// '0000-00-00', and a date with a zero month or day, which MySQL keeps too: none of them is a date.
inline bool isZeroDate(unsigned year, unsigned month, unsigned day)
{
    return year == 0 || month == 0 || day == 0;
}
// The result's columns, defined as the fields of `into` (after the session's table descriptions have seen them).
QList<ColumnType> defineColumns(MySqlSession &session, const st_mysql_field *fields, unsigned count,
                                ClientDataSet &into);

} // namespace kgw::plugin
