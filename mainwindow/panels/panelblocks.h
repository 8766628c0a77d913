// The refresh blocks of the control column that follow the workspace: the lock toggles and the
// enabling of the editing panels, the UE assignment options, the simulation and estimation
// parameters, the fields of one detection method, and the background-map file.
#pragma once

namespace pelmora {

// Installs the drawing parts "locked", "option", "siminput", "detectmethod", "dxfdata" and
// "dxfdatavis" of the refresh.
void installPanelBlocks();

}  // namespace pelmora
