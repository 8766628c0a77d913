// The names the plotting layer provides to command strings and calls by name.
#pragma once

namespace pelmora {

void registerPlottingFunctions();

}  // namespace pelmora
