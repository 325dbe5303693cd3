#pragma once

#include "passhost.h"

namespace kgw {

// The gateway-to-Kovra direction of a pass: answers the events the laboratory side left in the gateway's
// login_lab_lis_track. Catches and logs its own errors; does nothing without gwdata.data or a ready connection.
void ProcessGatewayTracks(PassHost &host);

} // namespace kgw
