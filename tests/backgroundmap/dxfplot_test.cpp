/*
 * Draws map displays into real axes with dxfplot and checks the graphics objects it leaves behind.
 * The fixture opens a figure with one axes, and a test sets the axis limits before it draws,
 * because both the display and the polygons are chosen from the visible area. Results are then
 * looked up by tag, "toppatch" for polygons and "topline" for lines, and their properties are read
 * back. The last test calls the overlap rule directly, without drawing.
 */
#include "backgroundmap/map/dxfplot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "backgroundmap/map/topdata.h"
#include "backgroundmap/setup_stub.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

class DxfplotTest : public ::testing::Test {
 protected:
  DxfplotTest() {
    fig = gfx::figure();
    ax = gfx::axes({Value("Parent"), Value(fig)});
  }
  void view(double x0, double x1, double y0, double y1) {
    gfx::set(ax, "XLim", Value::row({x0, x1}));
    gfx::set(ax, "YLim", Value::row({y0, y1}));
  }
  std::vector<gfx::Handle> drawn(const char* tag) const { return gfx::findByTag(tag, ax, true); }
  // NaN separators are skipped, so a line made of several polylines still yields its smallest real
  // coordinate. Data without any real number gives INFINITY.
  double minOf(gfx::Handle h, const char* prop) const {
    const std::vector<double> v = gfx::get(h, prop).toDoubles();
    double m = INFINITY;
    for (double x : v)
      if (!std::isnan(x)) m = std::min(m, x);
    return m;
  }
  // The drawn object whose smallest x is x0.
  gfx::Handle at(const char* tag, double x0) const {
    // Exact comparison works because the callers look for whole-number start positions such as 0,
    // 100 and 200. The first match wins.
    for (gfx::Handle h : drawn(tag))
      if (minOf(h, "XData") == x0) return h;
    // 0 means nothing was found, so callers check for it before reading properties.
    return 0;
  }
  // Members are initialised before the constructor body runs, so the session already exists when
  // the figure is created.
  gfxkit::Session s;
  gfx::Handle fig = 0, ax = 0;
};

// Three map displays of 100, 500 and 2000 km², each of one layer told apart by its face colour.
Value threeDisplays() {
  const Value D = pelmora::NLstrings();
  Value t = pelmora::emptytopdata(D);
  Value displays = pelmora::emptydisplays();
  // The areas are deliberately out of order. For a 300 km² view the first sufficiently large entry
  // is the red 2000, while the expected display is the yellow 500, so picking by position would be
  // noticed.
  const double areas[] = {2000, 100, 500};
  const char* colours[] = {"red", "green", "yellow"};
  for (int k = 0; k < 3; ++k) {
    Value d = bgtest::configuration({1}, areas[k]).field("display");
    d.fieldMut("layer").fieldMut("props").setField("FaceColor", Value(colours[k]));
    // Subscripts count from 1, so the first display goes to position 1 of the empty list.
    displays = rt::subsasgn(displays, {rt::Subscript::paren({double(k + 1)})}, d);
  }
  t.setField("display", displays);
  return t;
}

TEST_F(DxfplotTest, AnEmptyConfigurationRemovesTheBackgroundAndDrawsNothing) {
  view(0, 1000, 0, 1000);
  pelmora::dxfplot(ax, bgtest::configuration({1}));
  // Stops here if nothing was drawn, since the emptiness checks further down would then prove
  // nothing.
  ASSERT_EQ(drawn("toppatch").size(), 1u);
  ASSERT_EQ(drawn("topline").size(), 1u);
  // A line with a foreign tag in the same axes, which has to survive the removal.
  const gfx::Handle other = gfx::line({Value("Parent"), Value(ax), Value("Tag"), Value("net")});
  pelmora::dxfplot(Value(), Value(), ax, Value());
  EXPECT_TRUE(drawn("toppatch").empty());
  EXPECT_TRUE(drawn("topline").empty());
  EXPECT_TRUE(gfx::ishandle(other));
  // Drawing twice leaves one drawing.
  pelmora::dxfplot(ax, bgtest::configuration({1}));
  pelmora::dxfplot(ax, bgtest::configuration({1}));
  EXPECT_EQ(drawn("toppatch").size(), 1u);
}

