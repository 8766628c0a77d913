/*
 * Applies user input to the object tree: it updates the properties callbacks may read, then runs
 * the matching callback. Control and menu input does nothing when the target is disabled or
 * another figure is modal. Mouse input records the pointer position first; a press then looks for
 * the topmost object under it, while moves and releases are offered to a running drag before the
 * figure's own callbacks. Callbacks may delete objects, so handles are tested again where they are
 * needed afterwards.
 */
#include "graphics/events.h"

#include <algorithm>
#include <cmath>

#include "graphics/callbacks.h"
#include "graphics/drag.h"
#include "graphics/geometry.h"
#include "graphics/model_state.h"

namespace gfx {

using namespace detail;

namespace {

Object& controlOrRaise(Handle h) {
  Object& o = objectOrRaise(h);
  if (o.type != Type::UIControl) throw rt::Error("Invalid uicontrol handle.");
  return o;
}

// Tests for "on" alone, so any other Enable value, not just "off", makes a control ignore input.
bool enabled(const Object& o) {
  return rawText(o, "Enable") == "on";
}

void setCurrentObject(Handle fig, Handle obj) {
  if (Object* f = object(fig)) setRaw(*f, "CurrentObject", Value(obj));
}

// While a visible modal figure exists it takes all input: events aimed at any other figure are
// dropped, as the window system refuses them.
bool blockedByModal(Handle fig) {
  // Handle 0 is the root, whose children include the figures. A modal figure does not block
  // itself, and a hidden one blocks nothing.
  for (Handle f : allChildren(0)) {
    const Object* o = object(f);
    if (f == fig || !o || o->type != Type::Figure) continue;
    if (rawText(*o, "WindowStyle") == "modal" && rawOn(*o, "Visible")) return true;
  }
  return false;
}

void controlCallback(Handle h) {
  setCurrentObject(figureOf(h), h);
  runCallbackProperty(h, "Callback");
}

std::string stripMarks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != '&') r += c;
  return r;
}

// Menus below a parent in their Position order.
std::vector<Handle> menuItems(Handle parent) {
  std::vector<Handle> out;
  if (const Object* p = object(parent))
    for (Handle k : p->kids)
      if (object(k)->type == Type::UIMenu) out.push_back(k);
  return out;
}

}  // namespace

// Buttons with a state flip before their callback runs, so it reads the new Value; other styles
// only run the callback. Pressing one radio button clears no other here.
void click(Handle h) {
  Object& o = controlOrRaise(h);
  if (!enabled(o) || blockedByModal(figureOf(h))) return;
  const std::string style = rawText(o, "Style");
  if (style == "togglebutton" || style == "radiobutton" || style == "checkbox") {
    const double mx = raw(o, "Max").numAt0(0), mn = raw(o, "Min").numAt0(0);
    const Value& v = raw(o, "Value");
    // Anything but a scalar equal to Max counts as not pressed: with Min 0 and Max 1, 1 goes to 0,
    // while 0, 0.5 or an empty Value goes to 1.
    const bool atMax = v.numel() == 1 && v.numAt0(0) == mx;
    setRaw(o, "Value", Value(atMax ? mn : mx));
    notifyChanged(h, "Value");
  }
  controlCallback(h);
}

void editText(Handle h, const std::string& text) {
  Object& o = controlOrRaise(h);
  if (!enabled(o) || blockedByModal(figureOf(h))) return;
  set(h, "String", Value(text));
  controlCallback(h);
}

void selectRows(Handle h, const std::vector<double>& rows, const std::string& selectionType) {
  Object& o = controlOrRaise(h);
  if (!enabled(o) || blockedByModal(figureOf(h))) return;
  if (Object* f = object(figureOf(h))) set(f->handle, "SelectionType", Value(selectionType));
  set(h, "Value", rows.empty() ? Value() : Value::row(std::span<const double>(rows)));
  controlCallback(h);
}

void moveSlider(Handle h, double value) {
  Object& o = controlOrRaise(h);
  if (!enabled(o) || blockedByModal(figureOf(h))) return;
  // A value beyond the ends is pulled to the nearer one: 14 on a 0 to 10 slider gives 10.
  // std::clamp requires Min not to exceed Max.
  const double mn = raw(o, "Min").numAt0(0), mx = raw(o, "Max").numAt0(0);
  set(h, "Value", Value(std::clamp(value, mn, mx)));
  controlCallback(h);
}

// ---- menus -----------------------------------------------------------------------------------

