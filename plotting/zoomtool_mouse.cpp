// The mouse gestures of the zoom tool. The platform's rubber-band box and outline drag are the
// graphics layer's modal drags (gfx::rbbox, gfx::dragrect); the fixed-aspect box is two lines
// in "xor" erase mode that the figure's motion and release callbacks move and delete while the
// press callback waits for the second line to go.
#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/callbacks.h"
#include "graphics/drag.h"
#include "graphics/geometry.h"
#include "graphics/object.h"
#include "graphics/waiting.h"
#include "plotting/rbline.h"
#include "plotting/zoomtool.h"
#include "plotting/zoomtool_detail.h"
#include "runtime/console.h"
#include "runtime/registry.h"

namespace pelmora {

namespace zoomdetail {

using gfx::Handle;
using rt::Value;

// Returns the marker line first and the solid line second, and callers rely on that order because
// the press callback waits for the second one to be deleted. Both start with empty data, so
// nothing shows until drawBoxLines fills them. With "HitTest" off, the lines cannot catch the
// mouse events of the drag that draws them.
std::pair<Handle, Handle> boxLines(Handle ax, const Value& colour) {
  const rt::ValueList common = {Value("Parent"),    Value(ax),    Value("XData"),   Value(),
                                Value("YData"),     Value(),      Value("Color"),   colour,
                                Value("EraseMode"), Value("xor"), Value("HitTest"), Value("off")};
  rt::ValueList a1 = common, a2 = common;
  a1.insert(a1.end(), {Value("Marker"), Value("+"), Value("LineStyle"), Value(":")});
  a2.insert(a2.end(), {Value("LineStyle"), Value("-"), Value("LineWidth"), Value(2)});
  const Handle l1 = gfx::line(a1);
  return {l1, gfx::line(a2)};
}

void drawBoxLines(Handle ax, double sx, double sy, double ratio, Handle l1, Handle l2) {
  // The axes or a line may already be gone when a motion event arrives; the event is then dropped.
  if (!gfx::ishandle(ax) || !gfx::ishandle(l1) || !gfx::ishandle(l2)) return;
  const Value cp = gfx::get(ax, "CurrentPoint");
  // The value is stored by column, so index 0 is x of the first row and index rows() is y of that
  // same row.
  const double tx = cp.numAt0(0), ty = cp.numAt0(cp.rows());
  // With a press at (0, 0), the pointer at (4, 1) and ratio 0.5, the box is 4 wide and 2 high
  // around (2, 0.5): x 0 to 4, y -0.5 to 1.5.
  const ZoomBox b = getsquare(sx, sy, tx, ty, ratio);
  gfx::set(l1, {Value("XData"), Value::row({b.x0, b.x0, b.x1, b.x1, b.x0}), Value("YData"),
                Value::row({b.y0, b.y1, b.y1, b.y0, b.y0}), Value("ZData"),
                Value::row({9999, 9999, 9999, 9999, 9999})});
  gfx::set(l2, {Value("XData"), Value::row({sx, sx, tx, tx, sx}), Value("YData"),
                Value::row({sy, ty, ty, sy, sy})});
}

}  // namespace zoomdetail

namespace {

using gfx::Handle;
using rt::Value;
using rt::ValueList;
using namespace zoomdetail;

struct Point {
  double x = 0, y = 0;
};

// The pointer in figure pixels, whatever the figure's units were at the event.
Point figurePixel(Handle fig) {
  // Handle 0 is the root, whose pointer location is on the screen; subtracting the figure's corner
  // makes it relative to the figure.
  const Value pl = gfx::get(0, "PointerLocation");
  const gfx::Rect fp = gfx::pixelPosition(fig);
  return {pl.numAt0(0) - fp.x, pl.numAt0(1) - fp.y};
}

Point axesPoint(Handle ax) {
  const Value cp = gfx::get(ax, "CurrentPoint");
  return {cp.numAt0(0), cp.numAt0(cp.rows())};
}

// Puts properties back when the scope ends, by an error too.
class Restore {
 public:
  // A property has to be saved before it is changed, as the value is read here. A dead handle is
  // skipped.
  void save(Handle h, const char* prop) {
    if (gfx::ishandle(h)) saved_.push_back({h, prop, gfx::get(h, prop)});
  }
  ~Restore() {
    // Going backwards means that a property saved twice ends with its oldest value. An object
    // deleted in the meantime is left out, an unchanged property is not set again, and an error is
    // swallowed because a destructor that throws during unwinding would end the program.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      if (gfx::ishandle(it->h)) try {
          if (!gfx::sameValue(gfx::get(it->h, it->prop), it->value))
            gfx::set(it->h, it->prop, it->value);
        } catch (const std::exception&) {
        }
  }

