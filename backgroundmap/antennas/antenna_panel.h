// The antenna panel of the main window's control column: the antenna list and the zone list of
// the first selected antenna, and the buttons that load the antenna table from an antenna file,
// delete the selected antennas and switch the drawing of antennas, rings and sectors.
//
// The panel only builds its controls and changes the workspace (`antennadata`, through the main
// window record's undo store) or the GUI options (`antennashow`, through the store in the main
// window's application data "undodata"). Its lists and the map are filled by the main window's
// refresh, which a list selection asks for by calling `updateview` by name with "antenna".
#pragma once

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// Builds the panel in the frame `h_parent` of the control column, with the property sets and
// margins of the constants record `C`. The main window is the window of `h_parent`.
void define_antenna(const rt::Value& C, gfx::Handle h_parent);

// The callbacks, bound with the extras shown (obj: the control used).
// Load: the file format reminder, the file dialog, the file read whole, the table replaced as
// one undoable step "import GSM antenna input file". A cancelled dialog or a file with an error
// changes nothing.
void antenna_load(gfx::Handle obj, const rt::Value& event, gfx::Handle HMAINWIN);
// Delete: the antennas selected in `hlist` removed as one step "delete GSM antenna locations";
// nothing happens without a selection.
void antenna_rem(gfx::Handle obj, const rt::Value& event, gfx::Handle HMAINWIN, gfx::Handle hlist);
// Show: the check box's value written to the GUI option `antennashow` as one step.
void antenna_show(gfx::Handle obj, const rt::Value& event);

}  // namespace pelmora
