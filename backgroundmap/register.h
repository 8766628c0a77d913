// The names the background-map layer provides to command strings and by-name calls.
//
// Names this layer calls by name that a higher layer provides:
//   windowpos   placement of the contour editor's window (main window layer)
#pragma once

namespace pelmora {

// Registers every name of the layer: "linedit".
void registerBackgroundmapFunctions();

}  // namespace pelmora
