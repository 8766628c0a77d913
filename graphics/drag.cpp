/*
 * Runs a pointer drag as a blocking call: the drag's state sits on the caller's stack, and a map
 * from figure to that state lets the mouse entry points reach it while the event loop waits. Moves
 * recompute the result and redraw the overlay line; a release does the same once more and sets the
 * flag the wait tests. A figure can hold one drag at a time.
 */
#include "graphics/drag.h"

#include <cmath>
#include <map>

#include "graphics/waiting.h"

namespace gfx {

namespace {

using rt::Value;

struct Drag {
  bool box = true;  // rubber band, else a moved outline
  double ax = 0, ay = 0, aspect = 0;
  Rect rect;
  Handle overlay = 0, line = 0;
  bool released = false;
  DragResult result;
};

// Holds borrowed pointers to locals of rbbox and dragrect, so an entry must go before its frame
// does; Cleanup in run sees to it.
std::map<Handle, Drag*>& drags() {
  static std::map<Handle, Drag*> m;
  return m;
}

void update(Drag& d, double px, double py) {
  if (d.box) {
    double qx = px, qy = py;
    // The y follows from the horizontal distance, and the pointer's y only picks the side: with
    // anchor (10, 10), aspect 0.5 and pointer (30, 12) the corner is (30, 20).
    if (d.aspect > 0) qy = d.ay + (py >= d.ay ? 1 : -1) * d.aspect * std::fabs(px - d.ax);
    d.result.x = qx;
    d.result.y = qy;
    d.result.rect = {std::min(d.ax, qx), std::min(d.ay, qy), std::fabs(qx - d.ax),
                     std::fabs(qy - d.ay)};
  } else {
    d.result.x = px;
    d.result.y = py;
    d.result.rect = {d.rect.x + px - d.ax, d.rect.y + py - d.ay, d.rect.w, d.rect.h};
  }
  const Rect& r = d.result.rect;
  if (ishandle(d.line))
    set(d.line, {Value("XData"), Value::row({r.x, r.x, r.x + r.w, r.x + r.w, r.x}), Value("YData"),
                 Value::row({r.y, r.y + r.h, r.y + r.h, r.y, r.y})});
}

// The helper axes spans the figure in pixels; it and its line are hidden from searches and
// clicks, and the figure's current axes stays what it was.
void showOverlay(Handle fig, Drag& d) {
  const Value current = get(fig, "CurrentAxes");
  const Rect fp = pixelPosition(fig);
  // With limits equal to the size in pixels, one data unit is one pixel, so update can write
  // figure pixels straight into the line's data.
  d.overlay =
      axes({Value("Parent"), Value(fig), Value("Units"), Value("pixels"), Value("Position"),
            Value::row({0, 0, fp.w, fp.h}), Value("XLim"), Value::row({0, fp.w}), Value("YLim"),
            Value::row({0, fp.h}), Value("Visible"), Value("off"), Value("HitTest"), Value("off"),
            Value("HandleVisibility"), Value("off"), Value("Tag"), Value("DragOverlay")});
  d.line = line({Value("Parent"), Value(d.overlay), Value("XData"), Value(), Value("YData"),
                 Value(), Value("Color"), Value::row({0, 0, 0}), Value("EraseMode"), Value("xor"),
                 Value("LineStyle"), Value(d.box ? "-" : ":"), Value("HitTest"), Value("off"),
                 Value("HandleVisibility"), Value("off"), Value("Clipping"), Value("off")});
  set(fig, "CurrentAxes", current);
}

DragResult run(Handle fig, Drag& d) {
  if (typeOf(fig) != Type::Figure) throw rt::Error("Invalid figure handle.");
  if (drags().count(fig)) throw rt::Error("A drag is already running in this figure.");
  showOverlay(fig, d);
  update(d, d.ax, d.ay);
  drags()[fig] = &d;
  // Leaving by return or by an exception unregisters the drag and removes the overlay. The handle
  // is tested first because the figure's deletion ends the wait too.
  struct Cleanup {
    Handle fig;
    Drag& d;
    ~Cleanup() {
      drags().erase(fig);
      if (ishandle(d.overlay)) deleteObject(d.overlay);
    }
  } cleanup{fig, d};
  eventLoop().waitUntil([&d, fig] { return d.released || !ishandle(fig); }, {"drag", fig});
  return d.result;
}

}  // namespace

DragResult rbbox(Handle fig, double x, double y, double aspect) {
  Drag d;
  d.box = true;
  d.ax = x;
  d.ay = y;
  d.aspect = std::isfinite(aspect) && aspect > 0 ? aspect : 0;
  return run(fig, d);
}

DragResult dragrect(Handle fig, const Rect& rect, double x, double y) {
  Drag d;
  d.box = false;
  d.ax = x;
  d.ay = y;
  d.rect = rect;
  return run(fig, d);
}

bool dragging(Handle fig) {
  return drags().count(fig) != 0;
}

namespace detail {

bool dragMotion(Handle fig, double x, double y) {
  auto it = drags().find(fig);
  if (it == drags().end()) return false;
  update(*it->second, x, y);
  return true;
}

bool dragRelease(Handle fig, double x, double y) {
  auto it = drags().find(fig);
  if (it == drags().end()) return false;
  update(*it->second, x, y);
  it->second->released = true;
  return true;
}

}  // namespace detail

}  // namespace gfx
