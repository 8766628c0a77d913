/*
 * Checks the user-equilibrium assignment, which spreads trips over routes until the duality gap is
 * small enough, maxiter is reached or the user stops the run. A run first loads all trips on the
 * free-flow shortest routes, then repeatedly takes link times at the current volumes from the
 * speed function and shifts trips towards the cheaper routes. The tests judge it by the returned
 * volumes, node costs, gaps and N, and by the console lines, log and progress window it produces
 * on the way. Some tests replace the window with a scripted one, and one drives the drawn figure.
 */
#include "network/ue_convex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "graphics/events.h"
#include "graphics/object.h"
#include "graphics/progress.h"
#include "kit/console_hook.h"
#include "network/net_test_util.h"
#include "network/netconst.h"
#include "network/ttcompute.h"
#include "network/ue_window.h"
#include "runtime/console.h"
#include "testdata/gfx_session.h"
#include "vokutils/console_log.h"

namespace {

using pelmora::SpeedFun;
using rt::Value;

// Two zones (10, 20) joined over access and egress links by two routes: a direct link 30->40
// and a longer one 30->50->40 of higher capacity. Node IDs are not 1..n.
struct TwoRoutes {
  Value nds = Value::matrix({{10, 0, 0}, {20, 9, 0}, {30, 1, 0}, {40, 8, 0}, {50, 4, 3}});
  Value lnks = Value::matrix({{1, 10, 30, 0.1, 0, -1, 1, 0, 3, 0, -1},
                              {2, 40, 20, 0.1, 0, -1, 1, 0, 4, 0, -1},
                              {3, 30, 40, 10, 0, 1, 0, 1000, 1, 1, 1},
                              {4, 30, 50, 6, 0, 1, 0, 2000, 1, 2, 1},
                              {5, 50, 40, 6, 0, 1, 0, 2000, 1, 2, 1}});
  // At free flow the direct link takes 6 minutes (10 km at 100 km/h) and the detour 7.2 (12 km),
  // so the first loading sends all 2000 trips direct. In equilibrium about 824 trips go direct and
  // 1176 take the detour: ratios 0.824 and 0.588 give 58.8 and 70.6 km/h, and both routes take
  // 10.2 minutes.
  Value speedflow = Value::matrix({{1, 0, 100}, {1, 1, 50}, {1, 2, 20}});
  Value origs = Value(10), destis = Value(20), OD = Value(2000);
  Value speeddat = Value::record({{"C", pelmora::tolvaconstantes()},
                                  {"lnks", lnks},
                                  {"speedflow", speedflow},
                                  {"Speedfactvec", Value()},
                                  {"Delayvec", Value()}});
  SpeedFun speedfun = [](const Value& v, const Value& d) { return pelmora::pelvo_ttfun(v, d); };

  // mindg is a percentage: the default 0.001 is logged as "stop at 0.001%" and compared with
  // BestRDG in the same unit.
  static Value option(const char* method, double maxiter, double mindg = 0.001) {
    return Value::record(
        {{"method", Value(method)}, {"maxiter", maxiter}, {"mindg", mindg}, {"maxdim", 10}});
  }
  // Passing f replaces the network's own speed function, which lets a test watch the volumes of
  // each call.
  pelmora::UeResult run(const Value& option, double plot = 0, gfx::Progress* progress = nullptr,
                        const SpeedFun* f = nullptr) {
    return pelmora::ue_convex(option, origs, nds, lnks, destis, OD, Value(), plot,
                              f ? *f : speedfun, speeddat, progress);
  }
};

// Matches whole lines only, so trailing blanks in an expected line count.
bool hasLine(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

TEST(UeConvexTest, ConvergesToEqualRouteTimes) {
  TwoRoutes net;
  rt::ConsoleCapture cap;
  pelmora::dumpstr_clear();
  auto r = net.run(TwoRoutes::option("affine", 200));
  auto lines = cap.lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], " ");
  EXPECT_EQ(lines[2], "Start iteration 1(200) (AON assignment based on free flows)");
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(Initialization done \(\d+\.\d\d sec\))")))
      << lines[3];
  EXPECT_TRUE(hasLine(lines, "Convergence reached"));
  EXPECT_TRUE(hasLine(lines,
                      "Current iteration improves best Duality Gap and is stored as output "
                      "vector "));
  const std::regex status(
      R"( Time: \d+\.\d\d Current DG: -?\d+ min  Current RDG: \S+% Best RDG: \S+%\(stop at 0\.001%\))");
  EXPECT_TRUE(std::regex_match(lines[5], status)) << lines[5];
  EXPECT_EQ(lines[6], " ");
  EXPECT_EQ(lines[7], "Start iteration 2(stop at 200)");
  EXPECT_LE(r.BestRDG, 0.001);
  // Staying below maxiter shows that the gap ended the run, not the iteration limit.
  EXPECT_LT(r.N, 200);
  // Equal times on both used routes.
  auto t = pelmora::pelvo_ttfun(r.ue_solv, net.speeddat)[1];
  // Links count from 1 here: link 3 is the direct route, links 4 and 5 together are the detour.
  const double direct = t(3), detour = t(4) + t(5);
  EXPECT_GT(r.ue_solv(3), 0);
  EXPECT_GT(r.ue_solv(4), 0);
  EXPECT_NEAR(direct / detour, 1.0, 1e-4);
  // The single access link carries the whole demand, however the trips are split behind it.
  EXPECT_NEAR(r.ue_solv(1), 2000, 1e-6);
  EXPECT_EQ(r.ue_NdsCst.rows(), 5u);
}

