// The main window's refresh reads the workspace's background-map file through the same checked
// reading as the setup window: a refused file prints the reader's error and "Geography not
// displayed", and the refresh goes on without a background map.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backgroundmap/map/topdata.h"
#include "graphics/object.h"
#include "kit/scratch.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/panels/panelblocks.h"
#include "runtime/console.h"
#include "runtime/matfile.h"
#include "runtime/value.h"
#include "testdata/gfx_session.h"

namespace {
using rt::Value;

class GeographyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fig = gfx::figure({Value("Tag"), Value("PROBEWINTAG")});
    c.HWIN = fig;
    c.upd = Value::record({});
    c.opt = Value::record({{"geoshow", Value(1.0)}});
  }
  void TearDown() override { pelmora::setRefreshPart("dxfdata", {}); }
  void refresh(const std::string& top) {
    c.udnew = Value::record({{"dxf_config", Value(top)}});
    for (const auto& e : pelmora::refreshTable())
      if (e.flag == "dxfdata") e.body(c);
  }
  // A configuration of one display with one layer holding one polygon of three points.
  static Value configuration() {
    const Value D = pelmora::NLstrings();
    Value g =
        Value::structArray(rt::Dims(1, 1), {"xdata", "ydata", "minx", "maxx", "miny", "maxy"});
    Value xy = Value::zeros(rt::ClassId::Int32, rt::Dims(3, 1));
    for (const char* f : {"xdata", "ydata"}) g.setField(f, xy);
    for (const char* f : {"minx", "maxx", "miny", "maxy"})
      g.setField(f, Value::zeros(rt::ClassId::Int32, rt::Dims(1, 1)));
    Value geo = Value::record({{"multiline", Value()}, {"multipatch", g}});
    Value layer = pelmora::emptylayer(D, 1, false);
    layer.setField("dxfdata", geo);
    Value disp = pelmora::emptydisplay(D);
    disp.setField("layer", layer);
    Value t = pelmora::emptytopdata(D);
    t.setField("display", disp);
    return t;
  }

  gfxkit::Session s_;
  gfx::Handle fig = 0;
  pelmora::RefreshContext c;
  testkit::ScratchFolder scratch_{"geography"};
  const std::filesystem::path dir = scratch_.dir();
};

TEST_F(GeographyTest, ARefusedBackgroundMapFileIsNamedAndTheRefreshGoesOn) {
  const std::string top = (dir / "nl.top").string();
  Value t = configuration();
  // A group whose bounds row is longer than its polylines: the drawing would read past xdata.
  t.fieldMut("display")
      .fieldMut("layer")
      .fieldMut("dxfdata")
      .fieldMut("multipatch")
      .setField("minx", Value::zeros(rt::ClassId::Int32, rt::Dims(1, 40)));
  rt::saveMat(top, {{"topdata", t}});
  rt::ConsoleCapture out;
  refresh(top);
  ASSERT_EQ(out.lines().size(), 2u);
  EXPECT_EQ(out.lines()[0], "Invalid background-map file " + top +
                                ": display 1, layer 1, multipatch group 1: minx is not an int32 "
                                "row of 1 elements");
  EXPECT_EQ(out.lines()[1], "Geography not displayed");
  EXPECT_TRUE(gfx::getappdata(fig, "topdata").isEmpty());
}

TEST_F(GeographyTest, ASoundBackgroundMapFileIsTakenInItsCheckedForm) {
  const std::string top = (dir / "nl.top").string();
  rt::saveMat(top, {{"topdata", configuration()}});
  rt::ConsoleCapture out;
  refresh(top);
  EXPECT_TRUE(out.lines().empty());
  const Value t = gfx::getappdata(fig, "topdata");
  ASSERT_TRUE(t.isStruct());
  EXPECT_EQ(t.field("display").numel(), 1u);
}

}  // namespace
