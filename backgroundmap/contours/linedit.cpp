/*
 * Runs an editing session for one contour on a host axes. linedit dispatches on a mode text:
 * `install` opens the editor and blocks until its window is gone, while the window modes act on
 * the editor window found by its tag. The session's state is an undo store in that window's user
 * data, and display redraws list, lines and entry field from the store's `data`. The outcome
 * travels through the global GLOBALRETURNVALUE, which install clears first and closereq fills.
 * openEditor and closeEditor form a pair that must stay balanced on failure too.
 */
#include "backgroundmap/contours/linedit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "backgroundmap/contours/linedit_edit.h"
#include "backgroundmap/contours/linedit_panels.h"
#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/waiting.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "runtime/strings.h"
#include "runtime/textscan.h"
#include "vokutils/console_log.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/suspend.h"
#include "vokutils/undo.h"
#include "vokutils/vokparse.h"
#include "vokutils/windows.h"

namespace pelmora {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

namespace contour_editor {

namespace {

// An empty field gives 0, which stands for no handle.
Handle handleField(const Value& ud, const char* name) {
  const Value& v = ud.field(name);
  return v.isEmpty() ? 0 : v.numAt0(0);
}

// The number format of the point list and the entry field, chosen by the largest absolute
// coordinate: "%.4f ", "%.3f ", "%.2f " or "%<N>.0f " with N the number of digits.
struct Format {
  // A width above 0 selects whole numbers and leaves `decimals` unused.
  int width = 0;
  int decimals = 4;
  std::string conversion() const {
    return width > 0 ? "%" + std::to_string(width) + ".0f "
                     : "%." + std::to_string(decimals) + "f ";
  }
};

Format formatFor(const Value& xy) {
  double MX = 0;
  const std::size_t n = xy.numel();
  // A double matrix is read through its pointer, which spares a call per element; other number
  // types go through numAt0.
  const double* d = xy.isDouble() ? xy.data<double>() : nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = std::abs(d ? d[i] : xy.numAt0(i));
    if (v > MX) MX = v;  // NaN never compares larger
  }
  // One format serves the whole list, so the largest value decides for all. 123456 has a log10 of
  // about 5.09, rounded up to a width of 6. The limits are strict: exactly 10000 still gets two
  // decimals and exactly 10 gets four.
  Format f;
  if (MX > 10000)
    f.width = static_cast<int>(std::ceil(std::log10(MX))), f.decimals = 0;
  else if (MX > 100)
    f.decimals = 2;
  else if (MX > 10)
    f.decimals = 3;
  return f;
}

// One number written by the format, blank included; finite numbers take the fast path, the rest
// the run-time's own conversion (NaN, Inf).
void appendNumber(std::string& out, const Format& f, double v) {
  if (!std::isfinite(v)) {
    out += rt::sprintf(f.conversion(), {Value(v)});
    return;
  }
  // Large enough for the longest finite double: 309 digits, sign, point, four decimals and the
  // blank make 316 characters.
  char buf[400];
  // Both calls must write what conversion() describes, otherwise finite numbers and NaN would be
  // laid out differently within one list.
  const int n = f.width > 0 ? std::snprintf(buf, sizeof buf, "%*.0f ", f.width, v)
                            : std::snprintf(buf, sizeof buf, "%.*f ", f.decimals, v);
  out.append(buf, n > 0 ? static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)) : 0);
}

// Gives row numbers counted from 1, in the list's order. They are not checked against the number
// of points, so each caller has to do that.
std::vector<std::size_t> selection(Handle hlist) {
  std::vector<std::size_t> rows;
  const Value v = gfx::get(hlist, "Value");
  for (std::size_t i = 0; i < v.numel(); ++i)
    if (v.numAt0(i) >= 1) rows.push_back(static_cast<std::size_t>(v.numAt0(i)));
  return rows;
}

Value rowOf(const std::vector<double>& v) {
  return v.empty() ? Value() : Value::row(std::span<const double>(v));
}

