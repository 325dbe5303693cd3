#pragma once

#include "dataset/clientdataset.h"
#include "engine/host/passhost.h"
#include "engine/host/passreport.h"

namespace kgw {

// The Kovra-to-gateway direction of a pass. Each pending event of the Kovra lab_lis_track is a unit of work of its
// own: its lab order's rows go through every active Track table mapping, then the master rows they refer to, then
// the event's copy in the gateway's lab_lis_track, and only then is the event marked in Kovra. An event that fails
// stays pending and changes nothing for the others. Catches and logs its own errors; does nothing without
// gwdata.data or a ready connection.
DirectionReport ProcessKovraTracks(PassHost &host);

// The whole work of one Kovra tracking row (the current row of `trackingRow`, as read from lab_lis_track) as a pass
// does it, whether it is pending or not, by the table mappings of the packet `mappingTables` (a mapping store's
// table); what goes wrong raises. For a dry run.
void ForwardKovraTrackingRow(PassHost &host, const QByteArray &mappingTables, ClientDataSet &trackingRow);

} // namespace kgw
