// Named scenes: windows built on the graphics model that the screenshot program writes to PNG
// files and the render tests check pixel by pixel. A scene file registers its builders at
// start-up; the builder gets a fresh model with the Qt realisation installed and returns the
// figures to picture, the first written as <name>.png, further ones as <name>-2.png, ...
//
//   PELMORA_SCENE("network-plot") {
//     const gfx::Handle fig = ...build the window...;
//     return {fig};
//   }
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/object.h"

namespace scenes {

using Builder = std::function<std::vector<gfx::Handle>()>;

struct Registrar {
  Registrar(const std::string& name, Builder build);
};

// Every registered scene by name.
const std::map<std::string, Builder>& all();

}  // namespace scenes

#define PELMORA_SCENE_CAT2(a, b) a##b
#define PELMORA_SCENE_CAT(a, b) PELMORA_SCENE_CAT2(a, b)
#define PELMORA_SCENE(name)                                                  \
  static std::vector<gfx::Handle> PELMORA_SCENE_CAT(sceneBuild, __LINE__)(); \
  static const scenes::Registrar PELMORA_SCENE_CAT(sceneReg, __LINE__)(      \
      name, &PELMORA_SCENE_CAT(sceneBuild, __LINE__));                       \
  static std::vector<gfx::Handle> PELMORA_SCENE_CAT(sceneBuild, __LINE__)()
