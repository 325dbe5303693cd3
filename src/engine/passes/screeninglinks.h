#pragma once

#include <QHash>
#include <QList>

namespace kgw {

// The screening codes that Kovra's sys_lab_link gives lab items, kept for one pass. The links are the site's set-up,
// not the orders' data: a pass takes them as it first finds them, and asks only for items it has not met yet, so the
// reports of a pass that share their items read the links once. Not shared between threads.
class ScreeningLinks {
public:
    // Reads, in one statement, the links of those of `items` not asked for before in this pass. A read that could
    // not be made raises (the values would be lost silently otherwise) and nothing is kept of it.
    void learn(const QList<qint64> &items);
    // The screening codes linked to `item` (learnt before), in the order the read gave them; none without a link.
    QList<qint64> codesOf(qint64 item) const { return m_codes.value(item); }

private:
    QHash<qint64, QList<qint64>> m_codes; // every item asked for; an item without links has an empty list
};

} // namespace kgw
