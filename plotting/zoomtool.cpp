/*
 * Gives an axes a zoom menu and a history of its limits. The state is one record per axes, kept in
 * the figure's "zoomdata" list and reached through getzoomdata and setzoomdata. zoomtool
 * dispatches on an action number: 1 runs install, which hangs callbacks on the menu and on the
 * axes or window, and several others call the same actions as the menu items. Such an action runs
 * between entryaction, which loads the record and the old limits, and exitaction, which extends
 * the history, updates synchronized axes, runs the configured commands and stores the record.
 */
#include "plotting/zoomtool.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/geometry.h"
#include "graphics/object.h"
#include "plotting/zoomtool_detail.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/registry.h"
#include "vokutils/console_log.h"
#include "vokutils/options.h"

namespace pelmora {

namespace zoomdetail {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

// The order x0, x1, y0, y1 is also the column order of ZmHistory and the index order of
// Entry::before.
Value limitsRow(Handle ax) {
  const Value xl = gfx::get(ax, "XLim"), yl = gfx::get(ax, "YLim");
  return Value::row({xl.numAt0(0), xl.numAt0(1), yl.numAt0(0), yl.numAt0(1)});
}

bool hasCommand(const Value& zm, const char* name) {
  return zm.isField(name) && !zm.field(name).isEmpty();
}

// An empty or blank command is skipped. Text is evaluated as a command and gets neither source nor
// event; any other value is called as a callback with both.
void runCommand(const Value& c, const Value& source, const Value& event) {
  if (c.isEmpty()) return;
  if (c.isChar()) {
    const std::string s = c.toString();
    if (s.find_first_not_of(" \t\r\n") == std::string::npos) return;
    rt::evalCommand(s);
    return;
  }
  rt::runCallback(c, {source, event}, rt::CommandContext{});
}

// Changes to the record reach the figure only when exitaction stores it. The limits have to be
// captured here, before the action alters them, since exitaction tells from them whether anything
// changed. Raises when the axes is gone or has no zoom tool.
Entry entryaction(Handle ax) {
  Value zm = getzoomdata(Value(ax));
  if (!zm.isStruct()) rt::raise("zoomtool: axes %s carry no zoom tool", rt::num2str(ax));
  return {ax, std::move(zm), limitsRow(ax)};
}

namespace {

void appendRow(Value& history, const Value& row) {
  history = history.isEmpty() ? row : rt::vertcat({history, row});
}

}  // namespace

// The limits are compared exactly. When all four are equal only the record is stored, so an action
// that changes nothing adds no history row and runs no command. Otherwise the order is history,
// synchronized axes, commands, storing: a command already sees the new limits on the synchronized
// axes, while the figure holds the record from before the action until the last step.
void exitaction(Entry& e) {
  const Value now = limitsRow(e.ax);
  const double* b = e.before.data<double>();
  const double* n = now.data<double>();
  if (n[0] != b[0] || n[1] != b[1] || n[2] != b[2] || n[3] != b[3]) {
    Value history = e.zm.field("ZmHistory");
    appendRow(history, now);
    e.zm.setField("ZmHistory", history);
    for (const char* f : {"xgca", "ygca"}) {
      if (!e.zm.isField(f)) continue;
      const Value& hs = e.zm.field(f);
      if (!hs.isNumeric()) continue;
      // The limits are set directly, without entryaction and exitaction, so axes that list each
      // other do not start a round of updates, and their own histories do not grow. Handles that
      // are gone or belong to no axes are passed over.
      for (std::size_t i = 0; i < hs.numel(); ++i) {
        const double h = hs.numAt0(i);
        if (!gfx::ishandle(h) || gfx::typeOf(h) != gfx::Type::Axes) continue;
        if (f[0] == 'x')
          gfx::set(h, "XLim", Value::row({n[0], n[1]}));
        else
          gfx::set(h, "YLim", Value::row({n[2], n[3]}));
      }
    }
    if (hasCommand(e.zm, "CallbackShift")) runCommand(e.zm.field("CallbackShift"));
    // With y unchanged, going from x 0..10 to 5..15 runs just the shift command, while going to
    // 0..5 changes the width from 10 to 5 and runs both.
    const bool rescaled = (n[1] - n[0]) != (b[1] - b[0]) || (n[3] - n[2]) != (b[3] - b[2]);
    if (rescaled && hasCommand(e.zm, "CallbackScale")) runCommand(e.zm.field("CallbackScale"));
  }
  setzoomdata(e.zm);
}

// Asks for a fixed aspect only when the first element is exactly 1; a missing or empty field means
// no.
bool fixedAspect(const Value& zm) {
  if (!zm.isField("fa_zoom")) return false;
  const Value& f = zm.field("fa_zoom");
  return !f.isEmpty() && f.isDenseNumberLike() && f.numAt0(0) == 1;
}

namespace {

void setLims(Handle ax, double x0, double x1, double y0, double y1) {
  gfx::set(ax, "XLim", Value::row({x0, x1}));
  gfx::set(ax, "YLim", Value::row({y0, y1}));
}

// Limits in automatic mode are worked out from the drawn objects when read.
void prepaxes(Handle ax) {
  for (const char* m : {"XLimMode", "YLimMode"})
    if (gfx::get(ax, m).toString() == "manual") gfx::set(ax, m, Value("auto"));
}

}  // namespace

void back(Handle ax) {
  Entry e = entryaction(ax);
  Value h = e.zm.field("ZmHistory");
  const std::size_t n = h.rows();
  if (n > 0) {
    // Values are stored column by column, so n + r is row r of the second column. With rows A, B,
    // C and the axes showing C, r is 1 and B is restored; keep is 1, so just A stays, and
    // exitaction appends B because the limits changed, which leaves A, B. With a single row r is
    // 0, and that row is applied again and kept.
    const std::size_t r = std::max<std::size_t>(n, 2) - 2;  // row max(n - 1, 1), 0-based
    setLims(ax, h.numAt0(r), h.numAt0(n + r), h.numAt0(2 * n + r), h.numAt0(3 * n + r));
    const std::size_t keep = std::max<std::size_t>(n, 3) - 2;
    std::vector<double> kept(4 * keep);
    for (std::size_t c = 0; c < 4; ++c)
      for (std::size_t i = 0; i < keep; ++i) kept[c * keep + i] = h.numAt0(c * n + i);
    e.zm.setField("ZmHistory", Value::matrix(keep, 4, kept));
  }
  exitaction(e);
}

// The limits fit what is drawn, kept to the on-screen aspect when asked, then fixed. The aspect
// is that of the axes on the screen in pixels, whatever the units of its Position.
void maximise(Handle ax) {
  Entry e = entryaction(ax);
  prepaxes(ax);
  // Has to follow prepaxes: read before it, manual limits would come back as they were instead of
  // fitting the drawing.
  const Value xl = gfx::get(ax, "XLim"), yl = gfx::get(ax, "YLim");
  double x0 = xl.numAt0(0), x1 = xl.numAt0(1), y0 = yl.numAt0(0), y1 = yl.numAt0(1);
  if (fixedAspect(e.zm)) {
    const gfx::Rect box = gfx::pixelPosition(ax);
    const double a = box.h / box.w;
    // An axes box without width gives an infinite or NaN ratio and one without height gives 0. The
    // fitted limits are then used as they are, since getsquare divides by the ratio.
    if (std::isfinite(a) && a > 0) {
      const ZoomBox z = getsquare(x0, y0, x1, y1, a);
      x0 = z.x0;
      x1 = z.x1;
      y0 = z.y0;
      y1 = z.y1;
    }
  }
  setLims(ax, x0, x1, y0, y1);
  exitaction(e);
}

void setLimits(Handle ax, const Value& xlim, const Value& ylim) {
  Entry e = entryaction(ax);
  // A NaN in the first element, or fewer than two elements, leaves that direction as it is, so
  // either range can be set alone.
  if (xlim.numel() >= 2 && !std::isnan(xlim.numAt0(0))) gfx::set(ax, "XLim", xlim);
  if (ylim.numel() >= 2 && !std::isnan(ylim.numAt0(0))) gfx::set(ax, "YLim", ylim);
  exitaction(e);
}

}  // namespace zoomdetail

namespace {

using gfx::Handle;
using rt::Value;
using rt::ValueList;
using namespace zoomdetail;

constexpr const char* kZoomData = "zoomdata";

// The axes an action works on: the "axes" option, or the current axes when it is empty.
Handle actionAxes(const ValueList& pairs) {
  Value opt = Value::record({{"axes", Value()},
                             {"xlim", Value::row({NAN, NAN})},
                             {"ylim", Value::row({NAN, NAN})},
                             {"xtrspace", Value(0.1)}});
  opt = varargin2struct(opt, {"axes", "xlim", "ylim", "xtrspace"}, pairs);
  const Value& ax = opt.field("axes");
  if (ax.isEmpty()) return gfx::gca();
  // The order of the tests matters: the value is read as a scalar only once it is known to have
  // one element, and its type is asked only once the handle is known to be live.
  if (!(ax.isNumeric() && ax.numel() == 1) || !gfx::ishandle(ax.scalarValue()) ||
      gfx::typeOf(ax.scalarValue()) != gfx::Type::Axes)
    throw rt::Error("zoomtool: the option axes must be the handle of an axes");
  return ax.scalarValue();
}

// Callbacks receive source and event first, so an axes bound to a callback arrives at index 2.
// Only the form of the argument is tested here; for the menu actions entryaction then raises if
// the handle carries no zoom tool.
Handle axesArg(const ValueList& a, std::size_t i) {
  if (a.size() <= i || !(a[i].isNumeric() && a[i].numel() == 1))
    throw rt::Error("zoomtool: the option axes must be the handle of an axes");
  return a[i].scalarValue();
}

void clearHistory(Handle ax) {
  Entry e = entryaction(ax);
  // The history restarts with the present limits as its one row, so that Back still has a row to
  // apply. The limits themselves do not change, and exitaction just stores the record.
  e.zm.setField("ZmHistory", limitsRow(ax));
  exitaction(e);
}

// Maximise X keeps the y limits, Maximise Y the x limits; neither keeps an aspect.
void maximiseAxis(Handle ax, char axis) {
  Entry e = entryaction(ax);
  // Both old ranges are read first because prepaxes releases both. The chosen range is then read
  // in automatic mode and set again, which fixes the fitted values, and the other one gets its old
  // limits back.
  const Value xb = gfx::get(ax, "XLim"), yb = gfx::get(ax, "YLim");
  prepaxes(ax);
  if (axis == 'x') {
    gfx::set(ax, "XLim", gfx::get(ax, "XLim"));
    gfx::set(ax, "YLim", yb);
  } else {
    gfx::set(ax, "YLim", gfx::get(ax, "YLim"));
    gfx::set(ax, "XLim", xb);
  }
  exitaction(e);
}

void zoomOut(Handle ax, double f) {
  Entry e = entryaction(ax);
  const double* b = e.before.data<double>();
  // Each side moves out by f times the range, so the range is multiplied by 1 + 2f: with f = 1,
  // 0..10 becomes -10..20. Both sizes come from the limits saved at entry.
  const double w = b[1] - b[0], h = b[3] - b[2];
  gfx::set(ax, "XLim", Value::row({b[0] - f * w, b[1] + f * w}));
  gfx::set(ax, "YLim", Value::row({b[2] - f * h, b[3] + f * h}));
  exitaction(e);
}

// Declared ahead because the Dump item created in keep calls it.
void dump(Handle ax);

void keep(Handle ax) {
  Entry e = entryaction(ax);
  const Handle menu = e.zm.field("MainMenu").scalarValue();
  const double wnr = e.zm.field("wnr").scalarValue();
  std::vector<double> extra;
  // wnr is the number the next Keep item gets. At 1 there is none yet, so the Dump item is created
  // and starts the list; later calls extend the stored list. Dump is thus deleted together with
  // the kept ranges.
  if (wnr == 1) {
    const Handle d =
        gfx::uimenu({Value("Parent"), Value(menu), Value("Label"), Value("Dump"),
                     Value("Separator"), Value("on"), Value("Callback"),
                     gfx::callback("zoomtool_7", [](const ValueList& a) { dump(axesArg(a, 2)); },
                                   {Value(ax)})});
    extra.push_back(d);
  } else {
    extra = e.zm.field("xtrmenu").toDoubles();
  }
  // The limits of this moment are bound to the item and come back as arguments 3 and 4, behind
  // source, event and axes. Later zooming does not alter them.
  const Value xl = gfx::get(ax, "XLim"), yl = gfx::get(ax, "YLim");
  const Handle k =
      gfx::uimenu({Value("Parent"), Value(menu), Value("Label"),
                   Value("Keep(" + rt::num2str(Value(wnr)).toString() + ")"), Value("Callback"),
                   gfx::callback("zoomtool_11",
                                 [](const ValueList& a) {
                                   setLimits(axesArg(a, 2), gfx::arg(a, 3), gfx::arg(a, 4));
                                 },
                                 {Value(ax), xl, yl})});
  extra.push_back(k);
  e.zm.setField("xtrmenu", Value::row(extra));
  e.zm.setField("wnr", Value(wnr + 1));
  exitaction(e);
}

void dump(Handle ax) {
  Entry e = entryaction(ax);
  gfx::deleteObjects(e.zm.field("xtrmenu"));
  e.zm.setField("xtrmenu", Value());
  // The number has to return to 1 together with the emptied list, otherwise the next keep would
  // create no Dump item.
  e.zm.setField("wnr", Value(1));
  exitaction(e);
}

// The x-range selection: the range selector of the current axes reports its range as
// zoomtool(15, lower x, upper x).
void xmovie(Handle ax) {
  Entry e = entryaction(ax);
  rt::Console::line("drag to select x range");
  const Handle fig = e.zm.field("ZmW").scalarValue();
  // Read before the crosshair is set, since this name goes into the record and into the cancel
  // command below.
  const std::string pointer = gfx::get(fig, "Pointer").toString();
  e.zm.setField("Pointer", Value(pointer));
  gfx::set(fig, "Pointer", Value("crosshair"));
  const Value item = gfx::gcbo();
  // When a menu item started the selection, that item becomes its own cancel item: its command
  // removes the selector, then restores label, callback and pointer. Without a callback object no
  // item is changed.
  if (item.numel() == 1 && gfx::ishandle(item.scalarValue()) &&
      gfx::typeOf(item.scalarValue()) == gfx::Type::UIMenu)
    gfx::set(
        item.scalarValue(),
        {Value("Label"), Value("Cancel Xmovie"), Value("Callback"),
         Value("rbline(0),set(gcbo,'lab','Xmovie','callb','zoomtool(14)'),set(gcbf,'pointer','" +
               pointer + "')")});
  rt::Registry::feval("rbline", {Value("hor"), Value("zoomtool(15)")}, 0);
  exitaction(e);
}

void execCallbackRef(const ValueList& a) {
  // Indices 2 and 3 hold the commands bound in install: the figure's earlier resize callback,
  // which runs first, and the scale command.
  const Value &src = gfx::arg(a, 0), &evt = gfx::arg(a, 1);
  if (a.size() > 2) runCommand(a[2], src, evt);
  if (a.size() > 3) runCommand(a[3], src, evt);
}

// The figure defaults to the one that holds the chosen axes, so naming only the axes passes the
// figure test in install. Options such as move and scale get no default here, which is how given
// can tell that they were not supplied.
Value emptyopt(const Value& given) {
  const bool hasAxes = given.isStruct() && given.isField("axes") && !given.field("axes").isEmpty();
  const Handle ax = hasAxes ? Handle(given.field("axes").scalarValue()) : gfx::gca();
  return Value::record({{"axes", Value(ax)},
                        {"figure", Value(gfx::figureOf(ax))},
                        {"visible", Value("on")},
                        {"label", Value("Zoom")},
                        {"parent", Value("axes")},
                        {"boxcolor", Value::row({0, 0, 0})}});
}

bool given(const Value& opt, const char* name) {
  return opt.isField(name);
}

Value install(const Value& zoomopt) {
  const Value opt = copystructure(zoomopt.isStruct() ? zoomopt : Value(), emptyopt(zoomopt));
  const Value axv = opt.field("axes"), figv = opt.field("figure");
  if (!(axv.isNumeric() && axv.numel() == 1) || !gfx::ishandle(axv.scalarValue()) ||
      gfx::typeOf(axv.scalarValue()) != gfx::Type::Axes)
    throw rt::Error("zoomtool: the option axes must be the handle of an axes");
  const Handle ax = axv.scalarValue();
  const Handle fig = figv.isNumeric() && figv.numel() == 1 ? Handle(figv.scalarValue()) : 0;
  if (fig != gfx::figureOf(ax))
    throw rt::Error("zoomtool: the option figure must be the figure that holds the axes");

  // Removing an earlier installation first leaves the axes with one menu and one record. The axes
  // and figure options are checked before this point, so a wrong one raises while the old tool is
  // still in place.
  uninstallzoom(ax);

  // Deleting the axes thereby removes its menu and its record as well.
  gfx::set(
      ax, "DeleteFcn",
      Value::cellRow({gfx::callback("uninstallzoom",
                                    [](const ValueList& a) { uninstallzoom(axesArg(a, 2)); }, {}),
                      Value(ax)}));
  gfx::set(ax, "Interruptible", Value("on"));
  gfx::set(fig, "Interruptible", Value("on"));
  // Becomes the first history row, so that Back can lead to the limits at installation.
  const Value history = limitsRow(ax);

  const Handle menu = gfx::uimenu({Value("Parent"), Value(fig), Value("Label"), opt.field("label"),
                                   Value("Visible"), opt.field("visible")});

  const bool window = opt.field("parent").isChar() && opt.field("parent").toString() == "window";
  const Value mouse = Value::cellRow(
      {gfx::callback("zoom_mouse", [](const ValueList& a) { zoom_mouse(axesArg(a, 2)); }, {}),
       Value(ax)});
  // With parent "window" presses are taken from the whole figure, otherwise from the axes alone.
  // The choice is stored in the record, because uninstallzoom has to clear the same property.
  gfx::set(window ? fig : ax, window ? "WindowButtonDownFcn" : "ButtonDownFcn", mouse);

  struct Item {
    const char* label;
    const char* name;
    std::function<void(const ValueList&)> op;
    bool separator = false;
  };
  auto zoomOutItem = [](double f) {
    return [f](const ValueList& a) { zoomOut(axesArg(a, 2), f); };
  };
  const Item items[] = {
      {"Back", "zoomtool_3", [](const ValueList& a) { back(axesArg(a, 2)); }},
      {"Maximise", "zoomtool_31", [](const ValueList& a) { maximise(axesArg(a, 2)); }},
      {"Maximise_X", "zoomtool_32", [](const ValueList& a) { maximiseAxis(axesArg(a, 2), 'x'); }},
      {"Maximise_Y", "zoomtool_33", [](const ValueList& a) { maximiseAxis(axesArg(a, 2), 'y'); }},
      {"Clear History", "zoomtool_4", [](const ValueList& a) { clearHistory(axesArg(a, 2)); }},
      {"Keep", "zoomtool_5", [](const ValueList& a) { keep(axesArg(a, 2)); }},
      {"Zoom out (20%)", "zoomtool_10", zoomOutItem(0.1874), true},
      {"Zoom out (40%)", "zoomtool_10", zoomOutItem(0.4142)},
      {"Zoom out (200%)", "zoomtool_10", zoomOutItem(1)},
      {"Zoom out (400%)", "zoomtool_10", zoomOutItem(3)},
  };
  // The axes is bound to each item, so these act on this axes whichever one is current when they
  // are chosen.
  for (const Item& it : items)
    gfx::uimenu({Value("Parent"), Value(menu), Value("Label"), Value(it.label), Value("Separator"),
                 Value(it.separator ? "on" : "off"), Value("Callback"),
                 gfx::callback(it.name, it.op, {Value(ax)})});

  // A shift command "on" asks for the x-range item instead of naming a command to run.
  Value move = given(opt, "move") ? opt.field("move") : Value("");
  // Unlike the items above, this one holds command text without an axes, so it works on the axes
  // that is current when it is chosen. The option is emptied afterwards, otherwise exitaction
  // would evaluate the word "on" as a command.
  if (move.isChar() && move.toString() == "on") {
    gfx::uimenu({Value("Parent"), Value(menu), Value("Label"), Value("Xmovie"), Value("Callback"),
                 Value("zoomtool(14)")});
    move = Value("");
  }

  Value scale = Value("");
  if (given(opt, "scale")) {
    scale = opt.field("scale");
    // The present resize callback is carried inside the new one, so a resize runs both. The same
    // scale command also goes into CallbackScale, where exitaction runs it after a change of
    // range.
    const Value old = gfx::get(fig, "ResizeFcn");
    gfx::set(fig, "ResizeFcn",
             Value::cellRow({gfx::callback("exec_callback", execCallbackRef, {}), old, scale}));
  }

  const Value zm =
      Value::record({{"boxcolor", opt.field("boxcolor")},
                     {"wnr", Value(1)},
                     {"xtrmenu", Value()},
                     {"ZmAx", Value(ax)},
                     {"ZmW", Value(fig)},
                     {"ZmHistory", history},
                     {"MainMenu", Value(menu)},
                     {"parent", Value(window ? "window" : "axes")},
                     {"xgca", given(opt, "xsync") ? opt.field("xsync") : Value()},
                     {"ygca", given(opt, "ysync") ? opt.field("ysync") : Value()},
                     {"CallbackScale", scale},
                     {"CallbackShift", move},
                     {"leftclick", given(opt, "leftclick") ? opt.field("leftclick") : Value("")},
                     {"fa_zoom", given(opt, "fa_zoom") ? opt.field("fa_zoom") : Value(0)}});
  setzoomdata(zm);
  return Value(menu);
}

std::string actionText(const Value& v) {
  if (v.isChar()) return v.toString();
  return rt::num2str(v).toString();
}

}  // namespace

// Returns an empty value for a dead handle or an axes without the tool instead of raising;
// entryaction turns that into an error.
Value getzoomdata(const Value& axes) {
  if (!(axes.isNumeric() && axes.numel() == 1) || !gfx::ishandle(axes.scalarValue())) return {};
  const Handle ax = axes.scalarValue();
  const Handle fig = gfx::figureOf(ax);
  if (fig == 0 || !gfx::isappdata(fig, kZoomData)) return {};
  const Value list = gfx::getappdata(fig, kZoomData);
  if (!list.isStruct() || list.isEmpty() || !list.isField("axeshandle")) return {};
  for (std::size_t i = 1; i <= list.numel(); ++i) {
    const Value& h = list.field("axeshandle", i);
    if (h.isNumeric() && h.numel() == 1 && h.scalarValue() == ax) return list.field("zmdata", i);
  }
  return {};
}

// The record itself names its axes and figure. An existing entry of the axes is replaced in place
// and a new one is appended otherwise, which keeps one entry per axes. Nothing is stored when the
// figure is gone.
void setzoomdata(const Value& zmdata) {
  const double ax = zmdata.field("ZmAx").scalarValue();
  const Handle fig = zmdata.field("ZmW").scalarValue();
  if (!gfx::ishandle(fig)) return;
  const Value entry = Value::record({{"axeshandle", Value(ax)}, {"zmdata", zmdata}});
  Value list = gfx::isappdata(fig, kZoomData) ? gfx::getappdata(fig, kZoomData) : Value();
  if (list.isStruct() && !list.isEmpty() && list.isField("axeshandle")) {
    for (std::size_t i = 1; i <= list.numel(); ++i) {
      const Value& h = list.field("axeshandle", i);
      if (h.isNumeric() && h.numel() == 1 && h.scalarValue() == ax) {
        list.setField("zmdata", zmdata, i);
        gfx::setappdata(fig, kZoomData, list);
        return;
      }
    }
    list = rt::horzcat({list, entry});
  } else {
    list = entry;
  }
  gfx::setappdata(fig, kZoomData, list);
}

// Runs before each installation and again when the axes is deleted, so finding no tool is a normal
// case and returns without a change. The list is split into this axes' record, which tells what to
// take down, and the entries of other axes, which are written back.
void uninstallzoom(Handle ax) {
  const Handle fig = gfx::figureOf(ax);
  if (fig == 0 || !gfx::isappdata(fig, kZoomData)) return;
  const Value list = gfx::getappdata(fig, kZoomData);
  if (!list.isStruct() || list.isEmpty() || !list.isField("axeshandle")) return;
  Value zm;
  ValueList kept;
  for (std::size_t i = 1; i <= list.numel(); ++i) {
    const Value& h = list.field("axeshandle", i);
    if (h.isNumeric() && h.numel() == 1 && h.scalarValue() == ax) {
      if (!zm.isStruct()) zm = list.field("zmdata", i);
    } else {
      // structElement0 counts from 0 while field counts from 1, hence i - 1.
      kept.push_back(list.structElement0(i - 1));
    }
  }
  if (!zm.isStruct()) return;
  const Value& menu = zm.field("MainMenu");
  if (menu.numel() == 1 && gfx::ishandle(menu.scalarValue())) gfx::deleteObject(menu.scalarValue());
  const bool window = zm.field("parent").isChar() && zm.field("parent").toString() == "window";
  if (window)
    gfx::set(fig, "WindowButtonDownFcn", Value());
  else if (gfx::ishandle(ax))
    gfx::set(ax, "ButtonDownFcn", Value());
  const Handle home = zm.field("ZmW").scalarValue();
  // When the last entry goes, the list becomes an empty value, which the isStruct tests in the
  // readers take as no tool installed.
  if (gfx::ishandle(home))
    gfx::setappdata(home, kZoomData, kept.empty() ? Value() : rt::horzcat(kept));
}

// a is height over width. The box grows about its centre and is not cut: corners (0, 0) and (2, 4)
// with a = 0.5 have half sizes 1 and 2, so w = max(1, 4) = 4 and h = max(0.5, 2) = 2, which gives
// x -3..5 and y 0..4. The corners may come in either order, and a must be above zero.
ZoomBox getsquare(double px, double py, double qx, double qy, double a) {
  const double mx = (px + qx) / 2, my = (py + qy) / 2;
  const double hw = std::fabs(px - qx) / 2, hh = std::fabs(py - qy) / 2;
  const double w = std::max(hw, hh / a), h = std::max(hw * a, hh);
  const double llx = mx - w, lly = my - h;
  return {llx, 2 * mx - llx, lly, 2 * my - lly};
}

Value zoomtool(const ValueList& args) {
  const Value value = args.empty() ? Value(1) : args[0];
  const bool number = value.isNumeric() && value.numel() == 1;
  // Anything but a single number becomes NaN, which equals no action number.
  const double v = number ? value.scalarValue() : NAN;
  if (number && v == 1) return install(args.size() > 1 ? args[1] : Value());
  if (number && (v == 3 || v == 3.1 || v == 4 || v == 14 || v == 18)) {
    // A call without arguments counts as action 1 and has returned already, so there is a first
    // argument to skip here.
    const Handle ax = actionAxes(ValueList(args.begin() + 1, args.end()));
    if (v == 18) return getzoomdata(Value(ax));
    if (v == 3)
      back(ax);
    else if (v == 3.1)
      maximise(ax);
    else if (v == 4)
      clearHistory(ax);
    else
      xmovie(ax);
    return Value(0);
  }
  dprintf("Optie %s nog niet aanwezig", actionText(value));
  return {};
}

}  // namespace pelmora