// A 4 x 4 grid of two-way road links with a zone at each corner: many routes per pair.
TwoRoutes cornerGrid() {
  // Keeps the curve, constants and speed function of TwoRoutes and replaces its links, nodes,
  // zones and trips.
  TwoRoutes g;
  const int side = 4;
  std::vector<std::array<double, 11>> rows;
  // Road nodes are numbered row by row from 100 to 115, clear of zone IDs 1 to 4; cell (1, 2) is
  // node 106.
  auto road = [&](int r, int c) { return 100.0 + r * side + c; };
  const int zoneCells[4][2] = {{0, 0}, {0, side - 1}, {side - 1, 0}, {side - 1, side - 1}};
  for (int z = 0; z < 4; ++z) {
    const double zone = z + 1, node = road(zoneCells[z][0], zoneCells[z][1]);
    rows.push_back({0, zone, node, 0.1, 0, -1, 1, 0, 3, 0, -1});
    rows.push_back({0, node, zone, 0.1, 0, -1, 1, 0, 4, 0, -1});
  }
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      // Length and capacity follow from the cell a link leaves, so the two directions of a road
      // can differ: (0, 0) to (0, 1) is 1.0 long with capacity 400, the way back 1.3 with capacity
      // 500.
      auto add = [&](int r2, int c2) {
        rows.push_back({0, road(r, c), road(r2, c2), 1.0 + 0.1 * ((r * 7 + c * 3) % 5), 0, 1, 0,
                        400.0 + 100 * ((r + c) % 3), 1, 1, 1});
      };
      if (c + 1 < side) add(r, c + 1);
      if (c > 0) add(r, c - 1);
      if (r + 1 < side) add(r + 1, c);
      if (r > 0) add(r - 1, c);
    }
  // The table can be sized only now that the rows are known: 8 zone links and 48 road links. The
  // link numbers, left 0 above, are the row positions counted from 1.
  g.lnks = Value::zeros(rows.size(), 11);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i][0] = double(i + 1);
    for (std::size_t k = 0; k < 11; ++k) g.lnks.setNumAt0(k * rows.size() + i, rows[i][k]);
  }
  g.nds = Value::zeros(4 + side * side, 3);
  for (int i = 0; i < 4; ++i) g.nds.setNumAt0(i, i + 1);
  for (int i = 0; i < side * side; ++i) g.nds.setNumAt0(4 + i, 100 + i);
  g.origs = Value::col({1, 2, 3, 4});
  g.destis = Value::col({1, 2, 3, 4});
  g.OD = Value::matrix(
      {{0, 300, 400, 900}, {300, 0, 800, 400}, {500, 700, 0, 300}, {900, 400, 300, 0}});
  // The record was built with the five links of TwoRoutes. Without this step the speed function
  // would time those while the assignment loads the grid's 56.
  g.speeddat.setField("lnks", g.lnks);
  return g;
}

TEST(UeConvexTest, SearchDimensionChangesAreFramedOnTheConsoleOnly) {
  TwoRoutes net = cornerGrid();
  rt::ConsoleCapture cap;
  pelmora::dumpstr_clear();
  auto r = net.run(TwoRoutes::option("affine", 200));
  EXPECT_LE(r.BestRDG, 0.001);
  auto lines = cap.lines();

  auto it = std::find(lines.begin(), lines.end(), "Search dimension increased to 4 iterations");
  ASSERT_NE(it, lines.end());
  const std::string bar(65, '=');
  EXPECT_EQ(*std::prev(it), bar);
  EXPECT_EQ(*std::next(it), bar);
  const auto& log = pelmora::dumpstr_lines();
  // The bars frame the message on the console, but must not reach the log kept by dumpstr.
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::u16string& l) {
    return l.find(u"=====") != std::u16string::npos;
  }));
}

