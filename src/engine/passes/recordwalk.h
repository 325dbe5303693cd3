#pragma once

// What the two record engines share (Kovra rows carried into gateway rows, gateway results written back into Kovra
// rows): where the records go, what came of them, and how each walked record and each failed one is reported.

#include "dataset/clientdataset.h"
#include "engine/host/passhost.h"

#include <QList>
#include <QString>

#include <exception>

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

// The error line of one failed record: " Error (" + position + ") : " + table[.column] + ": " + message
// [+ " (" + row + ")"], the column being a RecordError's. `sourceRows` stands on the record that failed.
void logRecordError(PassHost &host, qint64 position, const RecordContext &context, const std::exception &error,
                    ClientDataSet &sourceRows);

// A record that failed at `position`: counted in `outcome`, its line written, and the receiving row it was being
// written into dropped, so the walk goes on with the next record.
void recordFailed(PassHost &host, qint64 position, const RecordContext &context, const std::exception &error,
                  ClientDataSet &sourceRows, ClientDataSet &receivingRows, RecordOutcome &outcome);

// After each record, failed or not: the progress bar steps and the record panel shows "  done / total records".
void recordWalked(PassHost &host, qint64 done, qint64 total);

} // namespace kgw
