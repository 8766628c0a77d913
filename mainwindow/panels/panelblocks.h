// The refresh blocks of the control column that follow the workspace: the lock toggles and the
// enabling of the editing panels, the UE assignment options, the simulation and estimation
// parameters, the fields of one detection method, and the background-map file.
#pragma once

#include "mainwindow/display/refresh.h"

namespace pelmora {

// Block "locked": the lock toggles and the enabling of the panels the lock governs.
void lockedBlock(RefreshContext& c);
// Block "option": the UE assignment options of the network.
void optionBlock(RefreshContext& c);
// Block "siminput": the simulation and estimation parameters.
void siminputBlock(RefreshContext& c);
// Block "detectmethod": the fields of the chosen detection method.
void detectmethodBlock(RefreshContext& c);
// Block "dxfdata": the background-map file field and the configuration it names, read into the
// window's "topdata".
void dxfdataBlock(RefreshContext& c);
// Block "dxfdatavis": the background-map toggle shows the GUI option `geoshow`.
void dxfdatavisBlock(RefreshContext& c);

}  // namespace pelmora
