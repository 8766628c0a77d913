// The refresh blocks after the network drawing: the markers of the selected origin and
// destination, the contour lines with the contour list, and the switching of the panels that the
// toolbar's option toggles show and hide.
#pragma once

#include "mainwindow/display/refresh.h"

namespace pelmora {

// Marks the node of the origin selected in "origlist" ("origmarker", options `origsopt`).
void showOriginMarker(RefreshContext& ctx);
// Marks the node of the destination selected in "destislist" ("destismarker", `destisopt`).
void showDestinationMarker(RefreshContext& ctx);
// One "geocontour" line per contour of the workspace, labelled with its name, and the contour
// names in "listcontour".
void showContours(RefreshContext& ctx);
// Brings the toggles "showlinkattrib", "showcontrols", "enableedit" and the panels "linkprops",
// "GEOLAYERS", "NWEDIT" in line with the GUI options.
void selectPanels(RefreshContext& ctx);

}  // namespace pelmora
