#pragma once

// A backlog of lab work on the demo's schema, for runs of kovragw-ctl that must deliver it exactly once whatever
// happens to them: orders entered in Kovra, each with its ORDER-ENTRY event, and orders reported in the gateway, each
// with an accept-number request and a report. The gateway's tables have no keys here, so a row written twice stays
// twice where a key would have refused or hidden it.

#include "testdb.h"

namespace kgwtest {

struct Backlog {
    int forwardOrders = 200;  // entered in Kovra (fewer than 10,000: they are numbered below the reported ones)
    int reportedOrders = 100; // reported in the gateway
};

// Creates the Kovra half of the demo's schema as `kovraName` on `kovra`'s server and the gateway half as
// `gatewayName` on `gateway`'s, and fills them with the backlog.
void createBacklogWorld(TestDb &kovra, TestDb &gateway, const QString &kovraName, const QString &gatewayName,
                        const Backlog &backlog = {});

// Once everything is marked: every forwarded row is in the gateway once, every result came back and was audited
// once, every request holds an accept number of its own. A difference fails the running test.
void verifyDeliveredExactlyOnce(TestDb &kovra, TestDb &gateway, const Backlog &backlog = {});

} // namespace kgwtest
