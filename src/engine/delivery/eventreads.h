#pragma once

// An event's work reads some rows twice: a write-back reads the lab order's rows in Kovra and in the gateway for its
// transfer, and again for the images of its audit row. While an EventReads lives on the thread, a select text that it
// read before is answered from that read: the images then show exactly the rows the write-back read, and the
// databases are asked once. A write to a table forgets the reads that name it, so no read is answered from rows that
// the event has changed since. Without an EventReads, every read goes to its database.

#include <QByteArray>
#include <QHash>
#include <QString>

namespace kgw {

class EventReads {
public:
    EventReads();
    ~EventReads();
    EventReads(const EventReads &) = delete;
    EventReads &operator=(const EventReads &) = delete;

private:
    friend QByteArray ReadKovraRows(const QString &sql);
    friend QByteArray ReadGatewayRows(const QString &sql);
    friend void ForgetEventReads(bool kovra, const QString &table);
    // A read of the Kovra database (or the gateway's), from the thread's reads when it was made before.
    static QByteArray readOnce(bool kovra, const QString &sql);
    QHash<QString, QByteArray> m_read; // by database and select text
    EventReads *m_previous;
};

// As KovraGetDataSetOrRaise and GatewayGetDataSetOrRaise, within the thread's EventReads when there is one.
QByteArray ReadKovraRows(const QString &sql);
QByteArray ReadGatewayRows(const QString &sql);
// A write to `table` of the Kovra database (or the gateway's) is about to be made: the reads that name it are made
// again.
void ForgetEventReads(bool kovra, const QString &table);

} // namespace kgw
