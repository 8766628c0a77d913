// The background-map configuration: the record `topdata` with its map displays and layers, the
// converted geometry `dxfdata` of a layer, their constructors, the text table of the setup
// window, and the one check every record read from a *.top or *.dxm file passes.
//
// topdata  : display (map display array), z, filename [, rank]
// display  : layer (layer array), area (km², the largest visible area it serves), label
// layer    : z (drawing order), label, fname (*.dxm it came from), dxfdata, props (style)
// dxfdata  : multiline, multipatch: group arrays ([] when empty)
// group    : xdata, ydata (int32, L x n, one polyline per column), minx, maxx, miny, maxy
//            (int32, 1 x n); groups in strictly ascending L, every L > 2.
//
// Empty display and layer arrays keep the fields of their elements, so that an element can be
// appended to them.
#pragma once

#include <string>

#include "runtime/value.h"

namespace pelmora {

// The texts of the background-map setup window by key: its window, lists, details, layer
// records, undo labels, file dialogs and questions.
rt::Value NLstrings();

// The default drawing style of a layer: FaceColor "blue", LineStyle "-", EdgeColor "black",
// LineWidth 1, Marker "none", MarkerSize 6, MarkerEdgeColor "auto".
rt::Value defaultprops();

rt::Value emptytopdata(const rt::Value& D);
rt::Value emptydisplay(const rt::Value& D);
// A layer at level z; `blank` gives the placeholder the layer details show when no layer is
// selected ("Geen layer geselecteerd", "n.v.t.").
rt::Value emptylayer(const rt::Value& D, double z, bool blank);
// The empty arrays of map displays and of layers, with their fields.
rt::Value emptydisplays();
rt::Value emptylayers();

// Checks a configuration read from `fname` and gives it back in its normal form (empty display
// and layer arrays replaced by the empty arrays above). Raises "Invalid background-map file %s:
// %s" naming the file and what is wrong: a missing field, a field of the wrong class or size, a
// style value the graphics layer refuses, or a group array that breaks the invariants.
rt::Value check_topdata(const rt::Value& topdata, const std::string& fname);
// The same for the converted geometry of one layer ([] and a record with both fields pass).
rt::Value check_dxfdata(const rt::Value& dxfdata, const std::string& fname);

// The variable `topdata` of a *.top file and `dxfdata` of a *.dxm file, read and checked: what
// every reader of these files (setup window, main window) uses.
rt::Value read_top(const std::string& fname);
rt::Value read_dxm(const std::string& fname);

}  // namespace pelmora