// Widens the editor window, keeping its right edge, when the point list needs more room.
void widenFor(Handle HWIN, Handle hlist, const Value& C) {
  const double need = getuicpos(hlist).numAt0(2) + C.field("LMARGE").scalarValue() +
                      C.field("RMARGE").scalarValue() + 4;
  Value pos = gfx::get(HWIN, "Position");
  const double w = pos.numAt0(2);
  if (need <= w) return;
  // Position holds left, bottom, width and height. With left 900, width 300 and a need of 340,
  // left becomes 860 and the right edge stays at 1200.
  pos.setNumAt0(0, pos.numAt0(0) - (need - w));
  pos.setNumAt0(2, need);
  gfx::set(HWIN, "Position", pos);
  vokresize(HWIN);
}

}  // namespace

// Other objects with the same tag are passed over. A result of 0 means that no editor is open.
Handle editorWindow() {
  const std::vector<Handle> hs = gfx::findByTag(kWinTag, 0, true);
  for (Handle h : hs)
    if (gfx::typeOf(h) == gfx::Type::Figure) return h;
  return 0;
}

void display(const Value& ud) {
  const Handle hlist = handleField(ud, "xylist");
  // Without its list the record has no window left to fill.
  if (!gfx::ishandle(hlist)) return;
  const Handle HWIN = gfx::figureOf(hlist);
  const Value C = legendaconstantes();
  gfx::figure(HWIN);

  const Value& cntr = ud.field("cntr");
  const Value& xy = cntr.field("xy");
  const std::size_t N = xy.isEmpty() ? 0 : xy.rows();
  const Format f = formatFor(xy);

  // The point list, filled in one go.
  std::vector<std::string> rows(N);
  std::vector<double> xs(N), ys(N);
  for (std::size_t i = 0; i < N; ++i) {
    xs[i] = xy.numAt0(i);
    ys[i] = xy.numAt0(N + i);
    appendNumber(rows[i], f, xs[i]);
    appendNumber(rows[i], f, ys[i]);
  }
  gfx::set(hlist, "String", Value::cellstr(rows));
  widenFor(HWIN, hlist, C);

  const Handle line = handleField(ud, "line"), markers = handleField(ud, "markers");
  // The contour lies at height 999 and the selection marks below at 1000, so the marks stay above
  // the contour and both above map objects of lower height.
  gfx::set(line,
           {"XData", rowOf(xs), "YData", rowOf(ys), "ZData", rowOf(std::vector<double>(N, 999))});

  // The selection: within the points, the last point when none is left.
  std::vector<std::size_t> vl;
  // The list may still name rows that no longer exist. With rows 4 and 5 selected and 4 points
  // left, row 4 remains; with 3 points left neither does, and row 3 is selected instead.
  if (N > 0)
    for (std::size_t r : selection(hlist))
      if (r <= N) vl.push_back(r);
  if (vl.empty() && N > 0) vl.push_back(N);
  gfx::set(hlist, "Value", rowOf(std::vector<double>(vl.begin(), vl.end())));

  std::vector<double> mx, my;
  for (std::size_t r : vl) {
    mx.push_back(xs[r - 1]);
    my.push_back(ys[r - 1]);
  }
  gfx::set(markers, {"XData", rowOf(mx), "YData", rowOf(my), "ZData",
                     rowOf(std::vector<double>(vl.size(), 1000))});

  // The rubber band's anchors: the last selected point and its successor.
  Value px, py, nx, ny;
  // `last` counts from 1, so index last - 1 is the point itself and index last its successor. At
  // the end of the contour the successor stays empty; without points all four values do.
  if (!vl.empty()) {
    const std::size_t last = vl.back();
    px = Value(xs[last - 1]);
    py = Value(ys[last - 1]);
    if (last < N) {
      nx = Value(xs[last]);
      ny = Value(ys[last]);
    }
  }
  // All four are written, empty ones included, so that no anchor of an earlier selection lingers.
  rt::Globals::set("udataprevx", px);
  rt::Globals::set("udataprevy", py);
  rt::Globals::set("udatanextx", nx);
  rt::Globals::set("udatanexty", ny);

  // The entry field: the selected points as "x,y;" pairs.
  std::string entry;
  for (std::size_t r : vl) {
    appendNumber(entry, f, xs[r - 1]);
    entry += ',';
    appendNumber(entry, f, ys[r - 1]);
    entry += ';';
  }
  // Removes the closing semicolon. Points (1.5, 2) and (3, 4) give "1.5000 ,2.0000 ;3.0000 ,4.0000
  // ", which editxy can read back because it turns both separators into blanks.
  if (!entry.empty()) entry.pop_back();
  gfx::set(handleField(ud, "xyedit"), "String", Value(entry));

  gfx::set(handleField(ud, "xytitle"), "String", cntr.field("name"));
  const Value& lineopt = cntr.field("lineopt");
  gfx::set(line, {lineopt});
  // Each option's control is found by its tag, "LINE" followed by the key, so Color is shown in
  // LINEColor.
  for (const std::string& k : lineopt.fieldNames()) {
    const Value h = gch(Value("LINE" + k), HWIN);
    // A control that is missing or does not take its value is reported on the console with its
    // handle, the message and the key. The loop then goes on, so one bad option does not keep the
    // others from being shown.
    try {
      if (h.isEmpty()) throw rt::Error("No control for the line option");
      vokparse(h.numAt0(0), lineopt.field(k));
    } catch (const rt::Error& e) {
      rt::Console::line(h.isEmpty() ? std::string("[]") : rt::num2str(h).toString());
      rt::Console::line(e.message());
      rt::Console::line(k);
    }
  }
}

