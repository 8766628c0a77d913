// The check of a network record read from an outside file (a result file of the outside
// assignment model, a workspace), apart from the menu actions that import networks so that
// whatever reads such a file needs none of them.
#pragma once

#include <string>

#include "runtime/value.h"

namespace pelmora {

// Checks that a network record read from an outside file has the shapes the kernels rely on:
// a record; `nds` numeric with 3 columns; `lnks` numeric with at least 11 columns; `origs` and
// `destis` vectors; `OD`, when not empty, one row per destination and one column per origin;
// `FWlinks` and `BWlinks`, when not empty, whole numbers. Raises naming the file and the field.
void check_network_record(const rt::Value& S, const std::string& fname);

}  // namespace pelmora
