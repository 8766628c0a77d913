// The names the background-map layer provides to command strings and calls by name.
//
// Names this layer calls by name that a higher layer provides:
//   windowpos    placement of the contour editor's window (main window layer)
//   emptystruct  the empty contour record of the contour panel (main window layer)
//   updateview   the refresh that the antenna panel's lists ask for (main window layer)
//   nw_extract2  the contour panel's Extract button (probe simulation layer)
#pragma once

namespace pelmora {

// Registers every name of the layer: the file actions of the setup window (load_top, save_top,
// dxm_import, dxf_import, copy2wgb, getlayerind), the reader dxf2mat, the record constructors,
// the drawing dxfplot, the setup window dxfview, the national outline plot_kaart, the contour
// editor linedit and the builders of the antenna and contour panels.
void registerBackgroundmapFunctions();

// Registers plot_kaart alone (backgroundmap/map/outline_register.cpp, apart so that a program that
// takes only the outline links none of the windows): registerBackgroundmapFunctions includes it.
void registerNationalOutline();

}  // namespace pelmora
