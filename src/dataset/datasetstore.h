#pragma once

// The dataset's rows as the packets keep them: every version of every record in record order, with status bits,
// and the change log that links them. The visible rows are a separate ordered list of record numbers.

#include "datapacket.h"

#include <vector>

namespace kgw {

struct Record {
    quint8 status = 0;
    std::vector<QVariant> values;
};

// The net effect of the change log, one entry per changed record chain, in the order of their first change.
struct NetChange {
    enum Kind { Insert, Modify, Delete };
    Kind kind;
    int original = -1; // record index of the chain's root (the database row) for Modify and Delete
    int current = -1;  // record index of the final version for Insert and Modify
};

std::vector<NetChange> netChanges(const std::vector<Record> &records, const std::vector<quint32> &log);

// Record index of the first version of each record (itself when it has no earlier version).
std::vector<int> chainRoots(size_t recordCount, const std::vector<quint32> &log);

// The change packet: an insert as one row, a delete as the original row, a modify as the original row followed by
// the new row whose unchanged values are marked not-changed.
DataPacket buildDelta(const std::vector<PacketColumn> &columns, const std::vector<Record> &records,
                      const std::vector<quint32> &log, int lcid);

} // namespace kgw