// The window is built invisible, given its final width once the parts have reported theirs, and
// only then shown, so the user does not see it being assembled.
Handle create_fig(const Value& C) {
  // An editor window left over is closed first. Its close request may be switched off (every
  // window is suspended while an editor opens), so it is deleted.
  while (const Handle old = editorWindow()) gfx::deleteObject(old);
  const Value D = dutch();
  const ValueList placed =
      rt::Registry::feval("windowpos", {Value::row({0.75, 0.5, 0.25, 0.5}), Value::row({0, 0})}, 1);
  const Handle HWIN = gfx::figure({"Tag",
                                   kWinTag,
                                   "Name",
                                   D.field("title"),
                                   "MenuBar",
                                   "none",
                                   "NumberTitle",
                                   "off",
                                   "Resize",
                                   "off",
                                   "Color",
                                   C.field("FRAMECOLOR"),
                                   "HandleVisibility",
                                   C.field("HANDLEVIS"),
                                   "CloseRequestFcn",
                                   "linedit closereq",
                                   "Visible",
                                   "off",
                                   "Units",
                                   "normalized",
                                   "Position",
                                   placed.at(0)});
  // The window was placed in fractions of the screen; the frames and the width computed below are
  // in pixels.
  gfx::set(HWIN, "Units", "pixels");
  const Handle h_all = vokcreateframe(HWIN, {"splithor", 0});
  const double W1 = define_toolbar(C, D, h_all);
  const LineOptionsFrame lo = define_lineopt(C, h_all);
  define_contourdata(C, D, h_all);
  define_buttons(C, D, h_all, lo.frame);
  const double W = std::max(W1, lo.width);
  Value pos = gfx::get(HWIN, "Position");
  // Keeps the right edge while the width changes: left 960 and width 320 with W = 250 give left
  // 1030, and the edge stays at 1280.
  pos.setNumAt0(0, pos.numAt0(0) + pos.numAt0(2) - W);
  pos.setNumAt0(2, W);
  gfx::set(HWIN, "Position", pos);
  // The resize callback is attached only now that the frames exist. The explicit call after it
  // performs the first layout.
  gfx::set(HWIN, {"Visible", "on", "ResizeFcn",
                  gfx::callback("vokresize", [](Handle src) { vokresize(gfx::figureOf(src)); })});
  vokresize(HWIN);
  return HWIN;
}

