#pragma once

// What a Kovra pass asks the gateway for many events at once instead of once per event. Each answer holds only as long
// as nobody else writes what it describes: the event copies in the gateway's lab_lis_track are written by the gateway
// holding the lease alone (it stops at the next event boundary when it loses the lease), and the rows of a lab order
// that the gateway has not been sent yet are written by nobody but the events that send it.

#include "dataset/clientdataset.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace kgw {

// Which of a pass's pending events have a copy in the gateway's lab_lis_track, asked once for all of them (1,000 ids
// a statement); the answer holds for the pass, as the pending rows read at its start do. An event with a copy reads it
// again when its turn comes (the copy tells a receipt from an id taken again); one without starts from an empty result
// with the copy's fields.
class GatewayCopies {
public:
    explicit GatewayCopies(const QSet<qint64> &trackIds);
    // The event's copy, read by id, or no row with the copy's fields.
    void read(ClientDataSet &copy, qint64 trackId) const;

private:
    void remember(const QByteArray &packet);

    QSet<qint64> m_withCopy;
    QByteArray m_empty; // the fields of a copy, no row
};

// The event's copy in the gateway's lab_lis_track, read by id.
void readGatewayCopy(ClientDataSet &copy, qint64 trackId);

// Which lab orders of the coming events have no row yet in a Track mapping's gateway table: asked for up to 100 lab
// orders a statement, from the one at hand onwards in pass order. The transfer of an event whose lab order the gateway
// has not been sent yet (its entry, say) then starts from an empty result without reading the gateway. An answer
// serves one transfer: an order and table once written to (or about to be) is read as before, and so is one asked
// more than a second ago, which bounds the time in which rows another writer added could go unseen.
class NewGatewayOrders {
public:
    // `orders`: the lab order numbers of the pass's pending events in pass order (as the tracking rows hold them).
    explicit NewGatewayOrders(QList<qint64> orders);
    // The gateway rows of `order` in `table` (a mapping's table_target_name) when it is known to hold none: the
    // table's fields and no row. Empty when the rows must be read.
    QByteArray noRowsOf(const QString &table, qint64 order);

private:
    struct Answer {
        QSet<qint64> without;          // orders asked that held no row
        QHash<qint64, qint64> askedAt; // by order: when, in ms of m_clock
        QSet<qint64> used;             // orders whose answer served a transfer
        QByteArray noRows;             // the table's fields, no row
    };
    void ask(const QString &table, Answer &answer, qsizetype from);

    QList<qint64> m_orders;
    QHash<qint64, qsizetype> m_firstPlace; // of each order in m_orders
    QHash<QString, Answer> m_tables;       // by table as the mapping names it
    QElapsedTimer m_clock;
};

} // namespace kgw
