#pragma once

#include "dataset/clientdataset.h"
#include "engine/host/passhost.h"
#include "mappingplan.h"
#include "recordwalk.h"

#include <QString>

namespace kgw {

// Carries the results that the laboratory side wrote into the gateway rows of one lab order back into the Kovra rows:
// pairs each gateway row with the Kovra row of the same locate key, copies the Async fields and writes the fixed
// async track values for `EventType` when `UseTracks` is set. For the lab order table each posted row also yields a
// screening offer (its number, item and result as they stand after the copies), which the caller hands to the
// visit's OPD screening row once the rows are delivered. Never adds a Kovra row; without locate fields nothing is
// copied. Only the in-memory Kovra rows change; the caller sends their change packet. A failing record is logged
// (" Error (" + position + ") : ") and the others go on. The caller sets the progress bar's maximum to the number of
// gateway rows before the call.
RecordOutcome WriteBackRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows,
                               ClientDataSet &FieldMappings, ClientDataSet &FieldMappingsCopy, bool UseTracks,
                               const QString &EventType, const QString &SourceTable, const RecordContext &context = {});
// The same by a plan of the field mappings made once for all the transfers of a pass.
RecordOutcome WriteBackRecords(PassHost &host, ClientDataSet &KovraRows, ClientDataSet &GatewayRows,
                               const MappingPlan &plan, const QString &EventType, const QString &SourceTable,
                               const RecordContext &context = {});

} // namespace kgw