namespace {

// Deletes what the editor drew and built; each part only when it is still there. A window
// number is reused once its window is gone, so the editor window is known by its tag; one that
// failed while it was being built is found the same way.
void dropEditor(const Takeover& t) {
  const bool ours = gfx::ishandle(t.hwin) && gfx::get(t.hwin, "Tag").toString() == kWinTag;
  // The window must go before the lines. Deleting the contour line runs `linedit deleteline`,
  // which then finds no editor window and returns.
  if (const Handle w = ours ? t.hwin : editorWindow()) gfx::deleteObject(w);
  for (std::size_t i = 0; i < t.lines.numel(); ++i)
    if (gfx::ishandle(t.lines.numAt0(i))) gfx::deleteObject(t.lines.numAt0(i));
  if (t.drawcontext != 0 && gfx::ishandle(t.drawcontext)) gfx::deleteObject(t.drawcontext);
}

Value menuItem(Handle parent, const char* label, const Value& action, const Value& handlevis,
               bool separator = false) {
  return Value(gfx::uimenu({"Parent", parent, "Label", label, "Callback", action,
                            "HandleVisibility", handlevis, "Separator", separator ? "on" : "off"}));
}

// Steps after the suspension: the editor window, the record, the lines, the context menu, the
// store, draw mode and the first display. Fills `t` as it goes, so that a failure can undo it.
// Whether the contour handed to the editor brings its own line colour.
bool hasStoredColour(const Value& record) {
  // The tests are ordered so that each guards the next. A Color field that is present but empty
  // counts as no colour.
  return record.isStruct() && !record.isEmpty() && record.isField("lineopt") &&
         record.field("lineopt").isStruct() && record.field("lineopt").isField("Color") &&
         !record.field("lineopt").field("Color").isEmpty();
}

// Checks the shape only, not the range. A colour given as text is refused, because the caller
// needs three channels to compute with.
bool isColour(const Value& c) {
  return c.isDenseNumberLike() && !c.isChar() && c.numel() == 3;
}

// The colour of the line option table that shows on the axes' background: yellow on a dark
// map, black on a light one.
std::string colourOnBackground(Handle axes) {
  const Value bg = axesBackground(axes);
  if (!isColour(bg)) return "black";
  // A weighted sum of red, green and blue whose weights add up to 1. Pure blue gives 0.114 and
  // therefore yellow, pure green gives 0.587 and therefore black.
  const double luminance = 0.299 * bg.numAt0(0) + 0.587 * bg.numAt0(1) + 0.114 * bg.numAt0(2);
  return luminance < 0.5 ? "yellow" : "black";
}

void build(Takeover& t, Handle editaxes, Handle editwin, const Value& zoomfunwin,
           const Value& zoomfunax, const Value& record, const std::string& newColour) {
  const Value C = legendaconstantes();
  const Value D = dutch();
  gfx::set(editaxes, "HitTest", "on");
  gfx::set(editwin, {drawpointer()});
  t.hwin = create_fig(C);
  const Handle HWIN = t.hwin;

  // Starts from the empty contour and lays over it what the record brings, so missing parts keep
  // their defaults.
  Value cntr = emptycntr();
  if (record.isStruct() && !record.isEmpty()) {
    if (record.isField("name")) cntr.setField("name", record.field("name"));
    if (record.isField("xy") && !record.field("xy").isEmpty()) {
      const Value& xy = record.field("xy");
      // Every edit works on rows of two coordinates.
      if (!xy.isDenseNumberLike() || xy.ndims() != 2 || xy.cols() != 2)
        throw rt::Error("Contour points must be a matrix of two columns (x, y)");
      cntr.setField("xy", xy.as(rt::ClassId::Double));
    }
    if (record.isField("lineopt") && record.field("lineopt").isStruct()) {
      const Value& given = record.field("lineopt");
      // The loop runs over the keys of the empty contour, not over the given ones, so foreign keys
      // do not enter the record.
      Value lineopt = cntr.field("lineopt");
      for (const std::string& k : lineopt.fieldNames())
        if (given.isField(k)) lineopt.setField(k, given.field(k));
      cntr.setField("lineopt", lineopt);
    }
  }
  // A contour without a colour of its own is drawn in one that shows on the map beneath it.
  if (!hasStoredColour(record)) {
    Value lineopt = cntr.field("lineopt");
    lineopt.setField("Color", Value(newColour));
    cntr.setField("lineopt", lineopt);
  }

  const Value handlevis = C.field("HANDLEVIS");
  // The DeleteFcn ties the session to this line: if something else deletes it, the editor window
  // goes too and the wait in install ends.
  const Handle line = gfx::line({"Parent", editaxes, "XData", Value(), "YData", Value(),
                                 "LineWidth", 2, "DeleteFcn", "linedit deleteline;"});
  const Handle markers =
      gfx::line({"Parent", editaxes, "XData", Value(), "YData", Value(), "LineWidth", 2,
                 "LineStyle", "none", "Marker", "o", "Color", "r"});
  // With HitTest off the dotted line does not catch clicks meant for what lies beneath it.
  const Handle pointer =
      gfx::line({"Parent", editaxes, "XData", Value(), "YData", Value(), "LineWidth", 1,
                 "LineStyle", ":", "Color", "k", "EraseMode", "xor", "HitTest", "off"});
  t.lines = Value::row({line, markers, pointer});
  // Clears what an earlier session may have left, before the first display sets the anchors anew.
  rt::Globals::set("udataprevx", Value());
  rt::Globals::set("udataprevy", Value());
  rt::Globals::set("udatanextx", Value());
  rt::Globals::set("udatanexty", Value());

  t.drawcontext = gfx::uicontextmenu({"Parent", editwin});
  const Handle cm = t.drawcontext;
  menuItem(cm, "Contour sluiten en toepassen", cbWithText("closeandapply", closeandapply, HWIN, D),
           handlevis);
  menuItem(cm, "Contour toepassen", cbWindow("toepassen", toepassen, HWIN), handlevis);
  menuItem(cm, "Gemarkeerd punt verwijderen", cbWithText("deletemarked", deletemarked, HWIN, D),
           handlevis);
  menuItem(cm, "Omschakelen naar zoom mode", cbWindow("switch2zoom", switch2zoom, HWIN), handlevis,
           true);
  menuItem(cm, "Terug naar teken mode", Value(""), handlevis);

  // The callbacks get little more than the window handle, so everything they share is gathered in
  // this record. The host's own click handlers are carried along with it.
  const Value udata = Value::record({{"cntr", cntr},
                                     {"modified", Value(0)},
                                     {"editaxes", Value(editaxes)},
                                     {"editwin", Value(editwin)},
                                     {"zoomfunwin", zoomfunwin},
                                     {"zoomfunax", zoomfunax},
                                     {"xytitle", gch(Value("xytitle"), HWIN)},
                                     {"xylist", gch(Value("xylist"), HWIN)},
                                     {"xyedit", gch(Value("xyedit"), HWIN)},
                                     {"line", Value(line)},
                                     {"markers", Value(markers)},
                                     {"pointer", Value(pointer)},
                                     {"selectpnt", cbSelectpnt(HWIN)},
                                     {"drawfun", cbAddpoint(HWIN, editwin, D)},
                                     {"initmove", cbMovepnt(HWIN)},
                                     {"drawcontext", Value(cm)}});
  const Value u = vokundoobj(udata);
  // The store has to be in place before switch2draw, which is given nothing but the window.
  gfx::set(HWIN, "UserData", u);
  switch2draw(HWIN);
  // With the selection emptied, display falls back to the last point: a contour of 6 points opens
  // with row 6 selected.
  gfx::set(handleField(udata, "xylist"), "Value", Value());
  display(u.field("data"));
}

}  // namespace