void chooseMenu(Handle item) {
  Object& o = objectOrRaise(item);
  if (o.type != Type::UIMenu) throw rt::Error("Invalid uimenu handle.");
  // Collects the item and its parents up to the first object that is not a uimenu, then reverses
  // them: for File > Export > PNG the callbacks run in that order.
  std::vector<Handle> chain;
  for (Handle h = item; object(h) && object(h)->type == Type::UIMenu; h = object(h)->parent)
    chain.push_back(h);
  std::reverse(chain.begin(), chain.end());
  // All levels are checked before the first callback, so one disabled menu on the way stops the
  // whole choice with nothing run.
  for (Handle h : chain)
    if (!rawOn(*object(h), "Enable")) return;
  if (blockedByModal(figureOf(item))) return;
  if (const Object* top = object(object(chain.front())->parent);
      top && top->type == Type::UIContextMenu) {
    // Context-menu items: the menu's own callback ran when it opened.
  }
  for (Handle h : chain) {
    // An outer menu's callback may delete items below it; once a handle in the chain is gone, the
    // rest is dropped.
    if (!ishandle(h)) return;
    runCallbackProperty(h, "Callback");
  }
}

// Walks down one label per level, ignoring "&" on both sides, so "&File" is found as "File". Among
// equal labels the first in order wins; an empty path or a missing level gives 0.
Handle findMenu(Handle parent, const std::vector<std::string>& path) {
  Handle at = parent;
  for (const std::string& label : path) {
    Handle next = 0;
    for (Handle m : menuItems(at))
      if (stripMarks(rawText(*object(m), "Label")) == stripMarks(label)) {
        next = m;
        break;
      }
    if (next == 0) return 0;
    at = next;
  }
  return path.empty() ? 0 : at;
}

Handle chooseMenu(Handle parent, const std::vector<std::string>& path) {
  const Handle item = findMenu(parent, path);
  if (item == 0) {
    std::string p;
    for (const std::string& s : path) p += (p.empty() ? "" : " > ") + s;
    throw rt::Error("No menu item " + p);
  }
  chooseMenu(item);
  return item;
}

// Gives 0 when the object has no menu or its handle is no longer valid. CurrentObject is set
// before the menu's callback, which can then adapt to the object.
Handle openContextMenu(Handle obj) {
  Object& o = objectOrRaise(obj);
  const Value& cm = raw(o, "UIContextMenu");
  if (cm.isEmpty() || !ishandle(cm.numAt0(0))) return 0;
  const Handle menu = cm.numAt0(0);
  setCurrentObject(figureOf(obj), obj);
  runCallbackProperty(menu, "Callback");
  return menu;
}

// The path is looked up only after the menu has opened, because its callback may create or change
// the items.
Handle chooseContextMenu(Handle obj, const std::vector<std::string>& path) {
  const Handle menu = openContextMenu(obj);
  if (menu == 0) throw rt::Error("The object has no context menu.");
  Handle item = findMenu(menu, path);
  if (item == 0) throw rt::Error("No context menu item " + (path.empty() ? "" : path.back()));
  // Only the item and the submenus inside the context menu run their callbacks.
  chooseMenu(item);
  return item;
}

// ---- mouse -----------------------------------------------------------------------------------

namespace {

// Projects the point on the segment's line and holds the foot between the ends: from (0, 0) to
// (10, 0), point (13, 4) has t 1.3, cut to 1, and distance 5. A zero-length segment uses t 0.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double cx = ax + t * dx - px, cy = ay + t * dy - py;
  return std::sqrt(cx * cx + cy * cy);
}

// Line-like hit: segments between consecutive defined points (NaN breaks) and markers.
bool polylineHit(const AxesMap& m, const Value& xd, const Value& yd, double px, double py,
                 double tol, bool segments, double markerTol, bool closed = false) {
  const std::size_t n = std::min(xd.numel(), yd.numel());
  if (n == 0) return false;
  const bool fast = xd.isDouble() && yd.isDouble();
  const double* xs = fast ? xd.data<double>() : nullptr;
  const double* ys = fast ? yd.data<double>() : nullptr;
  auto X = [&](std::size_t i) { return fast ? xs[i] : xd.numAt0(i); };
  auto Y = [&](std::size_t i) { return fast ? ys[i] : yd.numAt0(i); };
  bool havePrev = false;
  double qx = 0, qy = 0, fx = 0, fy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = X(i), y = Y(i);
    // An undefined point clears havePrev, so no segment is tested across the gap on either side of
    // it.
    if (!std::isfinite(x) || !std::isfinite(y)) {
      havePrev = false;
      continue;
    }
    const double sx = m.toPixelX(x), sy = m.toPixelY(y);
    if (markerTol > 0 && std::hypot(sx - px, sy - py) <= markerTol) return true;
    if (segments && havePrev && segmentDistance(px, py, qx, qy, sx, sy) <= tol) return true;
    if (!havePrev && i == 0) {
      fx = sx;
      fy = sy;
    }
    qx = sx;
    qy = sy;
    havePrev = true;
  }
  if (closed && segments && havePrev && segmentDistance(px, py, qx, qy, fx, fy) <= tol) return true;
  return false;
}

