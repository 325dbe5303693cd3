/*
 * Reduces a dataset's change log to its net effect per record and writes that effect as a change
 * packet. chainRoots links every modified version back to the first version of its record.
 * netChanges groups the log's entries by that root, notes whether each chain was inserted,
 * modified or deleted and which record holds its latest version, and keeps the chains in the order
 * of their first change. buildDelta then turns each net change into packet rows, dropping
 * modifications that end with the original values.
 */
#include "datasetstore.h"

#include "valueconversion.h"

namespace kgw {

std::vector<int> chainRoots(size_t recordCount, const std::vector<quint32> &log)
{
    std::vector<int> root(recordCount);
    for (size_t i = 0; i < recordCount; ++i)
        root[i] = int(i);
    // The log is read as (record, original, kind) triples numbered from 1, and triples that name a
    // record out of range are skipped. Because an original is resolved before the entries that
    // modify it, chains collapse: (3,1,Modify) then (4,3,Modify) gives root[2]=0 and then
    // root[3]=0.
    for (size_t i = 0; i + 2 < log.size(); i += 3) {
        const quint32 record = log[i], original = log[i + 1], kind = log[i + 2];
        if (kind == ChangeModify && record >= 1 && record <= recordCount && original >= 1 && original <= recordCount)
            root[record - 1] = root[original - 1];
    }
    return root;
}

std::vector<NetChange> netChanges(const std::vector<Record> &records, const std::vector<quint32> &log)
{
    const std::vector<int> root = chainRoots(records.size(), log);
    struct Chain {
        int order = -1;
        int current = -1;
        bool inserted = false;
        bool deleted = false;
        bool modified = false;
    };
    std::vector<Chain> chains(records.size());
    int nextOrder = 0;
    for (size_t i = 0; i + 2 < log.size(); i += 3) {
        const quint32 record = log[i], kind = log[i + 2];
        if (record < 1 || record > records.size())
            continue;
        Chain &chain = chains[size_t(root[record - 1])];
        // A chain is numbered by its first log entry, so the result follows the order in which the
        // records were first changed.
        if (chain.order < 0)
            chain.order = nextOrder++;
        switch (kind) {
        case ChangeInsert:
            chain.inserted = true;
            // Keeps the latest version: an insert followed by a modify leaves current at the
            // modified record.
            chain.current = int(record - 1);
            break;
        case ChangeModify:
            chain.modified = true;
            chain.current = int(record - 1);
            break;
        case ChangeDelete:
            chain.deleted = true;
            break;
        default:
            break;
        }
    }
    std::vector<std::pair<int, NetChange>> ordered;
    for (size_t r = 0; r < chains.size(); ++r) {
        const Chain &chain = chains[r];
        if (chain.order < 0)
            continue;
        // A root the log does not name as inserted may still carry the inserted bit (a packet trimmed by hand).
        const bool inserted = chain.inserted || (records[r].status & RowInserted);
        NetChange change{};
        if (inserted) {
            // A row inserted and then deleted never reached the database, so it yields no change.
            if (chain.deleted)
                continue;
            // current stays -1 when no insert or modify entry names the chain, as with a root
            // whose only insert mark is its status bit; the root itself is then sent.
            change = NetChange{NetChange::Insert, -1, chain.current < 0 ? int(r) : chain.current};
        } else if (chain.deleted) {
            change = NetChange{NetChange::Delete, int(r), -1};
        } else if (chain.modified) {
            change = NetChange{NetChange::Modify, int(r), chain.current};
        } else {
            continue;
        }
        ordered.emplace_back(chain.order, change);
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<NetChange> result;
    result.reserve(ordered.size());
    for (const auto &entry : ordered)
        result.push_back(entry.second);
    return result;
}

namespace {

PacketRow rowFrom(quint8 status, const std::vector<QVariant> &values)
{
    PacketRow row;
    row.status = status;
    row.values = QList<QVariant>(values.begin(), values.end());
    // A null value is marked BlankNull, so readers can tell null from an empty value.
    row.blanks = QByteArray(qsizetype(values.size()), char(BlankNone));
    for (size_t k = 0; k < values.size(); ++k) {
        if (values[k].isNull())
            row.blanks[qsizetype(k)] = char(BlankNull);
    }
    return row;
}

} // namespace

DataPacket buildDelta(const std::vector<PacketColumn> &columns, const std::vector<Record> &records,
                      const std::vector<quint32> &log, int lcid)
{
    DataPacket delta;
    delta.columns = columns;
    delta.isDelta = true;
    delta.lcid = lcid;
    for (const NetChange &change : netChanges(records, log)) {
        switch (change.kind) {
        case NetChange::Insert:
            delta.rows.push_back(rowFrom(RowInserted, records[size_t(change.current)].values));
            break;
        case NetChange::Delete:
            delta.rows.push_back(rowFrom(RowDeleted, records[size_t(change.original)].values));
            break;
        case NetChange::Modify: {
            const auto &before = records[size_t(change.original)].values;
            PacketRow after = rowFrom(RowModified, records[size_t(change.current)].values);
            bool changed = false;
            for (size_t k = 0; k < before.size(); ++k) {
                // Each value equal to the original is marked BlankNotChanged and cleared, so the
                // new row carries only the fields the edit set.
                if (values::sameValue(before[k], after.values[qsizetype(k)])) {
                    after.blanks[qsizetype(k)] = char(BlankNotChanged);
                    after.values[qsizetype(k)] = QVariant();
                } else {
                    changed = true;
                }
            }
            // For example, editing a name from A to B and back to A leaves every value equal, and
            // no rows are written.
            if (!changed)
                break; // the edits cancelled out
            // The original row goes directly before its modified row because readers pair each
            // modified row with the row before it.
            delta.rows.push_back(rowFrom(RowOriginal, before));
            delta.rows.push_back(std::move(after));
            break;
        }
        }
    }
    return delta;
}

} // namespace kgw
