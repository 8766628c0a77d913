/*
 * Gives a scene a temporary folder as its current and preference folder, and starts the main
 * window in a fixed place and size. The folder must be entered before the window starts, since the
 * window writes its files there.
 */
#include "render/scenes/working_folder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "backgroundmap/register.h"
#include "graphics/register.h"
#include "mainwindow/register.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/viewer.h"
#include "network/register.h"
#include "plotting/register.h"
#include "probesim/register.h"
#include "runtime/globals.h"
#include "runtime/prefs.h"
#include "runtime/value.h"
#include "testdata/layers.h"
#include "vokutils/layout.h"
#include "vokutils/register.h"

namespace scenes {

namespace fs = std::filesystem;
using rt::Value;

WorkingFolder::WorkingFolder(const std::string& name) {
  before_ = fs::current_path().string();
  const fs::path dir =
      fs::temp_directory_path() / ("pelmora_scene_" + name + "_" + std::to_string(::getpid()));
  // Clears what an earlier scene of the same name in this process, or an old process with the same
  // id, may have left.
  fs::remove_all(dir);
  fs::create_directories(dir);
  dir_ = dir.string();
  fs::current_path(dir);
  rt::setPrefDir(dir_);
  rt::Globals::clear("constantglobals");
}

WorkingFolder::~WorkingFolder() {
  // The error code overloads keep a failed clean-up from throwing out of the destructor.
  std::error_code ec;
  fs::current_path(before_, ec);
  fs::remove_all(dir_, ec);
}

void registerLayers() {
  testkit::registerLayersUpTo<testkit::Layer::Mainwindow>();
}

gfx::Handle startMainWindow(double width, double height) {
  registerLayers();
  pelmora::viewer(pelmora::probeconstant());
  const gfx::Handle fig = gfx::findByTag("PROBEWINTAG", 0, true).at(0);
  gfx::set(fig, "Units", Value("pixels"));
  gfx::set(fig, "Position", Value::row({40, 40, width, height}));
  // Laid out last, because the layout has to follow the size just set.
  pelmora::vokresize(fig);
  return fig;
}

}  // namespace scenes
