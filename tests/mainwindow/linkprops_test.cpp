// The link properties panel of the main window and its speed-flow plot.
#include "mainwindow/panels/linkprops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/object.h"
#include "mainwindow/viewer_fixture.h"
#include "runtime/format.h"

namespace {

using namespace pelmora;
using rt::Value;

// One link row of eleven columns.
struct Link {
  // The defaults describe a plain forward link, and a test changes only the members it is about.
  // Volume 40 on the default capacity of 100, for example, gives the load ratio 0.4.
  double number = 7, from = 1, to = 2, length = 0.5, sfc = 1, time = 0.3, capacity = 100, kind = 1,
         lanes = 2, roadtype = 5;
};

// Builds the link matrix with one row per link, in the order given, so a link's position in the
// vector plus one is its row number in the link list.
Value linkTable(const std::vector<Link>& ls) {
  Value m = Value::zeros(ls.size(), 11);
  const std::size_t n = ls.size();
  for (std::size_t r = 0; r < n; ++r) {
    const Link& l = ls[r];
    // The fifth column has no member in Link and stays 0. The order here must match the columns
    // the panel reads, so a new member may not simply be added at the end of Link.
    const double row[11] = {l.number, l.from,     l.to,   l.length, 0,         l.sfc,
                            l.time,   l.capacity, l.kind, l.lanes,  l.roadtype};
    // Elements are stored column after column, hence c * n + r. With two links, the capacity of
    // the second (c = 7, r = 1) lands at index 15.
    for (std::size_t c = 0; c < 11; ++c) m.setNumAt0(c * n + r, row[c]);
  }
  return m;
}

// Class 1: 100 km/h free flow, 50 at capacity, 10 at twice the capacity.
Value speedflow() {
  // Each row holds the class, the load ratio and the speed. Class 2 has only two points, 80 and
  // 40, so its curve cannot be mistaken for that of class 1.
  return Value::matrix({{1, 0, 100}, {1, 1, 50}, {1, 2, 10}, {2, 0, 80}, {2, 1, 40}});
}

// Runs the panel inside a started viewer. A test stores a network with setNetwork, refreshes
// through select, then reads the text fields and the plot lines back from the graphics model.
class LinkProperties : public mwtest::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    hwin = startViewer(3);
    // The handles come back as doubles and are cast. Their order in the application data defines
    // the field numbers that text and colour use.
    for (double h : gfx::getappdata(hwin, "uihandles").toDoubles())
      fields.push_back(static_cast<gfx::Handle>(h));
    hax = s().byTag("speedflow");
  }
  // Puts the network into the workspace without a refresh.
  void setNetwork(const Value& nw) {
    // The nested records are unpacked level by level and stored back innermost first: data into
    // ud, ud into u, u into the window. Nothing is redrawn here, so the panel shows the new
    // network only after a following select.
    Value u = gfx::get(hwin, "UserData");
    Value ud = u.field("ud");
    Value data = ud.field("data");
    data.setField("network", nw);
    ud.setField("data", data);
    u.setField("ud", ud);
    gfx::set(hwin, "UserData", u);
  }
  // Builds a complete network around the given links, with two nodes 500 apart that match the
  // default from and to numbers.
  Value network(const std::vector<Link>& ls, const Value& volumes = Value()) {
    Value nw = Value::record({{"nds", Value::matrix({{1, 0, 0}, {2, 500, 0}})},
                              {"lnks", linkTable(ls)},
                              {"origs", Value()},
                              {"destis", Value()},
                              {"simresult", Value()},
                              {"networkdens", Value()},
                              {"speedflow", speedflow()}});
    // Without volumes the field is absent altogether rather than present and empty, which is the
    // case WithoutVolumesOnlyTheCurveIsDrawn depends on.
    if (!volumes.isEmpty()) nw.setField("ue_volumes", volumes);
    return nw;
  }
  // Takes row numbers counted from 1, in selection order, and then refreshes only the link list
  // part. Call it after setNetwork, and again after each new network. An empty vector clears the
  // selection.
  void select(std::vector<double> rows) {
    gfx::set(s().byTag("linkslist"), "Value",
             rows.empty() ? Value::empty() : Value::row(std::span<const double>(rows)));
    updateview(Value(), Value(), {"linkslist"});
  }
  // Field numbers start at 1 while the vector starts at 0. A number outside the panel makes at()
  // throw instead of reading a wrong handle.
  std::string text(int field) { return gfx::get(fields.at(field - 1), "String").toString(); }
  Value colour(int field) { return gfx::get(fields.at(field - 1), "ForegroundColor"); }
  std::vector<gfx::Handle> lines() {
    std::vector<gfx::Handle> out;
    for (gfx::Handle h : s().allByTag("spdflwlines"))
      if (gfx::typeOf(h) == gfx::Type::Line) out.push_back(h);
    return out;
  }
  // The dotted red lines of the load ratio and the one solid line.
  std::vector<gfx::Handle> dotted() {
    std::vector<gfx::Handle> out;
    for (gfx::Handle h : lines())
      if (gfx::get(h, "LineStyle").toString() == ":") out.push_back(h);
    return out;
  }
  // Returns the first solid line, or 0 when there is none, so callers assert a nonzero handle
  // before reading its properties.
  gfx::Handle solid() {
    for (gfx::Handle h : lines())
      if (gfx::get(h, "LineStyle").toString() == "-") return h;
    return 0;
  }

  gfx::Handle hwin = 0, hax = 0;
  std::vector<gfx::Handle> fields;
};