// Even-odd test in pixels: an edge that crosses the point's height to its right flips the answer.
// For corners (0, 0), (10, 0), (10, 10), (0, 10) and point (4, 5) only the right edge counts, so
// it is inside. Edges level with each other's ends fail the first condition, which keeps the
// division from a zero yj - yi.
bool insidePolygon(const AxesMap& m, const Value& xd, const Value& yd, std::size_t start,
                   std::size_t count, double px, double py) {
  bool in = false;
  std::size_t valid = 0;
  for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
    const double xi = m.toPixelX(xd.numAt0(start + i)), yi = m.toPixelY(yd.numAt0(start + i));
    const double xj = m.toPixelX(xd.numAt0(start + j)), yj = m.toPixelY(yd.numAt0(start + j));
    if (!std::isfinite(xi) || !std::isfinite(yi) || !std::isfinite(xj) || !std::isfinite(yj))
      continue;
    ++valid;
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
  }
  return valid > 0 && in;
}

bool objectHit(const Object& c, const AxesMap& m, double px, double py) {
  const double lw = raw(c, "LineWidth").isEmpty() ? 0.5 : raw(c, "LineWidth").numAt0(0);
  // Thin lines get at least 3 pixels: width 0.5 gives 2.25, raised to 3; width 6 gives 5.
  const double tol = std::max(3.0, lw / 2 + 2);
  switch (c.type) {
    case Type::Line: {
      const bool seg = rawText(c, "LineStyle") != "none";
      const double mt = rawText(c, "Marker") != "none" ? raw(c, "MarkerSize").numAt0(0) / 2 + 2 : 0;
      return polylineHit(m, raw(c, "XData"), raw(c, "YData"), px, py, tol, seg, mt);
    }
    case Type::Patch: {
      const Value& xd = raw(c, "XData");
      const Value& yd = raw(c, "YData");
      if (xd.isEmpty() || xd.numel() != yd.numel()) return false;
      // A vector is one polygon; in a matrix each column is one, starting at k * rows because
      // values lie column by column.
      const std::size_t rows = xd.isVector() ? xd.numel() : xd.rows();
      const std::size_t cols = xd.isVector() ? 1 : xd.cols();
      const bool face = !raw(c, "FaceColor").isChar() || rawText(c, "FaceColor") != "none";
      const bool edge = !raw(c, "EdgeColor").isChar() || rawText(c, "EdgeColor") != "none";
      for (std::size_t k = 0; k < cols; ++k) {
        if (face && insidePolygon(m, xd, yd, k * rows, rows, px, py)) return true;
        if (edge) {
          Value cx = Value::zeros(1, rows), cy = Value::zeros(1, rows);
          for (std::size_t r = 0; r < rows; ++r) {
            cx.setNumAt0(r, xd.numAt0(k * rows + r));
            cy.setNumAt0(r, yd.numAt0(k * rows + r));
          }
          if (polylineHit(m, cx, cy, px, py, tol, true, 0, true)) return true;
        }
      }
      return false;
    }
    case Type::Text: {
      const Value e = textExtent(c);
      const std::string units = rawText(c, "Units");
      double x0, y0, x1, y1;
      // Data extents are mapped corner by corner; others are relative to the axes box, so its
      // origin is added. The final min and max make the order of the mapped corners irrelevant.
      if (units == "data") {
        x0 = m.toPixelX(e.numAt0(0));
        x1 = m.toPixelX(e.numAt0(0) + e.numAt0(2));
        y0 = m.toPixelY(e.numAt0(1));
        y1 = m.toPixelY(e.numAt0(1) + e.numAt0(3));
      } else {
        const Value p =
            units == "pixels" ? e : convertPosition(e, units, "pixels", {m.box.w, m.box.h});
        x0 = m.box.x + p.numAt0(0);
        y0 = m.box.y + p.numAt0(1);
        x1 = x0 + p.numAt0(2);
        y1 = y0 + p.numAt0(3);
      }
      return px >= std::min(x0, x1) && px <= std::max(x0, x1) && py >= std::min(y0, y1) &&
             py <= std::max(y0, y1);
    }
    case Type::Rectangle:
    case Type::Image: {
      double xa, xb, ya, yb;
      if (c.type == Type::Rectangle) {
        const Value& p = raw(c, "Position");
        xa = p.numAt0(0);
        ya = p.numAt0(1);
        xb = xa + p.numAt0(2);
        yb = ya + p.numAt0(3);
      } else {
        const Value& xd = raw(c, "XData");
        const Value& yd = raw(c, "YData");
        const Value& cd = raw(c, "CData");
        // XData's ends are the centres of the outer columns, so the image reaches half a cell
        // further: XData 1 to 5 with 5 columns gives hx 0.5 and a span of 0.5 to 5.5.
        const double hx =
            cd.cols() > 1 ? (xd.numAt0(xd.numel() - 1) - xd.numAt0(0)) / double(cd.cols() - 1) / 2
                          : 0.5;
        const double hy =
            cd.rows() > 1 ? (yd.numAt0(yd.numel() - 1) - yd.numAt0(0)) / double(cd.rows() - 1) / 2
                          : 0.5;
        xa = xd.numAt0(0) - hx;
        xb = xd.numAt0(xd.numel() - 1) + hx;
        ya = yd.numAt0(0) - hy;
        yb = yd.numAt0(yd.numel() - 1) + hy;
      }
      const double x0 = m.toPixelX(xa), x1 = m.toPixelX(xb);
      const double y0 = m.toPixelY(ya), y1 = m.toPixelY(yb);
      return px >= std::min(x0, x1) - 1 && px <= std::max(x0, x1) + 1 &&
             py >= std::min(y0, y1) - 1 && py <= std::max(y0, y1) + 1;
    }
    default:
      return false;
  }
}

