// The contour editor's records and the four panels of its window: the edited contour
// (`emptycntr`), the line option table (`linpropoptions`), the editor constants
// (`legendaconstantes`) and texts (`dutch`), and, top to bottom, the toolbar, the contour data
// panel, the line options frame and the button row, with the callbacks of the line options and of
// the "lijnopties ^" button.
//
// The editor window (`HWIN` below) keeps the editor's undo store in its user data; every callback
// installed here is bound to that window and finds the store there.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"
#include "vokutils/options.h"

namespace pelmora::contour_editor {

// The tag of the editor window; the toolbar's undo buttons find the store through it.
inline constexpr const char* kWinTag = "lineditWINTAG";

// The line option table: a 1x7 struct array with the fields label, name, opt, type, default.
rt::Value linpropoptions();
// A new contour: name "contour", xy 0x2, lineopt with the seven defaults in table order.
rt::Value emptycntr();
// The editor constants record (colours, control property sets, margins, toolbar sizes,
// DEFAULTDIR.STUURFILES).
rt::Value legendaconstantes();
// The editor text record (window title, tooltips, undo labels, questions and messages).
rt::Value dutch();

// The panels, each in the editor window's top frame `hparent` (C: constants, D: texts).
// Toolbar: nine buttons; returns the width it needs (216 + BSIZE).
double define_toolbar(const rt::Value& C, const rt::Value& D, gfx::Handle hparent);
// Line options frame (hidden at first): its width and the frame.
struct LineOptionsFrame {
  double width = 0;
  gfx::Handle frame = 0;
};
LineOptionsFrame define_lineopt(const rt::Value& C, gfx::Handle hparent);
// Name field, point list and x,y entry field.
void define_contourdata(const rt::Value& C, const rt::Value& D, gfx::Handle hparent);
// "toepassen", "lijnopties ^" and "cancel".
void define_buttons(const rt::Value& C, const rt::Value& D, gfx::Handle hparent,
                    gfx::Handle hlineopt);

// Shows or hides a frame and lays its window out again.
void expandframe(gfx::Handle hframe);
// Callback of the line option input of option `name`: reads and checks the control and stores
// the value as one undo group "Wijzig lijnoptie <name>".
void linprops(gfx::Handle obj, gfx::Handle HWIN, const std::string& name);

// The first line of a control's text ("" when it holds none).
std::string firstLine(gfx::Handle h);

}  // namespace pelmora::contour_editor
