#pragma once

// Master rows that forwarded lab orders refer to: when the gateway's `doctor` or `lab_items` table has no row for a
// code, the Kovra rows of that code are appended to it, column by column where the names agree. Rows the gateway
// already holds are never changed. Every error raises, a master row the gateway refuses included: the order that
// refers to it is not delivered without it.

#include "dataset/clientdataset.h"

#include <QSet>
#include <QString>

namespace kgw {

// Each returns true when it added the row (false when the gateway held it already, or Kovra holds none either).
bool CopyMissingDoctor(const QString &doctorCode);
bool CopyMissingLabItem(qint64 labItemsCode);

// The same for one pass: a code whose row the gateway was found to hold earlier in the pass, or was given by an event
// that was committed, is not looked up again, so a pass of many events that share their lab items and doctors reads
// each of them once. The rows an event adds go in the event's own transaction: they count as given only once the
// event is committed (an event that fails takes them back with it). A new pass starts afresh and sees what changed
// meanwhile.
class MasterRowsOfPass {
public:
    void copyMissingDoctor(const QString &doctorCode);
    void copyMissingLabItem(qint64 labItemsCode);
    // An event's transaction begins: what an earlier event added without being committed is gone again (unless its
    // table cannot roll back, and then a lookup finds it).
    void beginEvent();
    // The event's writes were committed: what it added is there for the events after it.
    void eventCommitted();

private:
    QSet<QString> m_doctors;
    QSet<qint64> m_labItems;
    QSet<QString> m_addedDoctors; // by the open event
    QSet<qint64> m_addedLabItems;
};

// Appends every source row to `destination`, setting each destination field from the source field of exactly the
// same name (case-sensitive). A row that cannot be appended (a value that does not fit) raises, naming `table`.
void AppendRecords(ClientDataSet &source, ClientDataSet &destination, const QString &table = QString());

} // namespace kgw
