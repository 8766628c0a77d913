// The contour editor over a map window.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "backgroundmap/contours/linedit.h"
#include "backgroundmap/register.h"
#include "graphics/events.h"
#include "render/scenes/linedit_scene.h"
#include "render/scenes/scene.h"
#include "runtime/registry.h"
#include "testdata/layers.h"
#include "vokutils/buttonimages.h"
#include "vokutils/frames.h"
#include "vokutils/register.h"

namespace scenes {

namespace {

namespace fs = std::filesystem;
using gfx::Handle;
using rt::Value;
using rt::ValueList;

// The button bitmaps are read through companion files made beside them; a scratch copy keeps
// those out of the source tree.
class ScratchButtons {
 public:
  // The copies are made before the folder list is replaced, since the loop reads that list. When
  // two folders hold a bitmap of the same name, the first one listed wins.
  ScratchButtons()
      : dir_(fs::temp_directory_path() / ("pelmora_scene_buttons_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    for (const auto& d : pelmora::buttonImageDirs())
      for (const auto& e : fs::directory_iterator(d))
        if (e.path().extension() == ".bmp")
          fs::copy_file(e.path(), dir_ / e.path().filename(), fs::copy_options::skip_existing);
    pelmora::setButtonImageDirs({dir_.string()});
  }
  // Runs at program exit, as the object is static; with the error_code a failed removal does not
  // throw.
  ~ScratchButtons() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  fs::path dir_;
};

// The bitmaps are copied once per process, however many scenes call this. The "windowpos" entry is
// added after the layers are registered, so it is the last one under that name; it hands back its
// first argument unchanged.
void prepare() {
  static ScratchButtons buttons;
  testkit::registerLayersUpTo<testkit::Layer::Backgroundmap>();
  // The main window's placement is not part of these scenes: the window fills the rectangle.
  rt::Registry::add("windowpos", -1, 1,
                    [](const ValueList& a, int) -> ValueList { return {a.at(0)}; });
}

}  // namespace

ContourEditorScene buildContourEditorScene() {
  prepare();
  ContourEditorScene s;
  s.host = gfx::figure({"Name", "Pelmora", "NumberTitle", "off", "Units", "pixels", "Position",
                        Value::row({20, 60, 640, 480}), "Color", Value::row({0.9, 0.9, 0.88})});
  // The limits are fixed by hand so that the roads and the contour cannot rescale the map, which
  // the pointer position below depends on.
  s.ax = gfx::axes({"Parent",   s.host,
                    "Tag",      "KAART",
                    "Units",    "pixels",
                    "Position", Value::row({40, 30, 580, 430}),
                    "XLim",     Value::row({0, 1000}),
                    "YLim",     Value::row({0, 800}),
                    "XLimMode", "manual",
                    "YLimMode", "manual",
                    "Color",    Value::row({0.93, 0.96, 0.93}),
                    "Box",      "on"});
  // A few roads under the contour.
  const double roads[][4] = {{0, 150, 1000, 250}, {0, 650, 1000, 600}, {200, 0, 250, 800},
                             {700, 0, 620, 800},  {0, 420, 1000, 380}, {450, 0, 480, 800}};
  // A road is stored as x1, y1, x2, y2, so the x data take items 0 and 2 and the y data items 1
  // and 3.
  for (const auto& r : roads)
    gfx::line({"Parent", s.ax, "XData", Value::row({r[0], r[2]}), "YData", Value::row({r[1], r[3]}),
               "Color", Value::row({0.6, 0.6, 0.6}), "LineWidth", 2});
  // The five points are given without repeating the first one at the end.
  const Value contour = Value::record(
      {{"name", Value("studiegebied")},
       {"xy", Value::matrix({{150, 120}, {560, 90}, {820, 380}, {600, 690}, {180, 560}})},
       {"lineopt", Value::record({{"Color", Value("blue")}})}});
  const pelmora::contour_editor::Takeover t = pelmora::contour_editor::openEditor(s.ax, contour);
  s.editor = t.hwin;
  // The position in the list tells the lines apart: 0 is the contour, 1 its markers and 2 the
  // rubber band.
  s.line = t.lines.numAt0(0);
  s.markers = t.lines.numAt0(1);
  s.band = t.lines.numAt0(2);
  // The points are selected before the pointer moves, so that the movement is handled with this
  // selection in place.
  gfx::selectRows(gfx::findByTag("xylist", s.editor, true).front(), {1, 2});
  double px = 0, py = 0;
  // The pointer is given in map units and converted through the axes: x = 760 of 1000 lies 76
  // percent along the 580 pixel width, about 441 pixels from the left edge.
  gfx::dataToFigurePixels(s.ax, 760, 150, px, py);
  gfx::moveMouse(s.host, px, py);
  // The button is found by its exact text; if none matches, nothing is clicked and the options
  // stay as they were.
  for (Handle b : gfx::findall({Value(s.editor), "Type", "uicontrol", "String", "lijnopties ^"}))
    gfx::click(b);
  return s;
}

}  // namespace scenes

PELMORA_SCENE("contour-editor") {
  const scenes::ContourEditorScene s = scenes::buildContourEditorScene();
  return {s.host, s.editor};
}
