// The contour panel of the main window's control column: the list of the workspace's contours
// (`cntr`) by name and the buttons Add, Modify, Delete and Extract.
//
// Add and Modify open the contour editor (`linedit`) on the main window's map axes ("KAART");
// every change of `cntr` is one undoable step of the main window record's undo store, after
// which the store's display function has the refresh redraw the list and the map lines
// ("geocontour", user data the contour number). Extract calls `nw_extract2` by name with the
// list: the extraction lives in a layer above this one.
#pragma once

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// Builds the panel in the frame `h_parent` of the control column, with the property sets and
// margins of the constants record `C` (its `H.tog` included). The main window is the window of
// `h_parent`.
void define_contour(const rt::Value& C, gfx::Handle h_parent);

// The callbacks, bound with the extras shown (obj: the control used).
// Add: the editor on a new contour; its result appended as "Aanmaken contour".
void cntr_add(gfx::Handle obj, const rt::Value& event, gfx::Handle HMAINWIN);
// The list's callback: a double click ("open") modifies the selected contour.
void cntr_mod0(gfx::Handle obj, const rt::Value& event, gfx::Handle HMAINWIN);
// Modify: the editor on the selected contour, whose own map line is hidden meanwhile (and shown
// again on every way out); its result stored as "Contour aanpassen", the ID kept.
void cntr_mod(gfx::Handle obj, const rt::Value& event, gfx::Handle HMAINWIN, gfx::Handle hlist);
// Delete: the selected contour removed as "Contour verwijderen".
void cntr_rem(gfx::Handle obj, const rt::Value& event, gfx::Handle HMAINWIN, gfx::Handle hlist);

// The selected contour of `hlist`: its number in `cntr`, or 0 when the selection does not name
// one of the contours.
std::size_t selected_contour(gfx::Handle hlist, const rt::Value& cntr);

}  // namespace pelmora
