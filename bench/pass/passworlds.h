#pragma once

// The databases and mappings of the pass benchmark, filled in bulk: a Kovra side with pending lab orders, a gateway
// side with reported results, a large lab item table for INIT. Each world starts from freshly created databases.

#include "labfixture.h"

#include <memory>

namespace kgwbench {

// Every lab order has one lab_head row and five lab_order rows (items 101 to 105), ordered by doctor D001.
constexpr int itemsPerOrder = 5;

// `events` pending ORDER-ENTRY events on the Kovra side, one lab order each; the gateway is empty. Track mappings of
// lab_head and lab_order.
std::unique_ptr<kgwtest::LabFixture> forwardWorld(int events);

// `orders` lab orders on both sides, the gateway's with results (numbers, for the visit's screening values) and an
// ORDER-REPORT event each; every order has its own visit in opdscreen, and the five items feed screening columns.
// Track mappings of the results.
std::unique_ptr<kgwtest::LabFixture> writeBackWorld(int orders);

// `rows` lab items on the Kovra side, an empty gateway lab_items and one INIT event. A Data mapping of lab_items.
std::unique_ptr<kgwtest::LabFixture> initWorld(int rows);

// As initWorld, with the gateway's lab_items already holding every one of the rows, each with another unit: the INIT
// refreshes a table the gateway holds whole, and every row changes.
std::unique_ptr<kgwtest::LabFixture> refreshWorld(int rows);

} // namespace kgwbench
