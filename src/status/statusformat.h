#pragma once

// The two forms of the status: JSON for people and scripts (GET /status), Prometheus text for monitoring
// (GET /metrics). Both show the same values; a count that is not known is null in JSON and left out of the metrics.

#include "statussnapshot.h"

#include <QByteArray>
#include <QJsonObject>

namespace kgw {

// "ok", "rows_failed" (some rows failed and stay pending), "error" (a database or library ended the direction early),
// "stopped" (a stop request ended it early).
QString passOutcome(const DirectionReport &report);

QJsonObject statusJson(const StatusSnapshot &status);
QByteArray metricsText(const StatusSnapshot &status);

} // namespace kgw
