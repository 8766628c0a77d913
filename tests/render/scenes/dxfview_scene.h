// The background-map setup window over a configuration of two map displays and three layers,
// the second layer of the first display selected: shared by its screenshot scene and its render
// check.
#pragma once

#include <vector>

#include "graphics/object.h"

namespace scenes {

struct DxfviewScene {
  gfx::Handle win = 0;             // the setup window
  gfx::Handle sampleAxes = 0;      // the axes of the sample patch
  std::vector<double> faceColour;  // the selected layer's face colour
};

DxfviewScene buildDxfviewScene();

}  // namespace scenes
