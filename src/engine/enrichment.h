#pragma once

// Master rows that forwarded lab orders refer to: when the gateway's `doctor` or `lab_items` table has no row for a
// code, the Kovra rows of that code are appended to it, column by column where the names agree. Rows the gateway
// already holds are never changed. Every error raises, a master row the gateway refuses included: the order that
// refers to it is not delivered without it.

#include "dataset/clientdataset.h"

#include <QSet>
#include <QString>

namespace kgw {

void CopyMissingDoctor(const QString &doctorCode);
void CopyMissingLabItem(qint64 labItemsCode);

// The same for one pass: a code whose row the gateway was found to hold, or was given, earlier in the pass is not
// looked up again, so a pass of many events that share their lab items and doctors reads each of them once. Only a
// copy that succeeded is remembered; a new pass starts afresh and sees what changed meanwhile.
class MasterRowsOfPass {
public:
    void copyMissingDoctor(const QString &doctorCode);
    void copyMissingLabItem(qint64 labItemsCode);

private:
    QSet<QString> m_doctors;
    QSet<qint64> m_labItems;
};

// Appends every source row to `destination`, setting each destination field from the source field of exactly the
// same name (case-sensitive). A row that cannot be appended (a value that does not fit) raises, naming `table`.
void AppendRecords(ClientDataSet &source, ClientDataSet &destination, const QString &table = QString());

} // namespace kgw
