#pragma once

// Compares two data packets part by part, for the round trips of the packet targets.

#include "dataset/datapacket.h"

#include <QString>

namespace kgwfuzz {

// Empty when the packets hold the same; otherwise where and how they first differ, e.g.
// "rows[3].values[1]: QString '12' / int 12". The XML attribute names are not compared: each form picks its own.
QString packetDifference(const kgw::DataPacket &a, const kgw::DataPacket &b);

// A value as a fault message shows it: its type and a readable text.
QString describeValue(const QVariant &value);

// Equal values; a NaN equals a NaN.
bool sameValue(const QVariant &a, const QVariant &b);

} // namespace kgwfuzz
