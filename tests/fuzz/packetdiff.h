#pragma once

// Compares two data packets part by part, for the round trips of the packet targets.

#include "dataset/datapacket.h"

#include <QString>

namespace kgwfuzz {

// Empty when the packets hold the same; otherwise where and how they first differ, e.g.
// "rows[3].values[1]: QString '12' / int 12". The XML attribute names are not compared: each form picks its own.
QString packetDifference(const kgw::DataPacket &a, const kgw::DataPacket &b);

// The packet as its binary form can hold it: single-byte texts (values of single-byte fields, texts of params,
// subtypes and origins) are stored in the Thai code page 874, where a character it lacks becomes '?' and so does a
// byte it has no character for (read as U+FFFD).
kgw::DataPacket withSingleByteTexts(kgw::DataPacket packet);

// A value as a fault message shows it: its type and a readable text.
QString describeValue(const QVariant &value);

// Equal values; a NaN equals a NaN.
bool sameValue(const QVariant &a, const QVariant &b);

} // namespace kgwfuzz