Takeover openEditor(Handle editaxes, const Value& record) {
  const Handle editwin = gfx::figureOf(editaxes);
  // Both handlers are read before anything is taken over, so they are the host's own.
  const Value zoomfunwin = gfx::get(editwin, "WindowButtonDownFcn");
  const Value zoomfunax = gfx::get(editaxes, "ButtonDownFcn");
  // The map as the user sees it, before the take-over shows the axes.
  const std::string newColour = colourOnBackground(editaxes);
  Takeover t;
  // Recorded before the try block, so that closeEditor can give the axes its settings back
  // whichever later step fails.
  t.currentax = axesprepare(editaxes);
  try {
    t.currentgui = vok_suspend();
    build(t, editaxes, editwin, zoomfunwin, zoomfunax, record, newColour);
  } catch (...) {
    // Whatever failed, no window may stay suspended and the host axes gets its settings back.
    closeEditor(t);
    throw;
  }
  return t;
}

void closeEditor(const Takeover& t) {
  // Releases in the reverse order of openEditor: the editor's objects, the suspension of the
  // windows, then the axes. Parts that were not reached are still empty and are skipped, so a
  // half-filled `t` is accepted.
  dropEditor(t);
  if (!t.currentgui.isEmpty()) vok_restore(t.currentgui);
  if (!t.currentax.isEmpty()) axesrestore(t.currentax);
}

