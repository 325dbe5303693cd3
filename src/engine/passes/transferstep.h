#pragma once

// The skeleton that the three kinds of transfer share (a lab order's rows forwarded to the gateway, a lab order's
// results written back into Kovra, a whole table copied to the gateway): read both sides, walk the rows with the
// record engine, send the receiving side's changes, and report. Nothing of a transfer whose records failed is sent,
// and the Insert / Update counts are written only once the rows were delivered.

#include "dataset/clientdataset.h"
#include "engine/delivery/writegate.h"
#include "engine/host/passhost.h"
#include "mappingplan.h"
#include "recordwalk.h"

#include <functional>

namespace kgw {

struct TransferRoute {
    QString source;             // table_src_name (Kovra), as stored
    QString target;             // table_target_name (gateway), as stored
    QString kovraSql;           // reads the Kovra rows
    QString gatewaySql;         // reads the gateway rows
    QString writeSql;           // the text the receiving side's change packet goes with
    bool towardsGateway = true; // Kovra rows into gateway rows; otherwise gateway rows back into Kovra rows
    QString row;                // the tracking row the transfer serves (for messages); empty for a whole-table copy
    bool ofOneLabOrder = false; // the rows of one lab order (a Track mapping), not a whole table
    QByteArray gatewayRows;     // the gateway rows when they are known without reading them; empty: read gatewaySql
};

// The record engine of one transfer, given the plan of the mapping's field mappings.
using RecordEngine = std::function<RecordOutcome(const MappingPlan &plan)>;

enum class TransferEnd { Done, Stopped };

// Runs one transfer of a table mapping (planned as `plan`) into `kovraRows` and `gatewayRows` (filled here). The
// records that failed raise an error naming the table and the count once their lines are written; a change packet
// the database refuses raises naming the database and the table. A stop request still sends what was posted.
TransferEnd RunTransfer(PassHost &host, const MappingPlan &plan, const TransferRoute &route, ClientDataSet &kovraRows,
                        ClientDataSet &gatewayRows, const RecordEngine &engine);

// The record engine of a transfer whose Kovra rows come in packets: as RecordEngine, for the rows of one packet, with
// the number of rows before them and of all rows.
using PacketRecordEngine = std::function<RecordOutcome(const MappingPlan &plan, qint64 rowsBefore, qint64 allRows)>;

// A whole-table copy from Kovra to the gateway as RunTransfer runs it (the same reads, lines, counts and outcome),
// without ever holding the whole Kovra table: its rows come `rowsPerPacket` at a time into `kovraRows`, and the
// gateway changes of each packet are sent before the next. The caller holds them in one transaction (see
// EventTransaction), so that a failure still leaves nothing written. `gatewayRows` keeps the rows read and added, for
// the records after to pair with.
TransferEnd RunTransferInPackets(PassHost &host, const MappingPlan &plan, const TransferRoute &route, int rowsPerPacket,
                                 ClientDataSet &kovraRows, ClientDataSet &gatewayRows,
                                 const PacketRecordEngine &engine);

} // namespace kgw
