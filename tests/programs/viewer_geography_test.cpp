// The viewer starts over a background-map file whose values would make the drawing read outside
// its buffers: the file is refused by name, the map is shown without it and the program runs on.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>

#include "backgroundmap/map/topdata.h"
#include "graphics/events.h"
#include "graphics/object.h"
#include "graphics/qt/gui_main.h"
#include "graphics_qt/qt_fixture.h"
#include "kit/scratch.h"
#include "programs/viewer/program.h"
#include "runtime/matfile.h"

namespace {

namespace fs = std::filesystem;
using rt::Value;

class ViewerGeography : public qtkit::QtTest {
 protected:
  testkit::WorkingFolder folder_{"viewer_geo"};
  const fs::path dir_ = folder_.dir();
};

// One display, one layer, one polygon group whose bounds row is longer than its polylines.
Value damagedConfiguration() {
  const Value D = pelmora::NLstrings();
  Value g = Value::structArray(rt::Dims(1, 1), {"xdata", "ydata", "minx", "maxx", "miny", "maxy"});
  for (const char* f : {"xdata", "ydata"})
    g.setField(f, Value::zeros(rt::ClassId::Int32, rt::Dims(3, 1)));
  for (const char* f : {"maxx", "miny", "maxy"})
    g.setField(f, Value::zeros(rt::ClassId::Int32, rt::Dims(1, 1)));
  g.setField("minx", Value::zeros(rt::ClassId::Int32, rt::Dims(1, 100000)));
  Value layer = pelmora::emptylayer(D, 1, false);
  layer.setField("dxfdata", Value::record({{"multiline", Value()}, {"multipatch", g}}));
  Value disp = pelmora::emptydisplay(D);
  disp.setField("area", Value(1e12));
  disp.setField("layer", layer);
  Value t = pelmora::emptytopdata(D);
  t.setField("display", disp);
  return t;
}

TEST_F(ViewerGeography, ADamagedNlTopIsRefusedAndTheViewerStarts) {
  rt::saveMat((dir_ / "nl.top").string(), {{"topdata", damagedConfiguration()}});
  console.clear();
  bool shown = false;
  QTimer::singleShot(50, [&] {
    const auto hs = gfx::findByTag("PROBEWINTAG", 0, true);
    if (hs.empty()) return;
    shown = gfx::get(hs.front(), "Visible").toString() == "on";
    gfx::requestClose(hs.front());
  });
  EXPECT_EQ(gfx::qt::gui_main({"viewer"}, pelmora::viewer_top, 0, pelmora::viewerProgramTable()),
            0);
  EXPECT_TRUE(shown);
  const std::vector<std::string> lines = console.lines();
  const auto at = std::find(lines.begin(), lines.end(),
                            "Invalid background-map file nl.top: display 1, layer 1, multipatch "
                            "group 1: minx is not an int32 row of 1 elements");
  ASSERT_NE(at, lines.end());
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(*(at + 1), "Geography not displayed");
}

}  // namespace