const Value kRed = Value::row({1, 0, 0});
const Value kGreen = Value::row({0, 0.5, 0});
const Value kBlack = Value::row({0, 0, 0});

// The count is asserted first because the loop would otherwise run past the end of a shorter field
// list.
TEST_F(LinkProperties, ThePanelHasSeventeenFieldsAndStartsEmpty) {
  ASSERT_EQ(fields.size(), 17u);
  for (int k = 1; k <= 17; ++k) {
    EXPECT_EQ(text(k), "-") << k;
    EXPECT_TRUE(rt::isequal(colour(k), kBlack)) << k;
  }
}

// Each case lists only the fields its changed member affects; the first case, with all defaults,
// covers fields 1 to 11.
TEST_F(LinkProperties, AttributeFieldsOfTheFirstSelectedLink) {
  const struct {
    const char* name;
    Link link;
    std::vector<std::pair<int, std::string>> want;
  } cases[] = {
      {"forward main road",
       {},
       {{1, "7"},
        {2, "1"},
        {3, "2"},
        {4, "0.5"},
        {5, "1"},
        {6, "0.3"},
        {7, "100"},
        {8, "Forward"},
        {9, "2"},
        {10, "5 (red)"},
        {11, "Main road"}}},
      {"backlink", {.kind = 2}, {{8, "Backlink"}}},
      {"access link", {.kind = 3}, {{8, "Acces"}}},
      {"egress link", {.kind = 4}, {{8, "Egress"}}},
      {"road type 3", {.roadtype = 3}, {{10, "3 (other)"}, {11, "Other"}}},
      {"road type 4", {.roadtype = 4}, {{10, "4 (on/off ramp)"}, {11, "Motorway"}}},
      {"road type 9", {.roadtype = 9}, {{10, "9 (boorlink)"}, {11, "Other"}}},
      {"road type 7", {.roadtype = 7}, {{10, "7 (white)"}, {11, "Secondary road"}}},
      {"feeder road type", {.roadtype = -1}, {{10, "-1 (other)"}, {11, "Other"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The panel shows the first of the selection, not the other row.
    Link other;
    other.number = 99;
    setNetwork(network({other, c.link}));
    // Row 2 holds the link under test and comes first in the selection. A panel that took the
    // lowest row instead would show link 99.
    select({2, 1});
    for (const auto& [k, t] : c.want) EXPECT_EQ(text(k), t) << "field " << k;
  }
}

// The ratio is volume over capacity: 230 / 100 gives 2.3, red, and an axis up to 3, while 0.4 and
// exactly 1 stay green with an axis up to 2. The case at 1 pins the colour boundary.
TEST_F(LinkProperties, LoadFieldsAndPlotFollowTheLoadRatio) {
  const struct {
    const char* name;
    double capacity, volume;
    const char* ic;
    Value icColour;
    Value xlim;
  } cases[] = {
      {"overloaded", 100, 230, "2.3", kRed, Value::row({0, 3})},
      {"light", 100, 40, "0.4", kGreen, Value::row({0, 2})},
      {"exactly at capacity", 100, 100, "1", kGreen, Value::row({0, 2})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Link l;
    l.capacity = c.capacity;
    setNetwork(network({l}, Value(c.volume)));
    select({1});
    EXPECT_EQ(text(12), rt::num2str(c.volume));
    EXPECT_EQ(text(13), c.ic);
    EXPECT_TRUE(rt::isequal(colour(13), c.icColour));
    // Travel time, time with penalty and speed are numbers that agree with each other.
    const double tt = std::stod(text(14)), speed = std::stod(text(16));
    EXPECT_GT(tt, 0);
    EXPECT_GE(std::stod(text(15)), tt);
    // Speed is 60 times length over travel time: with length 0.5, a time of 0.6 belongs to a speed
    // of 50. The one percent margin allows for rounding in the displayed texts.
    EXPECT_NEAR(speed, 60 * 0.5 / tt, 0.01 * speed);
    EXPECT_TRUE(rt::isequal(gfx::get(hax, "XLim"), c.xlim));
    // The class's curve and the two red dotted lines meeting at (IC, speed).
    ASSERT_EQ(lines().size(), 3u);
    const gfx::Handle curve = solid();
    ASSERT_NE(curve, 0);
    EXPECT_TRUE(rt::isequal(gfx::get(curve, "XData"), Value::row({0, 1, 2})));
    EXPECT_TRUE(rt::isequal(gfx::get(curve, "YData"), Value::row({100, 50, 10})));
    EXPECT_EQ(gfx::get(curve, "LineWidth").scalarValue(), 2);
    const double ic = c.volume / c.capacity;
    const auto d = dotted();
    ASSERT_EQ(d.size(), 2u);
    for (gfx::Handle h : d) {
      EXPECT_TRUE(rt::isequal(gfx::get(h, "Color"), kRed));
      const std::vector<double> x = gfx::get(h, "XData").toDoubles();
      const std::vector<double> y = gfx::get(h, "YData").toDoubles();
      ASSERT_EQ(x.size(), 2u);
      // Only the second point of each dotted line is checked, as that is where both must meet.
      EXPECT_NEAR(x[1], ic, 1e-9);
      EXPECT_NEAR(y[1], std::stod(text(16)), 0.01 * speed);
    }
  }
}

// Volume 10 on capacity 0 has no finite ratio. The test only asks for an upper limit above 1e9,
// leaving open whether it is infinite or merely very large.
TEST_F(LinkProperties, ZeroCapacityIsRedAndWidensThePlot) {
  Link l;
  l.capacity = 0;
  setNetwork(network({l}, Value(10.0)));
  select({1});
  EXPECT_TRUE(rt::isequal(colour(13), kRed));
  EXPECT_GT(gfx::get(hax, "XLim").numAt0(1), 1e9);
}

// Without volumes there is no load ratio, so fields 12 to 16 stay dashes, no dotted lines appear
// and the axis limits remain automatic.
TEST_F(LinkProperties, WithoutVolumesOnlyTheCurveIsDrawn) {
  Link l;
  l.sfc = 2;
  setNetwork(network({l}));
  select({1});
  for (int k = 12; k <= 16; ++k) EXPECT_EQ(text(k), "-") << k;
  EXPECT_TRUE(rt::isequal(colour(13), kBlack));
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_TRUE(rt::isequal(gfx::get(lines()[0], "YData"), Value::row({80, 40})));
  EXPECT_EQ(gfx::get(hax, "XLimMode").toString(), "auto");
  // A class without curve rows and no volumes draws nothing.
  l.sfc = 5;
  // The window still holds the class 2 curve from the step before, so an empty result also shows
  // that the old line was removed.
  setNetwork(network({l}));
  select({1});
  EXPECT_TRUE(lines().empty());
}

// Class -1 has no rows in the speed-flow table, so the solid line cannot come from a curve. It
// runs level from 0 to 2 at the speed shown in field 16.
TEST_F(LinkProperties, AFeederGetsAFlatLineAtItsSpeed) {
  Link l;
  l.sfc = -1;
  l.kind = 3;
  l.roadtype = -1;
  l.time = 1;
  setNetwork(network({l}, Value(50.0)));
  select({1});
  const double speed = std::stod(text(16));
  EXPECT_GT(speed, 0);
  ASSERT_EQ(lines().size(), 3u);
  const gfx::Handle flat = solid();
  ASSERT_NE(flat, 0);
  EXPECT_TRUE(rt::isequal(gfx::get(flat, "XData"), Value::row({0, 2})));
  const std::vector<double> y = gfx::get(flat, "YData").toDoubles();
  ASSERT_EQ(y.size(), 2u);
  EXPECT_EQ(y[0], y[1]);
  EXPECT_NEAR(y[0], speed, 0.01 * speed);
  EXPECT_EQ(dotted().size(), 2u);
}

// A ratio of 230 / 10 = 23 first turns field 13 red, so the later check for black proves a real
// change of colour.
TEST_F(LinkProperties, DeselectingShowsDashesInBlackAndKeepsThePlot) {
  Link l;
  l.capacity = 10;
  setNetwork(network({l}, Value(230.0)));
  select({1});
  ASSERT_TRUE(rt::isequal(colour(13), kRed));
  const std::size_t drawn = lines().size();
  select({});
  for (int k = 1; k <= 17; ++k) {
    EXPECT_EQ(text(k), "-") << k;
    EXPECT_TRUE(rt::isequal(colour(k), kBlack)) << k;
  }
  EXPECT_EQ(lines().size(), drawn);
}

// The density holds one value per link, so selecting row 2 must show 1.5 and not 0.25.
TEST_F(LinkProperties, NetworkDensityShowsOnlyForTheNetworkThatHasIt) {
  Value nw = network({Link{}, Link{}});
  nw.setField("networkdens", Value::col({0.25, 1.5}));
  setNetwork(nw);
  select({2});
  EXPECT_EQ(text(17), "1.5");
  // Another network without a density does not keep the earlier one.
  setNetwork(network({Link{}, Link{}}));
  select({2});
  EXPECT_EQ(text(17), "-");
}

// Needs no viewer, since both functions depend on the number alone. 0 and 10 lie just outside the
// named types, and 4.5 shows that a fraction is not rounded to a neighbouring type.
TEST(LinkPropertiesRoadTypes, NamesAndCategories) {
  const struct {
    double type;
    const char *name, *category;
  } cases[] = {
      {1, "ASW120", "Motorway"},      {2, "ASW100", "Motorway"}, {3, "other", "Other"},
      {4, "on/off ramp", "Motorway"}, {5, "red", "Main road"},   {6, "yellow", "Secondary road"},
      {7, "white", "Secondary road"}, {8, "foreign", "Other"},   {9, "boorlink", "Other"},
      {-1, "other", "Other"},         {0, "other", "Other"},     {10, "other", "Other"},
      {4.5, "other", "Other"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(roadTypeName(c.type), c.name);
    EXPECT_EQ(roadCategory(c.type), c.category);
  }
}

}  // namespace
