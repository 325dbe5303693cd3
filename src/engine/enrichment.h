#pragma once

// Master rows that forwarded lab orders refer to: when the gateway's `doctor` or `lab_items` table has no row for a
// code, the Kovra rows of that code are appended to it, column by column where the names agree. Rows the gateway
// already holds are never changed. Errors other than a failed append raise to the pass.

#include "dataset/clientdataset.h"

#include <QString>

namespace kgw {

void CopyMissingDoctor(const QString &doctorCode);
void CopyMissingLabItem(qint64 labItemsCode);

// Appends every source row to `destination`, setting each destination field from the source field of exactly the
// same name (case-sensitive). A row whose post fails is left out silently.
void AppendRecords(ClientDataSet &source, ClientDataSet &destination);

} // namespace kgw
