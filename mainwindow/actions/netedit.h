// Network editing of the main window: renumbering the nodes and the links, scaling the node
// coordinates to metres, pruning the network to chosen OD pairs, and deleting the nodes or links
// selected in the node and link lists. Each action works on the workspace of the main window
// (global HPROBEMAINWIN) and stores its change as one undoable group without redrawing, then
// marks the change against the last save and lets the store's display function redraw what the
// change touched.
#pragma once

#include "runtime/value.h"

namespace pelmora {

// Node IDs become their row numbers; the link ends, origins and destinations follow. Four steps
// "Renumber nodes" in one new group, also when the IDs already run 1..n.
void NW_renumber(const rt::Value& source, const rt::Value& event);
// Link numbers become their row numbers, as one step "Renumber links" that joins the group
// before it. The link numbers of the matched trips (`R` and the link column of `xy_match`)
// follow in a further step of the same group, so that they keep naming the same links.
void NW_renumberlinks(const rt::Value& source, const rt::Value& event);
// Scales the node coordinates so that the straight link lengths match the reported ones, with
// `factor` the unit of the link lengths in metres (1 or 1000); one step in a new group. When no
// link has a straight length other than 0, nothing is stored.
void NW_scale(const rt::Value& source, const rt::Value& event, double factor);
// The node table with its coordinates multiplied by the mean ratio of reported to straight link
// length over the middle 80 per cent of the ratios; prints the mean over all ratios and over the
// middle ones. Links with coincident ends or a missing end node are left out. Without any ratio
// it prints one line and returns [].
rt::Value NW_scale2(const rt::Value& nds, const rt::Value& lnks, double factor);
// Opens "Prune OD" and stores the pruned network as "select OD pairs"; nothing on cancel.
void NW_ODselect(const rt::Value& source, const rt::Value& event);

// Deletes the nodes selected in "nodeslist" with the links that start or end at them and the
// origins and destinations among them ("delete selected nodes"). The assignment results, the
// simulation result and the network density no longer fit the reduced network and are emptied.
void NW_rmnodes(const rt::Value& source, const rt::Value& event);
// Deletes the links selected in "linkslist" with their rows of the per-link assignment tables
// ("delete selected links"); the origin trees, the simulation result and the network density are
// emptied in the same group. Nothing happens without a selection.
void NW_rmlinks(const rt::Value& source, const rt::Value& event);

}  // namespace pelmora
