// Drawing of the background map beneath the network, and the national outline.
//
// dxfplot picks, among the map displays of a configuration whose `area` exceeds the visible
// area of the axes (km² for coordinates in metres), the one with the smallest `area` (equal
// areas in their stored order), and draws its layers in ascending `z` (stable): layer k at
// level base + k/1000 for its polygons and 0.3 higher for its lines, base being `topdata.rank`
// or -1000. Of each group only the polylines whose bounding boxes reach strictly into the view
// are drawn: one patch "toppatch" per polygon group, one NaN-broken line "topline" per line
// group, hit test off. Every call first deletes what an earlier call drew in the axes.
#pragma once

#include <vector>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// Draws the background map of `topdata` ([] clears it) into the axes hax for its limits. A
// layer without geometry is skipped.
void dxfplot(gfx::Handle hax, const rt::Value& topdata);
// The callback form: (src, evt, hax, topdata).
void dxfplot(const rt::Value& src, const rt::Value& evt, gfx::Handle hax, const rt::Value& topdata);

// Draws one layer record for the visible limits xlim and ylim (lower, upper) at level z.
void plotpatches(const rt::Value& layer, gfx::Handle hax, const double xlim[2],
                 const double ylim[2], double z);

// For each element of the rows mn and mx: mn < upper limit and mx > lower limit.
std::vector<bool> overlap(const rt::Value& mn, const rt::Value& mx, const double lim[2]);

// Draws the national outline of "kuststrook.kst" (working directory) into hax: three lines
// tagged "Kustlijn" (coast and lake shore, border, rivers). Each x/y pair is checked (numeric,
// equal length) before anything is drawn.
void plot_kaart(gfx::Handle hax);

}  // namespace pelmora