namespace {

Value install(Handle axes, const Value& record) {
  // A session that ends without storing a result (its line deleted by something else) counts
  // as cancelled, not as the result of an earlier session.
  rt::Globals::set("GLOBALRETURNVALUE", Value());
  const Takeover t = openEditor(axes, record);
  try {
    // Returns once the window has been deleted, whatever deleted it; callbacks go on running
    // during the wait.
    gfx::waitfor(t.hwin);
  } catch (...) {
    closeEditor(t);
    throw;
  }
  // Taken before the clean-up, because deleting the contour line calls back into linedit.
  const Value result = rt::Globals::get("GLOBALRETURNVALUE");
  closeEditor(t);
  return result;
}

void editxy(Handle HWIN) {
  const Value u = storeOf(HWIN);
  const Handle hedit = handleField(u.field("data"), "xyedit");
  std::string text = firstLine(hedit);
  // Blanks replace both separators, so "1,2;3,4" is read as the plain sequence 1 2 3 4.
  std::replace(text.begin(), text.end(), ',', ' ');
  std::replace(text.begin(), text.end(), ';', ' ');
  std::vector<double> numbers = rt::scanNumbers(text, "%f");
  // Only coordinates: reading stops at the first value that is not a finite number.
  const auto bad =
      std::find_if(numbers.begin(), numbers.end(), [](double v) { return !std::isfinite(v); });
  // The cut can leave half a pair: "1,2;3,NaN" keeps 1, 2 and 3, and the odd count then brings up
  // the warning below.
  numbers.erase(bad, numbers.end());
  if (numbers.empty()) return;
  if (numbers.size() % 2 != 0) {
    gfx::warndlg({Value("Het aantal ingevoerde x waarden is ongelijk aan het aantal ingevoerde y "
                        "waarden. Voer de waarden als volgt in: X1,Y2;X2,Y2 etc"),
                  Value("Alfanumerieke  invoer")});
    return;
  }
  const std::size_t n = numbers.size() / 2;
  // The pairs are spread over two columns: 1 2 3 4 gives the x values 1 and 3 and the y values 2
  // and 4.
  Value xy = Value::zeros(n, 2);
  for (std::size_t i = 0; i < n; ++i) {
    xy.setNumAt0(i, numbers[2 * i]);
    xy.setNumAt0(n + i, numbers[2 * i + 1]);
  }
  do_add_xy(dutch(), HWIN, u, xy);
}

void endmove(Handle HWIN) {
  Value u = storeOf(HWIN);
  const Value& ud = u.field("data");
  const Handle editwin = handleField(ud, "editwin"), editaxes = handleField(ud, "editaxes");
  const Handle markers = handleField(ud, "markers");
  // Done before the distance is looked at, so the drag ends even when the pointer did not move:
  // motion drives the pointer line again and the button release does nothing.
  gfx::set(editwin, {"WindowButtonMotionFcn", cbDrawline(editaxes, handleField(ud, "pointer")),
                     "WindowButtonUpFcn", ""});
  const Value erase = rt::Globals::get("CURERASE");
  gfx::set(markers, "EraseMode", erase.isEmpty() ? Value("normal") : erase);
  const Value cp = gfx::get(editaxes, "CurrentPoint");
  const double dx = cp.numAt0(0) - rt::Globals::get("CURX").scalarValue();
  // CurrentPoint is a matrix stored by columns, so the first y value comes rows() elements after
  // the first x value.
  const double dy = cp.numAt0(cp.rows()) - rt::Globals::get("CURY").scalarValue();
  // A plain click on a point thus leaves neither an undo step nor a modified mark.
  if (dx == 0 && dy == 0) return;
  const Value CURXD = rt::Globals::get("CURXD"), CURYD = rt::Globals::get("CURYD");
  Value xy = ud.field("cntr").field("xy");
  const std::size_t N = xy.isEmpty() ? 0 : xy.rows();
  const std::vector<std::size_t> vl = selection(handleField(ud, "xylist"));
  // The whole displacement is added to the coordinates in CURXD and CURYD, entry k belonging to
  // selected row k: 10 with the pointer moved from 3 to 5 gives 12. The loop stops at the shortest
  // of the three lists, and rows beyond the points are skipped.
  for (std::size_t k = 0; k < vl.size() && k < CURXD.numel() && k < CURYD.numel(); ++k) {
    if (vl[k] > N) continue;
    xy.setNumAt0(vl[k] - 1, CURXD.numAt0(k) + dx);
    xy.setNumAt0(N + vl[k] - 1, CURYD.numAt0(k) + dy);
  }
  const std::string label = dutch().field("movepoint").toString();
  // From here `u` is replaced, so `ud`, taken from its former contents, is not used any more. Both
  // steps work on the local store under one label, and putStore then writes the result back once.
  u = markmod(u, label, 1);
  u = assign(u, {rt::Subscript::field("cntr"), rt::Subscript::field("xy")}, xy, label, false, true);
  putStore(HWIN, u);
}

void closereq(Handle HWIN) {
  const Value ud = storeOf(HWIN).field("data");
  // Set before the question, so an unmodified contour is returned as well. Answering no replaces
  // it with an empty value, which the callers take as cancelled; cancel leaves the window open,
  // and the next close request sets the value again.
  rt::Globals::set("GLOBALRETURNVALUE", ud.field("cntr"));
  if (ud.field("modified").isTrue()) {
    const Value D = dutch();
    const std::string answer = gfx::questdlg({D.field("askapply"), D.field("title"), D.field("y"),
                                              D.field("n"), D.field("cnc"), D.field("y")});
    if (answer == D.field("n").toString()) rt::Globals::set("GLOBALRETURNVALUE", Value());
    if (answer == D.field("cnc").toString()) return;
  }
  // The window may have gone while the question was open.
  if (gfx::ishandle(HWIN)) gfx::deleteObject(HWIN);
}

}  // namespace

}  // namespace contour_editor

