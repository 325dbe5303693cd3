#pragma once

// An event that fails after some of its rows reached a table that cannot roll back (MyISAM, Aria, MEMORY) leaves
// those rows there, and so does a crash in the middle of its writes: its retry must not append them a second time.
// Before the event's first change to such a table, the rows the table holds of the event's lab order (the rows the
// transfer's select text reads) are kept in the event state. At a retry, the rows that are there now and were not
// then are the ones an earlier attempt wrote; a row about to be appended that matches one of them is not appended
// again. (Another event of the same lab order that appended identical rows in between is taken for the earlier
// attempt: the rows cannot be told apart.)
//
// The tracking row whose work runs on a thread is set by an EventScope; without one (a dry run, a test of a step on
// its own) nothing is kept and nothing is matched.

#include "eventstate.h"
#include "tablekinds.h"
#include "writegate.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace kgw {

class EventScope {
public:
    EventScope(EventStateStore &state, TableKinds &tables, Direction direction, qint64 trackId,
               const QString &labOrderNumber);
    ~EventScope();
    EventScope(const EventScope &) = delete;
    EventScope &operator=(const EventScope &) = delete;

    EventStateStore &state;
    TableKinds &tables;
    const Direction direction;
    const qint64 trackId;
    const QString labOrderNumber;

private:
    EventScope *m_previous;
};

// Before the changes of `rows` go to the table of `target` with the select text `sql` (the write gate calls it): for a
// table that cannot roll back, the rows it holds now are kept, once per event and table.
void KeepRowsBeforeFirstWrite(const QString &sql, const WriteTarget &target);

// The rows among a transfer's receiving rows, as read, that an earlier attempt of the thread's event wrote into
// `table` (in the gateway).
class EarlierWrites {
public:
    EarlierWrites(const QString &table, ClientDataSet &rows);

    // The row being appended to `rows` matches one of them on every field of `fields` that it sets: that one is taken,
    // and true returned.
    bool take(ClientDataSet &rows, const QList<int> &fields);

private:
    QList<QVariantList> m_rows; // their values, field by field
};

// All values of the current row as one image, for telling rows apart.
QString rowImage(ClientDataSet &rows);

} // namespace kgw
