#pragma once

// A change packet read the way a resolver applies it (the connector libraries write it to a table; a dry run shows
// it): its fields, and one change per inserted, modified or deleted row, in packet order. A modification pairs the
// original row with the new one; a field the edit did not touch is marked unchanged rather than repeated.

#include "clientdataset.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

namespace kgw {

struct DeltaChange {
    enum Kind { Insert, Modify, Delete };
    Kind kind = Insert;
    QVariantList original; // Modify, Delete: the row as it was read (null QVariant for null)
    QVariantList current;  // Insert, Modify: the new values
    QList<bool> changed;   // Modify: the fields the edit set (to a value or to null)
};

struct DeltaPacket {
    QList<FieldDef> fields;
    QList<DeltaChange> changes;
};

// The whole message with which a resolver refuses a modification or deletion whose row the table no longer holds as it
// was read (deleted, or changed by someone else since). A caller that can read the row again tells it by this text
// from every other refusal.
inline constexpr char RowNotAsReadMessage[] = "Record not found or changed by another user";

// Throws kgw::Error ("Invalid data packet: ...") for anything that is not a well-formed binary change packet.
DeltaPacket readDeltaPacket(const QByteArray &packet);

} // namespace kgw
