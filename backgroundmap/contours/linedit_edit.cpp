/*
 * Carries out the mouse, button and mode actions of the contour editor on the record kept in the
 * editor window's UserData. A change reads the store, works out the new value, opens an undo group
 * with markmod, adds its own assignment to that group and writes the result back with putStore. A
 * drag works outside the store while the mouse moves: movepnt keeps the starting state in globals
 * and moveobj shifts only the marker line from there. Applying and cancelling both leave their
 * result in GLOBALRETURNVALUE before they delete the window. The cb functions at the end bind
 * window handles and texts to these actions, so that they can be installed as callbacks.
 */
#include "backgroundmap/contours/linedit_edit.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <vector>

#include "backgroundmap/contours/linedit.h"
#include "backgroundmap/contours/linedit_panels.h"
#include "graphics/callbacks.h"
#include "runtime/console.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "vokutils/picking.h"
#include "vokutils/undo.h"
#include "vokutils/windows.h"

namespace pelmora::contour_editor {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

namespace {

// An empty field counts as handle 0, so a record whose handles are not filled in yet can still be
// read.
Handle handleField(const Value& ud, const char* name) {
  const Value& v = ud.field(name);
  return v.isEmpty() ? 0 : v.numAt0(0);
}

// The result refers into ud, so the record has to outlive it and must not be reassigned while it
// is in use.
const Value& xyOf(const Value& ud) {
  return ud.field("cntr").field("xy");
}

std::size_t pointCount(const Value& ud) {
  const Value& xy = xyOf(ud);
  return xy.isEmpty() ? 0 : xy.rows();
}

// The selected rows of the point list (1-based, in the list's order).
std::vector<std::size_t> selection(Handle hlist) {
  std::vector<std::size_t> rows;
  const Value v = gfx::get(hlist, "Value");
  for (std::size_t i = 0; i < v.numel(); ++i) {
    const double r = v.numAt0(i);
    // Entries below 1 are dropped, which lets deletemarked use r - 1 as an index without wrapping
    // below zero.
    if (r >= 1) rows.push_back(static_cast<std::size_t>(r));
  }
  return rows;
}

// No rows gives an empty Value, which clears the selection when it is set on the list.
Value rowsValue(const std::vector<std::size_t>& rows) {
  if (rows.empty()) return Value();
  std::vector<double> d(rows.begin(), rows.end());
  return Value::row(std::span<const double>(d));
}

// The point of the current point of an axes (data units).
struct Point {
  double x, y;
};
Point currentPoint(Handle ax) {
  const Value cp = gfx::get(ax, "CurrentPoint");
  // CurrentPoint has one row per end of the view line and is stored by column, so element rows()
  // is the y of the first row: with 2 rows, x is element 0 and y is element 2.
  return {cp.numAt0(0), cp.numAt0(cp.rows())};
}

// An N x 2 matrix of points as a Value; 0 x 2 when there are none.
Value pointsValue(const Eigen::MatrixXd& m) {
  if (m.rows() == 0) return Value::zeros(0, 2);
  return Value::fromEigen(m);
}

Eigen::MatrixXd pointsOf(const Value& xy) {
  // An empty contour still needs two columns here, because the block copies in do_add_xy expect
  // the same width on both sides.
  if (xy.isEmpty()) return Eigen::MatrixXd(0, 2);
  return xy.toEigen();
}

const rt::Chain& xyPath() {
  static const rt::Chain p = {rt::Subscript::field("cntr"), rt::Subscript::field("xy")};
  return p;
}

Value textField(const Value& D, const char* key) {
  return D.field(key);
}

}  // namespace

// ---- store -----------------------------------------------------------------------------------

Value storeOf(Handle HWIN) {
  return gfx::get(HWIN, "UserData");
}

void putStore(Handle HWIN, const Value& u) {
  // The window can be gone by the time a callback wants to store its result; the result is then
  // dropped quietly.
  if (gfx::ishandle(HWIN)) gfx::set(HWIN, "UserData", u);
}

// The reference is built once and shared by the undo steps, which keep it as their display
// function.
Value lineditshowRef() {
  static const Value ref = gfx::callback("lineditshow", lineditshow);
  return ref;
}

// The index of the changed part is ignored: a step redraws the whole record, however small the
// change.
void lineditshow(const Value& ud, const Value&) {
  display(ud);
}

Value assign(const Value& u, const rt::Chain& path, const Value& value, const std::string& label,
             bool newgroup, bool drawnow) {
  return voksubsasgn(u, path, value,
                     {"menustring", label, "displayfunction", lineditshowRef(), "newgroup",
                      newgroup ? 1 : 0, "drawnow", drawnow ? 1 : 0});
}

Value markmod(const Value& u, const std::string& msg, double val) {
  return assign(u, {rt::Subscript::field("modified")}, Value(val), msg, true, false);
}

// ---- adding and selecting --------------------------------------------------------------------

void do_add_xy(const Value& D, Handle HWIN, Value u, const Value& xy_ins) {
  // ud refers into u, so what is needed from it has to be read before markmod replaces u below.
  const Value& ud = u.field("data");
  const Eigen::MatrixXd xy = pointsOf(xyOf(ud));
  const Eigen::MatrixXd ins = xy_ins.toEigen();
  const Handle hlist = handleField(ud, "xylist");
  const std::vector<std::size_t> vl = selection(hlist);
  const Eigen::Index n = xy.rows();
  // The highest selected row decides the place, cut off at n in case the list selection reaches
  // past the points. With 5 points and rows 2 and 4 selected, SELP is 4: one new point becomes row
  // 5 and the old row 5 moves to row 6. No selection gives 0, which puts the new rows in front.
  const Eigen::Index SELP =
      vl.empty() ? 0 : std::min<Eigen::Index>(*std::max_element(vl.begin(), vl.end()), n);
  Eigen::MatrixXd out(n + ins.rows(), 2);
  out.topRows(SELP) = xy.topRows(SELP);
  out.middleRows(SELP, ins.rows()) = ins;
  out.bottomRows(n - SELP) = xy.bottomRows(n - SELP);
  // Selecting the last inserted row makes the next click continue from there, so successive clicks
  // extend the contour in order. It is set before the assignments, so the redraw of the last one
  // already meets the new selection.
  gfx::set(hlist, "Value", Value(static_cast<double>(SELP + ins.rows())));
  const std::string label = textField(D, "addpoint").toString();
  u = markmod(u, label, 1);
  u = assign(u, xyPath(), pointsValue(out), label, false, true);
  putStore(HWIN, u);
}

void addpoint(Handle HWIN, Handle EDITWIN, const Value& D) {
  // Only a plain click adds a point; a right click, which opens the context menu, and clicks with
  // a modifier key stop here.
  if (gfx::get(EDITWIN, "SelectionType").toString() != "normal") return;
  const Value u = storeOf(HWIN);
  gfx::figure(HWIN);
  const Point p = currentPoint(handleField(u.field("data"), "editaxes"));
  do_add_xy(D, HWIN, u, Value::row({p.x, p.y}));
}

// Draws the rubber band through the previous anchor, the mouse position and the next anchor, as a
// preview of where a click would insert a point. The globals supply the anchors and nothing is
// stored.
void drawline(Handle editaxes, Handle hpoint) {
  if (!gfx::ishandle(editaxes) || !gfx::ishandle(hpoint)) return;
  const Point p = currentPoint(editaxes);
  const Value xl = gfx::get(editaxes, "XLim"), yl = gfx::get(editaxes, "YLim");
  // Outside the axes limits the band is hidden; the next move inside shows it again through the
  // Visible setting at the end.
  if (p.x < xl.numAt0(0) || p.x > xl.numAt0(1) || p.y < yl.numAt0(0) || p.y > yl.numAt0(1)) {
    gfx::set(hpoint, "Visible", "off");
    return;
  }
  std::vector<double> xs, ys;
  const Value px = rt::Globals::get("udataprevx"), py = rt::Globals::get("udataprevy");
  const Value nx = rt::Globals::get("udatanextx"), ny = rt::Globals::get("udatanexty");
  // An anchor can be missing, as at an end of the contour. The band then has two points, or just
  // the mouse position when both are missing.
  if (!px.isEmpty() && !py.isEmpty()) {
    xs.push_back(px.numAt0(0));
    ys.push_back(py.numAt0(0));
  }
  xs.push_back(p.x);
  ys.push_back(p.y);
  if (!nx.isEmpty() && !ny.isEmpty()) {
    xs.push_back(nx.numAt0(0));
    ys.push_back(ny.numAt0(0));
  }
  // ZData needs as many elements as XData and YData, so its length follows the number of anchors
  // found.
  const std::vector<double> zs(xs.size(), 1001);
  gfx::set(hpoint, {"XData", Value::row(std::span<const double>(xs)), "YData",
                    Value::row(std::span<const double>(ys)), "ZData",
                    Value::row(std::span<const double>(zs)), "Visible", "on"});
}

double clickwhere(Handle h) {
  return getclicked(h);
}

void selectpnt(Handle obj, Handle HWIN) {
  const Value u = storeOf(HWIN);
  const Value& ud = u.field("data");
  const double idx = clickwhere(obj);
  // An index below 1 stands for no vertex and leaves the selection as it is.
  if (idx < 1) return;
  const Handle hlist = handleField(ud, "xylist");
  std::vector<std::size_t> vl;
  // A plain click replaces the selection, a click of another type adds to it. With rows 2 and 5
  // selected, a plain click on 3 leaves only 3, an extending click gives 2, 3, 5.
  if (gfx::get(gfx::figureOf(obj), "SelectionType").toString() != "normal") vl = selection(hlist);
  vl.push_back(static_cast<std::size_t>(idx));
  std::sort(vl.begin(), vl.end());
  // Clicking a point that is already selected would put its row in the list twice; unique works
  // here because the rows have just been sorted.
  vl.erase(std::unique(vl.begin(), vl.end()), vl.end());
  gfx::set(hlist, "Value", rowsValue(vl));
  // The selection lives in the list and not in the store, so the display is called directly and no
  // undo step is made.
  display(ud);
}

// ---- dragging --------------------------------------------------------------------------------

void movepnt(Handle HWIN) {
  // The record is held by value, because the store returned by storeOf is a temporary that ends
  // with this statement.
  const Value ud = storeOf(HWIN).field("data");
  const Handle editwin = handleField(ud, "editwin"), editaxes = handleField(ud, "editaxes");
  const Handle markers = handleField(ud, "markers");
  // The motion callback replaces the rubber band of the draw mode for the length of the drag. The
  // button-up command ends the drag, also when the mouse has left the marker by then.
  gfx::set(editwin, {"WindowButtonMotionFcn",
                     gfx::callback("moveobj",
                                   [](const Value&, const Value&, Handle hax, Handle hmark) {
                                     moveobj(hax, hmark);
                                   },
                                   {Value(editaxes), Value(markers)}),
                     "WindowButtonUpFcn", "linedit endmove;"});
  const Point p = currentPoint(editaxes);
  rt::Globals::set("CURX", Value(p.x));
  rt::Globals::set("CURY", Value(p.y));
  rt::Globals::set("CURXD", gfx::get(markers, "XData"));
  rt::Globals::set("CURYD", gfx::get(markers, "YData"));
  // The erase mode has to be read before the next line overwrites it, or the drag would keep "xor"
  // as the mode to go back to.
  rt::Globals::set("CURERASE", gfx::get(markers, "EraseMode"));
  gfx::set(markers, "EraseMode", "xor");
}

void moveobj(Handle hax, Handle hmark) {
  if (!gfx::ishandle(hax) || !gfx::ishandle(hmark)) return;
  const Point p = currentPoint(hax);
  // The shift is measured from the start of the drag and applied to the starting coordinates, so
  // rounding does not build up over many mouse events. With CURX 10 and CURXD [10 12], a mouse at
  // 13 gives [13 15], and moving back to 11 gives [11 13].
  const double dx = p.x - rt::Globals::get("CURX").scalarValue();
  const double dy = p.y - rt::Globals::get("CURY").scalarValue();
  Value xd = rt::Globals::get("CURXD"), yd = rt::Globals::get("CURYD");
  for (std::size_t i = 0; i < xd.numel(); ++i) xd.setNumAt0(i, xd.numAt0(i) + dx);
  for (std::size_t i = 0; i < yd.numel(); ++i) yd.setNumAt0(i, yd.numAt0(i) + dy);
  gfx::set(hmark, {"XData", xd, "YData", yd});
}

// ---- buttons and context items ---------------------------------------------------------------

void xytitleedit(Handle HWIN, const Value& D) {
  Value u = storeOf(HWIN);
  const Handle htitle = handleField(u.field("data"), "xytitle");
  const std::string label = textField(D, "changename").toString();
  u = markmod(u, label, 1);
  // The text is read from the field only now; that works because markmod does not redraw in
  // between.
  u = assign(u, {rt::Subscript::field("cntr"), rt::Subscript::field("name")},
             gfx::get(htitle, "String"), label, false, true);
  putStore(HWIN, u);
}

void close(Handle HWIN, const Value& D) {
  Value u = storeOf(HWIN);
  const Value& xy = xyOf(u.field("data"));
  const std::size_t N = pointCount(u.field("data"));
  // Two points or fewer cannot enclose an area; the user gets a message and the store stays
  // untouched.
  if (N <= 2) {
    rt::Console::line(textField(D, "closecmt").toString());
    return;
  }
  // The first point is copied out before u is replaced, since xy refers into the old u.
  const Value first = Value::row({xy(1, 1), xy(1, 2)});
  const std::string label = textField(D, "closecntr").toString();
  u = markmod(u, label, 1);
  rt::Chain path = xyPath();
  // Row N + 1 lies just past the end, so the assignment extends the matrix: a triangle of 3 points
  // gets its first point again as row 4.
  path.push_back(
      rt::Subscript::paren({rt::IndexEntry(static_cast<double>(N + 1)), rt::IndexEntry::all()}));
  u = assign(u, path, first, label, false, true);
  putStore(HWIN, u);
}

void closeandapply(Handle HWIN, const Value& D) {
  // close has to store its result first, because toepassen reads the contour from the window
  // again. With too few points close only prints its message and the contour is applied as it
  // stands.
  close(HWIN, D);
  toepassen(HWIN);
}

void toepassen(Handle HWIN) {
  // The contour is taken out before the window is deleted, because the store disappears with the
  // window.
  rt::Globals::set("GLOBALRETURNVALUE", storeOf(HWIN).field("data").field("cntr"));
  if (gfx::ishandle(HWIN)) gfx::deleteObject(HWIN);
}

void cancel(Handle HWIN) {
  // The empty result is what tells the caller of the editor that the user cancelled.
  rt::Globals::set("GLOBALRETURNVALUE", Value());
  if (gfx::ishandle(HWIN)) gfx::deleteObject(HWIN);
}

void deletemarked(Handle HWIN, const Value& D) {
  Value u = storeOf(HWIN);
  const Value& ud = u.field("data");
  const std::size_t N = pointCount(ud);
  if (N == 0) return;
  const Handle hlist = handleField(ud, "xylist");
  // Flags per point make the order of the selected rows irrelevant, and rows past the end are
  // ignored. With 5 points and rows 2 and 4 marked, keep becomes 0, 2, 4 and rest has 3 rows.
  std::vector<bool> gone(N, false);
  for (std::size_t r : selection(hlist))
    if (r <= N) gone[r - 1] = true;
  const Eigen::MatrixXd xy = pointsOf(xyOf(ud));
  std::vector<Eigen::Index> keep;
  for (std::size_t i = 0; i < N; ++i)
    if (!gone[i]) keep.push_back(static_cast<Eigen::Index>(i));
  Eigen::MatrixXd rest(static_cast<Eigen::Index>(keep.size()), 2);
  for (std::size_t k = 0; k < keep.size(); ++k)
    rest.row(static_cast<Eigen::Index>(k)) = xy.row(keep[k]);
  // The last remaining point is selected, so a point added next goes to the end; without points
  // left the selection is cleared.
  gfx::set(hlist, "Value", keep.empty() ? Value() : Value(static_cast<double>(keep.size())));
  const std::string label = textField(D, "delpoint").toString();
  u = markmod(u, label, 1);
  u = assign(u, xyPath(), pointsValue(rest), label, false, true);
  putStore(HWIN, u);
}

// ---- modes -----------------------------------------------------------------------------------

namespace {

// Sets both buttons from one flag, so that exactly one of the two modes shows as pressed.
void setToggles(Handle HWIN, bool zoom) {
  for (Handle h : gfx::findByTag("bzoom", HWIN, true)) gfx::set(h, "Value", Value(zoom ? 1 : 0));
  for (Handle h : gfx::findByTag("bdraw", HWIN, true)) gfx::set(h, "Value", Value(zoom ? 0 : 1));
}

// A host callback that was empty stays empty; any other is wrapped in thiszoom, so that the editor
// returns to the front after the host has handled the click.
Value zoomCallback(const Value& kept, Handle HWIN) {
  if (kept.isEmpty()) return Value("");
  return gfx::callback("thiszoom", thiszoom, {kept, Value(HWIN)});
}

}  // namespace

// Hands mouse clicks back to the callbacks the host had before the editor opened. The motion
// callback, the context menu and the clicks on line and markers are switched off, since they would
// otherwise go on editing during zooming.
void switch2zoom(Handle HWIN) {
  const Value ud = storeOf(HWIN).field("data");
  const Handle editwin = handleField(ud, "editwin"), editaxes = handleField(ud, "editaxes");
  gfx::set(editwin,
           {"WindowButtonMotionFcn", "", "WindowButtonDownFcn",
            zoomCallback(ud.field("zoomfunwin"), HWIN), "Pointer", "arrow", "HitTest", "on"});
  gfx::set(editaxes,
           {"ButtonDownFcn", zoomCallback(ud.field("zoomfunax"), HWIN), "UIContextMenu", Value()});
  gfx::set(handleField(ud, "pointer"), "Visible", "off");
  gfx::set(handleField(ud, "markers"), "ButtonDownFcn", "");
  gfx::set(handleField(ud, "line"), "ButtonDownFcn", "");
  setToggles(HWIN, true);
}

// Undoes switch2zoom setting by setting: a property that one of the two changes for a mode has to
// be put right by the other.
void switch2draw(Handle HWIN) {
  const Value ud = storeOf(HWIN).field("data");
  const Handle editwin = handleField(ud, "editwin"), editaxes = handleField(ud, "editaxes");
  const Handle pointer = handleField(ud, "pointer");
  gfx::set(editwin,
           {"WindowButtonMotionFcn", cbDrawline(editaxes, pointer), "WindowButtonDownFcn", ""});
  // The pointer comes as a record of three properties, which are set together in one call.
  gfx::set(editwin, {drawpointer()});
  gfx::set(editaxes,
           {"ButtonDownFcn", ud.field("drawfun"), "UIContextMenu", ud.field("drawcontext")});
  gfx::set(pointer, "Visible", "on");
  gfx::set(handleField(ud, "markers"), "ButtonDownFcn", ud.field("initmove"));
  gfx::set(handleField(ud, "line"), "ButtonDownFcn", ud.field("selectpnt"));
  setToggles(HWIN, false);
}

void thiszoom(const Value& obj, const Value& event, const Value& zoomfuncell, Handle curwin) {
  if (zoomfuncell.isFunction()) {
    rt::callFunction(zoomfuncell, {obj, event});
  } else if (zoomfuncell.isCell() && zoomfuncell.numel() > 0 &&
             zoomfuncell.cellAt0(0).isFunction()) {
    // The extras follow the two standard arguments: {f, a, b} is called as f(obj, event, a, b).
    ValueList args{obj, event};
    for (std::size_t i = 1; i < zoomfuncell.numel(); ++i) args.push_back(zoomfuncell.cellAt0(i));
    rt::callFunction(zoomfuncell.cellAt0(0), args);
  }
  // The host callback may have closed the editor window, so the handle is checked again after the
  // call.
  if (gfx::ishandle(curwin)) gfx::figure(curwin);
}

Value drawpointer() {
  static const char* const rows[16] = {
      "XXXXXX..........", "XooooX..........", "XooooX..........", "XXXooX..........",
      "..XooX..........", "..XooX..........", "..XooXXXXX......", "..XooooooXX.XXXX",
      "..XoooooooXXXooX", "..XXXXXXXooXXooX", "........XXooXooX", ".........XXooooX",
      ".......XXXXooooX", ".......XoooooooX", ".......XoooooooX", ".......XXXXXXXXX"};
  Value shape = Value::zeros(16, 16);
  for (std::size_t r = 0; r < 16; ++r)
    for (std::size_t c = 0; c < 16; ++c) {
      const char ch = rows[r][c];
      // The matrix is stored by column, so row r, column c goes to c * 16 + r: row 1, column 2 is
      // element 33. NaN leaves a pixel transparent.
      shape.setNumAt0(c * 16 + r, ch == 'X' ? 1 : ch == 'o' ? 2 : std::nan(""));
    }
  return Value::record({{"Pointer", Value("custom")},
                        {"PointerShapeCData", shape},
                        {"PointerShapeHotSpot", Value::row({15, 15})}});
}

// ---- take-over of the host axes --------------------------------------------------------------

Value axesprepare(Handle hax) {
  // The settings must be read before the set below, which overwrites two of them.
  const Value settings = Value::record({{"visible", gfx::get(hax, "Visible")},
                                        {"hittest", gfx::get(hax, "HitTest")},
                                        {"UIContextMenu", gfx::get(hax, "UIContextMenu")}});
  gfx::set(hax, {"Visible", "on", "HitTest", "on"});
  return Value::record({{"hax", Value(hax)}, {"settings", settings}});
}

void axesrestore(const Value& currentax) {
  const Handle hax = currentax.field("hax").scalarValue();
  // The host window may have been closed while the editor was open; there is then nothing to
  // restore.
  if (!gfx::ishandle(hax)) return;
  const Value& s = currentax.field("settings");
  Value menu = s.field("UIContextMenu");
  // The kept context menu can have been deleted in the meantime. Setting a dead handle is avoided
  // by leaving the axes without a menu.
  if (!menu.isEmpty() && !gfx::ishandle(menu.numAt0(0))) menu = Value();
  gfx::set(hax,
           {"Visible", s.field("visible"), "HitTest", s.field("hittest"), "UIContextMenu", menu});
}

// ---- callback values -------------------------------------------------------------------------

Value cbSelectpnt(Handle HWIN) {
  // The clicked object is passed on, because selectpnt looks up the vertex on whichever line
  // received the click; the other callbacks here ignore it.
  return gfx::callback("selectpnt",
                       [](Handle obj, const Value&, Handle win) { selectpnt(obj, win); },
                       {Value(HWIN)});
}

Value cbAddpoint(Handle HWIN, Handle EDITWIN, const Value& D) {
  return gfx::callback("addpoint",
                       [](const Value&, const Value&, Handle win, Handle editwin, const Value& D) {
                         addpoint(win, editwin, D);
                       },
                       {Value(HWIN), Value(EDITWIN), D});
}

Value cbMovepnt(Handle HWIN) {
  return cbWindow("movepnt", movepnt, HWIN);
}

Value cbDrawline(Handle editaxes, Handle hpoint) {
  return gfx::callback(
      "drawline",
      [](const Value&, const Value&, Handle hax, Handle hpoint) { drawline(hax, hpoint); },
      {Value(editaxes), Value(hpoint)});
}

// Adapts a function of window and text record to the callback form, which puts object and event in
// front. The text record is bound when the callback is built.
Value cbWithText(const char* name, void (*fn)(Handle, const Value&), Handle HWIN, const Value& D) {
  return gfx::callback(name,
                       [fn](const Value&, const Value&, Handle win, const Value& D) { fn(win, D); },
                       {Value(HWIN), D});
}

Value cbWindow(const char* name, void (*fn)(Handle), Handle HWIN) {
  return gfx::callback(name, [fn](const Value&, const Value&, Handle win) { fn(win); },
                       {Value(HWIN)});
}

}  // namespace pelmora::contour_editor
