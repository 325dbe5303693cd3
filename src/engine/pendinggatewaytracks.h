#pragma once

#include <QByteArray>

namespace kgw {

// The pending rows of the gateway's login_lab_lis_track (gateway_flag 0 or NULL) in lab_lis_track_id order, as a
// data packet. Empty when the gateway connector could not be called.
QByteArray GetPendingGatewayTracks();

} // namespace kgw
