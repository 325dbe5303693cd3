#pragma once

// Reading the result of a select into data packets, over either protocol of the server: one field per column, named
// as the column and typed by columntypes.h, then the rows as read. resultpacket.cpp chooses the protocol.

#include "columntypes.h"
#include "dataset/clientdataset.h"
#include "dataset/datapacket.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

struct st_mysql_field;

namespace kgw::plugin {

class MySqlSession;
class PreparedStatement;

// Packs the rows that a reader reads into packets of at most `rowsPerPacket` rows (0: all in one), handing each to
// `deliver` with the result's row count. A result without rows still makes one packet, with its fields. The packets
// are written straight from the values read, each value in the form its field holds (as a data set would hold it),
// without a data set in between.
class PacketWriter {
public:
    using Deliver = std::function<void(const QByteArray &packet, quint64 total)>;
    PacketWriter(int rowsPerPacket, Deliver deliver);
    ~PacketWriter();

    // The result's columns (after the session's table descriptions have seen them) and how many rows follow.
    void start(MySqlSession &session, const st_mysql_field *fields, unsigned count, quint64 total);
    const QList<ColumnType> &columns() const { return m_columns; }
    // The values of the next row, all null to begin with; rowDone() once they are set.
    QList<QVariant> &newRow();
    void rowDone();
    // Hands over the last packet.
    void finish();

private:
    void deliverRows();

    int m_rowsPerPacket;
    Deliver m_deliver;
    QList<ColumnType> m_columns;
    DataPacket m_packet; // the columns, and the rows of the packet being filled
    quint64 m_total = 0;
    bool m_delivered = false;
};

// Over the text protocol: the statement text goes to the server and the rows come back, in one exchange. False, with
// nothing read, when a column's text would not carry its exact value: a FLOAT's text keeps only six digits.
// Without `streamedTotal` the client library stores the whole result before the first row is packed. With it (the
// row count, counted before), each row is packed as it arrives and the client holds one packet; the server sends
// the rows as the reader takes them, so whatever it locks to read them stays locked until the last one is taken.
bool readTextResult(MySqlSession &session, const QByteArray &sql, PacketWriter &out,
                    std::optional<quint64> streamedTotal = std::nullopt);

// Over the binary protocol: the statement is prepared and run in one exchange, its result stored whole in the client
// library, and every value travels as the server keeps it.
void readBinaryResult(MySqlSession &session, const QByteArray &sql, PacketWriter &out);

// A prepared select run as a read-only cursor: the server puts the whole result aside when the statement runs (in a
// temporary table of its own), so it holds no lock on the tables read while the rows are packed, and sends
// `rowsPerFetch` rows at a time as the reader asks; the client holds one packet. `total` is the row count, counted
// before. Values travel as over the binary protocol.
struct ServerCursor {
    quint64 total = 0;
    unsigned long rowsPerFetch = 1;
};
void readCursorResult(MySqlSession &session, PreparedStatement &statement, ServerCursor cursor, PacketWriter &out);

// What both readers share.
[[noreturn]] void noRowsToCarry();
[[noreturn]] void valueError(const ColumnType &type, const QString &what);
// '0000-00-00', and a date with a zero month or day, which MySQL keeps too: none of them is a date.
inline bool isZeroDate(unsigned year, unsigned month, unsigned day)
{
    return year == 0 || month == 0 || day == 0;
}

} // namespace kgw::plugin
