// Stand-in until the gateway-to-Kovra direction lands: the pass runs the forward direction only.
// Delete this file together with the real gatewaypass.cpp arriving.

#include "gatewaypass.h"

namespace kgw {

void ProcessGatewayTracks(PassHost &) {}

} // namespace kgw
