/*
 * Turns the outer rectangle a caller wants for a window into the client rectangle that figures are
 * positioned by. A normalised request is scaled to pixels in windowpos, reduced by the stored
 * decoration sizes in cmp_pixelpos and scaled back. The sizes are read from their file again at
 * each call, and a read that fails leads to a fresh measurement within that same call.
 * popuplocation takes this path twice: first to learn the sizes, then to place the window.
 */
#include "mainwindow/shell/placement.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/object.h"
#include "mainwindow/shell/constants.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/matfile.h"
#include "vokutils/filedialogs.h"
#include "vokutils/files.h"

namespace pelmora {

namespace {

using rt::Value;

const char* const kWindFields[] = {"BorderWidth", "TitleHeight", "MenuHeight", "ToolbarHeight"};

// The measurements as stored, checked against what the measurement writes: four whole numbers
// of pixels from 0 to 1000.
Value readWind() {
  // An exception from the load or from the checks below is what tells cmp_pixelpos to measure
  // again.
  const Value wind = load_cmp(extensie(kScreenSettingName, "mat"), "wind");
  if (!wind.isStruct() || wind.numel() != 1) throw rt::Error("variable wind must be a record");
  for (const char* f : kWindFields) {
    const Value& v = wind.isField(f) ? wind.field(f) : Value();
    // Type and element count are tested before the element is read, so an empty or missing field
    // fails without an access. 8 passes, 8.5 fails the floor test and NaN the finite test.
    const bool ok = v.isNumeric() && !v.isSparse() && v.numel() == 1 &&
                    std::isfinite(v.numAt0(0)) && v.numAt0(0) >= 0 && v.numAt0(0) <= 1000 &&
                    v.numAt0(0) == std::floor(v.numAt0(0));
    if (!ok) throw rt::Error(std::string("field ") + f + " must be a whole number of pixels");
  }
  return wind;
}

double screenWidth() {
  return gfx::get(0, "ScreenSize").numAt0(2);
}
double screenHeight() {
  return gfx::get(0, "ScreenSize").numAt0(3);
}

// Outer and client rectangles of a figure in pixels.
struct Gaps {
  double top, left;
};
// With Position [108 108 400 300] and OuterPosition [100 100 416 338], top is 438 - 408 = 30 and
// left is 108 - 100 = 8.
Gaps gaps(gfx::Handle fig) {
  const std::vector<double> p = gfx::get(fig, "Position").toDoubles();
  const std::vector<double> o = gfx::get(fig, "OuterPosition").toDoubles();
  return {(o[1] + o[3]) - (p[1] + p[3]), p[0] - o[0]};
}

// A size as whole pixels, never negative.
double whole(double x) {
  // The lower limit keeps a slightly negative difference from being stored as a size that readWind
  // would refuse.
  return std::max(0.0, std::round(x));
}

void printSize(const char* label, double v) {
  rt::Console::line(rt::format("%20s: %2d pixels", label, v));
}

}  // namespace

WindowPos windowpos(const Value& outerArg, const Value& barsArg) {
  const Value outer = outerArg.isEmpty() ? Value::row({0, 0.5, 0.5, 0.5}) : outerArg;
  const Value bars = barsArg.isEmpty() ? Value::row({1, 1}) : barsArg;
  if (outer.numel() != 4) throw rt::Error("windowpos: the outer position needs four elements.");
  const double w = screenWidth(), h = screenHeight();
  // The x values scale with the screen width and the y values with its height. On a 1920 by 1080
  // screen the default outer rectangle becomes [0 540 960 540] pixels. The same factors divide the
  // result again, while `wind` stays in pixels.
  const double scale[4] = {w, h, w, h};
  Value px = Value::zeros(1, 4);
  for (std::size_t i = 0; i < 4; ++i) px.setNumAt0(i, outer.numAt0(i) * scale[i]);
  WindowPos r = cmp_pixelpos(px, bars);
  for (std::size_t i = 0; i < 4; ++i) r.pos.setNumAt0(i, r.pos.numAt0(i) / scale[i]);
  return r;
}

WindowPos cmp_pixelpos(const Value& outer, const Value& bars) {
  Value wind;
  try {
    wind = readWind();
  } catch (const std::exception&) {
    // A file that is there but does not hold what the measurement writes is put aside.
    const std::string file = extensie(kScreenSettingName, "mat");
    const std::string why = rt::errorMessage(std::current_exception());
    // A file that is simply absent goes straight to measuring. One that is present but cannot be
    // moved aside stops the call here, because measuring would write over it.
    if (exist_cmp(file) == 2 && !reportSettingsAside(file, why))
      throw rt::Error("Settings file " + file + " cannot be replaced");
    rt::Console::line("determine screen size and font settings");
    cmp_screensetting(kScreenSettingName);
    // This second read stands outside the try, so measurements that fail the checks raise an error
    // to the caller instead of starting another round.
    wind = readWind();
  }
  const double B = wind.field("BorderWidth").scalarValue();
  const double T = wind.field("TitleHeight").scalarValue();
  const double M = wind.field("MenuHeight").scalarValue();
  const double K = wind.field("ToolbarHeight").scalarValue();
  // A bar that `bars` leaves out counts as present.
  const double m = bars.numel() > 0 ? bars.numAt0(0) : 1;
  const double k = bars.numel() > 1 ? bars.numAt0(1) : 1;
  // The height loses B only once, for the lower border, because T already includes the upper one.
  // With B 8, T 30, M 20 and K 26, both bars shown, the outer rectangle [0 540 960 540] gives [8
  // 548 944 456].
  const Value pos = Value::row({outer.numAt0(0) + B, outer.numAt0(1) + B, outer.numAt0(2) - 2 * B,
                                outer.numAt0(3) - B - T - m * M - k * K});
  return {pos, wind};
}

void cmp_screensetting(const std::string& fname) {
  // The cells follow the order of getborderwidth's result: border, title, menu bar, toolbar. The
  // field names must match kWindFields, or the file is refused when read back.
  const Value s = getborderwidth();
  const Value wind = Value::record({{"BorderWidth", s.cell(1)},
                                    {"TitleHeight", s.cell(2)},
                                    {"MenuHeight", s.cell(3)},
                                    {"ToolbarHeight", s.cell(4)}});
  rt::saveMat(extensie(fname, "mat"), {{"wind", wind}});
}

Value getborderwidth() {
  const gfx::Handle fig = gfx::figure({Value("Name"), Value("test")});
  try {
    gfx::set(fig, "Units", Value("pixels"));
    // Both bars must be off for the first reading, since each later size is the growth of the top
    // gap. Gaps of 30, 50 and 76 give title 30, menu bar 20 and toolbar 26.
    gfx::set(fig, {Value("ToolBar"), Value("none"), Value("MenuBar"), Value("none")});
    const Gaps bare = gaps(fig);
    const double title = whole(bare.top);
    printSize("Titleheight", title);
    const double border = whole(bare.left);
    printSize("Borderwidth", border);
    gfx::set(fig, "MenuBar", Value("figure"));
    const double menu = whole(gaps(fig).top - title);
    printSize("Menuheight", menu);
    gfx::set(fig, "ToolBar", Value("figure"));
    const double toolbar = whole(gaps(fig).top - title - menu);
    printSize("Toolbarheight", toolbar);
    gfx::deleteObject(fig);
    return Value::cellRow({Value(border), Value(title), Value(menu), Value(toolbar)});
  } catch (...) {
    gfx::deleteObject(fig);
    throw;
  }
}

void popuplocation(gfx::Handle win, const std::string& cornerArg) {
  const std::string corner = gfx::lower(cornerArg);
  // `left` puts the window's left edge at the pointer and `up` its upper edge, so "lu" hangs the
  // window to the lower right of the pointer.
  bool left, up;
  if (corner == "lu") {
    left = true, up = true;
  } else if (corner == "ld") {
    left = true, up = false;
  } else if (corner == "ru") {
    left = false, up = true;
  } else if (corner == "rd") {
    left = false, up = false;
  } else {
    throw rt::Error(": Invalid argument for input variable corner");
  }
  if (win == 0) win = gfx::gcf();
  const double w = screenWidth(), h = screenHeight();
  const std::vector<double> pl = gfx::get(0, "PointerLocation").toDoubles();
  const double px = pl[0] / w, py = pl[1] / h;

  const Value units = gfx::get(win, "Units");
  gfx::set(win, "Units", Value("normalized"));
  try {
    const std::vector<double> P = gfx::get(win, "Position").toDoubles();
    // Called for the decoration sizes alone; the position computed from this small rectangle is
    // dropped.
    const Value wind = windowpos(Value::row({0, 0, 0.1, 0.1}), Value::row({0, 0})).wind;
    const double B = wind.field("BorderWidth").scalarValue();
    const double T = wind.field("TitleHeight").scalarValue();
    // The outer rectangle as the measurements describe it: a border left, right and below,
    // the title height (top border included) above.
    const double outerW = P[2] + 2 * B / w;
    const double outerH = P[3] + (B + T) / h;
    // A window 0.3 wide with the pointer at 0.95 starts at min(0.95, 0.7) = 0.7 for a left corner.
    // For a right corner with the pointer at 0.2 it starts at max(0, -0.1) = 0.
    const double x = left ? std::min(px, 1 - outerW) : std::max(0.0, px - outerW);
    const double y = up ? std::max(0.0, py - outerH) : std::min(py, 1 - outerH);
    const Value pos = windowpos(Value::row({x, y, P[2], P[3]}), Value::row({0, 0})).pos;
    // Only the corner is taken from windowpos, which adds the left and lower borders. Width and
    // height come from P, so the client area keeps its size.
    gfx::set(win, "Position", Value::row({pos.numAt0(0), pos.numAt0(1), P[2], P[3]}));
  } catch (...) {
    gfx::set(win, "Units", units);
    throw;
  }
  gfx::set(win, "Units", units);
}

void popuplocation(const rt::ValueList& args) {
  const gfx::Handle win = args.empty() || args[0].isEmpty() ? 0 : args[0].scalarValue();
  const std::string corner = args.size() > 1 ? args[1].toString() : "lu";
  popuplocation(win, corner);
}

}  // namespace pelmora