// With maxiter 1 the run ends before a gap is computed, so the best gaps stay infinite and the
// volumes are those of the first loading, all on the direct route. N ends one above maxiter.
TEST(UeConvexTest, MaxiterBelowTwoReturnsFreeFlowLoading) {
  TwoRoutes net;
  rt::ConsoleCapture cap;
  auto r = net.run(TwoRoutes::option("affine", 1));
  EXPECT_TRUE(hasLine(cap.lines(), "Maximum number of iterations reached"));
  EXPECT_TRUE(nettest::same(r.ue_solv, Value::col({2000, 2000, 2000, 0, 0})));
  EXPECT_TRUE(std::isinf(r.BestDG));
  EXPECT_TRUE(std::isinf(r.BestRDG));
  EXPECT_EQ(r.N, 2);
  EXPECT_TRUE(nettest::same(r.ue_NdsCst, r.ff_NdsCst));
}

TEST(UeConvexTest, MsaAveragesAtIterationTwo) {
  TwoRoutes net;
  std::vector<Value> seen;
  SpeedFun spy = [&](const Value& v, const Value& d) {
    seen.push_back(v);
    return pelmora::pelvo_ttfun(v, d);
  };
  rt::ConsoleCapture cap;
  net.run(TwoRoutes::option("msa", 3), 0, nullptr, &spy);
  // seen[1] has all 2000 trips on the direct link, where ratio 2 means 20 km/h and 30 minutes
  // against 7.2 for the empty detour. The next loading therefore takes the detour, and averaging
  // 2000 with 0 leaves 1000 on each of links 3, 4 and 5.
  ASSERT_EQ(seen.size(), 3u);  // free flow, iteration 2, iteration 3
  // Iteration 2 at free-flow AON volumes (all direct); its AON goes over the detour.
  EXPECT_TRUE(nettest::same(seen[2], Value::col({2000, 2000, 1000, 1000, 1000})));
}

TEST(UeConvexTest, MethodIsComparedExactly) {
  TwoRoutes net;
  rt::ConsoleCapture cap;
  EXPECT_EQ(nettest::errorOf([&] { net.run(TwoRoutes::option("Convex", 10)); }),
            "Method Convex: invalid option");
  // With mindg at 1e9 the first computed gap already meets the stop test. The method name is not
  // looked at before that, so the same invalid name raises nothing here.
  auto r = net.run(TwoRoutes::option("Convex", 10, 1e9));  // already converged
  EXPECT_EQ(r.N, 2);
}

// The stop paths of the assignment's progress window, through the scripted form of the progress
// service: the user closes the window after its first plot; an error inside the run; a normal end.
TEST(UeConvexTest, DeletingTheWindowReturnsTheBestIterate) {
  TwoRoutes net;
  // Set up before openProgress, so that the window opened below is the scripted one.
  gfx::ProgressScript script;
  script.closeAt("UE-assignment", 2);  // the start, then the first plot
  rt::ConsoleCapture cap;
  const auto w = gfx::openProgress("UE-assignment");
  auto r = net.run(TwoRoutes::option("affine", 200), 1, w.get());
  auto lines = cap.lines();
  EXPECT_TRUE(hasLine(lines, "Current value accepted by user"));
  EXPECT_TRUE(hasLine(lines, "Computation of UE-assignment terminated"));
  EXPECT_FALSE(hasLine(lines, "Maximum number of iterations reached"));
  // The window closes at the plot of iteration 2, and the run stops with its counter at 3, far
  // from the 200 allowed.
  EXPECT_EQ(r.N, 3);
  const gfx::ScriptedWindow& seen = script.windows().at(0);
  ASSERT_EQ(seen.curves.size(), 1u);
  const std::vector<gfx::ProgressCurve>& curves = seen.curves[0];
  ASSERT_EQ(curves.size(), 2u);
  // The first loading has no gap yet, so the curve's first point is NaN.
  EXPECT_TRUE(std::isnan(curves[0].values[0]));
  EXPECT_EQ(curves[0].title.rfind("Current DG: ", 0), 0u);
  EXPECT_NE(curves[1].title.find("% (stop at 0.001%)"), std::string::npos) << curves[1].title;
  EXPECT_TRUE(seen.closed);
  EXPECT_TRUE(std::isfinite(r.BestDG));
}

TEST(UeConvexTest, AnErrorInsideTheRunLeavesNoWindow) {
  TwoRoutes net;
  gfx::ProgressScript script;
  rt::ConsoleCapture cap;
  {
    // The inner scope destroys w before the checks, so they see the state after the error has
    // passed and the window's owner is gone.
    const auto w = gfx::openProgress("UE-assignment");
    EXPECT_EQ(nettest::errorOf([&] { net.run(TwoRoutes::option("Convex", 10), 1, w.get()); }),
              "Method Convex: invalid option");
  }
  ASSERT_EQ(script.windows().size(), 1u);
  EXPECT_FALSE(script.windows()[0].closedByUser);
  EXPECT_TRUE(script.windows()[0].closed);
}

