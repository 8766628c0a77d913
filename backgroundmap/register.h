// The names the background-map layer provides to command strings and calls by name.
//
// Names this layer calls by name that a higher layer provides:
//   windowpos   placement of the contour editor's window (main window layer)
#pragma once

namespace pelmora {

// Registers every name of the layer: the file actions of the setup window (load_top, save_top,
// dxm_import, dxf_import, copy2wgb, getlayerind), the reader dxf2mat, the record constructors,
// the drawing dxfplot, the national outline plot_kaart and the contour editor linedit.
void registerBackgroundmapFunctions();

}  // namespace pelmora
