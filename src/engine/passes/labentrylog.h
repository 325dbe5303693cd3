#pragma once

#include <QString>

#include <optional>

namespace kgw {

// The audit trail of result write-backs in the Kovra table lab_entry_log: a lab order's lab_order rows as Kovra held
// them before the write-back (the old image) and as the gateway holds them (the new image), each as the XML form of a
// data packet, with a serial log number and the time.

// The old image: the Kovra rows of the lab order, or nothing when Kovra holds none.
std::optional<QString> ReadLabEntryOldImage(qint64 LabOrderNumber);
// The new image: the gateway rows of the lab order; a packet without rows still describes the fields.
QString ReadLabEntryNewImage(qint64 LabOrderNumber);

// Writes the audit row with log number `logNumber`. A number the table holds already raises (the serial and the table
// disagree): the row there is never overwritten.
void WriteLabEntryRow(qint64 LabOrderNumber, qint64 logNumber, const std::optional<QString> &oldImage,
                      const QString &newImage);

// True when lab_entry_log holds the row `logNumber` of this lab order with this new image: the audit row a write-back
// committed with, so that write-back is in Kovra already.
bool HoldsLabEntryRow(qint64 LabOrderNumber, qint64 logNumber, const QString &newImage);

// Reads both images, draws the next "lab_log_number" serial and writes the row.
void WriteLabEntryLog(qint64 LabOrderNumber);

} // namespace kgw
