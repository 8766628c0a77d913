// The network on the main map: flow bars, the display modes and the link click.
#include "mainwindow/display/mapview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/object.h"
#include "mainwindow/shell/constants.h"
#include "network/register.h"
#include "plotting/register.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"

namespace {

using namespace pelmora;
using rt::Value;

// Link table of n links of 11 columns with the given speed-flow classes and capacities.
Value links(const std::vector<double>& sfc, const std::vector<double>& cap) {
  const std::size_t n = sfc.size();
  // Values are addressed by a 0-based, column-major index, so c * n + k is row k + 1 of column c +
  // 1. With n = 4, index 5 * 4 + 3 = 23 is the class of link 4. Every link gets its row number as
  // ID and runs from node 1 to node 2; columns not set here stay 0.
  Value l = Value::zeros(n, 11);
  for (std::size_t k = 0; k < n; ++k) {
    l.setNumAt0(k, static_cast<double>(k + 1));
    l.setNumAt0(n + k, 1);
    l.setNumAt0(2 * n + k, 2);
    l.setNumAt0(5 * n + k, sfc[k]);
    l.setNumAt0(7 * n + k, cap[k]);
  }
  return l;
}

TEST(DisplayModesFlowBars, ClassesComeFromTheFullVolumes) {
  const Value C = probeconstant();
  // The ratios in "all four" are 10/100, 80/100 and 200/100, giving green, orange and red; class
  // -1 is blue whatever its volume and capacity. With capacity 0 no ratio exists, so any volume
  // counts as overloaded and no volume as free.
  const struct {
    const char* name;
    std::vector<double> sfc, cap, vol;
    std::vector<std::vector<double>> colours;
  } cases[] = {
      {"capacity 0 with volume 1", {1}, {0}, {1}, {{0.8, 0, 0}}},
      {"capacity 0 with volume 0", {1}, {0}, {0}, {{0, 0.8, 0}}},
      {"feeder", {-1}, {100}, {500}, {{0.1, 0.1, 1}}},
      {"all four",
       {1, 1, 1, -1},
       {100, 100, 100, 0},
       {10, 80, 200, 5},
       {{0, 0.8, 0}, {1, 0.5, 0}, {0.8, 0, 0}, {0.1, 0.1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [fm, colr] = flwmat(C, Value::col(c.vol), Value::col(c.vol), links(c.sfc, c.cap));
    ASSERT_EQ(colr.rows(), c.colours.size());
    ASSERT_EQ(fm.cols(), c.colours.size());
    // Row r of the colour table belongs to column r of the flow table, so both must have one entry
    // per expected class.
    for (std::size_t r = 0; r < c.colours.size(); ++r)
      for (std::size_t j = 0; j < 3; ++j)
        EXPECT_DOUBLE_EQ(colr.numAt0(j * colr.rows() + r), c.colours[r][j]);
    // Each link's flow stands in its own class's column only.
    double total = 0;
    // A flow repeated in a second column would raise the sum: "all four" must give 10 + 80 + 200 +
    // 5 = 295.
    for (double v : fm.toDoubles()) total += v;
    double want = 0;
    for (double v : c.vol) want += v;
    EXPECT_DOUBLE_EQ(total, want);
  }
  // Without volumes there is no class to show, and both results are empty although the link table
  // is not.
  const auto [fm, colr] = flwmat(C, Value(), Value(), links({1}, {1}));
  EXPECT_TRUE(fm.isEmpty());
  EXPECT_TRUE(colr.isEmpty());
}

// Calls drawNetworkOnMap on a bare figure with map axes instead of a whole main window. A test
// fills the context through setNetwork and setMode before it draws; the commands redisplay and
// zoomtool are replaced by functions that do nothing.
class DisplayModes : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::registerLayersUpTo<testkit::Layer::Plotting>();
    for (const char* n : {"redisplay", "zoomtool"})
      rt::Registry::add(n, -1, 0, [](const rt::ValueList&, int) -> rt::ValueList { return {}; });
    fig = gfx::figure(
        {Value("Units"), Value("pixels"), Value("Position"), Value::row({0, 0, 500, 400})});
    ctx.HWIN = fig;
    ctx.hax = gfx::axes({Value("Parent"), Value(fig), Value("Tag"), Value("KAART")});
    ctx.C = probeconstant();
    ctx.upd = Value::record({{"contour", Value(0)}});
  }
  void TearDown() override {
    // The registry outlives the fixture, so the names go again after each test, including two that
    // SetUp does not add itself.
    for (const char* n : {"zoomtool", "plot_net", "func_shiftlnk", "redisplay"})
      rt::Registry::remove(n);
  }
  void setNetwork(std::size_t nodes) {
    std::vector<double> all(nodes * 3);
    // Nodes stand on a grid 100 wide: k = 100 gives node 101 at (0, 1). The one link joins nodes 1
    // and 2, so at least two nodes are needed.
    for (std::size_t k = 0; k < nodes; ++k) {
      all[k] = static_cast<double>(k + 1);
      all[nodes + k] = static_cast<double>(k % 100);
      all[2 * nodes + k] = static_cast<double>(k / 100);
    }
    Value nw = Value::record({{"nds", Value::matrix(nodes, 3, all)},
                              {"lnks", links({1}, {100})},
                              {"origs", Value(1)},
                              {"destis", Value(2)}});
    ctx.udnew = Value::record({{"network", nw}});
  }
  void setMode(const std::string& m) { ctx.opt = Value::record({{"displaymode", Value(m)}}); }
  bool tagged(const char* tag) { return !gfx::findByTag(tag, fig, true).empty(); }

  gfxkit::Session s;
  gfx::Handle fig = 0;
  RefreshContext ctx;
};

TEST_F(DisplayModes, LargeNetworksAreDrawnEfficiently) {
  // The limit itself still gets the full plot: 100000 nodes do, 100001 do not. A map already in
  // efficient mode has nothing to switch and prints no message, however large it is.
  const struct {
    const char* mode;
    std::size_t nodes;
    bool plot, switched;
  } cases[] = {
      {"network", 3, true, false},      {"network", 100000, true, false},
      {"network", 100001, false, true}, {"efficient", 100001, false, false},
      {"efficient", 3, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.nodes));
    setNetwork(c.nodes);
    setMode(c.mode);
    // A successful drawing sets this flag, so it is cleared here; otherwise the last check could
    // pass on the previous round's value.
    ctx.upd.setField("contour", Value(0));
    rt::ConsoleCapture cap;
    drawNetworkOnMap(ctx);
    EXPECT_EQ(tagged("LINES"), !c.plot);
    // The "Map" menu of the network plot stays once it is there.
    if (c.plot) {
      EXPECT_TRUE(tagged("PLOTMENU"));
    }
    const std::vector<std::string> want =
        c.switched
            ? std::vector<std::string>{"==================", "Number of nodes exceeds 100000",
                                       "Switching to efficient display mode", "=================="}
            : std::vector<std::string>{};
    EXPECT_EQ(cap.lines(), want);
    // The contour lines come back after every drawing, efficient ones included.
    EXPECT_TRUE(ctx.flag("contour"));
  }
}

TEST_F(DisplayModes, AFailingDrawingSaysSoAndRaises) {
  setNetwork(3);
  Value nw = ctx.udnew.field("network");
  // The link ends at node 99, which the three-node table does not hold. That makes the drawing
  // fail, and the contour flag keeps the 0 from SetUp.
  nw.setField("lnks", Value::matrix({{1, 1, 99, 0, 0, 1, 0, 100, 0, 0, 0}}));
  ctx.udnew.setField("network", nw);
  setMode("efficient");
  rt::ConsoleCapture cap;
  EXPECT_THROW(drawNetworkOnMap(ctx), rt::Error);
  ASSERT_FALSE(cap.lines().empty());
  EXPECT_EQ(cap.lines().front(), "SHOWNET ERROR:");
  EXPECT_FALSE(ctx.flag("contour"));
}

}  // namespace
