#pragma once

#include "dataset/clientdataset.h"
#include "engine/delivery/eventstate.h"
#include "engine/host/passhost.h"
#include "engine/host/passreport.h"

namespace kgw {

// The gateway-to-Kovra direction of a pass: answers the rows the laboratory side left in the gateway's
// login_lab_lis_track. Each row is a unit of work of its own: an accept number is drawn once and stored, results
// are written back and audited, whole tables are copied on INIT, and the row is marked only once its own work was
// delivered. A row that fails stays pending and changes nothing for the others. Catches and logs its own errors;
// does nothing without gwdata.data or a ready connection.
DirectionReport ProcessGatewayTracks(PassHost &host);

// The whole work of one gateway tracking row (the current row of `trackingRow`, as read from login_lab_lis_track) as
// a pass does it, whether it is pending or not, by the table mappings of the packet `mappingTables`, with `state` for
// what a retry would reuse; what goes wrong raises. For a dry run.
void HandleGatewayTrackingRow(PassHost &host, EventStateStore &state, const QByteArray &mappingTables,
                              ClientDataSet &trackingRow);

} // namespace kgw
