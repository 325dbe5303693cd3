#pragma once

#include "dataset/clientdataset.h"
#include "passhost.h"

#include <QString>

namespace kgw {

// Carries the results that the laboratory side wrote into the gateway rows of one lab order back into the Kovra rows:
// pairs each gateway row with the Kovra row of the same locate key, copies the Async fields, writes the fixed
// async track values for `EventType` when `UseTracks` is set and, for the lab order table, offers the result to the
// visit's OPD screening row. Never adds a Kovra row; without locate fields nothing is copied. Only the in-memory
// Kovra rows change; the caller sends their change packet. A failing post is logged (" Error (" + position + ") : ")
// and the others go on. The caller sets the progress bar's maximum to the number of gateway rows before the call.
// Returns false when a stop request cut the write-back short (no " Insert " / " Update " lines then).
bool WriteBackRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows,
                      ClientDataSet &FieldMappings, ClientDataSet &FieldMappingsCopy, bool UseTracks,
                      const QString &EventType, const QString &SourceTable);

} // namespace kgw
