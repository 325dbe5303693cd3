#pragma once

#include "dataset/clientdataset.h"
#include "mappingplan.h"
#include "transferstep.h"
#include "writtenkeys.h"

#include <memory>
#include <vector>

namespace kgw {

// Which gateway rows the Kovra rows of one packet of a whole-table copy can pair with, and the select that reads
// them: those of the packet's locate keys, read within the copy's transaction (so they include what the packets
// before wrote). A superset does no harm, as the records pair by their exact values.
// A copy into a gateway table that held no row when the copy began (as its transaction sees it) can only pair with
// rows the copy wrote itself: their keys are kept (WrittenKeys), and a packet none of whose keys may be among them
// needs no select at all. Without locate fields there is nothing to pair with, only the fields to append to.
// Made on the pass's thread before the copy's first packet is read, then asked only by the thread that reads them.
class PacketPairing {
public:
    // The select whose answer `held` must be: at most one of the gateway rows the copy can pair with.
    static QString heldSql(const TransferRoute &route);
    PacketPairing(const TransferRoute &route, const MappingPlan &plan, const QByteArray &held);

    // The select of the gateway rows that the rows of `kovraRows` (a packet of a select of `allRows`) can pair with;
    // a null text when there can be none (noRows() then stands for its answer). Asked for each packet in turn.
    QString selectFor(ClientDataSet &kovraRows, qint64 allRows);
    // The gateway rows' fields, without a row.
    const QByteArray &noRows() const { return m_noRows; }

private:
    // The locate keys of the packet's rows, but those with an empty value (such a row pairs with nothing).
    QList<LocateKey> keysOf(ClientDataSet &kovraRows) const;
    QString pairingSql(const QList<LocateKey> &keys) const;

    const TransferRoute &m_route;
    const MappingPlan &m_plan;
    const QStringList m_keyFields;
    ClientDataSet m_gatewayFields; // compares the keys as the gateway rows do
    // The table held no row when the copy began (and has every locate field): only rows the copy wrote can pair.
    bool m_onlyOwnRows;
    QByteArray m_noRows;
    std::unique_ptr<WrittenKeys> m_written; // while the copy is of a table that started empty: made at the first packet
};

} // namespace kgw
