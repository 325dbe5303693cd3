#pragma once

#include "passhost.h"

#include <QByteArray>

namespace kgw {

// The Kovra-to-gateway direction of a pass: forwards every pending event of the Kovra lab_lis_track to each active
// Track table mapping, then marks in Kovra and copies into the gateway's lab_lis_track the events that every Track
// mapping received in full. Catches and logs its own errors; does nothing without gwdata.data or a ready connection.
void ProcessKovraTracks(PassHost &host);

// The pending Kovra tracking rows, each with its lab order number and track type replaced by the lab order
// library's answers (nothing of that goes back to Kovra). Empty when the pending read gives no open table.
// A blank or non-integer order number answer raises, naming the tracking row.
QByteArray GetPendingKovraTracks();

} // namespace kgw
