#pragma once

#include "dataset/clientdataset.h"
#include "engine/host/passhost.h"
#include "mappingplan.h"
#include "recordwalk.h"

namespace kgw {

// Carries Kovra rows into gateway rows by the field mappings: pairs each Kovra row with the gateway row of the same
// locate key (or appends one), copies the forward fields, writes the fixed track values for `EventType` when
// `UseTracks` is set, and posts. Only the in-memory gateway rows change; the caller sends their change packet.
// A failing record is logged (" Error (" + position + ") : " + table, message and row) and left out; the others go
// on. The caller sets the progress bar's maximum to the number of Kovra rows before the call.
RecordOutcome TransferRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows,
                              ClientDataSet &FieldMappings, ClientDataSet &FieldMappingsCopy, bool UseTracks,
                              const QString &EventType, const RecordContext &context = {});
// The same by a plan of the field mappings made once for all the transfers of a pass.
RecordOutcome TransferRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows,
                              const MappingPlan &plan, const QString &EventType, const RecordContext &context = {});

} // namespace kgw
