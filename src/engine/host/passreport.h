#pragma once

// What one pass did, direction by direction: for the headless run's exit status and for anything that reports on
// the gateway's health.

#include <QDateTime>

namespace kgw {

struct DirectionReport {
    bool ran = false; // the direction started (mapping store present, connections ready)
    QDateTime started;
    QDateTime finished;
    int delivered = 0;         // tracking rows completed and marked
    int failed = 0;            // tracking rows whose own work failed this pass (they stay pending)
    int parked = 0;            // of those, rows parked by this pass
    bool endedByError = false; // an error ended the direction early (a database or library at fault)
    bool stopped = false;      // a stop request ended it early

    // True when an error left a row of this direction pending.
    bool leftPendingByError() const { return failed > 0 || endedByError; }
};

struct PassReport {
    DirectionReport kovra;   // Kovra -> gateway
    DirectionReport gateway; // gateway -> Kovra

    bool leftPendingByError() const { return kovra.leftPendingByError() || gateway.leftPendingByError(); }
};

} // namespace kgw