TEST(UeConvexTest, ANormalEndClosesTheWindow) {
  TwoRoutes net;
  gfx::ProgressScript script;
  rt::ConsoleCapture cap;
  const auto w = gfx::openProgress("UE-assignment");
  // A mindg of 0 keeps the gap from ending the run, so all 5 iterations are made. Iterations 2 to
  // 5 each report progress, from 2 / 5 = 0.4 to 1.0, and draw one plot.
  const auto r = net.run(TwoRoutes::option("affine", 5, 0), 1, w.get());
  EXPECT_TRUE(hasLine(cap.lines(), "Maximum number of iterations reached"));
  const gfx::ScriptedWindow& seen = script.windows().at(0);
  EXPECT_TRUE(seen.closed);  // by the assignment, before the window leaves its scope
  // The start, then one update per iteration after the first, as a share of maxiter.
  EXPECT_EQ(seen.updates, (std::vector<double>{0, 0.4, 0.6, 0.8, 1.0}));
  EXPECT_EQ(seen.curves.size(), 4u);
  EXPECT_EQ(r.N, 6);
}

TEST(UeConvexTest, ProgressWindowShowsTheGapsAndItsButtonEndsTheRun) {
  gfxkit::Session s;
  TwoRoutes net;
  std::vector<std::string> texts;
  s.atNextEvent("uefig", [&] {  // the window's first drawing
    // Collects the first line of each text in the figure before a gap exists; the placeholder is
    // expected twice.
    for (auto h : gfx::findall({s.byTag("uefig"), "Type", "text"})) {
      auto t = gfx::textLines(gfx::get(h, "String"));
      if (!t.empty() && !t[0].empty()) texts.push_back(t[0]);
    }
  });
  // The user presses the button while the second iteration is logged: the plots of the first
  // update are drawn, and the next stop test ends the run.
  std::string upperTitle, yscale;
  gfxkit::OnConsoleLine press("Start iteration 3(", [&] {
    // Title and scale are read before the click, because the stop it causes removes the figure.
    const gfx::Handle fig = s.byTag("uefig");
    const gfx::Handle upper = gfx::getappdata(fig, "hax").numAt0(0);
    upperTitle = gfx::textLines(gfx::get(gfx::get(upper, "Title").scalarValue(), "String")).at(0);
    yscale = gfx::get(upper, "YScale").toString();
    for (auto h : gfx::findall({fig, "Style", "pushbutton"})) gfx::click(h);
  });
  const auto window = pelmora::make_ue_window();
  auto r = net.run(TwoRoutes::option("affine", 200), 1, window.get());
  EXPECT_TRUE(press.fired());
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Waiting for first result"), 2);
  EXPECT_EQ(upperTitle.rfind("Current DG: ", 0), 0u) << upperTitle;
  EXPECT_EQ(yscale, "log");
  EXPECT_TRUE(hasLine(s.lines(), "Current value accepted by user"));
  // The figure is gone while window is still in scope, so the run itself closed it.
  EXPECT_FALSE(s.exists("uefig"));
  EXPECT_TRUE(std::isfinite(r.BestDG));
}

// A missing icon is no error: the call prints one line and returns.
TEST(TolvaiconTest, WithoutIconRoutineOnlyPrints) {
  rt::ConsoleCapture cap;
  pelmora::tolvaicon("UE-assignment");
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"File rafo.ico niet gevonden"});
}

// Without the free-flow costs the run is the same (their buffer takes the later iterations'
// costs) and ff_NdsCst stays empty.
TEST(UeConvexTest, FreeFlowCostsOnlyWhenAsked) {
  TwoRoutes net;
  rt::ConsoleCapture cap;
  // With maxiter 1 the returned ue_NdsCst are the free-flow costs themselves, so they must come
  // back even when ff_NdsCst is not asked for. The higher limits carry on into iterations that
  // compute new costs, and mindg 0 keeps the gap from cutting them short.
  for (const char* method : {"affine", "convex", "msa"})
    for (double maxiter : {1.0, 2.0, 3.0, 12.0}) {
      SCOPED_TRACE(std::string(method) + " " + std::to_string(maxiter));
      const Value option = TwoRoutes::option(method, maxiter, 0);
      const auto with = net.run(option);
      const auto without =
          pelmora::ue_convex(option, net.origs, net.nds, net.lnks, net.destis, net.OD, Value(), 0,
                             net.speedfun, net.speeddat, nullptr, false);
      EXPECT_TRUE(nettest::same(with.ue_solv, without.ue_solv));
      EXPECT_TRUE(nettest::same(with.ue_NdsCst, without.ue_NdsCst));
      EXPECT_EQ(with.N, without.N);
      EXPECT_FALSE(with.ff_NdsCst.isEmpty());
      EXPECT_TRUE(without.ff_NdsCst.isEmpty());
    }
}

}  // namespace
