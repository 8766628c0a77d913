// The assignment action's computation without its windows and undo step, for programs and tools
// that assign a network headless (the end-to-end test, the pipeline benchmark, sample
// workspaces).
#pragma once

#include "runtime/value.h"

namespace pelmora {

// The network record with every assignment result set: the equilibrium assignment with the
// travel-time function, the calibrated origin-based volumes, origin factors, link orders,
// weighted path lengths and OD costs, computed on a copy of the OD matrix whose zero cells
// hold 1e-7.
rt::Value assignNetwork(rt::Value net);

}  // namespace pelmora
