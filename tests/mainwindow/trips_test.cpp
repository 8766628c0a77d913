// The trip list, the trip details list and the trip overlay: the refresh blocks on hand-made
// trips, the vehicle position and call stretches at the boundaries, and the blocks inside the
// viewer on the simulated pipeline study area.
#include "mainwindow/panels/trips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "graphics/register.h"
#include "mainwindow/actions/sample_workspace.h"
#include "mainwindow/viewer_fixture.h"
#include "network/register.h"
#include "pipeline/pipeline_fixture.h"
#include "probesim/matching.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "runtime/format.h"
#include "runtime/random.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "vokutils/lists.h"
#include "vokutils/register.h"
#include "vokutils/undo.h"

namespace {

using namespace pelmora;
using rt::Value;

// NaN marks the gaps between line pieces, and NaN never equals itself, so two NaNs count as a
// match here. A NaN against a number still fails, because the comparison with the tolerance is
// then false.
bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::abs(a - b) < 1e-12;
}

// What one overlay object looks like.
struct Drawn {
  // Built by colour() with %g, so tests can compare a colour as text, such as "0,0.6,0.6", without
  // comparing doubles.
  std::string color;  // "r,g,b"
  double width = 0;
  std::string style, marker;
  double markersize = 0;
  // Holds the one height shared by all points of the object. Overlay() leaves the -1 in place when
  // ZData is empty, so a test for -1 means the object was drawn flat.
  double z = -1;  // -1: no heights
  std::vector<double> x, y;
};

// Joins the components with commas and no spaces; the comma is skipped while the string is still
// empty. An empty colour value gives an empty string.
std::string colour(const Value& c) {
  const std::vector<double> v = c.toDoubles();
  std::string s;
  for (double d : v) s += (s.empty() ? "" : ",") + rt::sprintf("%g", {Value(d)});
  return s;
}

// Reads the drawn overlay back from the graphics objects tagged "proberoutes" under the window.
// Tests address the result by index, so the order in which the drawing code creates its objects is
// part of what they check.
std::vector<Drawn> overlay(gfx::Handle win) {
  std::vector<gfx::Handle> hs = gfx::findByTag("proberoutes", win, true);
  std::reverse(hs.begin(), hs.end());  // creation order
  std::vector<Drawn> out;
  for (gfx::Handle h : hs) {
    Drawn d;
    d.color = colour(gfx::get(h, "Color"));
    d.width = gfx::get(h, "LineWidth").scalarValue();
    d.style = gfx::get(h, "LineStyle").toString();
    d.marker = gfx::get(h, "Marker").toString();
    d.markersize = gfx::get(h, "MarkerSize").scalarValue();
    const std::vector<double> z = gfx::get(h, "ZData").toDoubles();
    d.x = gfx::get(h, "XData").toDoubles();
    d.y = gfx::get(h, "YData").toDoubles();
    // Objects with heights must lie in one plane and have as many heights as x values. These
    // expectations run inside the helper, so a violation fails whichever test asked for the
    // overlay.
    if (!z.empty()) {
      d.z = z[0];
      for (double v : z) EXPECT_EQ(v, z[0]);
      EXPECT_EQ(z.size(), d.x.size());
    }
    out.push_back(d);
  }
  return out;
}

// Style, colour and width must all match exactly. Colour alone is not enough, since red is used
// for the call stretches as well as for the error lines.
std::size_t countStyle(const std::vector<Drawn>& d, const std::string& style,
                       const std::string& color, double width) {
  return static_cast<std::size_t>(std::count_if(d.begin(), d.end(), [&](const Drawn& o) {
    return o.style == style && o.color == color && o.width == width;
  }));
}

// ---- the vehicle position, call stretches and route segments ----------------------------------

