// The antenna and contour panels in a control column, with two antennas and two contours listed
// as the main window's refresh fills them.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backgroundmap/antennas/antenna_panel.h"
#include "backgroundmap/contours/contour_panel.h"
#include "backgroundmap/register.h"
#include "mainwindow/register.h"
#include "mainwindow/shell/constants.h"
#include "render/scenes/scene.h"
#include "runtime/format.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "testdata/layers.h"
#include "vokutils/buttonimages.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/lists.h"
#include "vokutils/register.h"

using gfx::Handle;
using rt::Value;

namespace {

namespace fs = std::filesystem;

// The constants record and the button bitmaps' companion files are made in scratch folders, so
// that nothing lands where the program runs or in the source tree.
Value prepare() {
  static const fs::path buttons =
      fs::temp_directory_path() / ("pelmora_panels_buttons_" + std::to_string(::getpid()));
  if (!fs::exists(buttons)) {
    fs::create_directories(buttons);
    for (const auto& d : pelmora::buttonImageDirs())
      for (const auto& e : fs::directory_iterator(d))
        if (e.path().extension() == ".bmp")
          fs::copy_file(e.path(), buttons / e.path().filename(), fs::copy_options::skip_existing);
    pelmora::setButtonImageDirs({buttons.string()});
  }
  testkit::registerLayersUpTo<testkit::Layer::Mainwindow>();
  const fs::path before = fs::current_path();
  const fs::path dir =
      fs::temp_directory_path() / ("pelmora_panels_scene_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  rt::Globals::clear("constantglobals");
  Value C;
  try {
    C = pelmora::probeconstant();
  } catch (...) {
    fs::current_path(before);
    fs::remove_all(dir);
    throw;
  }
  fs::current_path(before);
  fs::remove_all(dir);
  return C;
}

}  // namespace

PELMORA_SCENE("antenna-contour-panels") {
  const Value C = prepare();
  const Handle fig =
      gfx::figure({"Name", "Pelmora", "NumberTitle", "off", "MenuBar", "none", "Units", "pixels",
                   "Position", Value::row({100, 100, 320, 420}), "Color", C.field("FRAMECOLOR")});
  const Handle top = pelmora::vokcreateframe(fig, {"splithor", 0});
  pelmora::define_contour(C, top);
  pelmora::define_antenna(C, top);
  // The rest of the column, below the panels.
  pelmora::vokcreateframe(top, {"rank", 3, "border", 0});

  // The lists as the refresh fills them.
  const Value antennas =
      Value::matrix({{102100, 399500, 3, 37, 400, 3}, {99300, 403100, 3, 111, 400, 3}});
  Value numbered = Value::zeros(2, 7);
  for (std::size_t r = 0; r < 2; ++r) {
    numbered.setNumAt0(r, static_cast<double>(r + 1));
    for (std::size_t c = 0; c < 6; ++c)
      numbered.setNumAt0((c + 1) * 2 + r, antennas.numAt0(c * 2 + r));
  }
  const Handle list = gfx::findByTag("listantenna", fig, true).at(0);
  gfx::set(list, {"String", pelmora::real2str(numbered, 0), "Value", Value(1)});
  std::vector<std::string> zones;
  for (int step = 1; step <= 3; ++step)
    for (int sector = 1; sector <= 3; ++sector)
      zones.push_back(rt::sprintf("TID=%2d SECTOR=%2d", {Value(step), Value(sector)}));
  gfx::set(gfx::findByTag("sectorantenna", fig, true).at(0),
           {"String", Value::cellstr(zones), "Value", Value(2)});
  gfx::set(gfx::findByTag("antennashow", fig, true).at(0), "Value", Value(1));
  gfx::set(gfx::findByTag("listcontour", fig, true).at(0),
           {"String", Value::cellstr({"Centrum", "Ring west"}), "Value", Value(1)});
  pelmora::vokresize(fig);
  return {fig};
}
