// What a person sees of their own actions on the main window's black map: the zoom box while it
// is dragged, and a contour just drawn in the contour editor and applied. Shared by the
// screenshot scenes and the render checks.
#pragma once

#include "graphics/object.h"
#include "runtime/value.h"

namespace scenes {

struct ZoomDragScene {
  gfx::Handle fig = 0;    // the main window on the sample
  gfx::Handle ax = 0;     // its map axes "KAART"
  gfx::Handle box = 0;    // the fixed-aspect box (line 1)
  gfx::Handle drag = 0;   // the dragged rectangle (line 2)
  double sx = 0, sy = 0;  // where the drag started, map coordinates
  double tx = 0, ty = 0;  // where the pointer is
};

// The sample's main window with a box zoom half way: the two lines the zoom gesture draws, from
// a press in the south-west of the study area to the pointer in its middle.
ZoomDragScene buildZoomDragScene();

// The sample's main window after "Add" in the contour panel: five points clicked on the map in
// the contour editor and "toepassen", so the new contour is stored and drawn with the colour the
// editor gave it. The points, map coordinates, in `xy` (closed: the first point again at the
// end).
struct FreshContourScene {
  gfx::Handle fig = 0;
  gfx::Handle ax = 0;
  rt::Value xy;
};
FreshContourScene buildFreshContourScene();

}  // namespace scenes
