#pragma once

#include <QtGlobal>

namespace kgw {

// The audit image of a result write-back: one new Kovra lab_entry_log row holding the lab order's lab_order rows as
// Kovra has them (old_delta, left empty when Kovra has none) and as the gateway has them (new_delta), both in the
// XML form of their data packets, under a fresh "lab_log_number" serial and the current time.
// Every error raises: a log number that could not be drawn, or one that lab_entry_log already holds, is never used.
void WriteLabEntryLog(qint64 LabOrderNumber);

} // namespace kgw
