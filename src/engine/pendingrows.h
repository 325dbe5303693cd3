#pragma once

// The tracking rows still waiting in either direction's tracking table, as the passes and the operator's tools see
// them.

#include "dataset/clientdataset.h"
#include "eventstate.h"

#include <QByteArray>
#include <QSet>

namespace kgw {

// The pending rows (gateway_flag 0 or NULL) of Kovra's lab_lis_track or the gateway's login_lab_lis_track, in
// lab_lis_track_id order, as a data packet. A database or library that cannot be reached raises, naming it: an
// outage is never taken for "nothing pending".
QByteArray ReadPendingTrackingRows(Direction direction);

// The lab_lis_track_id values of a set of tracking rows.
QSet<qint64> trackIdsOf(ClientDataSet &trackingRows);

} // namespace kgw
