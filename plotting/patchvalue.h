// Value labels of flow bars: a click on a bar outlines it for half a second and leaves a bold
// label with the bar's value; a click on a label deletes it.
#pragma once

#include "runtime/value.h"

namespace pelmora {

// patchvalue(obj, event, format, location): the click callback of a bar patch, installed as
// {patchvalue, format, location}. The patch holds one bar per column of its XData and YData
// (the first four rows are the corners; further rows may close the outline) and the bars'
// values in its application data "zdata". Of the bars under the click, the one whose centre is
// nearest wins (the lower column on a tie). format: default "%.0f"; location: "center"
// (default) labels the bar's centre, anything else the clicked point. Prints
// "geen patch gevonden" when the click lies in no bar.
void patchvalue(const rt::ValueList& args);

}  // namespace pelmora
