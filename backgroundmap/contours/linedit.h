// The contour editor `linedit`: a modal polyline editor that takes over a map axes of another
// window (the host axes) for drawing, opens the small window "Contour editor" beside it and
// returns the edited contour once that window has gone.
//
// While the editor is open every other window is suspended and the host axes carries the
// editor's callbacks; both get everything back when the editor ends, on every path, errors
// included. There is one editor at a time: its drawing and dragging state lives in the
// run-time's globals GLOBALRETURNVALUE (the result), CURX, CURY, CURXD, CURYD, CURERASE (the
// drag) and udataprevx, udataprevy, udatanextx, udatanexty (the rubber band's anchors).
//
// The edited contour is an `xydata` record {name, xy (N x 2), lineopt}; the editor record
// `udata` (the data of the editor window's undo store) holds it as `cntr` with the handles and
// callbacks the editor works with:
//   cntr, modified, editaxes, editwin, zoomfunwin, zoomfunax, xytitle, xylist, xyedit, line,
//   markers, pointer, selectpnt, drawfun, initmove, drawcontext.
#pragma once

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// linedit(): "install" on the current axes for a new contour.
// linedit("install", axes, record): edits `record` (an xydata record, or [] for a new contour)
//   on `axes` and returns the edited record, or [] when the user cancelled.
// linedit("display", udata): redraws every display of the editor from an editor record.
// linedit(word) with word "editxy", "endmove", "deleteline", "displayall" or "closereq": the
//   callbacks that the editor installs as command strings ("linedit editxy;" ...).
// Any other word prints "Optie <word> nog niet aanwezig".
rt::Value linedit(const rt::ValueList& args = {});

namespace contour_editor {

// What the opening took over, for the give-back.
struct Takeover {
  rt::Value currentax;   // the host axes' kept settings
  rt::Value currentgui;  // the suspended windows' states
  gfx::Handle hwin = 0;  // the editor window
  rt::Value lines;       // line, markers, pointer
  gfx::Handle drawcontext = 0;
};

// Opens the editor on `axes` for `record` up to the wait: the host axes and every window taken
// over, the editor window built, draw mode on and the contour shown. An error on the way gives
// everything back before it passes on.
Takeover openEditor(gfx::Handle axes, const rt::Value& record);
// Gives everything back: deletes the editor window when it is still open, the three lines and
// the draw-mode context menu, restores the windows and the host axes.
void closeEditor(const Takeover& t);

// Mode "display" on an editor record.
void display(const rt::Value& ud);
// The editor window, or 0 when none is open.
gfx::Handle editorWindow();

// Builds the editor window (closing an earlier one first) and returns it.
gfx::Handle create_fig(const rt::Value& C);

}  // namespace contour_editor

}  // namespace pelmora
