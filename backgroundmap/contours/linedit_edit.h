// Point editing and the mouse of the contour editor: adding, selecting, dragging and deleting
// points, renaming, closing the polygon, applying or cancelling, the draw and zoom modes of the
// host map, and the take-over and give-back of the host axes.
//
// Every change of the contour is one undo group of the editor window's store: `markmod` sets
// `modified` as the first step of a new group without redrawing, then the change itself joins
// that group and redraws. Undo therefore always takes the change back with its modified mark.
//
// HWIN is the editor window, u its undo store, D the editor text record.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora::contour_editor {

// The store of the editor window and putting it back.
rt::Value storeOf(gfx::Handle HWIN);
void putStore(gfx::Handle HWIN, const rt::Value& u);

// `modified` := val as a new undo group labelled msg, without redrawing.
rt::Value markmod(const rt::Value& u, const std::string& msg, double val);
// The display function of every step: redraws everything from the editor record.
void lineditshow(const rt::Value& ud, const rt::Value& ind);
// The display function as the store keeps it.
rt::Value lineditshowRef();
// One undoable assignment through `path` with the editor's display function.
rt::Value assign(const rt::Value& u, const rt::Chain& path, const rt::Value& value,
                 const std::string& label, bool newgroup, bool drawnow);

// Inserts the rows of xy_ins (k x 2) after the highest selected point (in front of the first
// when nothing is selected) as one step "Punt toevoegen", selecting the last inserted point.
void do_add_xy(const rt::Value& D, gfx::Handle HWIN, rt::Value u, const rt::Value& xy_ins);

// Mouse callbacks of the draw mode.
void addpoint(gfx::Handle HWIN, gfx::Handle EDITWIN, const rt::Value& D);
void drawline(gfx::Handle editaxes, gfx::Handle hpoint);
void selectpnt(gfx::Handle obj, gfx::Handle HWIN);
// The vertex of line h nearest to the current point of its axes.
double clickwhere(gfx::Handle h);
void movepnt(gfx::Handle HWIN);
void moveobj(gfx::Handle hax, gfx::Handle hmark);

// Buttons, context items and the name field.
void xytitleedit(gfx::Handle HWIN, const rt::Value& D);
void close(gfx::Handle HWIN, const rt::Value& D);
void closeandapply(gfx::Handle HWIN, const rt::Value& D);
void toepassen(gfx::Handle HWIN);
void cancel(gfx::Handle HWIN);
void deletemarked(gfx::Handle HWIN, const rt::Value& D);

// The two modes of the host map.
void switch2zoom(gfx::Handle HWIN);
void switch2draw(gfx::Handle HWIN);
// Calls a host callback kept from before the editor opened ({function, extras...} or a function
// reference with bound extras; anything else is not forwarded) and brings the editor forward.
void thiszoom(const rt::Value& obj, const rt::Value& event, const rt::Value& zoomfuncell,
              gfx::Handle curwin);

// The draw-mode pointer as window properties: Pointer "custom", the 16x16 shape, hot spot.
rt::Value drawpointer();

// The host axes' visibility, hit test and context menu kept ({hax, settings}), and the axes made
// visible and hit-testable; axesrestore sets the kept values back.
rt::Value axesprepare(gfx::Handle hax);
void axesrestore(const rt::Value& currentax);

// Callback values of the editor's own functions, bound to their arguments.
rt::Value cbSelectpnt(gfx::Handle HWIN);
rt::Value cbAddpoint(gfx::Handle HWIN, gfx::Handle EDITWIN, const rt::Value& D);
rt::Value cbMovepnt(gfx::Handle HWIN);
rt::Value cbDrawline(gfx::Handle editaxes, gfx::Handle hpoint);
rt::Value cbWithText(const char* name, void (*fn)(gfx::Handle, const rt::Value&), gfx::Handle HWIN,
                     const rt::Value& D);
rt::Value cbWindow(const char* name, void (*fn)(gfx::Handle), gfx::Handle HWIN);

}  // namespace pelmora::contour_editor