TEST_F(DxfplotTest, TheMapDisplayIsChosenByTheVisibleArea) {
  struct Case {
    double width, height;  // metres
    const char* colour;    // of the chosen display, "" for none
  };
  // The smallest display whose area is strictly larger than the visible area wins. 30000 by 10000
  // m is 300 km², which leaves 500 and 2000, and 500 is taken.
  const Case cases[] = {{30000, 10000, "yellow"},  // 300 km²: the 500
                        {5000, 10000, "green"},    // 50 km²: the 100
                        {50000, 10000, "red"},     // exactly 500: not the 500
                        {10000, 10000, "yellow"},  // exactly 100: the next one up
                        {200000, 10000, ""},       // 2000: none
                        {300000, 10000, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width * c.height / 1e6);
    view(0, c.width, 0, c.height);
    // The same axes serve all cases, so the first case without a display also shows that the
    // preceding yellow drawing is removed.
    pelmora::dxfplot(ax, threeDisplays());
    const auto p = drawn("toppatch");
    if (!*c.colour) {
      EXPECT_TRUE(p.empty());
      EXPECT_TRUE(drawn("topline").empty());
      continue;
    }
    ASSERT_EQ(p.size(), 1u);
    // The expected colour is read back from a patch given the same colour name, so both sides are
    // compared in the form the graphics layer stores.
    EXPECT_TRUE(
        rt::isequal(gfx::get(p[0], "FaceColor"),
                    gfx::get(gfx::patch({Value("FaceColor"), Value(c.colour)}), "FaceColor")));
  }
}

