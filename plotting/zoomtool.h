// The zoom tool of an axes: its menu, its zoom data record, kept per axes in the list
// "zoomdata" of the figure's application data, the view actions that work on it and the mouse
// gestures on the axes.
#pragma once

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// The zoom data record `zmdata` of an axes carrying the tool, fields in this order:
// boxcolor, wnr, xtrmenu, ZmAx, ZmW, ZmHistory (n by 4: x min, x max, y min, y max per view),
// MainMenu, parent, xgca, ygca, CallbackScale, CallbackShift, leftclick, fa_zoom (and Pointer
// once the x-range selection ran). [] when the axes' figure holds no entry for the axes.
rt::Value getzoomdata(const rt::Value& axes);
// Stores the record in its figure ZmW: replaces the first entry of its axes ZmAx, or appends
// one; the list becomes this one entry when it was absent or empty.
void setzoomdata(const rt::Value& zmdata);

// zoomtool(value, ...):
//   zoomtool(), zoomtool(1), zoomtool(1, zoomopt)  installs the tool (options record, fields
//       axes, figure, visible, label, parent, boxcolor, scale, move, leftclick, fa_zoom,
//       xsync, ysync) and returns the handle of its menu. An earlier tool of the axes goes.
//   zoomtool(3 | 3.1 | 4, 'axes', h)  Back, Maximise, Clear History; return 0.
//   zoomtool(14)  starts the x-range selection of the current axes (the "Xmovie" item).
//   zoomtool(18, 'axes', h)  the axes' record, [] without a tool; changes nothing.
// The actions work on the axes named by "axes" (default the current axes) and end with the exit
// steps: a changed view is appended to the history, the xsync/ysync axes take its limits, the
// shift command runs, and the scale command too when the width or height changed; then the
// record is stored. They raise "zoomtool: axes %s carry no zoom tool" for an axes without a
// tool. Any other value prints "Optie %s nog niet aanwezig" and returns [].
rt::Value zoomtool(const rt::ValueList& args);

// The smallest box centred between (px, py) and (qx, qy) whose height/width is a and that
// holds both points: {x min, x max, y min, y max}.
struct ZoomBox {
  double x0, x1, y0, y1;
};
ZoomBox getsquare(double px, double py, double qx, double qy, double a);

// The mouse callback of the tool (the figure's WindowButtonDownFcn or the axes' ButtonDownFcn,
// bound to the axes): box zoom or click with the left button, pan, hold-to-maximise or Back
// with the right one, a rubber band of the axes' aspect with shift. Units, pointer and the
// figure's motion and release callbacks are restored also when a command raises.
void zoom_mouse(gfx::Handle axes);

// Removes the tool of an axes: its entries in "zoomdata", its menu and its mouse callback.
void uninstallzoom(gfx::Handle axes);

}  // namespace pelmora
