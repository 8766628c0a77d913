// The network plot window: plot_net draws a node and a link table into the current figure as
// switchable layers under a "Map" menu (tag "PLOTMENU"), whose user data is the plot record
// the layer engine, the information windows and the link shift read; optional flow bars beside
// the links; a zoom tool on the plot axes.
#pragma once

#include <vector>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// plot_net(nds, lnks, flws, flwcolor, useroptions, origs, destis, selectndsID, selectlnksID),
// every argument from the third on optional (the count given matters as in the run-time):
//   flws      one row per link (one value stands for every link; one column per link is
//             transposed; sparse is made full), one column per flow layer;
//   flwcolor  one colour row per flow column, or one per link for a single column; hsv colours
//             by default;
//   useroptions  display options over defaultoptions() (anything but a record is ignored);
//   origs, destis, selectndsID, selectlnksID  IDs; empty or all zero means none.
// The first call into a figure builds its "Map" menu and plot axes (a figure without axes loses
// its menu bar and tool bar and gets an axes filling it) and installs the zoom tool "View" when
// the axes has none. Every call clears the plot axes, resets the layer marks, replaces the
// network fields of the record (the options of the first call stay), draws the flow bars, and
// calls redisplay("map", "current") and func_shiftlnk.
// Errors: "Size of third argument 'flows' must match size of second argument 'loops'" and
// "Network check failed (see messages above)"; the record is then unchanged.
void plot_net(const rt::ValueList& args);

// The display options with their defaults, in field order; AXESCOL is the current figure's
// colour.
rt::Value defaultoptions();

// Rows of idset holding the IDs of f, in the order of f; IDs not found are left out after
// "Warning: %d selected ID's not found in network".
rt::Value who_is_in(const rt::Value& f, const rt::Value& idset);

// "Invert background": a white visible plot axes, or an invisible black one; toggles the
// item's check mark.
void invertbg(gfx::Handle item, gfx::Handle plotaxes);

// The flow bars of the plot record u (Xcoord, Ycoord, normals, maxdist, MAXPATCHFACT) for a
// flow matrix of n links by c columns (column-major) and its colour rows; adds the "Loop
// Flows" submenu to the current figure's "Map" menu.
void plotflows(const std::vector<double>& flws, std::size_t c, const rt::Value& flwcolor,
               const rt::Value& u);

// The corners of the bars, 5 by n each (first corner repeated last): shifted from, from, to,
// shifted to, for shifts flow × normal.
void getpatchcoord(const std::vector<double>& flws, const std::vector<double>& normals,
                   const std::vector<double>& X, const std::vector<double>& Y,
                   std::vector<double>& Xc, std::vector<double>& Yc);

}  // namespace pelmora