// Highest finite ZData, or 0 with none; the any flag lets negative data count, so -5 and -3 give
// -3. A text with a three-element Position uses its third value instead.
double topZ(const Object& c) {
  const Value& z = raw(c, "ZData");
  double best = 0;
  bool any = false;
  auto take = [&](double v) {
    if (std::isfinite(v) && (!any || v > best)) {
      best = v;
      any = true;
    }
  };
  if (z.isDouble() && !z.isSparse()) {
    const double* d = z.data<double>();
    for (std::size_t i = 0, n = z.numel(); i < n; ++i) take(d[i]);
  } else {
    for (std::size_t i = 0; i < z.numel(); ++i) take(z.numAt0(i));
  }
  if (c.type == Type::Text) {
    const Value& p = raw(c, "Position");
    if (p.numel() >= 3) return p.numAt0(2);
  }
  return best;
}

bool insideRect(const Rect& r, double x, double y) {
  return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

// Brings the position properties up to date before a callback can read them: the figure's
// CurrentPoint in its own units, that of its axes in data coordinates, and the root's pointer
// location offset by the figure's position.
void setPoints(Handle fig, double x, double y) {
  Object& f = objectOrRaise(fig);
  if (f.type != Type::Figure) throw rt::Error("Invalid figure handle.");
  const std::string units = rawText(f, "Units");
  Value cp = Value::row({x, y});
  if (units != "pixels") {
    const Size2 s = unitScale(units, parentPixelSize(fig));
    cp = Value::row({x / s.w, y / s.h});
  }
  setRaw(f, "CurrentPoint", cp);
  for (Handle k : f.kids) {
    Object* a = object(k);
    if (a->type != Type::Axes) continue;
    const AxesMap m = axesMap(k);
    const double dx = m.toDataX(x), dy = m.toDataY(y);
    setRaw(*a, "CurrentPoint", Value::matrix({{dx, dy, 1}, {dx, dy, -1}}));
  }
  const Rect fp = pixelPosition(fig);
  Object& root = *object(0);
  setRaw(root, "PointerLocation", Value::row({fp.x + x, fp.y + y}));
  setRaw(root, "PointerWindow", Value(fig));
}

}  // namespace

void dataToFigurePixels(Handle ax, double x, double y, double& px, double& py) {
  const AxesMap m = axesMap(ax);
  px = m.toPixelX(x);
  py = m.toPixelY(y);
}