TEST(TripDisplayPosition, FirstLinkReachingTheTimeAndItsFraction) {
  // The segment is the 1-based position of the first cumulative time that is not below t, and
  // lambda is the part of that link already covered. For t = 4.5 in {1, 3, 6} that is link 3, with
  // (4.5 - 3) / (6 - 3) = 0.5. At t = 1 the answer is the end of link 1, not the start of link 2.
  // Times past the last value are held at the end of the route, and a link without time gives 1
  // instead of a division by zero.
  const struct {
    const char* what;
    std::vector<double> cumTT;
    double t;
    std::size_t seg;
    double lambda;
  } cases[] = {
      {"start of the trip", {1, 3, 6}, 0, 1, 0},
      {"inside the first link", {1, 3, 6}, 0.5, 1, 0.5},
      {"exactly at a link's end", {1, 3, 6}, 1, 1, 1},
      {"inside a later link", {1, 3, 6}, 4.5, 3, 0.5},
      {"the trip's end", {1, 3, 6}, 6, 3, 1},
      {"beyond the last cumulative time", {1, 3, 6}, 6.000001, 3, 1},
      {"far beyond the end", {1, 3, 6}, 100, 3, 1},
      {"a first link without time", {0, 2}, 0, 1, 1},
      {"a link without time inside the route", {1, 1, 3}, 1, 1, 1},
      {"a route of one link without time", {0}, 0.5, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const VehPos p = getvehpos(c.t, c.cumTT);
    EXPECT_EQ(p.seg, c.seg);
    EXPECT_DOUBLE_EQ(p.lambda, c.lambda);
  }
  // An empty route has no link to stand on; segment 0 says so, as real segments start at 1.
  EXPECT_EQ(getvehpos(1, {}).seg, 0u);
}

// Four nodes on a line 1000 m apart, three links 11 -> 12 -> 13 -> 14 (numbers 5, 6, 7), and a
// fourth link (8) from 14 to node 99, which the node table lacks.
Value handNodes() {
  // Columns are node number, x and y. With y zero everywhere, the x values alone tell where a
  // point lies on the route.
  return Value::matrix({{11, 0, 0}, {12, 1000, 0}, {13, 2000, 0}, {14, 3000, 0}});
}
// The first three columns are link number, from node and to node. The numbers 5 to 8 differ from
// the row positions 1 to 4 on purpose for these tests: a mix-up of number and row shows up in the
// results.
Value handLinks() {
  return Value::matrix({{5, 11, 12, 1, 0, 1, 1, 0, 1, 1, 1},
                        {6, 12, 13, 1, 0, 1, 2, 0, 1, 1, 1},
                        {7, 13, 14, 1, 0, 1, 3, 0, 1, 1, 1},
                        {8, 14, 99, 1, 0, 1, 1, 0, 1, 1, 1}});
}

// Starts from the empty trip so that fields not set here keep their defaults. The route holds rows
// of the link table, not link numbers: {1, 2, 3} means links 5, 6 and 7. cumTT needs one value per
// route link, the time at which that link's end is reached.
Value handTrip(double id, std::vector<double> route, std::vector<double> cumTT, const Value& busy) {
  Value t = emptyteletrip();
  t.setField("tripID", Value(id));
  t.setField("route", Value::col(route));
  t.setField("cumTT", Value::col(cumTT));
  t.setField("busy", busy);
  return t;
}

TEST(TripDisplayPosition, CallStretchesFollowTheRoute) {
  // With cumulative times {1, 3, 6}, time 1.5 is a quarter into link 2, (1.5 - 1) / 2, hence x =
  // 1250. A call contributes its start point, the end of each link it passes and its end point.
  // That is why a call starting at time 1 has 1000 twice: once as the start, at the end of link 1,
  // and once as the link end passed.
  const struct {
    const char* what;
    Value busy;
    std::vector<double> x;
  } cases[] = {
      {"a call on one link gives two points", Value::matrix({{1.5, 2.5}}), {1250, 1750}},
      {"a call over three links", Value::matrix({{0.5, 4.5}}), {500, 1000, 2000, 2500}},
      {"a call starting at a link's cumulative time starts at its end",
       Value::matrix({{1, 2}}),
       {1000, 1000, 1500}},
      {"an end past the last cumulative time stops at the route's end",
       Value::matrix({{5, 6.0000001}}),
       {2000 + 1000.0 * 2 / 3, 3000}},
      {"two calls are kept apart",
       Value::matrix({{0, 0.5}, {5, 6}}),
       {0, 500, NAN, 2000 + 1000.0 * 2 / 3, 3000}},
      {"no call", Value::empty(rt::ClassId::Double, 0, 2), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Value trip = handTrip(1, {1, 2, 3}, {1, 3, 6}, c.busy);
    const auto [x, y] = teletrace(trip, handNodes(), handLinks());
    ASSERT_EQ(x.size(), c.x.size());
    ASSERT_EQ(y.size(), c.x.size());
    // The y values must carry NaN at the same places as x, otherwise a separator would not break
    // the line.
    for (std::size_t k = 0; k < x.size(); ++k) {
      EXPECT_TRUE(same(x[k], c.x[k])) << k << ": " << x[k];
      EXPECT_TRUE(same(y[k], std::isnan(c.x[k]) ? NAN : 0)) << k;
    }
  }
}

TEST(TripDisplayPosition, ZeroTimeLinkAndStretchesOfSeveralTrips) {
  // The second link takes no time: a call from 1 to 2 starts at the end of link 1, passes the
  // ends of links 1 and 2 and ends halfway link 3 with no NaN on the way.
  Value a = handTrip(1, {1, 2, 3}, {1, 1, 3}, Value::matrix({{1, 2}}));
  const auto [x, y] = teletrace(a, handNodes(), handLinks());
  EXPECT_EQ(x, (std::vector<double>{1000, 1000, 2000, 2500}));
  // Stretches of two trips are separated too.
  Value two = Value::structArray(rt::Dims(1, 2), teletripFields());
  // This trip's single link is row 3 and takes 2, so a call from 0 to 1 covers its first half, x
  // from 2000 to 2500.
  const Value b = handTrip(2, {3}, {2}, Value::matrix({{0, 1}}));
  for (const std::string& f : teletripFields()) {
    two.setField(f, a.field(f), 1);
    two.setField(f, b.field(f), 2);
  }
  const auto [x2, y2] = teletrace(two, handNodes(), handLinks());
  // Four points of the first trip, one NaN and two points of the second.
  ASSERT_EQ(x2.size(), 7u);
  EXPECT_TRUE(std::isnan(x2[4]));
  EXPECT_EQ(x2[5], 2000);
  EXPECT_EQ(x2[6], 2500);
}

TEST(TripDisplayPosition, RouteSegmentsOneColumnPerLink) {
  // This function takes the link rows themselves, not a route. The values below are read column by
  // column, three per link: from node, to node and a NaN that separates it from the next link.
  // Index 3 is therefore the start of the second link and index 5 its separator.
  const auto [X, Y] = xy_route(handNodes(), Value::matrix({{7, 13, 14}, {8, 14, 99}}));
  ASSERT_EQ(X.rows(), 3u);
  ASSERT_EQ(X.cols(), 2u);
  const std::vector<double> x = X.toDoubles(), y = Y.toDoubles();
  EXPECT_EQ(x[0], 2000);
  EXPECT_EQ(x[1], 3000);
  EXPECT_TRUE(std::isnan(x[2]));
  EXPECT_EQ(x[3], 3000);
  // Node 99 is not in the table.
  EXPECT_TRUE(std::isnan(x[4]));
  EXPECT_TRUE(std::isnan(y[5]));
}

// ---- the blocks on hand-made trips ------------------------------------------------------------

class TripDisplayBlocks : public ::testing::Test {
 protected:
  // Builds just the controls that the refresh blocks touch, in a bare figure, so the blocks can be
  // called directly without starting the viewer. The layers are registered before any control is
  // made.
  void SetUp() override {
    testkit::registerLayersUpTo<testkit::Layer::Vokutils>();
    fig = gfx::figure({Value("Tag"), Value("PROBEWINTAG")});
    c.HWIN = fig;
    c.hax = gfx::axes({Value("Parent"), Value(fig), Value("Tag"), Value("KAART")});
    auto list = [this](const char* tag) {
      // Max is 2 because the tests select several rows at once in these lists.
      return gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("listbox"),
                             Value("Max"), Value(2), Value("Tag"), Value(tag)});
    };
    auto text = [this](const char* tag) {
      return gfx::uicontrol(
          {Value("Parent"), Value(fig), Value("Style"), Value("text"), Value("Tag"), Value(tag)});
    };
    triplist = list("triplist");
    c.tripdetails = list("tripdetails");
    c.linkslist = list("linkslist");
    triphdr = text("triplisthdr");
    detailshdr = text("tripdetailshdr");
    c.upd = Value::record({});
    siminput = emptysiminput();
    // Trip 7 over the three links with two calls and three reports; trip 9 on the last link.
    Value t7 = handTrip(7, {1, 2, 3}, {1, 3, 6}, Value::matrix({{0.5, 1.5}, {4, 5}}));
    // Columns 2 and 3 are the true position, columns 5 and 6 the measured one. Columns 1 and 4
    // hold the same times here, so these trips do not tell the two apart.
    t7.setField("reports", Value::matrix({{1, 1000, 0, 1, 1100, 200},
                                          {2, 1500, 0, 2, 1400, -300},
                                          {4, 2333, 0, 4, 2400, 100}}));
    // The fractional number makes the list format an ID that is not whole. Its call from 0 to 1 on
    // a link of 2.25 ends at x = 2000 + 1000 / 2.25, which is not a round position either.
    Value t9 = handTrip(9.5, {3}, {2.25}, Value::matrix({{0, 1}}));
    t9.setField("reports", Value::matrix({{1, 2500, 0, 1, 2500, 50}}));
    tripsValue = Value::structArray(rt::Dims(1, 2), teletripFields());
    // The struct array is filled field by field, with 1-based element numbers: 1 is trip 7 and 2
    // is the short trip.
    for (const std::string& f : teletripFields()) {
      tripsValue.setField(f, t7.field(f), 1);
      tripsValue.setField(f, t9.field(f), 2);
    }
    setWorkspace();
  }
  // Rebuilds the record the blocks read from tripsValue and siminput, so a test that changes
  // either must call this again before refreshing. Without a result the simresult field is still
  // present, but empty.
  void setWorkspace(bool withResult = true) {
    Value nw = Value::record({{"nds", handNodes()}, {"lnks", handLinks()}});
    if (withResult)
      nw.setField("simresult", Value::record({{"simOD", Value(2)},
                                              {"simFlows", Value::col({1, 1, 2, 0})},
                                              {"simTT", Value::col({1, 2.5, 3, 1})},
                                              {"teletrips", tripsValue}}));
    else
      nw.setField("simresult", Value());
    c.udnew = Value::record({{"network", nw}, {"siminput", siminput}});
  }
  // Gives trip 7 a match result. An xy_match row is x, y, link number and fraction along that
  // link: {2300, 0, 7, 0.3} lies 0.3 past node 13 at 2000. R holds link numbers, unlike the route
  // field, which holds rows.
  void match() {
    Value t = tripsValue;
    t.setField("xy_match", Value::matrix({{1000, 0, 5, 1}, {1500, 0, 6, 0.5}, {2300, 0, 7, 0.3}}),
               1);
    t.setField("R", Value::row({5, 6, 7}), 1);
    tripsValue = t;
    setWorkspace();
  }
  // Row numbers are 1-based; an empty vector clears the selection.
  void select(std::vector<double> rows) { gfx::set(triplist, "Value", Value::row(rows)); }
  // A list's String can be a cell array or a character matrix; both are turned into one string per
  // row. Rows from a matrix keep their padding, so the column alignment is compared too.
  std::vector<std::string> rowsOf(gfx::Handle list) {
    const Value s = gfx::get(list, "String");
    return s.isCell() ? s.cellTexts() : s.charRows();
  }
  std::string textOf(gfx::Handle h) { return gfx::get(h, "String").toString(); }

  // Declared first, so it is constructed before the handles and values below and destroyed after
  // them.
  gfxkit::Session s;
  gfx::Handle fig = 0, triplist = 0, triphdr = 0, detailshdr = 0;
  RefreshContext c;
  Value siminput, tripsValue;
};