 private:
  struct Saved {
    Handle h;
    const char* prop;
    Value value;
  };
  std::vector<Saved> saved_;
};

// Tests the pointer against the axes' pixel rectangle, both relative to the figure. Points on the
// edges count as inside.
bool inwind(const Value& zm) {
  const Handle ax = zm.field("ZmAx").scalarValue();
  const Handle fig = zm.field("ZmW").scalarValue();
  const Point p = figurePixel(fig);
  const gfx::Rect r = gfx::pixelPosition(ax);
  return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

// Height over width: an axes of 400 by 300 pixels gives 0.75.
double pixelAspect(Handle ax) {
  const gfx::Rect r = gfx::pixelPosition(ax);
  return r.h / r.w;
}

// The motion callback while the box is dragged: f(source, event, start point, aspect, axes,
// line 1, line 2).
void semiRbrectMove(const Value&, const Value&, const Value& start, double ratio, Handle ax,
                    Handle l1, Handle l2) {
  drawBoxLines(ax, start.numAt0(0), start.numAt0(1), ratio, l1, l2);
}

// The release callback: puts back the figure's motion and release callbacks and deletes the
// box's lines.
void semiRbrectUp(const Value&, const Value&, const Value& motion, const Value& up, Handle l1,
                  Handle l2) {
  const Handle fig = gfx::ishandle(l2) ? gfx::figureOf(l2) : gfx::currentFigure();
  if (gfx::ishandle(fig)) {
    gfx::set(fig, "WindowButtonMotionFcn", motion);
    gfx::set(fig, "WindowButtonUpFcn", up);
  }
  // This ends the wait in faZoom, so the figure's own callbacks are put back first.
  gfx::deleteObjects(Value::row({l1, l2}));
}

// The fixed-aspect box: the dragged rectangle and the box of the axes' pixel aspect around it;
// returns the box's corners.
ZoomBox faZoom(Handle ax, double x1, double y1, const Value& colour) {
  const Handle fig = gfx::figureOf(ax);
  const double ratio = pixelAspect(ax);
  Restore restore;
  for (const char* p : {"WindowButtonMotionFcn", "WindowButtonUpFcn", "Units", "Pointer"})
    restore.save(fig, p);
  restore.save(ax, "Units");
  const auto [l1, l2] = boxLines(ax, colour);
  // Declared after `restore`, so it is destroyed first: the lines go before the saved properties
  // return, also when the wait ends in an error.
  struct Lines {
    Handle l1, l2;
    ~Lines() { gfx::deleteObjects(Value::row({l1, l2})); }
  } lines{l1, l2};
  gfx::set(fig, "Units", Value("pixels"));
  gfx::set(fig, "Pointer", Value("crosshair"));
  gfx::set(ax, "Units", Value("pixels"));
  // Read before the two callbacks are replaced, because the release callback needs the earlier
  // values to put them back. `restore` holds them as well, for a drag that ends without a release
  // event.
  const Value motion = gfx::get(fig, "WindowButtonMotionFcn");
  const Value up = gfx::get(fig, "WindowButtonUpFcn");
  gfx::set(fig, "WindowButtonMotionFcn",
           gfx::callback("semi_rbrect_move", semiRbrectMove,
                         {Value::row({x1, y1}), Value(ratio), Value(ax), Value(l1), Value(l2)}));
  gfx::set(fig, "WindowButtonUpFcn",
           gfx::callback("semi_rbrect_up", semiRbrectUp, {motion, up, Value(l1), Value(l2)}));
  gfx::waitfor(l2);
  // Other callbacks can run during the wait and delete the axes, which must be caught before its
  // current point is read.
  if (!gfx::ishandle(ax)) throw rt::Error("zoomtool: the zoomed axes was deleted");
  const Point t = axesPoint(ax);
  return getsquare(x1, y1, t.x, t.y, ratio);
}

// The rubber band of the shift gesture on the current axes, kept to its pixel aspect.
void rbrectInit(Handle ax) {
  const Handle fig = gfx::figureOf(ax);
  const double ratio = pixelAspect(ax);
  Restore restore;
  for (const char* p : {"Units", "Pointer"}) restore.save(fig, p);
  restore.save(ax, "Units");
  gfx::set(fig, "Units", Value("pixels"));
  gfx::set(fig, "Pointer", Value("crosshair"));
  gfx::set(ax, "Units", Value("pixels"));
  // The start is taken twice at the press: in data units for the new limits, and in figure pixels
  // for the band and the size test.
  const Point s = axesPoint(ax);
  const Point p = figurePixel(fig);
  const gfx::DragResult r = gfx::rbbox(fig, p.x, p.y, ratio);
  // The drag ends in figure pixels, so the map turns its end point into data coordinates while the
  // axes still has its old limits.
  const gfx::AxesMap m = gfx::axesMap(ax);
  const double x2 = m.toDataX(r.x), y2 = m.toDataY(r.y);
  // Both sides must exceed one pixel: a drag of 40 by 1 pixels leaves the limits alone. Sorting
  // the corners lets the drag run in any direction.
  if (std::min(std::fabs(r.x - p.x), std::fabs(r.y - p.y)) > 1)
    setLimits(ax, Value::row({std::min(s.x, x2), std::max(s.x, x2)}),
              Value::row({std::min(s.y, y2), std::max(s.y, y2)}));
}

}  // namespace

void zoom_mouse(Handle ax) {
  // Taken before anything changes, so that the exit steps can compare the new limits with the old
  // ones. Without a record this raises and the gesture has no effect.
  Entry e = entryaction(ax);
  const Handle fig = e.zm.field("ZmW").scalarValue();
  // Set when back or maximise runs, as these are left to do their own exit steps; the common call
  // at the end is then skipped.
  bool exitLeft = false;
  {
    // The inner scope puts the units back before exitaction runs, so the shift and scale commands
    // started there see the original units. A leftclick command, by contrast, still runs with
    // pixels set.
    Restore units;
    units.save(fig, "Units");
    units.save(ax, "Units");
    gfx::set(fig, "Units", Value("pixels"));
    gfx::set(ax, "Units", Value("pixels"));
    // The callback can be bound to the whole figure, so a press beside the axes gets here too and
    // changes no limits.
    if (inwind(e.zm)) {
      Restore pointer;
      pointer.save(fig, "Pointer");
      pointer.save(fig, "PointerShapeCData");
      const Point s = axesPoint(ax);
      const Point p = figurePixel(fig);
      const std::string sel = gfx::get(fig, "SelectionType").toString();
      if (sel == "normal") {
        double x1 = s.x, y1 = s.y, x2 = 0, y2 = 0;
        if (fixedAspect(e.zm)) {
          const ZoomBox b = faZoom(ax, s.x, s.y, e.zm.field("boxcolor"));
          x1 = b.x0;
          x2 = b.x1;
          y1 = b.y0;
          y2 = b.y1;
        } else {
          gfx::set(fig, "Pointer", Value("fleur"));
          gfx::rbbox(fig, p.x, p.y);
          const Point t = axesPoint(ax);
          x2 = t.x;
          y2 = t.y;
        }
        const Point q = figurePixel(fig);
        // A box needs more than one pixel in both directions; anything thinner counts as a click.
        if (std::min(std::fabs(q.x - p.x), std::fabs(q.y - p.y)) > 1) {
          gfx::set(ax, "XLim", Value::row({std::min(x1, x2), std::max(x1, x2)}));
          gfx::set(ax, "YLim", Value::row({std::min(y1, y2), std::max(y1, y2)}));
        } else if (hasCommand(e.zm, "leftclick")) {
          runCommand(e.zm.field("leftclick"));
        } else {
          // A plain click halves both ranges around the pointer: with x limits 0 to 8 and a click
          // at 3, w / 4 is 2 and the new limits are 1 to 5.
          const Value xl = gfx::get(ax, "XLim"), yl = gfx::get(ax, "YLim");
          const double w = xl.numAt0(1) - xl.numAt0(0), h = yl.numAt0(1) - yl.numAt0(0);
          gfx::set(ax, "XLim", Value::row({x2 - w / 4, x2 + w / 4}));
          gfx::set(ax, "YLim", Value::row({y2 - h / 4, y2 + h / 4}));
        }
      } else if (sel == "alt") {
        gfx::set(fig, "PointerShapeCData", pshape());
        gfx::set(fig, "Pointer", Value("custom"));
        const double start = gfx::clock().now();
        gfx::dragrect(fig, gfx::pixelPosition(ax), p.x, p.y);
        const double held = gfx::clock().now() - start;
        const Point q = figurePixel(fig);
        // Unlike the box, a pan needs movement in one direction only, so the larger distance is
        // tested.
        if (std::max(std::fabs(q.x - p.x), std::fabs(q.y - p.y)) > 4) {
          // The release point and both pairs of limits are read before either is set, since new
          // limits would change the data coordinates under the pointer.
          const Point t = axesPoint(ax);
          const Value xl = gfx::get(ax, "XLim"), yl = gfx::get(ax, "YLim");
          // Shifts the limits by start minus end, which keeps their width: with limits 0 to 10, a
          // drag from 3 to 5 gives -2 to 8, and the point 3 now lies under the pointer.
          gfx::set(ax, "XLim", Value::row({xl.numAt0(0) + s.x - t.x, xl.numAt0(1) + s.x - t.x}));
          gfx::set(ax, "YLim", Value::row({yl.numAt0(0) + s.y - t.y, yl.numAt0(1) + s.y - t.y}));
        } else if (held > 0.5) {
          rt::Console::line("Zoom out to maximum X-Y values");
          gfx::set(fig, "Pointer", Value("fleur"));
          exitLeft = true;
          maximise(ax);
        } else {
          exitLeft = true;
          back(ax);
        }
      } else if (sel == "extend") {
        const Value current = gfx::get(fig, "CurrentAxes");
        // The current axes can also be empty, which counts as another one.
        const bool other = current.numel() != 1 || current.scalarValue() != ax;
        if (other) {
          gfx::set(fig, "CurrentAxes", Value(ax));
          // A destructor returns the figure to its earlier current axes even if the band raises;
          // an empty or deleted one is not put back.
          struct Back {
            Handle fig;
            Value current;
            ~Back() {
              if (gfx::ishandle(fig) && current.numel() == 1 &&
                  gfx::ishandle(current.scalarValue()))
                gfx::set(fig, "CurrentAxes", current);
            }
          } backAxes{fig, current};
          rbrectInit(ax);
        } else {
          rbrectInit(ax);
        }
      }
    }
  }
  if (!exitLeft) exitaction(e);
}

}  // namespace pelmora