TEST_F(DxfplotTest, OnlyPolylinesReachingIntoTheViewAreDrawn) {
  Value t = bgtest::configuration({1});
  // Polygons of three points starting at x 0, 1000 and 2000 (each 20 m wide, 10 m high).
  Value xy = Value::zeros(11, 2);
  const double nan = std::nan("");
  const double rows[11][2] = {{0, 0},    {10, 10},   {20, 0},   {nan, nan}, {1000, 0}, {1010, 10},
                              {1020, 0}, {nan, nan}, {2000, 0}, {2010, 10}, {2020, 0}};
  for (int i = 0; i < 11; ++i) {
    // Values are stored column by column: the first 11 elements are x and the next 11 are y.
    xy.setNumAt0(i, rows[i][0]);
    xy.setNumAt0(11 + i, rows[i][1]);
  }
  t.fieldMut("display").fieldMut("layer").fieldMut("dxfdata").setField("multipatch",
                                                                       pelmora::get_multipatch(xy));
  view(5, 1000, -100, 100);  // the second polygon's minx equals the upper limit
  pelmora::dxfplot(ax, t);
  const auto p = drawn("toppatch");
  ASSERT_EQ(p.size(), 1u);
  // The polygon is drawn whole, from x 0, although the view only begins at 5.
  EXPECT_EQ(gfx::get(p[0], "XData").toDoubles(), (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(gfx::get(p[0], "Faces").rows(), 1u);
  view(-100, 0, -100, 100);  // touching the lower limit is not drawn either
  pelmora::dxfplot(ax, t);
  EXPECT_TRUE(drawn("toppatch").empty());
  view(-100, 3000, -100, 100);
  pelmora::dxfplot(ax, t);
  // Each column is one polygon, so all three share a single patch because they have the same
  // number of points.
  EXPECT_EQ(gfx::get(drawn("toppatch")[0], "XData").cols(), 3u);
  // The highest y is 10, equal to the lower limit, and touching does not count as overlap.
  view(-100, 3000, 10, 100);  // above every box
  pelmora::dxfplot(ax, t);
  EXPECT_TRUE(drawn("toppatch").empty());
}

TEST_F(DxfplotTest, ADisplayWithoutLayersOrALayerWithoutGeometryDrawsNothing) {
  view(0, 1000, 0, 1000);
  pelmora::dxfplot(ax, bgtest::configuration({}));
  EXPECT_TRUE(drawn("toppatch").empty());
  Value t = bgtest::configuration({1, 2});
  // Empties the geometry of the first layer only. The second must still give one patch and one
  // line.
  t = rt::subsasgn(t,
                   {rt::Subscript::field("display"), rt::Subscript::field("layer"),
                    rt::Subscript::paren({1}), rt::Subscript::field("dxfdata")},
                   Value());
  pelmora::dxfplot(ax, t);
  EXPECT_EQ(drawn("toppatch").size(), 1u);
  EXPECT_EQ(drawn("topline").size(), 1u);
}

TEST_F(DxfplotTest, LayersAreDrawnInLevelOrderAboveTheBaseLevel) {
  view(-1000, 1000, -1000, 1000);
  for (const bool ranked : {false, true}) {
    SCOPED_TRACE(ranked);
    Value t = bgtest::configuration({5, -2, 5});  // geometry from x 0, 100 and 200
    // A rank field of 0 moves the base level from -1000 to 0.
    if (ranked) t.setField("rank", Value(0));
    const double base = ranked ? 0 : -1000;
    pelmora::dxfplot(ax, t);
    const double x0[] = {100, 0, 200};  // the -2 layer first, then the two 5 layers in order
    for (int k = 0; k < 3; ++k) {
      const gfx::Handle p = at("toppatch", x0[k]);
      ASSERT_NE(p, 0);
      // Each layer lies 0.001 above the one before. Without a rank, the -2 layer is at -999.999
      // and the first 5 layer at -999.998.
      EXPECT_DOUBLE_EQ(minOf(p, "ZData"), base + (k + 1) / 1000.0);
    }
    // Every layer's lines lie 0.3 above its polygons.
    std::vector<double> lz;
    // The heights are sorted so that the check does not depend on the order in which the lines are
    // found.
    for (gfx::Handle h : drawn("topline")) lz.push_back(minOf(h, "ZData"));
    std::sort(lz.begin(), lz.end());
    ASSERT_EQ(lz.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(lz[k], base + (k + 1) / 1000.0 + 0.3);
  }
}

TEST_F(DxfplotTest, PatchesAndLinesCarryTheLayersStyleAndLetClicksThrough) {
  view(-1000, 1000, -1000, 1000);
  Value t = bgtest::configuration({1});
  Value props = Value::record({{"FaceColor", Value::row({0.2, 0.4, 0.6})},
                               {"LineStyle", Value("--")},
                               {"EdgeColor", Value("red")},
                               {"LineWidth", Value(2)},
                               {"Marker", Value("o")},
                               {"MarkerSize", Value(4)},
                               {"MarkerEdgeColor", Value("green")}});
  t.fieldMut("display").fieldMut("layer").setField("props", props);
  pelmora::dxfplot(ax, t);
  const gfx::Handle p = drawn("toppatch").at(0), l = drawn("topline").at(0);
  EXPECT_EQ(gfx::get(p, "FaceColor").toDoubles(), (std::vector<double>{0.2, 0.4, 0.6}));
  EXPECT_EQ(gfx::get(p, "LineStyle").toString(), "--");
  EXPECT_EQ(gfx::get(p, "EdgeColor").toDoubles(), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(gfx::get(p, "LineWidth").scalarValue(), 2);
  EXPECT_EQ(gfx::get(p, "Marker").toString(), "o");
  EXPECT_EQ(gfx::get(p, "MarkerSize").scalarValue(), 4);
  EXPECT_EQ(gfx::get(p, "MarkerEdgeColor").toDoubles(), (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(gfx::get(p, "HitTest").toString(), "off");
  // A line has no edge, so its colour is taken from the layer's EdgeColor.
  EXPECT_EQ(gfx::get(l, "Color").toDoubles(), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(gfx::get(l, "LineStyle").toString(), "--");
  EXPECT_EQ(gfx::get(l, "HitTest").toString(), "off");
  // One line through the group's polylines, a NaN after each.
  const std::vector<double> x = gfx::get(l, "XData").toDoubles();
  // Four points plus the closing NaN. The NaN is checked separately because it never compares
  // equal, not even to itself.
  ASSERT_EQ(x.size(), 5u);
  EXPECT_EQ(std::vector<double>(x.begin(), x.end() - 1), (std::vector<double>{0, 5, 10, 15}));
  EXPECT_TRUE(std::isnan(x.back()));
}

// Against limits 0 to 10, the range -5 to 0 ends on the lower limit and 10 to 20 starts on the
// upper one, so both fail. The range -1 to 11 passes although neither of its ends lies inside.
TEST_F(DxfplotTest, OverlapIsStrictOnBothSides) {
  const double lim[2] = {0, 10};
  EXPECT_EQ(pelmora::overlap(Value::row({-5, 10, 0, 9.5, -1}), Value::row({0, 20, 1, 12, 11}), lim),
            (std::vector<bool>{false, false, true, true, true}));
}

}  // namespace
