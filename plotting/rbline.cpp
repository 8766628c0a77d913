/*
 * Lets the user drag out a horizontal range in an axes and then runs a command with its two x
 * limits. Installing lays an unfilled patch over the axes, and pressing on it calls rbline(1),
 * which points the window's motion and release callbacks at steps 2 and 3; step 0 removes the
 * selector. Each step is a separate callback run, so the command, axes, start position, line
 * handles and saved callbacks pass between them in runtime globals. Separately, pshape builds a
 * pointer image.
 */
#include "plotting/rbline.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/object.h"
#include "runtime/format.h"
#include "runtime/globals.h"
#include "runtime/registry.h"

namespace pelmora {

namespace {

using gfx::Handle;
using rt::Globals;
using rt::Value;

// Marks the selector's patch; install and cancel recognise an existing selector by this tag alone.
constexpr const char* kTag = "rblinetag";

// Emptiness is tested first because only then is there an element to read; just the first element
// is checked.
bool validHandle(const Value& h) {
  return !h.isEmpty() && h.isDenseNumberLike() && gfx::ishandle(h.numAt0(0));
}

// The axes of the running callback's object, else the current axes.
Handle pressAxes() {
  const Value obj = gfx::gcbo();
  if (validHandle(obj)) {
    const Handle ax = gfx::axesOf(obj.numAt0(0));
    if (ax != 0) return ax;
  }
  return gfx::gca();
}

// Installing again replaces the command and redraws the patch at the present limits, which it does
// not follow by itself afterwards.
void install(const Value& command) {
  Globals::set("CMDSTR", command);
  const Handle fig = gfx::gcf();
  const Handle ax = gfx::gca();
  const auto old = gfx::findByTag(kTag, fig, true);
  const bool installed = !old.empty();
  gfx::deleteObjects(gfx::handlesValue(old));
  const Value xl = gfx::get(ax, "XLim"), yl = gfx::get(ax, "YLim");
  const double x0 = xl.numAt0(0), x1 = xl.numAt0(1), y0 = yl.numAt0(0), y1 = yl.numAt0(1);
  const Handle rect = gfx::patch(
      {Value("Parent"), Value(ax), Value("XData"), Value::row({x0, x1, x1, x0, x0}), Value("YData"),
       Value::row({y0, y0, y1, y1, y0}), Value("FaceColor"), Value("none"), Value("ButtonDownFcn"),
       Value("rbline(1)"), Value("Tag"), Value(kTag)});
  Globals::set("hmain", Value(rect));
  // Over an installed selector the window's callback is already emptied: the one saved by the
  // first install must stay.
  if (installed) return;
  Globals::set("WBDGL", gfx::get(fig, "WindowButtonDownFcn"));
  // Emptied so that a press runs the patch's own callback without the window's as well.
  gfx::set(fig, "WindowButtonDownFcn", Value(""));
}

// Draws three lines: h1 stays at the start, h2 follows the mouse, and h3 joins them at mid-height
// (at y = 5 for limits 0 and 10).
void press() {
  const Handle fig = gfx::gcf();
  const Handle ax = pressAxes();
  // Kept so that drag measures in the axes that was pressed, even if the current axes changes.
  Globals::set("GCA", Value(ax));
  Globals::set("cur_pointer", gfx::get(fig, "Pointer"));
  gfx::set(fig, "Pointer", Value("right"));
  const double x = gfx::get(ax, "CurrentPoint").numAt0(0);
  Globals::set("x1", Value(x));
  const Value yl = gfx::get(ax, "YLim");
  const double y0 = yl.numAt0(0), y1 = yl.numAt0(1), ym = (y0 + y1) / 2;
  auto line = [&](double ya, double yb, const char* erase) {
    return Value(gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row({x, x}),
                            Value("YData"), Value::row({ya, yb}), Value("LineWidth"), Value(4),
                            Value("EraseMode"), Value(erase)}));
  };
  Globals::set("h1", line(y0, y1, "normal"));
  Globals::set("h2", line(y0, y1, "xor"));
  // Starts with both ends at x, so a release without any movement gives two equal limits.
  Globals::set("h3", line(ym, ym, "xor"));
  // Both callbacks must be saved before the next statement overwrites them, as release puts them
  // back.
  Globals::set("WBMGL", gfx::get(fig, "WindowButtonMotionFcn"));
  Globals::set("WBUGL", gfx::get(fig, "WindowButtonUpFcn"));
  gfx::set(fig, {Value("WindowButtonMotionFcn"), Value("rbline(2);"), Value("WindowButtonUpFcn"),
                 Value("rbline(3);")});
}

