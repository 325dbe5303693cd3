#pragma once

// A dry run of one tracking row: the row's whole work as a pass would do it (every active mapping, the master rows,
// the gateway copy, the write-back with its screening values and audit image, the accept number, the mark), with
// every read made for real and nothing written to either database, no serial drawn and no event state touched. What
// would have been written comes back as JSON:
//   {"direction":"kovra"|"gateway","track_id":N,"lab_order_number":"…",
//    "mappings":[{"source":…,"target":…,"database":…,"table":…,"insert":[{column:value…}],
//                 "update":[{"key":{…},"before":{…},"after":{…}}],"skipped":[{"row":{…},"reason":"…"}]}],
//    "mark":{"database":…,"table":…,"key":{…},"set":{…}} or null,
//    "error":"…" (only when the work would fail)}
// Each mapping entry is one table written: a transfer names its table mapping's two tables, other writes where their
// values come from and the table they go to. A serial stands as "<next serial>".

#include "engine/delivery/eventstate.h"

#include <QJsonObject>

namespace kgw {

struct DryRun {
    QJsonObject result;
    // False when the work would fail (a read that fails, a record that fails, a database that does not answer): the
    // result says how far it got and, under "error", why. The row would then stay pending.
    bool completed = false;
};

// By the program folder's mapping store. Raises kgw::Error when the tracking row does not exist or cannot be
// read, or the store cannot be read.
DryRun DryRunTrackingRow(Direction direction, qint64 trackId);

// The same for one table mapping as the fields editor holds it: the stored table mappings, with the field mappings of
// the mapping from `source` to `target` replaced by the packet `fieldMappings`; the result lists what that mapping
// would write (the mark stays). Raises as above, and when the store has no such table mapping.
DryRun DryRunEditedMapping(Direction direction, qint64 trackId, const QString &source, const QString &target,
                           const QByteArray &fieldMappings);

} // namespace kgw
