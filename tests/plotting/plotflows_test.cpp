// Flow bars of the network plot: layers, stacking, colours, scale and their submenu.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plotting/plot_net.h"
#include "plotting/plot_net_fixture.h"

namespace {

using gfx::Handle;
using plotnettest::links;
using plotnettest::nodes;
using rt::Value;

using Plotflows = plotnettest::PlotNetBase;

std::vector<double> colour(Handle p) {
  return gfx::get(p, "FaceColor").toDoubles();
}

// Width of face j of a patch: distance of its first corner from its second (the link's start).
double width(Handle p, std::size_t j) {
  // Each face takes five consecutive entries, so 5 * j is the outer corner at the start of the
  // link and 5 * j + 1 the start itself; for face 1 these are entries 5 and 6.
  const Value x = gfx::get(p, "XData"), y = gfx::get(p, "YData");
  return std::hypot(x.numAt0(5 * j) - x.numAt0(5 * j + 1), y.numAt0(5 * j) - y.numAt0(5 * j + 1));
}

// With one flow column the three rows colour the three links; with several columns they colour the
// layers.
const Value kColours = Value::matrix({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});

TEST_F(Plotflows, OneColumnIsOnePatchWithOneFacePerLink) {
  plot({nodes(), links(), Value::col({2, 0, 1}), Value::row({0.5, 0.5, 0.5})});
  const auto p = bars("BARLAYER1");
  ASSERT_EQ(p.size(), 1u);
  // Read after plot, since the bar widths depend on the maxdist of the network just drawn.
  const double maxdist = record().field("maxdist").scalarValue();
  // Links 1 and 3 (link 2 has no flow); link 1 from (0,0) to (10,0), its normal south.
  const Value x = gfx::get(p[0], "XData"), y = gfx::get(p[0], "YData");
  ASSERT_EQ(x.rows(), 5u);
  ASSERT_EQ(x.cols(), 2u);
  // The largest flow, 2, gets the full width of 0.09 times maxdist, so link 3 with flow 1 gets
  // half of it.
  const double w = 0.09 * maxdist;
  const std::vector<double> xs = x.toDoubles(), ys = y.toDoubles();
  EXPECT_EQ(std::vector<double>(xs.begin(), xs.begin() + 5),
            (std::vector<double>{0, 0, 10, 10, 0}));
  // The comparison is exact, so even a rounding difference in how the width is calculated fails
  // here.
  EXPECT_EQ(std::vector<double>(ys.begin(), ys.begin() + 5),
            (std::vector<double>{-w, 0, 0, -w, -w}));
  EXPECT_NEAR(width(p[0], 1), w / 2, 1e-12);
  // The flow value is repeated for each of the five corners of a face: five times 2 for link 1,
  // then five times 1 for link 3.
  EXPECT_EQ(gfx::getappdata(p[0], "zdata").toDoubles(),
            (std::vector<double>{2, 2, 2, 2, 2, 1, 1, 1, 1, 1}));
  EXPECT_EQ(colour(p[0]), (std::vector<double>{0.5, 0.5, 0.5}));
  const Value bd = gfx::get(p[0], "ButtonDownFcn");
  ASSERT_TRUE(bd.isCell());
  EXPECT_EQ(bd.cellAt0(0).toString(), "patchvalue");
  EXPECT_EQ(bd.cellAt0(1).toString(), "%.2f");
  EXPECT_EQ(bd.cellAt0(2).toString(), "point");
  const Handle loop = s.menu(mapMenu(), {"Loop Flows"});
  const Value del = gfx::get(p[0], "DeleteFcn");
  EXPECT_EQ(rt::func2str(del.cellAt0(0)), "deleteobj");
  // Deleting the bar deletes the submenu through this callback, which is how the later call
  // without flows gets rid of both.
  EXPECT_EQ(del.cellAt0(1).scalarValue(), loop);
  const Handle item = s.menu(loop, {"Loop Flows Layer 1"});
  EXPECT_EQ(gfx::get(item, "UserData").scalarValue(), 1);
  EXPECT_EQ(gfx::get(item, "Checked").toString(), "on");
  EXPECT_EQ(gfx::get(item, "Tag").toString(), "BARLAYER");
  EXPECT_EQ(gfx::get(item, "Callback").toString(), "redisplay");
  // The next call takes bars and submenu away.
  plot({nodes(), links()});
  EXPECT_FALSE(gfx::ishandle(loop));
  EXPECT_TRUE(bars("BARLAYER1").empty());
}

TEST_F(Plotflows, OneColourPerLinkIsOnePatchPerLink) {
  plot({nodes(), links(), Value::col({2, 0, 1}), kColours});
  const auto p = bars("BARLAYER1");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(colour(p[0]), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(colour(p[1]), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(gfx::getappdata(p[1], "zdata").toDoubles(), std::vector<double>(5, 1));
}

// Every band starts at the link and is as wide as its own flow, not the sum of the flows. The
// widest comes first in the order, equal flows keep their column order, and a zero flow gives no
// band: flows 3, 1, 2 give layers 1, 3, 2.
TEST_F(Plotflows, StackedBandsFromTheLinkOutward) {
  struct Case {
    const char* what;
    std::vector<double> flows;  // of link 1; the others carry none
    std::vector<std::string> order;
    std::vector<double> widths;
  } cases[] = {
      {"3 1 2", {3, 1, 2}, {"BARLAYER1", "BARLAYER3", "BARLAYER2"}, {3, 2, 1}},
      {"2 2", {2, 2, 0}, {"BARLAYER1", "BARLAYER2"}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value f = Value::zeros(3, 3);
    // Values are stored column by column, so index 3 * k is the row of link 1 in layer k + 1.
    for (std::size_t k = 0; k < 3; ++k) f.setNumAt0(3 * k, c.flows[k]);
    plot({nodes(), links(), f, kColours});
    std::vector<std::string> tags;
    std::vector<double> widths;
    // The width of one unit of flow, which turns measured widths back into flows.
    const double unit = 0.09 * record().field("maxdist").scalarValue() /
                        *std::max_element(c.flows.begin(), c.flows.end());
    auto all = gfx::allChildren(plotAxes());
    // The children are read from last to first; the expected order depends on this direction.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      tags.push_back(gfx::get(*it, "Tag").toString());
      // Rounding to nine decimals removes noise, so that the vectors can be compared exactly.
      widths.push_back(std::round(width(*it, 0) / unit * 1e9) / 1e9);
    }
    EXPECT_EQ(tags, c.order);
    EXPECT_EQ(widths, c.widths);
  }
}

TEST_F(Plotflows, ColoursRepeatAndNaNDrawsNothing) {
  Value f = Value::zeros(3, 5);
  // Link 1 carries 1 to 5 in the five layers and the other links carry zero.
  for (std::size_t k = 0; k < 5; ++k) f.setNumAt0(3 * k, double(k + 1));
  f.setNumAt0(1, NAN);  // link 2, column 1
  plot({nodes(), links(), f, kColours});
  // Three colours serve five layers by starting again: layer 4 takes row 1 and layer 5 takes row
  // 2.
  EXPECT_EQ(colour(bars("BARLAYER4").at(0)), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(colour(bars("BARLAYER5").at(0)), (std::vector<double>{0, 1, 0}));
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(gfx::get(bars("BARLAYER" + std::to_string(k)).at(0), "XData").cols(), 1u) << k;
  EXPECT_EQ(gfx::allChildren(s.menu(mapMenu(), {"Loop Flows"})).size(), 5u);
}

TEST_F(Plotflows, NegativeFlowsAndScales) {
  // Mixed signs: scaled by the largest value, the negative bar on the other side.
  plot({nodes(), links(), Value::col({2, 0, -1}), Value::row({1, 0, 0})});
  const double w = 0.09 * record().field("maxdist").scalarValue();
  Value x = gfx::get(bars("BARLAYER1").at(0), "XData");
  // Entry 5 is the first corner of the second face, which belongs to link 3 because link 2 has no
  // flow. Its value of -1 against the largest, 2, gives half a width west of x = 10.
  EXPECT_NEAR(x.numAt0(5), 10 - w / 2, 1e-12);  // link 3 points north, its normal east
  // No positive value: scaled by the largest magnitude, still on the far side.
  plot({nodes(), links(), Value::col({0, 0, -4}), Value::row({1, 0, 0})});
  // Now link 3 is the only link with flow, so its face starts at entry 0. The largest value is 0
  // and cannot serve as divisor; the magnitude 4 gives a full width.
  x = gfx::get(bars("BARLAYER1").at(0), "XData");
  EXPECT_NEAR(x.numAt0(0), 10 - w, 1e-12);
  EXPECT_TRUE(std::isfinite(x.numAt0(0)));
}

TEST_F(Plotflows, AllZeroOrNaNFlowsDrawNothingButKeepTheSubmenu) {
  plot({nodes(), links(), Value::zeros(3, 2)});
  const Handle loop = gfx::findMenu(mapMenu(), {"Loop Flows"});
  EXPECT_TRUE(bars("BARLAYER1").empty());
  // The submenu has an item for each flow column, even though neither column drew a bar.
  EXPECT_EQ(gfx::allChildren(loop).size(), 2u);
  plot({nodes(), links()});
  // Without bars there is no DeleteFcn to take the submenu away, so it outlives the next call.
  EXPECT_TRUE(gfx::ishandle(loop));
  plot({nodes(), links(), Value::col({NAN, NAN, NAN})});
  EXPECT_TRUE(bars("BARLAYER1").empty());
  EXPECT_EQ(gfx::allChildren(mapMenu()).size(), 5u);  // three layer menus, two "Loop Flows"
}

TEST(PlotflowsCorners, ShiftedFromFromToShiftedTo) {
  std::vector<double> xc, yc;
  // Flow 2 moves the first link's outer corners south to y = -2; flow -1 moves those of the second
  // west, against its eastern normal, to x = 9. The fifth corner repeats the first to close each
  // face.
  pelmora::getpatchcoord({2, -1}, {0, -1, 1, 0}, {0, 10, 10, 10}, {0, 0, 0, 10}, xc, yc);
  EXPECT_EQ(xc, (std::vector<double>{0, 0, 10, 10, 0, 9, 10, 10, 9, 9}));
  EXPECT_EQ(yc, (std::vector<double>{-2, 0, 0, -2, -2, 0, 0, 10, 10, 0}));
}

}  // namespace
