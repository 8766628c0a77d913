// The line properties of a contour's map line from its stored `linedata`.
//
// A contour record keeps its line options (the contour editor's seven `lineopt` keys) and its
// vertices (`xdata`, `ydata`) in `linedata`. Workspace and job files are outside input, so the
// record is never handed to a line as it stands: only those nine keys pass, each checked for its
// type, and no property that would be run (callbacks) can come from a file.
#pragma once

#include "runtime/value.h"

namespace pelmora {

// The line properties of `linedata` as a record, in the order of `linedata`: the seven line
// option keys of the contour editor (Color, LineStyle, LineWidth, Marker, Markers, Markeredge,
// Markerface) whose values are of the option's kind (a choice of the editor's table, or a colour
// triple in 0..1 for the colours; a positive number for the sizes), and `xdata` and `ydata` as
// XData and YData when both are real numbers of the same count. Every other field, and every
// key whose value does not fit, is left out and named in one console line "Line data fields
// ignored: ...". A `linedata` that is not a record gives an empty record.
rt::Value linedataprops(const rt::Value& linedata);

}  // namespace pelmora
