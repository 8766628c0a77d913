// The names the probe pipeline provides to command strings and by-name calls.
#pragma once

#include "runtime/registry.h"

namespace pelmora {

// Adds the origin-tree functions that the network layer's assignment action calls by name:
// cmp_origflows (9 inputs; OBflows, stddif, reldif), normflows (3 inputs; the factors) and
// route2tt (7 inputs; odtravtms, travtms).
void registerProbesimFunctions();

// Adds normflows and route2tt alone (probesim/origin_register.cpp, apart so that a program that
// takes only these links neither the calibration nor the contour cut): registerProbesimFunctions
// includes them.
void registerOriginTreeFunctions();

// The layer reaches no function by name.

}  // namespace pelmora
