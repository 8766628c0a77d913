// The layer engine of a network plot window. The window's "Map" menu (tag "PLOTMENU") carries
// the plot record as its user data: node and link tables, highlights, link geometry, the plot
// axes and the display options. Each layer is a menu item whose check mark is the layer's state;
// `redisplay` sets or reads the mark, removes the layer's objects (by their fixed tag, from the
// whole window) and draws them again from the record when the item is checked.
//
// Item tags and the objects their layers own:
//   NODELAYER         "NETWNODES"  all nodes, and the highlighted nodes as white rings
//   NODEID            "NETWNODEID" node ID labels
//   ORIGINLAYER       "NETWORIGS", "NETWORIGID"     origin markers and labels
//   DESTINATIONLAYER  "NETWDESTIS", "NETWDESTISID"  destination markers and labels
//   LINKLAYER         "NETWLINK"   link lines (user data: link row, or the ascending rows a
//                                  grouped line holds, segment k = k-th row)
//   LINKID, LINKLEN, LINKLOOP  "NETWLINKID", "NETWLINKLEN", "NETWLINKLOOP"  link labels
//   SEPARATION        sideways shift of the links (the record's DELTA_SHIFT)
//   FIXEDASPECTRATIO  the plot axes' data aspect ratio
//   BARLAYER          shows or hides the flow bars tagged "BARLAYER<n>", n the item's user data
// Switching the node layer off switches origins, destinations and node IDs off; switching the
// link layer off switches link IDs, lengths and loop numbers off.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// redisplay(menuhandle, checked). menuhandle: a menu item, or a text naming one by tag or by
// label; absent: the item whose callback runs. checked: "on", "off", "current" or "toggle"
// (absent: "toggle"); any other word changes nothing.
//
// A text is first compared with the tags of the current window's menu items, exactly; then,
// lower-cased and without trailing blanks, with their labels. Items are searched in the model's
// order (depth first, newest child first): the first that matches wins, and a label shared by
// several items prints a warning. An item with child items passes the option on to each child.
// In a window without plot record only the check mark is set.
void redisplay(const rt::ValueList& args);
void redisplay(const std::string& menu, const std::string& checked);

// The plot axes (`PLOTAX`) of the current window's plot record; [] when it has none.
rt::Value curplotax();

// "off" for an empty click callback, else "on": objects without a callback let clicks through.
std::string bdtest(const rt::Value& fstr);

// The "PLOTMENU" item of a window, 0 when it has none or the window is gone.
gfx::Handle plotmenuItem(gfx::Handle fig);

}  // namespace pelmora
