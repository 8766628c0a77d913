// The names the plotting layer makes callable by name (command strings, function references,
// calls from other layers).
#pragma once

namespace pelmora {

void registerPlottingFunctions();

}  // namespace pelmora
