// Modal drags of the pointer, as window systems offer them for selecting a box or moving an
// outline: called from a press callback, a drag follows the pointer while the button is held
// and returns at the release, which sets the figure's CurrentPoint as every release does. What
// is dragged is drawn on the figure's exclusive-or overlay (a hidden helper axes in figure
// pixels holding one "xor" line), so the scene under it is not repainted. While a drag runs the
// figure's own WindowButtonMotionFcn and WindowButtonUpFcn do not run.
//
// The wait is the event loop's: in tests the scripted steps inject the moves and the release
// (gfx::moveMouse, gfx::releaseMouse) inside it.
#pragma once

#include "graphics/geometry.h"
#include "graphics/object.h"

namespace gfx {

struct DragResult {
  Rect rect;     // the box or the moved outline at the release, figure pixels
  double x = 0;  // the dragged point at the release (the pointer, or the constrained corner)
  double y = 0;
};

// Rubber-band box anchored at (x, y) in figure pixels, its other corner at the pointer. With
// aspect > 0 the dragged corner keeps the box's height/width at aspect: its y is
// y + s·aspect·|pointer x - x|, s the side of the anchor the pointer is on.
DragResult rbbox(Handle fig, double x, double y, double aspect = 0);
// The outline of rect (figure pixels) moved with the pointer from the press point (x, y).
DragResult dragrect(Handle fig, const Rect& rect, double x, double y);
// Whether a drag runs in the figure.
bool dragging(Handle fig);

namespace detail {
// Called by the mouse entry points: true when a drag of the figure took the event.
bool dragMotion(Handle fig, double x, double y);
bool dragRelease(Handle fig, double x, double y);
}  // namespace detail

}  // namespace gfx
