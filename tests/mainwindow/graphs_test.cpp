/*
 * Opens the comparison graphs of the main window on small networks and reads back what was drawn:
 * points, colours, labels, axis texts, menus and window positions. Most cases follow one path: a
 * Net is filled in, its record is handed to open(), the action runs, and the look-ups of the
 * fixture find the graph by its window name. The route graph is compared with sums worked out
 * independently from the path search. Graph windows are also opened directly, to check how they
 * are placed on the screen.
 */
#include "mainwindow/actions/graphs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/events.h"
#include "graphics/geometry.h"
#include "mainwindow/graphs_fixture.h"
#include "mainwindow/register.h"
#include "network/spttree.h"
#include "runtime/format.h"
#include "runtime/registry.h"
#include "testdata/assigned_network.h"
#include "testdata/layers.h"

namespace {

using gfx::Handle;
using graphkit::GraphsTest;
using graphkit::Net;
using rt::Value;

const char* const kLinkGraph = "estimated versus observed travel time";

class ComparisonGraphsTest : public GraphsTest {};

// The counts 2 and 9000 lie outside the plotted range, while 3 and 10 lie inside, so links 102 and
// 103 alone become points. The total in the console line still covers all four links.
TEST_F(ComparisonGraphsTest, LinkGraphByCountClass) {
  Net n(4);
  n.count = {2, 3, 10, 9000};
  open(n.record());
  pelmora::SIM_showlink({}, {}, 0, 0);
  const auto p = points(kLinkGraph);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(labelOf(p[0]), "LinkID=102");
  // Red and green share a total of 1 here: 0.7857 is 11/14 and 0.2143 is 3/14, each to four
  // decimals.
  EXPECT_NEAR(color(p[0])[0], 0.7857, 1e-4);
  EXPECT_NEAR(color(p[0])[1], 0.2143, 1e-4);
  EXPECT_EQ(gfx::get(p[0], "MarkerSize").scalarValue(), 15);
  EXPECT_EQ(gfx::get(p[0], "LineStyle").toString(), "none");
  EXPECT_EQ(labelOf(p[1]), "LinkID=103");
  EXPECT_EQ(s_.lines().back(), "Observations available for 2 out of 4 links");
  const Handle fig = window(kLinkGraph);
  EXPECT_EQ(gfx::get(fig, "MenuBar").toString(), "none");
  EXPECT_EQ(menus(fig), (std::vector<std::string>{"Print", "Zoom"}));
  const Handle ax = gfx::get(fig, "CurrentAxes").scalarValue();
  EXPECT_EQ(gfx::get(gfx::get(ax, "XLabel").scalarValue(), "String").toString(),
            "Referentie reistijd [min]");
  EXPECT_EQ(gfx::get(gfx::get(ax, "YLabel").scalarValue(), "String").toString(),
            "Geschatte reistijd [min]");
  // The reference lines with their labels.
  std::vector<std::string> lines;
  for (Handle h : gfx::findall({Value("Type"), Value("line")}))
    if (gfx::figureOf(h) == fig && gfx::get(h, "XData").numel() > 1) lines.push_back(labelOf(h));
  // Sorted so that the check does not depend on the order in which the lines were drawn; '+' sorts
  // before '-'.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"y=x", "y=x+sqrt(x/10)", "y=x-sqrt(x/10)"}));

  // Opening it again leaves one window; the print menu opens the dialog for it.
  pelmora::SIM_showlink({}, {}, 0, 0);
  EXPECT_EQ(windows(kLinkGraph).size(), 1u);
  gfx::chooseMenu(window(kLinkGraph), {"Print"});
  EXPECT_EQ(gfx::getappdata(s_.byTag("PrintOpt"), "printwindow").scalarValue(), window(kLinkGraph));
}

// With the third argument at 1 the colour tells whether the estimate is accepted. For a simulated
// time of 10 the upper reference line lies at 10 + sqrt(10/10) = 11, so 10.9 is green and 11.1 is
// red.
TEST_F(ComparisonGraphsTest, AcceptanceColoursAndCategories) {
  Net n(3);
  n.estTT = {10.9, 11.1, 10};
  n.roadType = {1, 1, 6};
  n.simFlows = {2000, 1500, 100};
  open(n.record());
  pelmora::SIM_showlink({}, {}, 1, 0);
  auto p = points(kLinkGraph);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(color(p[0]), (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(color(p[1]), (std::vector<double>{1, 0, 0}));
  struct Case {
    double category;
    std::vector<std::string> labels;
  };
  // The categories split links by road type and simulated flow: type 1 with flow 2000 falls in
  // category 1, type 1 with 1500 in category 4 and type 6 in category 3. Category 2 stays empty
  // and must still print its line.
  for (const Case& k :
       {Case{1, {"LinkID=101"}}, Case{2, {}}, Case{3, {"LinkID=103"}}, Case{4, {"LinkID=102"}}}) {
    SCOPED_TRACE(k.category);
    pelmora::SIM_showlink({}, {}, 1, k.category);
    std::vector<std::string> got;
    for (Handle h : points(kLinkGraph)) got.push_back(labelOf(h));
    EXPECT_EQ(got, k.labels);
    // The total is that of the chosen category, not of the network, so category 1 gives "1 out of
    // 1" and category 2 "0 out of 0".
    EXPECT_EQ(s_.lines().back(), rt::format("Observations available for %d out of %d links",
                                            k.labels.size(), k.labels.size()));
  }
}

TEST_F(ComparisonGraphsTest, ObservationCountOfALargeNetwork) {
  // The first 300 counts run from 3 to 8181 at most, all within the plotted range; k = 283 gives
  // 8207 % 8190 + 3 = 20, for example. The other 700 alternate between 0 and 9000, which both fall
  // outside it.
  Net n(1000);
  for (std::size_t k = 0; k < 1000; ++k)
    n.count[k] = k < 300 ? 3 + (k * 29) % 8190 : (k % 2) * 9000;
  open(n.record());
  pelmora::SIM_showlink({}, {}, 0, 0);
  EXPECT_EQ(s_.lines().back(), "Observations available for 300 out of 1000 links");
}

TEST_F(ComparisonGraphsTest, WithoutSimulationOrEstimate) {
  struct Case {
    void (*run)();
    const char* title;
    const char* window;
  };
  // Lambdas without a capture convert to plain function pointers, which is what lets them sit in
  // this table.
  const Case cases[] = {
      {[] { pelmora::SIM_showlink({}, {}, 0, 0); }, "Show link results", kLinkGraph},
      {[] { pelmora::SIM_showroute({}, {}); }, "Show route results",
       "estimated versus observed route-travel time"},
      {[] { pelmora::SIM_showlinkflow({}, {}); }, "Show link flows",
       "estimated versus observed link-flow"},
      {[] { pelmora::SIM_shownet({}, {}); }, "Show accepted links", "Network plot"}};
  for (bool simulation : {false, true}) {
    Net n(3);
    n.withSimulation = simulation;
    // Off in both rounds, so the two warnings differ only by whether a simulation result exists.
    // The missing simulation is reported ahead of the missing estimate.
    n.withEstimate = false;
    open(n.record());
    for (const Case& k : cases) {
      SCOPED_TRACE(k.title);
      // Each action asks one warning, so each needs its own answer queued before it runs.
      s_.answer(gfx::DialogKind::Warning, Value("OK"));
      k.run();
      EXPECT_EQ(lastDialog().kind, gfx::DialogKind::Warning);
      EXPECT_EQ(lastDialog().title, k.title);
      EXPECT_EQ(lastDialog().text.at(0),
                simulation ? "No estimation results present" : "No simulation data present");
      EXPECT_TRUE(windows(k.window).empty());
      // No action may leave a link graph behind either, whichever graph it was meant to open.
      EXPECT_TRUE(windows(kLinkGraph).empty());
    }
  }
}

// Each point is one pair of origin and destination. Its x is the simulated time and its y the
// estimated time, both summed over the links of the route found for that pair, leaving out links
// with fewer than four matched trips.
TEST_F(ComparisonGraphsTest, RouteGraphFollowsOneSearchPerPair) {
  Value net = assignedkit::grid3x3();
  const Value lnks = net.field("lnks");
  const std::size_t m = lnks.rows();
  std::vector<double> cnt(m), tt(m), et(m);
  for (std::size_t k = 0; k < m; ++k) {
    // Every fifth link gets a count of 2 and so adds nothing to a route's sums; the others have 6
    // and take part.
    cnt[k] = k % 5 == 0 ? 2 : 6;
    tt[k] = 1 + static_cast<double>(k % 7);
    et[k] = tt[k] * 1.1;
  }
  Value est = Value::zeros(m, 2);
  for (std::size_t k = 0; k < m; ++k) {
    est.setNumAt0(k, cnt[k]);
    est.setNumAt0(m + k, et[k]);
  }
  net.setField("simresult", Value::record({{"simOD", Value(0)},
                                           {"simFlows", Value::zeros(m, 1)},
                                           {"simTT", Value::col(tt)},
                                           {"teletrips", Value()},
                                           {"estimate", est}}));
  open(net);
  pelmora::SIM_showroute({}, {});
  const auto p = points("estimated versus observed route-travel time");
  const std::vector<double> origs = net.field("origs").toDoubles();
  const std::vector<double> destis = net.field("destis").toDoubles();
  // Points come with origins in the outer loop and destinations in the inner one, which is the
  // order the index i relies on below.
  ASSERT_EQ(p.size(), origs.size() * destis.size());
  std::size_t i = 0;
  for (double o : origs)
    for (double d : destis) {
      SCOPED_TRACE(rt::format("%d %d", o, d));
      // Three results are requested because the third marks, link by link, which ones lie on the
      // route.
      const rt::ValueList r =
          pelmora::spttree({Value(o), net.field("nds"), lnks, Value(d), Value(1)}, 3);
      double sx = 0, sy = 0;
      for (std::size_t l = 0; l < m; ++l)
        if (r[2].numAt0(l) != 0 && cnt[l] >= 4) {
          sx += tt[l];
          sy += et[l];
        }
      EXPECT_EQ(labelOf(p[i]), rt::format("Origin=%d Destination=%d", o, d));
      EXPECT_NEAR(x(p[i]), sx, 1e-9);
      EXPECT_NEAR(y(p[i]), sy, 1e-9);
      // A route from a node to itself uses no links, so its point must lie exactly at zero.
      if (o == d) {
        EXPECT_EQ(x(p[i]), 0);
      }
      ++i;
    }
  const Handle ax =
      gfx::get(window("estimated versus observed route-travel time"), "CurrentAxes").scalarValue();
  EXPECT_EQ(gfx::get(ax, "YLim").toDoubles()[0], 0);
}

TEST_F(ComparisonGraphsTest, LinkFlowGraph) {
  Net n(2);
  Value trip = Value::record({{"tripID", Value(1)}, {"xy_match", Value::matrix({{0, 0, 101, 0}})}});
  n.teletrips = trip;
  open(n.record());
  // The record made by Net has no simulation input, so it is added to the window after opening and
  // before the graph reads it.
  setWorkspaceField("siminput", Value::record({{"simduration", Value(60)},
                                               {"probGSM", Value(0.8)},
                                               {"mu_call", Value(2)},
                                               {"mu_idle", Value(60)}}));
  pelmora::SIM_showlinkflow({}, {});
  const char* name = "estimated versus observed link-flow";
  // This graph marks its points with "x" rather than the default dot, so the marker has to be
  // passed to the look-up.
  const auto p = points(name, "x");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(labelOf(p[1]), "LinkID=102");
  // The reference value on the x axis is the simulated flow, 2000 by default in Net.
  EXPECT_EQ(x(p[0]), 2000);
  const Handle ax = gfx::get(window(name), "CurrentAxes").scalarValue();
  EXPECT_EQ(gfx::get(gfx::get(ax, "XLabel").scalarValue(), "String").toString(),
            "Referentie intensiteit [vtg]");
  EXPECT_EQ(gfx::get(gfx::get(ax, "YLabel").scalarValue(), "String").toString(),
            "Geschatte intensiteit [vtg]");
  bool diagonal = false;
  for (Handle h : gfx::findall({Value("Type"), Value("line")}))
    diagonal = diagonal || (gfx::figureOf(h) == window(name) && labelOf(h) == "x=y");
  EXPECT_TRUE(diagonal);
}

TEST_F(ComparisonGraphsTest, CalledByName) {
  Net n(2);
  open(n.record());
  // The fixture registers only up to the plotting layer, and these names belong to the main
  // window's layer above it.
  testkit::registerLayersUpTo<testkit::Layer::Mainwindow>();
  for (const char* f :
       {"SIM_showlink", "SIM_showroute", "SIM_showlinkflow", "SIM_shownet", "SIM_showcat",
        "SIM_hist", "NW_expflows", "NW_compare", "NW_dens", "NW_report"})
    EXPECT_TRUE(rt::Registry::has(f)) << f;
}

}  // namespace

namespace {

// Graph windows opened one after another cascade: each lies a title bar's height right of and
// below the one opened last; one that would cross the screen's edge starts again at the
// default place.
TEST_F(ComparisonGraphsTest, GraphWindowsCascadeAndWrapAtTheScreensEdge) {
  // The step of the cascade is read from the graphics layer, so the expected places follow
  // whatever title height it uses.
  const double t = gfx::decorationSizes().title;
  const Handle a = pelmora::graphwindow("first graph");
  const std::vector<double> pa = gfx::get(a, "Position").toDoubles();
  const Handle b = pelmora::graphwindow("second graph");
  const Handle c = pelmora::graphwindow("third graph");
  const std::vector<double> pb = gfx::get(b, "Position").toDoubles();
  const std::vector<double> pc = gfx::get(c, "Position").toDoubles();
  // Positions count upwards from the bottom of the screen, so moving down subtracts. With a step
  // of 20, a window at (100, 500) is followed by ones at (120, 480) and (140, 460), all of the
  // same size.
  EXPECT_EQ(pb, (std::vector<double>{pa[0] + t, pa[1] - t, pa[2], pa[3]}));
  EXPECT_EQ(pc, (std::vector<double>{pa[0] + 2 * t, pa[1] - 2 * t, pa[2], pa[3]}));
  // Opened again, the first graph replaces its window after the third.
  const Handle again = pelmora::graphwindow("first graph");
  EXPECT_EQ(gfx::findall({Value("Type"), Value("figure"), Value("Name"), Value("first graph")}),
            std::vector<Handle>{again});
  // Three steps from the start: the place follows from the window opened last, the third graph,
  // and not from where the first graph stood before.
  EXPECT_EQ(gfx::get(again, "Position").toDoubles(),
            (std::vector<double>{pa[0] + 3 * t, pa[1] - 3 * t, pa[2], pa[3]}));
  // Past the screen's lower edge the next one is back at the default place.
  const std::vector<double> screen = gfx::get(0, "ScreenSize").toDoubles();
  // Leaves only 5 units above the lower edge, less than a title bar's height, so one more step
  // down would cross it.
  gfx::set(again, "Position", Value::row({pa[0], screen[1] + 5, pa[2], pa[3]}));
  const Handle wrapped = pelmora::graphwindow("fourth graph");
  EXPECT_EQ(gfx::get(wrapped, "Position").toDoubles(), pa);
}

}  // namespace
