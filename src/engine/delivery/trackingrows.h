#pragma once

// The rows of the tracking tables, as the passes and the operator's tools read them: Kovra's lab_lis_track (whose copy
// in the gateway bears the same name) and the gateway's login_lab_lis_track.

#include "dataset/clientdataset.h"
#include "eventstate.h"
#include "writegate.h"

#include <QByteArray>
#include <QList>
#include <QSet>

namespace kgw {

// The pending rows (gateway_flag 0 or NULL) of Kovra's lab_lis_track or the gateway's login_lab_lis_track, in
// lab_lis_track_id order, as a data packet. A database or library that cannot be reached raises, naming it: an
// outage is never taken for "nothing pending".
QByteArray ReadPendingTrackingRows(Direction direction);

// The lab_lis_track_id values of a set of tracking rows.
QSet<qint64> trackIdsOf(ClientDataSet &trackingRows);

// "select * from " + the direction's tracking table + " where lab_lis_track_id=" + id: the one row of that id, in
// either database (the gateway's copy of a Kovra event is found by Kovra's).
QString trackingRowSql(Direction direction, qint64 trackId);

// The tracking row of that id read again for updating, the cursor on it; false when it has gone meanwhile.
bool ReadTrackingRow(Direction direction, qint64 trackId, ClientDataSet &row);

// The tracking row of that id marked as handled (gateway_flag 1), within the event's transaction where one is held. A
// row deleted meanwhile stays deleted: it is never recreated as a bare row holding only the flag.
void MarkTrackingRow(Direction direction, qint64 trackId);

// Marks the rows of a pass's pending rows (read by ReadPendingTrackingRows) as handled without reading each again: a
// mark is sent as the change of the row as the pass read it, which the database matches by its key (or, in a table
// without one, by all its values). A row the database no longer holds so (deleted, or changed since the pass read it)
// is marked as MarkTrackingRow does: read again and marked as it now is, or left deleted. Only for marks made outside
// a transaction: after a refused change within one, the event's other writes would have to stand or fall with it.
class PendingRowMarks {
public:
    // `pending` outlives this and is not reloaded meanwhile; its cursor says which row a mark is for.
    PendingRowMarks(Direction direction, ClientDataSet &pending);
    // Marks the tracking row of that id: from the pending row at the cursor when it is that row, otherwise as
    // MarkTrackingRow does.
    void mark(qint64 trackId) const;

private:
    Direction m_direction;
    ClientDataSet &m_pending;
    QByteArray m_noRows; // the pending rows' fields, no row
};

// How the passes write the tracking row of either direction: its own mark (flag, accept number), not data it carries.
WriteTarget trackingRowWrite(Direction direction);

// The same for several ids at once ("... where lab_lis_track_id in (ids)"); `trackIds` is not empty.
QString trackingRowsSql(Direction direction, const QList<qint64> &trackIds);

} // namespace kgw
