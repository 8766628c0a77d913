// Scenes of the main window and its tool windows are built in a temporary working folder of
// their own, which is removed again afterwards: the windows write their settings, the constants
// file and the autosave file into the working folder, and none of that may land where the
// screenshot program or the render tests run.
//
//   PELMORA_SCENE("mainwindow-antennas") {
//     return {scenes::inWorkingFolder("antennas", [] {
//       const gfx::Handle fig = scenes::startMainWindow();
//       ...store a workspace, select rows...
//       return fig;
//     })};
//   }
#pragma once

#include <string>
#include <utility>

#include "graphics/object.h"

namespace scenes {

// The working folder of one scene: <tmp>/pelmora_scene_<name>_<pid>, fresh, also the preference
// folder, with the constants global cleared. The folder before is restored, and the scene's
// folder removed, when this goes, also when the scene raises.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& name);
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::string before_, dir_;
};

template <class Build>
auto inWorkingFolder(const std::string& name, Build&& build) {
  const WorkingFolder folder(name);
  return std::forward<Build>(build)();
}

// Registers the names of every layer a main-window scene reaches by name.
void registerLayers();

// Registers every layer, starts the viewer on its empty workspace and gives its main window,
// placed at (40, 40) with the given size in pixels and laid out.
gfx::Handle startMainWindow(double width = 1100, double height = 760);

}  // namespace scenes
