// The contour editor open on a map: shared by its screenshot scene and its render check.
#pragma once

#include "graphics/object.h"

namespace scenes {

struct ContourEditorScene {
  gfx::Handle host = 0;    // the map window
  gfx::Handle ax = 0;      // its axes tagged "KAART"
  gfx::Handle editor = 0;  // the editor window, line options open
  gfx::Handle band = 0, markers = 0, line = 0;
};

// A map with a few roads and a five-point contour being edited: points 1 and 2 selected, the
// rubber band from point 2 through the pointer to point 3.
ContourEditorScene buildContourEditorScene();

}  // namespace scenes
