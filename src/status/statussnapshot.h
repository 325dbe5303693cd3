#pragma once

// What the status endpoint tells about the running gateway, as one value: the board keeps it up to date, the
// formats turn it into JSON and Prometheus text.

#include "config/gwconfig.h"
#include "engine/host/passreport.h"
#include "engine/running/gatewaylease.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kgw {

struct EventCounts {
    int pending = 0; // waiting, never failed
    int failing = 0; // failed at least once, still tried
    int parked = 0;  // left alone until retried
};

struct DirectionStatus {
    std::optional<DirectionReport> lastPass; // the last pass in which this direction ran
    qint64 delivered = 0;                    // tracking rows delivered since start
    qint64 failures = 0;                     // counted row failures since start
    std::optional<EventCounts> events;       // empty until counted, or when the tracking table could not be read
    QString eventsError;                     // why the counts are missing
};

struct DatabaseStatus {
    bool tested = false; // a connection test has answered since start
    bool up = false;
    QString lastError; // the last failed test's reason, kept after the database came back
    QDateTime lastErrorAt;
    SessionSecurity security; // how the session of the last test that answered travelled (while up)
};

struct StatusSnapshot {
    QString version;
    QString programFolder;
    QDateTime started;
    qint64 passes = 0;
    DirectionStatus kovra;   // Kovra -> gateway
    DirectionStatus gateway; // gateway -> Kovra
    DatabaseStatus kovraDatabase;
    DatabaseStatus gatewayDatabase;
    LeaseState lease; // active or standing by, and who holds the lease
};

} // namespace kgw
