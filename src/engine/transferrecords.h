#pragma once

#include "dataset/clientdataset.h"
#include "passhost.h"

namespace kgw {

// Carries Kovra rows into gateway rows by the field mappings: pairs each Kovra row with the gateway row of the same
// locate key (or appends one), copies the forward fields, writes the fixed track values for `EventType` when
// `UseTracks` is set, and posts. Only the in-memory gateway rows change; the caller sends their change packet.
// A failing record is logged (" Error (" + position + ") : ") and left out; the others go on. The caller sets the
// progress bar's maximum to the number of Kovra rows before the call.
// Returns false when a stop request cut the transfer short (no " Insert " / " Update " lines then).
bool TransferRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows, ClientDataSet &FieldMappings,
                     ClientDataSet &FieldMappingsCopy, bool UseTracks, const QString &EventType);

} // namespace kgw
