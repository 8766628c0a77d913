// The link properties panel under the map: the attributes, the assigned load and the speed-flow
// curve of the first selected link of the link list.
#pragma once

#include <string>
#include <vector>

#include "mainwindow/display/refresh.h"
#include "runtime/value.h"

namespace pelmora {

// The road-type name (field "Road class") and the road category (field "Category") of a road
// type of link column 11: types 1, 2, 4 to 9 have their own name, every other one is "other".
std::string roadTypeName(double roadtype);
std::string roadCategory(double roadtype);

// Fills the seventeen value texts of the window's "uihandles" for the first valid row of the
// link-list selection `sel` (row numbers of the network's link table) and draws that link's
// speed-flow curve, its load ratio and its speed in the plot "speedflow". An empty selection
// shows "-" in black in every field and leaves the plot as it is. A window without the panel is
// left alone.
void showLinkProperties(RefreshContext& ctx, const std::vector<double>& sel);

}  // namespace pelmora
