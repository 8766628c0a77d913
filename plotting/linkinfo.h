// Information windows of a network plot: a click on a link opens "Link Info" with every column
// of the link's row, a click on the node markers opens "Node Information" for the nearest node.
// There is one window of each kind; a later click refills it and moves it to the pointer. The
// clicked item is highlighted in its plot window (the record's `selectlnks`, `selectnds`) until
// the window closes.
//
// The window record (its user data) holds the row shown (`linknr` or `nodeindx`) and the plot
// window of the latest click (`plotwindow`); a click from another plot window first clears the
// highlight in the previous one.
#pragma once

#include "runtime/value.h"

namespace pelmora {

// linkinfo(opt), nodeinfo(opt). Without argument: the click callbacks of links and nodes.
// "UPDATE" (the windows' delete callback) clears the highlight in the stored plot window, when
// that window still holds a plot record; "CLOSE" closes the window. Other words, or no window
// of that kind, do nothing. Raise "Plot_net aplication not found. Cannot display data." for a
// window without plot record and "Application data are incorrect: ..." for a row beyond the
// table; nothing is opened or changed then.
void linkinfo(const rt::ValueList& args = {});
void nodeinfo(const rt::ValueList& args = {});

// Row (1-based) of the node nearest to the click in the window whose callback runs, the lower
// row on a tie; [] for an empty node table, and after a warning for a window without plot
// record.
rt::Value getcurnode();

}  // namespace pelmora
