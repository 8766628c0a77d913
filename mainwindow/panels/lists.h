// The node and link lists of the main window and their markers on the map.
#pragma once

#include "mainwindow/display/refresh.h"

namespace pelmora {

// Fills the node list with the node IDs and marks every selected node on the map.
void showNodesList(RefreshContext& ctx);
// Fills the link list with the link numbers, marks every selected link on the map and lists
// the simulated trips matched to each.
void showLinksList(RefreshContext& ctx);

// Fills the origin list with the origin zone IDs.
void showOriginList(RefreshContext& ctx);
// Fills the destination list with the destination zone IDs, each with the trip count from the
// selected origin when the trip matrix has a row per destination and a column per origin.
void showDestinationList(RefreshContext& ctx);

}  // namespace pelmora