Value linedit(const ValueList& args) {
  using namespace contour_editor;
  if (args.empty()) return install(gfx::gca(), Value());
  const std::string optie = args[0].toString();
  if (optie == "install") {
    // An axes that is left out or empty means the current one; a record that is left out starts a
    // new contour.
    const Handle axes = args.size() > 1 && !args[1].isEmpty() ? args[1].scalarValue() : gfx::gca();
    return install(axes, args.size() > 2 ? args[2] : Value());
  }
  if (optie == "display") {
    if (args.size() > 1) display(args[1]);
    return Value();
  }
  // Checked before the window is looked up, so an unknown option is reported even when no editor
  // is open.
  static const char* const kModes[] = {"editxy", "endmove", "deleteline", "displayall", "closereq"};
  if (std::find_if(std::begin(kModes), std::end(kModes),
                   [&](const char* m) { return optie == m; }) == std::end(kModes)) {
    dprintf("Optie %s nog niet aanwezig", optie);
    return Value();
  }
  // These modes can arrive as command texts such as "linedit closereq", which carry no handle, so
  // the window is found by its tag.
  const Handle HWIN = editorWindow();
  if (HWIN == 0) return Value();
  if (optie == "deleteline") {
    // Closes without asking about changes and without setting a result.
    gfx::deleteObject(HWIN);
  } else if (optie == "editxy") {
    editxy(HWIN);
  } else if (optie == "endmove") {
    endmove(HWIN);
  } else if (optie == "displayall") {
    display(storeOf(HWIN).field("data"));
  } else {
    closereq(HWIN);
  }
  return Value();
}

}  // namespace pelmora
