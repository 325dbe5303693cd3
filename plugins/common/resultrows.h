#pragma once

// Reading the result of a select into data packets, over either protocol of the server: one field per column, named
// as the column and typed by columntypes.h, then the rows as read. resultpacket.cpp chooses the protocol.

#include "columntypes.h"
#include "dataset/clientdataset.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>

struct st_mysql_field;

namespace kgw::plugin {

class MySqlSession;

// Packs the rows that a reader reads into packets of at most `rowsPerPacket` rows (0: all in one), handing each to
// `deliver` with the result's row count. A result without rows still makes one packet, with its fields.
class PacketWriter {
public:
    using Deliver = std::function<void(const QByteArray &packet, quint64 total)>;
    PacketWriter(int rowsPerPacket, Deliver deliver);
    ~PacketWriter();

    // The result's columns (after the session's table descriptions have seen them) and how many rows follow.
    void start(MySqlSession &session, const st_mysql_field *fields, unsigned count, quint64 total);
    const QList<ColumnType> &columns() const { return m_columns; }
    // The data set the next row is appended to; rowDone() once it is posted.
    ClientDataSet &rows() { return *m_rows; }
    void rowDone();
    // Hands over the last packet.
    void finish();

private:
    void deliverRows();

    int m_rowsPerPacket;
    Deliver m_deliver;
    QList<ColumnType> m_columns;
    std::unique_ptr<ClientDataSet> m_rows;
    int m_rowsHeld = 0;
    quint64 m_total = 0;
    bool m_delivered = false;
};

// How a reader takes the rows from the server: stored whole in the client library before the first is packed (the
// result's row count is then known), or streamed, each row packed as it arrives, with the row count taken beforehand.
// A streamed read holds only a packet's rows, whatever the size of the result; the session is busy until its last row.
struct Fetch {
    bool streamed = false;
    quint64 total = 0; // streamed: the row count, as counted before
};

// Over the text protocol: the statement text goes to the server and the rows come back, in one exchange. False, with
// nothing handed over, when a column's text would not carry its exact value: a FLOAT's text keeps only six digits.
bool readTextResult(MySqlSession &session, const QByteArray &sql, PacketWriter &out, Fetch fetch = {});

// Over the binary protocol: the statement is prepared and run in one exchange, and every value travels as the server
// keeps it.
void readBinaryResult(MySqlSession &session, const QByteArray &sql, PacketWriter &out, Fetch fetch = {});

// What both readers share.
[[noreturn]] void noRowsToCarry();
[[noreturn]] void valueError(const ColumnType &type, const QString &what);
// '0000-00-00', and a date with a zero month or day, which MySQL keeps too: none of them is a date.
inline bool isZeroDate(unsigned year, unsigned month, unsigned day)
{
    return year == 0 || month == 0 || day == 0;
}

} // namespace kgw::plugin
