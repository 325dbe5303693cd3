#pragma once

// The cases of the pass benchmark that watch a real `kovragw-ctl run` from outside, as an operator's monitoring
// would: what an idle gateway costs the databases, and how long an order entered in Kovra takes to reach the
// gateway. Each prints its figures as "name=value" pairs on one line, as the other cases do.

namespace kgwbench {

// `seconds` of `run --interval 1` with nothing to do, after a warm-up: the statements and new connections the
// servers see per pass, beside the floor's two pending-row selects over connections it keeps.
int idleCase(int seconds);

// `orders` lab orders entered in Kovra five a second while `run --interval 1` works: the time from each order's
// entry until its event's copy is in the gateway's lab_lis_track, as the median and the 95th percentile.
int latencyCase(int orders);

} // namespace kgwbench
