// Fast drawing of a whole network for the main window's map, and direction labels on lines.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// Draws a network into the current axes as four objects, none of which answers clicks: the
// nodes ("NODES" + tg), all links as one NaN-broken line ("LINES" + tg; link k is the segment
// between points 3k-2 and 3k-1), the origins ("ORIGS" + tg) and the destinations ("DESTIS" +
// tg). nds: ID, x, y per row; lnks: from-node ID and to-node ID in columns 2 and 3; origs and
// destis: zone node IDs. The objects of an earlier call with the same suffix are replaced;
// an empty zone list draws no object for it, an empty node table draws nothing.
//
// Every ID is looked up before anything is deleted: an ID that is not in the node table raises
// an error naming it, and the previous drawing stays.
void shownet(const rt::Value& nds, const rt::Value& lnks, const rt::Value& origs = rt::Value(),
             const rt::Value& destis = rt::Value(), const std::string& tg = "");

// linelabel(h, name, value, ...): a text at the middle of every segment of the lines h, turned
// along the segment; segments touching a NaN point are skipped. Options are text properties
// (any case, unique prefix) over the defaults String "\rightarrow", VerticalAlignment "top",
// HorizontalAlignment "center" and Color the first line's colour; Rotation is always the
// segment's angle. The texts go into the current axes unless Parent is given.
void linelabel(const rt::Value& h, const rt::ValueList& options);

}  // namespace pelmora
