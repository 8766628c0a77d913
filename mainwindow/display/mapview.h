// The network on the main window's map: the drawing in the seven display modes, the flow bars
// of the detailed modes, the display-mode popup, and the click on a link of the map.
#pragma once

#include <utility>

#include "mainwindow/display/refresh.h"
#include "runtime/value.h"

namespace pelmora {

// Flow bars: one column per load class that occurs (lowIC, midIC, hiIC, noIC in this order)
// holding `selflws` for the links of the class and 0 elsewhere, and one colour row per column.
// The class of a link comes from `fullflows` against its capacity (link column 8) and its
// speed-flow class (column 6). Empty `fullflows`: two empty matrices.
std::pair<rt::Value, rt::Value> flwmat(const rt::Value& C, const rt::Value& fullflows,
                                       const rt::Value& selflws, const rt::Value& lnks);

// The drawing of the network into the map axes in the window's display mode.
void drawNetworkOnMap(RefreshContext& ctx);
// Shows the display mode of the GUI options in the popup "displaymode".
void showDisplayMode(RefreshContext& ctx);

// Buttondown callback of the link lines: toggles the clicked link as the only selection of
// "linkslist" and redraws the link list.
void linkselect(const rt::Value& obj, const rt::Value& event);

}  // namespace pelmora