TEST_F(TripDisplayBlocks, WithoutAResultBothListsAreEmpty) {
  select({1});
  // Old text and a selection are put in beforehand, so the checks below prove that the blocks
  // clear the lists rather than merely find them empty.
  gfx::set(c.tripdetails, "String", Value::cellstr({"old"}));
  setWorkspace(false);
  showTripList(c);
  showTripDetails(c);
  EXPECT_EQ(textOf(triphdr), "No trips available");
  EXPECT_EQ(textOf(detailshdr), "No trips available");
  EXPECT_TRUE(gfx::get(triplist, "String").isEmpty());
  EXPECT_TRUE(gfx::get(triplist, "Value").isEmpty());
  EXPECT_TRUE(gfx::get(c.tripdetails, "String").isEmpty());
  EXPECT_TRUE(gfx::get(c.tripdetails, "UserData").isEmpty());
  EXPECT_TRUE(overlay(fig).empty());
}

TEST_F(TripDisplayBlocks, TripRowsAndDetailRowsByAlignedColumns) {
  select({1, 3});
  showTripList(c);
  EXPECT_EQ(textOf(triphdr), "ID Org -> Dst #links #calls");
  // Trip 7 runs from node 11 to node 14 over 3 links with 2 calls. Both rows are formatted in one
  // call, since the column widths depend on all the values in the matrix.
  const Value want = real2str(Value::matrix({{7, 11, 14, 3, 2}, {9.5, 13, 14, 1, 1}}));
  EXPECT_EQ(rowsOf(triplist), want.charRows());
  // The selection beyond the two rows is dropped.
  EXPECT_EQ(gfx::get(triplist, "Value").toDoubles(), (std::vector<double>{1}));

  // Row 5 does not exist among the three detail rows, so just row 2 survives the refresh.
  gfx::set(c.tripdetails, "Value", Value::row({2, 5}));
  showTripDetails(c);
  EXPECT_EQ(textOf(detailshdr), "Link MeanTT ActTT CumTT [min]");
  // The mean time comes from simTT at the link's row, the actual time from the difference of
  // successive cumulative times: 1, 3 - 1 = 2 and 6 - 3 = 3. UserData keeps the link rows behind
  // the detail rows, which selectTripSegment needs to find them in the link list.
  EXPECT_EQ(rowsOf(c.tripdetails),
            real2str(Value::matrix({{5, 1, 1, 1}, {6, 2.5, 2, 3}, {7, 3, 3, 6}})).charRows());
  EXPECT_EQ(gfx::get(c.tripdetails, "UserData").toDoubles(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(gfx::get(c.tripdetails, "Value").toDoubles(), (std::vector<double>{2}));
}

// The indices used below follow the creation order: 0 route, 1 stretches, 2 true positions, 3
// measured positions, 4 to 6 error lines, 7 and 8 areas.
TEST_F(TripDisplayBlocks, OneTripPointBasedDrawsEveryObjectInItsStyle) {
  showTripList(c);
  select({1});
  showTripDetails(c);
  const std::vector<Drawn> d = overlay(fig);
  // Route, stretches, true and measured positions, three error lines, two areas.
  ASSERT_EQ(d.size(), 9u);
  EXPECT_EQ(d[0].color, "0,0,1");
  EXPECT_EQ(d[0].width, 4);
  EXPECT_EQ(d[0].z, -1);
  const std::vector<double> routeX{0, 1000, NAN, 1000, 2000, NAN, 2000, 3000, NAN};
  ASSERT_EQ(d[0].x.size(), routeX.size());
  for (std::size_t k = 0; k < routeX.size(); ++k) EXPECT_TRUE(same(d[0].x[k], routeX[k])) << k;
  EXPECT_EQ(d[1].color, "1,0,0");
  EXPECT_EQ(d[1].width, 4);
  EXPECT_EQ(d[1].style, "-");
  // The call from 0.5 to 1.5 passes the end of link 1 and has three points, then comes a NaN, then
  // two points for the call from 4 to 5 within link 3.
  EXPECT_EQ(d[1].x.size(), 3u + 1 + 2);
  const struct {
    std::size_t k;
    const char* marker;
    const char* color;
    std::vector<double> x;
  } markers[] = {{2, "x", "0,0.8,0", {1000, 1500, 2333}}, {3, "o", "1,0,0", {1100, 1400, 2400}}};
  for (const auto& m : markers) {
    SCOPED_TRACE(m.marker);
    EXPECT_EQ(d[m.k].style, "none");
    EXPECT_EQ(d[m.k].marker, m.marker);
    EXPECT_EQ(d[m.k].color, m.color);
    EXPECT_EQ(d[m.k].markersize, 15);
    EXPECT_EQ(d[m.k].width, 2);
    EXPECT_EQ(d[m.k].z, 100);
    EXPECT_EQ(d[m.k].x, m.x);
  }
  // Error line k belongs to report k - 4 and runs from the true to the measured position, closed
  // off by a NaN.
  for (std::size_t k = 4; k < 7; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(d[k].style, ":");
    EXPECT_EQ(d[k].color, "1,0,0");
    EXPECT_EQ(d[k].width, 1);
    EXPECT_EQ(d[k].z, 100);
    ASSERT_EQ(d[k].x.size(), 3u);
    EXPECT_EQ(d[k].x[0], d[2].x[k - 4]);
    EXPECT_EQ(d[k].x[1], d[3].x[k - 4]);
    EXPECT_TRUE(std::isnan(d[k].x[2]));
  }
  // The location-error area and the search area, half the largest step at the top speed wider.
  EXPECT_EQ(d[7].color, "1,1,1");
  EXPECT_EQ(d[8].color, "1,1,0");
  const double maxlocerr = siminput.field("maxlocerr").scalarValue();
  // The arguments are the report times of trip 7 and the top speed. The largest step is the one
  // from 2 to 4.
  const double maxdist = getmaxdist(std::vector<double>{1, 2, 4}, 130);
  for (std::size_t k : {7u, 8u}) {
    EXPECT_EQ(d[k].style, ":");
    EXPECT_EQ(d[k].width, 1);
    EXPECT_EQ(d[k].z, 100);
    // Both areas surround the measured positions, whose smallest x is 1100 and largest y is 200.
    // The true positions, with 1000 and 0, would give other limits.
    const double margin = k == 7 ? maxlocerr : maxlocerr + maxdist / 2;
    EXPECT_DOUBLE_EQ(*std::min_element(d[k].x.begin(), d[k].x.end()), 1100 - margin);
    EXPECT_DOUBLE_EQ(*std::max_element(d[k].y.begin(), d[k].y.end()), 200 + margin);
    // The outline ends at the x where it began, as a closed curve must.
    EXPECT_EQ(d[k].x.front(), d[k].x.back());
  }
}

TEST_F(TripDisplayBlocks, TwoTripsDrawBothStretchesAndOnlyTheFirstTripsDetails) {
  showTripList(c);
  select({1, 2});
  showTripDetails(c);
  const std::vector<Drawn> d = overlay(fig);
  // No route: the stretches come first, then the first trip's positions.
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(countStyle(d, "-", "0,0,1", 4), 0u);
  EXPECT_EQ(d[0].color, "1,0,0");
  EXPECT_EQ(d[0].width, 4);
  // Trip 7's two calls and trip 9's one.
  EXPECT_EQ(std::count_if(d[0].x.begin(), d[0].x.end(), [](double v) { return std::isnan(v); }), 2);
  EXPECT_EQ(d[0].x.back(), 2000 + 1000 / 2.25);
  EXPECT_EQ(d[1].x, (std::vector<double>{1000, 1500, 2333}));
  // Trip 7 has three reports; the other trip's report would have made this four.
  EXPECT_EQ(countStyle(d, ":", "1,0,0", 1), 3u);
  EXPECT_EQ(rowsOf(c.tripdetails).size(), 3u);
}

TEST_F(TripDisplayBlocks, AreaMethodsDrawNoMeasuredPositionsAndRedMatchLines) {
  match();
  for (const char* method : {"area_based", "area_approx"}) {
    SCOPED_TRACE(method);
    // The method is read from the workspace record, so it has to be rebuilt after the change. The
    // second pass draws over the first one's overlay, and the count of eight holds there only if
    // the old objects were removed.
    siminput.setField("detectmethod", Value(method));
    setWorkspace();
    showTripList(c);
    select({1});
    showTripDetails(c);
    const std::vector<Drawn> d = overlay(fig);
    // Route, stretches, true positions, matched route, matched points, three match lines.
    ASSERT_EQ(d.size(), 8u);
    EXPECT_EQ(d[2].marker, "x");
    EXPECT_EQ(d[3].color, "0,0.6,0.6");
    EXPECT_EQ(d[3].width, 4);
    EXPECT_EQ(d[3].z, 1000);
    EXPECT_EQ(d[4].marker, "*");
    EXPECT_EQ(d[4].x, (std::vector<double>{1000, 1500, 2300}));
    for (std::size_t k = 5; k < 8; ++k) {
      EXPECT_EQ(d[k].style, ":");
      EXPECT_EQ(d[k].color, "1,0,0");
      EXPECT_EQ(d[k].width, 3);
      EXPECT_EQ(d[k].z, 2000);
      // Without measured positions the match lines have to start at the true ones; in the
      // point-based case they start at the measured positions.
      EXPECT_EQ(d[k].x[0], d[2].x[k - 5]);  // from the true position
      EXPECT_EQ(d[k].x[1], d[4].x[k - 5]);
    }
    EXPECT_EQ(std::count_if(d.begin(), d.end(), [](const Drawn& o) { return o.marker == "o"; }), 0);
  }
}

TEST_F(TripDisplayBlocks, MatchedTripPointBasedDrawsTheMatchedRouteAndTealLines) {
  // The matched route: the link rows whose numbers are in R, link 8 not among them.
  match();
  showTripList(c);
  select({1});
  showTripDetails(c);
  const std::vector<Drawn> d = overlay(fig);
  // The nine objects of an unmatched trip stay as they were, followed by the matched route, the
  // matched points and one line per report.
  ASSERT_EQ(d.size(), 9u + 5);
  EXPECT_EQ(d[9].color, "0,0.6,0.6");
  EXPECT_EQ(d[9].width, 4);
  EXPECT_EQ(d[9].z, 1000);
  // Three links of three values each. Index 7 is the end of the third, node 14 at 3000; link 8
  // would have added three more values.
  EXPECT_EQ(d[9].x.size(), 9u);
  EXPECT_EQ(d[9].x[7], 3000);
  EXPECT_EQ(d[10].marker, "*");
  for (std::size_t k = 11; k < 14; ++k) {
    EXPECT_EQ(d[k].style, ":");
    EXPECT_EQ(d[k].color, "0,0.6,0.6");
    EXPECT_EQ(d[k].width, 1);
    EXPECT_EQ(d[k].z, 2000);
    EXPECT_EQ(d[k].x[0], d[3].x[k - 11]);  // from the measured position
  }
}

TEST_F(TripDisplayBlocks, ClearingTheSelectionRemovesTheOverlay) {
  showTripList(c);
  select({1});
  showTripDetails(c);
  ASSERT_FALSE(overlay(fig).empty());
  // The refresh must remove the earlier objects even though there is nothing new to draw.
  select({});
  showTripDetails(c);
  EXPECT_TRUE(overlay(fig).empty());
  EXPECT_EQ(textOf(detailshdr), "No trips available");
  // The map part alone draws again from the selection, leaving the lists alone.
  select({2});
  // A marker text that showTripDetails would overwrite; finding it afterwards shows that
  // drawTripOverlay left the list alone.
  gfx::set(c.tripdetails, "String", Value::cellstr({"kept"}));
  drawTripOverlay(c);
  // Route, stretch, true and measured position, one error line and the two areas.
  EXPECT_EQ(overlay(fig).size(), 7u);
  EXPECT_EQ(rowsOf(c.tripdetails), (std::vector<std::string>{"kept"}));
}

TEST_F(TripDisplayBlocks, DetailRowsSelectTheirRouteLinksInTheLinkList) {
  showTripList(c);
  select({1});
  showTripDetails(c);
  gfx::set(c.linkslist, "String", Value::cellstr({"5", "6", "7", "8"}));
  gfx::set(c.tripdetails, "Value", Value::row({2, 3}));
  // Translates the selected detail rows through the list's UserData into link rows, so
  // showTripDetails has to run first. The flag it sets asks for a refresh of the link list as
  // well.
  selectTripSegment(c);
  EXPECT_EQ(gfx::get(c.linkslist, "Value").toDoubles(), (std::vector<double>{2, 3}));
  EXPECT_TRUE(c.flag("linkslist"));
  // Without a details selection the link list stays as it was.
  c.upd = Value::record({});
  gfx::set(c.tripdetails, "Value", Value());
  selectTripSegment(c);
  EXPECT_EQ(gfx::get(c.linkslist, "Value").toDoubles(), (std::vector<double>{2, 3}));
  EXPECT_FALSE(c.flag("linkslist"));
}

TEST_F(TripDisplayBlocks, ATripWithoutReportsOrCallsDrawsEmptyLines) {
  Value t = tripsValue;
  // The empty matrices keep their 2 and 6 columns, so code that takes a column still finds one,
  // with no rows. The final 2 is the element number of the trip.
  t.setField("busy", Value::empty(rt::ClassId::Double, 0, 2), 2);
  t.setField("reports", Value::empty(rt::ClassId::Double, 0, 6), 2);
  tripsValue = t;
  setWorkspace();
  showTripList(c);
  select({2});
  showTripDetails(c);
  const std::vector<Drawn> d = overlay(fig);
  // Route, empty stretches, empty true and measured positions, no areas.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_TRUE(d[1].x.empty());
  EXPECT_TRUE(d[2].x.empty());
  EXPECT_TRUE(d[3].x.empty());
}

// ---- inside the viewer on the simulated study area --------------------------------------------

const Value& studyArea() {
  // Built once, at the first call, and shared by the tests because importing, assigning and
  // simulating the network is repeated work. The local session ends with the lambda, leaving no
  // graphics state behind for the tests.
  static const Value net = [] {
    gfxkit::Session s;
    Value n = assignNetwork(pipeline::importNetwork(pipeline::dataDir() + "/pipeline.ctr"));
    // Resetting the generators right before the simulation makes the trips the same on each run,
    // whatever drew random numbers earlier.
    rt::resetRandomGenerators();
    n.setField("simresult", maketrips(n, emptysiminput()));
    return n;
  }();
  return net;
}

class TripDisplayViewer : public mwtest::ViewerTest {
 protected:
  // The study area is simulated before any test's graphics model exists.
  static void SetUpTestSuite() { studyArea(); }
  // The order matters: the base class registers the layers before "redisplay" is replaced, and
  // vokresize becomes a recorder after the viewer has started. The observer comes last, so runs
  // does not contain the refreshes of start-up or of storing the network.
  void SetUp() override {
    ViewerTest::SetUp();
    // The detailed network drawing's layer redraw.
    add("redisplay", [](const rt::ValueList&) {});
    hwin = startViewer(3);
    record("vokresize");
    store({"network"}, studyArea());
    setRefreshObserver([this](const std::string& part) { runs.push_back(part); });
  }
  // Assigns v at the field path p inside the main window's "ud" record, by the route that also
  // triggers the refresh: a test sees the affected parts run without calling updateview. The whole
  // record is read, changed and written back.
  void store(std::vector<std::string> p, const Value& v) {
    rt::Chain chain;
    for (const std::string& f : p) chain.push_back(rt::Subscript::field(f));
    Value u = gfx::get(hwin, "UserData");
    u.setField("ud", voksubsasgn(u.field("ud"), chain, v,
                                 {Value("menustring"), Value("edit"), Value("drawnow"), Value(1)}));
    gfx::set(hwin, "UserData", u);
  }
  gfx::Handle hwin = 0;
  std::vector<std::string> runs;
};

TEST_F(TripDisplayViewer, ATripSelectedShowsItsDetailsAndRouteLinks) {
  const Value trips = studyArea().field("simresult").field("teletrips");
  ASSERT_GT(trips.numel(), 2u);
  const gfx::Handle list = s().byTag("triplist");
  EXPECT_EQ(gfx::get(s().byTag("triplisthdr"), "String").toString(), "ID Org -> Dst #links #calls");
  EXPECT_EQ(gfx::get(list, "String").rows(), trips.numel());
  // List rows count from 1 and structElement0 from 0, so row 2 is element 1 below.
  gfx::set(list, "Value", Value(2));
  updateview(Value(), Value(), {"tripdetails"});
  EXPECT_EQ(runs, (std::vector<std::string>{"tripdetails"}));
  const std::vector<double> route = trips.structElement0(1).field("route").toDoubles();
  EXPECT_EQ(gfx::get(s().byTag("tripdetails"), "String").rows(), route.size());
  ASSERT_FALSE(overlay(hwin).empty());
  // The next step selects detail rows 2 and 3, which need a route of at least three links.
  ASSERT_GE(route.size(), 3u);

  runs.clear();
  gfx::set(s().byTag("tripdetails"), "Value", Value::row({2, 3}));
  updateview(Value(), Value(), {"tripsegment"});
  // The tripsegment block flags the link list, which then runs in the same update. The selected
  // rows are the route's second and third entries, in route order.
  EXPECT_EQ(runs, (std::vector<std::string>{"tripsegment", "linkslist"}));
  EXPECT_EQ(gfx::get(s().byTag("linkslist"), "Value").toDoubles(),
            (std::vector<double>{route[1], route[2]}));
  EXPECT_EQ(s().allByTag("linkindic").size() >= 2, true);

  runs.clear();
  gfx::set(s().byTag("tripdetails"), "Value", Value());
  updateview(Value(), Value(), {"tripsegment"});
  // With no detail row selected the link list is not flagged, so it neither runs nor loses its
  // selection.
  EXPECT_EQ(runs, (std::vector<std::string>{"tripsegment"}));
  EXPECT_EQ(gfx::get(s().byTag("linkslist"), "Value").toDoubles(),
            (std::vector<double>{route[1], route[2]}));
}

TEST_F(TripDisplayViewer, ADetectionMethodChangeRedrawsOnlyTheOverlayAndItsFields) {
  gfx::set(s().byTag("triplist"), "Value", Value(1));
  updateview(Value(), Value(), {"tripdetails"});
  // Reads the overlay afresh at each call, so the same lambda serves before and after the change.
  auto markers = [this](const char* m) {
    const std::vector<Drawn> d = overlay(hwin);
    return std::count_if(d.begin(), d.end(), [m](const Drawn& o) { return o.marker == m; });
  };
  ASSERT_EQ(markers("o"), 1);
  const Value before = gfx::get(s().byTag("triplist"), "String");
  runs.clear();
  store({"siminput", "detectmethod"}, Value("area_based"));
  // The trip list is not among the parts that ran: a new detection method changes what is drawn,
  // not the trips. The measured positions disappear and the true ones remain.
  EXPECT_EQ(runs, (std::vector<std::string>{"tripdetails", "siminput", "detectmethod"}));
  EXPECT_EQ(markers("o"), 0);
  EXPECT_EQ(markers("x"), 1);
  EXPECT_EQ(gfx::get(s().byTag("triplist"), "String").charRows(), before.charRows());
}

TEST_F(TripDisplayViewer, TheOverlayComesBackAfterTheNetworkIsDrawn) {
  gfx::set(s().byTag("triplist"), "Value", Value(1));
  // No updateview for the trip details comes before this, so the overlay and the detail rows must
  // result from the full display itself.
  probeshow(workspace(), Value("all"));
  EXPECT_FALSE(overlay(hwin).empty());
  EXPECT_GT(gfx::get(s().byTag("tripdetails"), "String").rows(), 0u);
}

TEST_F(TripDisplayViewer, MatchedTripsDrawTheMatchedRoute) {
  Value sr = studyArea().field("simresult");
  Value net = studyArea();
  const Value antennas = readstudyareaantennas(pipeline::dataDir() + "/antennas.txt");
  const Value matched = matchtrips(net, emptysiminput(), antennas);
  ASSERT_FALSE(matched.isEmpty());
  store({"network", "simresult", "teletrips"}, matched);
  double shown = 0;
  // Finds the first trip that has matched points and keeps its 1-based list row; 0 means none was
  // found, and the loop stops once a row is set. Some trips may have no match, so a fixed row
  // could leave nothing to check.
  for (std::size_t k = 0; k < matched.numel() && shown == 0; ++k)
    if (!matched.structElement0(k).field("xy_match").isEmpty()) shown = static_cast<double>(k + 1);
  ASSERT_GT(shown, 0);
  gfx::set(s().byTag("triplist"), "Value", Value(shown));
  updateview(Value(), Value(), {"tripdetails"});
  const std::vector<Drawn> d = overlay(hwin);
  // The match lines share the teal colour but are thinner and drawn at another height, so width
  // and height are needed to single out the route.
  EXPECT_EQ(std::count_if(d.begin(), d.end(),
                          [](const Drawn& o) {
                            return o.color == "0,0.6,0.6" && o.width == 4 && o.z == 1000;
                          }),
            1);
}

}  // namespace
