// The callbacks through which the input controls of the control-column panels change data: the
// typed fields of the assignment options and of the simulation and estimation parameters, the
// background-map setup file, and the two GUI options the panels set (display mode, background
// map on or off). None redraws anything itself: each lets its store's display function show the
// changed path.
#pragma once

#include <string>

#include "runtime/value.h"

namespace pelmora {

// An edit field of "UE assignment options": an accepted entry becomes `network.Option.<fldname>`
// as the undo step "Change field <fldname>". Both read results (val, ok) are printed.
void parsefield(const rt::Value& obj, const rt::Value& event, const std::string& fldname);
// A field of the simulation or estimation parameters (or the detection-method popup): an
// accepted entry becomes `siminput.<fldname>` as "Change field <fldname>".
void parsesimopt(const rt::Value& obj, const rt::Value& event, const std::string& fldname);
// The background-map file field: an accepted file name becomes `dxf_config` as
// "Modify Background layer".
void dxfdata_set(const rt::Value& obj, const rt::Value& event);
// The button beside it: opens the background-map setup window on the current file ("dxfview",
// called by name) and stores the file it gives back, unless that is empty. The record is read
// after the window is gone, so that what changed in the meantime is kept.
void dxfdata_mod(const rt::Value& obj, const rt::Value& event);
// The check box "dxf_show": sets the GUI option `geoshow`.
void dxfdata_show(const rt::Value& obj, const rt::Value& event);
// The popup "displaymode": sets the GUI option `displaymode` to the chosen row.
void displaymode(const rt::Value& obj, const rt::Value& event);

// Registers the six callbacks by name.
void installPanelCallbacks();

}  // namespace pelmora