Handle hitTarget(Handle fig, double x, double y) {
  Object& f = objectOrRaise(fig);
  // Controls lie above the axes; the newest is on top.
  for (auto it = f.kids.rbegin(); it != f.kids.rend(); ++it) {
    const Object& c = *object(*it);
    if (c.type != Type::UIControl || !rawOn(c, "Visible")) continue;
    // Only a control that is not enabled takes the press; an enabled one is passed over, its input
    // coming through click, editText, selectRows or moveSlider.
    if (insideRect(pixelPosition(*it), x, y) && !enabled(c)) return *it;
  }
  for (auto it = f.kids.rbegin(); it != f.kids.rend(); ++it) {
    const Object& a = *object(*it);
    if (a.type != Type::Axes) continue;
    const AxesMap m = axesMap(*it);
    const Rect outer = pixelPosition(*it);
    // Each child's height is read once: ZData of a large patch holds a value per vertex.
    std::vector<std::pair<double, const Object*>> stack;
    // Children are gathered newest first and the sort is stable, so the newest stays in front at
    // equal height: old A and new B at 0 with C at 1 give C, B, A.
    for (auto k = a.kids.rbegin(); k != a.kids.rend(); ++k) {
      const Object* c = object(*k);
      if (rawOn(*c, "Visible") && rawOn(*c, "HitTest")) stack.emplace_back(topZ(*c), c);
    }
    std::stable_sort(stack.begin(), stack.end(),
                     [](const auto& p, const auto& q) { return p.first > q.first; });
    for (const auto& [z, c] : stack)
      if (objectHit(*c, m, x, y)) return c->handle;
    // The axes comes after its children. Its own Visible is tested only here, so visible objects
    // in an invisible axes can still be hit.
    if (insideRect(outer, x, y) && rawOn(a, "Visible") && rawOn(a, "HitTest")) return a.handle;
  }
  return fig;
}

void pressMouse(Handle fig, double x, double y, const std::string& selectionType) {
  if (blockedByModal(fig)) return;
  setPoints(fig, x, y);
  set(fig, "SelectionType", Value(selectionType));
  // The target is fixed and stored in CurrentObject before the window callback, which may read it
  // or delete it; hence the handle check that follows.
  const Handle target = hitTarget(fig, x, y);
  setCurrentObject(fig, target);
  runCallbackProperty(fig, "WindowButtonDownFcn");
  if (!ishandle(target)) return;
  const Value& own = raw(*object(target), "ButtonDownFcn");
  // An object without a ButtonDownFcn of its own passes the press to its axes.
  if (!own.isEmpty()) {
    runCallbackProperty(target, "ButtonDownFcn");
  } else if (const Handle ax = axesOf(target); ax != 0 && ax != target) {
    runCallbackProperty(ax, "ButtonDownFcn");
  }
}

// The point properties change even when a drag takes the move; only the figure's motion callback
// is held back.
void moveMouse(Handle fig, double x, double y) {
  setPoints(fig, x, y);
  if (detail::dragMotion(fig, x, y)) return;
  runCallbackProperty(fig, "WindowButtonMotionFcn");
}

void releaseMouse(Handle fig, double x, double y) {
  if (blockedByModal(fig)) return;
  setPoints(fig, x, y);
  // This only records the end of the drag; rbbox or dragrect returns once the event loop tests its
  // condition again.
  if (detail::dragRelease(fig, x, y)) return;
  runCallbackProperty(fig, "WindowButtonUpFcn");
}

void pressKey(Handle fig, const std::string& character, const std::string& key,
              const std::vector<std::string>& modifiers) {
  Object& f = objectOrRaise(fig);
  if (blockedByModal(fig)) return;
  setRaw(f, "CurrentCharacter", Value(character));
  // Key falls back to the character when no key name is given, so "a" with an empty key gives Key
  // "a".
  const Value event = Value::record({{"Character", Value(character)},
                                     {"Modifier", Value::cellRow([&] {
                                        ValueList l;
                                        for (const auto& m : modifiers) l.push_back(Value(m));
                                        return l;
                                      }())},
                                     {"Key", Value(key.empty() ? character : key)}});
  runCallbackProperty(fig, "KeyPressFcn", event);
}

void requestClose(Handle fig) {
  Object& f = objectOrRaise(fig);
  if (f.type != Type::Figure) throw rt::Error("Invalid figure handle.");
  if (blockedByModal(fig)) return;
  // Held by value because the callback may delete the figure and its properties with it. An empty
  // CloseRequestFcn leaves the figure open.
  const Value crf = raw(f, "CloseRequestFcn");
  if (crf.isEmpty()) return;
  runCallback(fig, crf, Value(), true);
}

void resizeFigure(Handle fig, double width, double height) {
  Object& f = objectOrRaise(fig);
  const std::string units = rawText(f, "Units");
  // Keeps the figure's corner and takes the new size in pixels, converted to the figure's Units;
  // ResizeFcn runs last so that it reads the new size.
  Rect r = pixelPosition(fig);
  Value px = Value::row({r.x, r.y, width, height});
  set(fig, "Position",
      units == "pixels" ? px : convertPosition(px, "pixels", units, parentPixelSize(fig)));
  runCallbackProperty(fig, "ResizeFcn");
}

}  // namespace gfx
