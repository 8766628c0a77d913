// Clickable labels of plotted objects. A click on a labelled object shows its text beside the
// point of the object nearest to the click (an arrow with text, plain text or text in a box); a
// click on the label removes it. The label belongs to the object: labelling it anew, showing
// another label of it, or deleting it removes the label, and deleting the object still runs the
// delete callback it had before it was labelled.
//
// Application data on a labelled object: `prevbuttond` and `prevdeletef` (its callbacks from
// before the labelling) and `labelhandle` (the label texts shown last, tagged "TEXTLABELSTR").
#pragma once

#include <utility>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// Labels the objects `h` with `str`: a cell array (element k for object k), a character matrix
// of several rows (row k) or one text for all. Options: "show" ("off"; "on" shows the labels at
// once), "buttond" ("on"; "off" leaves the button-down callbacks alone), "mode" ("arrow",
// "text" or "box") and text properties (default: size 13, bold, yellow, when no option is left
// for the display at all).
void voklabel(const rt::Value& h, const rt::Value& str, const rt::ValueList& options = {});

// The colour of a box behind a label drawn in `textColour` on a background `backColour` (both
// RGB rows of fractions), so that the label reads over whatever lies beneath it: the background
// itself when the text stands out against it (contrast ratio of their luminances at least 3),
// otherwise black or white, whichever stands out more from the text.
rt::Value labelBackdrop(const rt::Value& textColour, const rt::Value& backColour);

// The button-down callback of a labelled object: shows `LABELSTR` for `hobj` at the point of
// the object nearest to its axes' current point. Raises "illegal value for parameter mode, use
// 'arrow' 'text' or 'box'" for another mode.
void showlabel(const rt::Value& source, const rt::Value& event, gfx::Handle hobj,
               const rt::Value& LABELSTR, const rt::ValueList& options);
// The button-down callback of a shown label: deletes the label texts.
void hidelabels(const rt::Value& source, const rt::Value& event, const rt::Value& hlabels);
// The delete callback of an object whose label has been shown: removes the label and runs the
// object's earlier delete callback ("illegal delete function" when it is of no callback kind).
void deletelabel(gfx::Handle hobj, const rt::Value& event);

// The point of the object nearest to (x, y): the foot of the perpendicular on the nearest
// segment of its polylines (one per data column), or its single point.
std::pair<double, double> projecton(gfx::Handle hobj, double x, double y);

// The data points (x, y) moved by shiftx pixels to the right and shifty pixels up in the
// current axes. The shifts are arrays of the size of x and y, or scalars.
std::pair<rt::Value, rt::Value> pix2norm(const rt::Value& x, const rt::Value& y,
                                         const rt::Value& shiftx, const rt::Value& shifty);

}  // namespace pelmora