// Does nothing once the axes or a moving line is gone. h3 records both the start and the present
// x, and release reads the range from it.
void drag() {
  const Value ax = Globals::get("GCA"), h2 = Globals::get("h2"), h3 = Globals::get("h3");
  if (!validHandle(ax) || !validHandle(h2) || !validHandle(h3)) return;
  const double x2 = gfx::get(ax.numAt0(0), "CurrentPoint").numAt0(0);
  const double x1 = Globals::get("x1").numAt0(0);
  gfx::set(h2.numAt0(0), "XData", Value::row({x2, x2}));
  gfx::set(h3.numAt0(0), "XData", Value::row({x1, x2}));
}

// Callbacks and pointer go back before anything can return early and before the command runs, so
// the command finds the window's own callbacks in place.
void release() {
  const Handle fig = gfx::gcf();
  gfx::set(fig, {Value("WindowButtonMotionFcn"), Globals::get("WBMGL"), Value("WindowButtonUpFcn"),
                 Globals::get("WBUGL")});
  const Value pointer = Globals::get("cur_pointer");
  if (!pointer.isEmpty()) gfx::set(fig, "Pointer", pointer);
  const Value wbd = Globals::get("WBDGL");
  if (!wbd.isEmpty()) gfx::set(fig, "WindowButtonDownFcn", wbd);
  const Value h3 = Globals::get("h3");
  if (!validHandle(h3)) return;
  const Value xs = gfx::get(h3.numAt0(0), "XData");
  // Sorted because the drag may go left: from 8 to 3 gives 3 and 8.
  const double lo = std::min(xs.numAt0(0), xs.numAt0(1));
  const double hi = std::max(xs.numAt0(0), xs.numAt0(1));
  for (const char* h : {"h1", "h2", "h3"}) gfx::deleteObjects(Globals::get(h));
  const Value cmd = Globals::get("CMDSTR");
  if (cmd.isEmpty()) return;
  const std::string c = cmd.toString();
  // The limits become the last arguments. For 2 to 5, "f(a)" runs as "f(a,2.000000,5.000000);" and
  // plain "f" as "f(2.000000,5.000000);". Whatever follows the last parenthesis is dropped, and %f
  // keeps six decimals.
  const std::size_t close = c.rfind(')');
  const std::string run =
      close != std::string::npos
          ? rt::sprintf("%s,%f,%f);", {Value(c.substr(0, close)), Value(lo), Value(hi)})
          : rt::sprintf("%s(%f,%f);", {Value(c), Value(lo), Value(hi)});
  rt::evalCommand(run);
}

void cancel() {
  const auto rects = gfx::findByTag(kTag, 0, true);
  // Without a selector the saved callback may be stale or unset, so the window is left alone.
  if (rects.empty()) return;
  gfx::deleteObjects(gfx::handlesValue(rects));
  gfx::set(gfx::gcf(), "WindowButtonDownFcn", Globals::get("WBDGL"));
}

}  // namespace

// Text selects installation and numbers select the steps, which the callback strings pass. No
// argument installs with an empty command; other text or numbers are ignored.
void rbline(const rt::ValueList& args) {
  const Value step = args.empty() ? Value("hor") : args[0];
  if (step.isChar()) {
    if (step.toString() == "hor") install(args.size() > 1 ? args[1] : Value(""));
    return;
  }
  if (step.isEmpty() || !step.isDenseNumberLike()) return;
  const double s = step.numAt0(0);
  if (s == 1)
    press();
  else if (s == 2)
    drag();
  else if (s == 3)
    release();
  else if (s == 0)
    cancel();
}

Value pshape() {
  static const char* const rows[16] = {
      "........X..X....", ".....X.XoXXoX...", "....XoXXoXXoXXX.", "....XoXXoXXoXXoX",
      "....XoXXoXXoXXoX", "XX..XoXXoXXoXXoX", "XoX.XoXXoXXoXXoX", ".XoXXoXXoXXoXXoX",
      "..X..X..X..X..XX", "..X............X", "...X...........X", "...X...........X",
      "....X.........X.", "....X.........X.", ".....X.......X..", ".....X.......X.."};
  Value img = Value::zeros(16, 16);
  for (std::size_t r = 0; r < 16; ++r)
    for (std::size_t c = 0; c < 16; ++c) {
      const char ch = rows[r][c];
      // Storage is column by column: the X in row 0, column 8 goes to index 128. Dots become NaN,
      // which a custom pointer shows as transparent.
      img.setNumAt0(r + 16 * c, ch == 'X' ? 1.0 : ch == 'o' ? 2.0 : std::nan(""));
    }
  return img;
}

}  // namespace pelmora
