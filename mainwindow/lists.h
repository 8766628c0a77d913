// The node and link lists of the main window and their markers on the map.
#pragma once

#include "mainwindow/refresh.h"

namespace pelmora {

// Fills the node list with the node IDs and marks every selected node on the map.
void showNodesList(RefreshContext& ctx);
// Fills the link list with the link numbers, marks every selected link on the map and lists
// the simulated trips matched to each.
void showLinksList(RefreshContext& ctx);

}  // namespace pelmora
