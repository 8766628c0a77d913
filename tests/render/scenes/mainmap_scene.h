// The main window of the viewer on the sample workspace (samples/studyarea.wrk), opened through
// "Open workspace" in a display mode read from the settings file, as the scenes of the main map
// and the render checks build it.
#pragma once

#include <string>

#include "graphics/object.h"

namespace scenes {

// The main window (1100 x 760 pixels) on the sample in `mode`; with `selectLink` the road link
// of the highest UE volume is selected in the link list, which marks it on the map.
gfx::Handle sampleMainWindow(const std::string& mode, bool selectLink);

}  // namespace scenes
