#pragma once

#include "dataset/clientdataset.h"
#include "mappingplan.h"
#include "passhost.h"

#include <QList>

#include <stdexcept>

namespace kgw {

// Where the records of a transfer go and for which tracking row, so that a record's error line names both.
struct RecordContext {
    QString table; // the receiving table, as stored in the mapping
    QString row;   // the tracking row, as EventUnitRunner::rowLabel names it; empty for a whole-table copy
    // Rows that come in packets: how many rows came before this packet's first, and how many there are in all (the
    // rows given are all when 0).
    qint64 rowsBefore = 0;
    qint64 allRows = 0;
};

// A Kovra lab order row whose result the write-back offers to the visit's screening values once it is delivered.
struct ScreeningOffer {
    qint64 labOrderNumber = 0;
    qint64 labItemsCode = 0;
    QString result;
};

// What a record engine did with the rows it was given. Only rows that posted count as inserted or updated: a row
// that failed counts in `failed` alone, and its error line has been written.
struct RecordOutcome {
    bool stopped = false; // a stop request cut the walk short
    qint64 inserted = 0;
    qint64 updated = 0;
    qint64 failed = 0;
    QList<ScreeningOffer> screenings; // write-back into the lab order table only
};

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

// The error line of one failed record: " Error (" + position + ") : " + table[.column] + ": " + message
// [+ " (" + row + ")"]. `sourceRows` stands on the record that failed.
void logRecordError(PassHost &host, qint64 position, const RecordContext &context, const std::exception &error,
                    ClientDataSet &sourceRows);

} // namespace kgw
