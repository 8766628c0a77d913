/*
 * Runs whole trips through matchtrips on a small corridor and a 3x3 grid, and checks the matched
 * points, the route and the console lines it leaves behind. Helpers build the options and report
 * tables, withTrips attaches the trips to a network, and a gfxkit::Session opened before the run
 * collects console lines, dialogs and windows. The point-based cases come first, with the ways a
 * trip is skipped or a run ends early, followed by the sector methods, which need antennas. Trips
 * are addressed from 1, while numAt0 and setNumAt0 take zero-based column-major offsets, so column
 * c of a table with k rows starts at c * k.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "backgroundmap/antennas/antenna_geometry.h"
#include "kit/console_hook.h"
#include "kit/scratch.h"
#include "network/netconst.h"
#include "network/spttree.h"
#include "network/ttcompute.h"
#include "probesim/matching.h"
#include "probesim/matching_fixtures.h"
#include "probesim/records.h"
#include "testdata/gfx_session.h"

namespace {

using namespace pelmora;
using rt::Value;

Value opts(const char* method = "point_based") {
  Value s = emptysiminput();
  s.setField("detectmethod", Value(method));
  return s;
}

// Eastward trip reports every 400 m from x = 25, at the network's own link time.
Value eastward(const Value& net, int reports, double x0 = 25) {
  // The second output of ttcompute holds the link times. The first link's time serves for the
  // whole corridor, so the reports fit the network only while the eastward links share one length
  // and speed.
  const double t = ttcompute(tolvaconstantes(), net.field("lnks"), net.field("speedflow"),
                             net.field("ue_volumes"))[1]
                       .numAt0(0);
  std::vector<std::array<double, 3>> rows;
  for (int r = 0; r < reports; ++r) {
    const double x = x0 + 400.0 * r;
    // Time is counted from x = 0, not from the first report, with t minutes per 500 m link: x =
    // 425 gives 0.85 * t.
    rows.push_back({x / 500 * t, x, 0});
  }
  return matchfix::reports(rows);
}

std::vector<std::string> withPrefix(const std::vector<std::string>& all, const std::string& p) {
  std::vector<std::string> out;
  for (const auto& l : all)
    if (l.rfind(p, 0) == 0) out.push_back(l);
  return out;
}

TEST(MatchtripsTest, NoiseFreeCorridorMatchesTheTrueLinksAndRoute) {
  gfxkit::Session s;
  const Value net = matchfix::withTrips(matchfix::corridor(), {eastward(matchfix::corridor(), 11)});
  const Value trips = matchtrips(net, opts(), Value());
  ASSERT_EQ(trips.numel(), 1u);
  const Value xy = trips.field("xy_match", 1);
  ASSERT_EQ(xy.rows(), 11u);
  for (std::size_t r = 0; r < 11; ++r) {
    const double x = 25 + 400.0 * r;
    // Links are 500 m long and numbered from 1 in the eastward direction: x = 825 gives
    // floor(1.65) + 1 = 2. The last report, at x = 4025, gives 9, which is why the route below
    // ends at link 9.
    EXPECT_EQ(xy.numAt0(2 * 11 + r), std::floor(x / 500) + 1) << r;  // eastward link under x
    // An exact hit is possible because 25 + 400 * r always falls on a piece centre when a 500 m
    // link is cut into 50 m pieces (25, 75, 125 and so on).
    EXPECT_DOUBLE_EQ(xy.numAt0(r), x);
  }
  EXPECT_EQ(trips.field("R", 1).toDoubles(), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(s.lines(), std::vector<std::string>{"Match trip 1"});
  EXPECT_FALSE(s.exists("Waitbar"));
}

TEST(MatchtripsTest, StationaryTripsAreSkipped) {
  gfxkit::Session s;
  const Value c = matchfix::corridor();
  // The limit is strict: a range of 2499 - 1000 = 1499 m is skipped, while the next trip's range
  // of exactly 1500 m is matched. A single report has range 0 and is skipped too. Skipped trips
  // keep their place in the result, with empty fields.
  const Value short1 = matchfix::reports({{0, 1000, 0}, {1, 2499, 0}});
  const Value long1 = matchfix::reports({{0, 1000, 0}, {0.9, 2500, 0}});
  const Value single = matchfix::reports({{0, 1000, 0}});
  const Value trips = matchtrips(matchfix::withTrips(c, {short1, long1, single}), opts(), Value());
  ASSERT_EQ(trips.numel(), 3u);
  EXPECT_TRUE(trips.field("xy_match", 1).isEmpty());
  EXPECT_EQ(trips.field("xy_match", 2).rows(), 2u);
  EXPECT_TRUE(trips.field("R", 3).isEmpty());
  EXPECT_EQ(s.lines(), (std::vector<std::string>{
                           "Match trip 1",
                           "Range = 1499 m (<1500.00): Possibly stationary user, data not used",
                           "Match trip 2", "Match trip 3",
                           "Range = 0 m (<1500.00): Possibly stationary user, data not used"}));
}

TEST(MatchtripsTest, SectorMethodWithoutAntennasReturnsTheTripsUnchanged) {
  gfxkit::Session s;
  // The answer is queued before the call because the warning dialog opens inside matchtrips.
  s.answer(gfx::DialogKind::Warning, Value("OK"));
  // No assignment at all: the antennas are tested before anything is prepared.
  Value net = matchfix::withTrips(emptynetwork(), {matchfix::reports({{0, 1, 2}})});
  const Value trips = matchtrips(net, opts("area_based"), Value());
  ASSERT_EQ(s.dialogsAsked().size(), 1u);
  EXPECT_EQ(s.dialogsAsked()[0].title, "Area based map matching");
  EXPECT_EQ(s.dialogsAsked()[0].text, std::vector<std::string>{"First define antenna locations!"});
  EXPECT_EQ(trips.numel(), 1u);
  EXPECT_EQ(trips.field("reports", 1).toDoubles(), matchfix::reports({{0, 1, 2}}).toDoubles());
  EXPECT_TRUE(s.lines().empty());
  EXPECT_FALSE(s.exists("Waitbar"));
  // The check depends on method and antennas together: a sector method without antennas fails it,
  // whereas the point-based method passes with none.
  EXPECT_TRUE(matching_lacks_antennas(opts("area_approx"), Value()));
  EXPECT_FALSE(matching_lacks_antennas(opts("point_based"), Value()));
  EXPECT_FALSE(matching_lacks_antennas(opts("area_based"), matchfix::gridAntennas()));
}

TEST(MatchtripsTest, ProgressClosedDuringATripStopsTheRun) {
  gfxkit::Session s;
  const Value c = matchfix::corridor();
  const Value net = matchfix::withTrips(c, {eastward(c, 11), eastward(c, 11), eastward(c, 11)});
  // The hook closes the window as the second trip is announced, so the stop falls in the middle of
  // a run. The third trip is never announced, and the finished first trip is not returned either.
  gfxkit::OnConsoleLine hook("Match trip 2", [&] { s.close("Waitbar"); });
  const Value trips = matchtrips(net, opts(), Value());
  EXPECT_TRUE(hook.fired());
  EXPECT_TRUE(trips.isEmpty());
  EXPECT_EQ(s.lines(), (std::vector<std::string>{"Match trip 1", "Match trip 2",
                                                 "The progress window has been closed.",
                                                 "process stopped by user"}));
}

TEST(MatchtripsTest, AnErrorInOneTripEmptiesTheResult) {
  gfxkit::Session s;
  const Value c = matchfix::corridor();
  // The third trip's table has just three columns, while the report tables built here reach at
  // least six (the measured position is in the fifth and sixth). The resulting index error ends
  // the run before trip 4, and the results of trips 1 and 2 are dropped with it.
  const Value net = matchfix::withTrips(
      c, {eastward(c, 11), eastward(c, 11), Value::zeros(2, 3), eastward(c, 11)});
  const Value trips = matchtrips(net, opts(), Value());
  EXPECT_TRUE(trips.isEmpty());
  EXPECT_EQ(s.lines(), (std::vector<std::string>{"Match trip 1", "Match trip 2", "Match trip 3",
                                                 "Index exceeds matrix dimensions."}));
  EXPECT_FALSE(s.exists("Waitbar"));
}

// The grid with antennas: trips along the bottom row and up the right column.
TEST(MatchtripsTest, SectorMethodsOnTheGridAndAnyThreadCount) {
  const Value g = assignedkit::grid3x3();
  const Value along = matchfix::reports({{0, 100, 0},
                                         {0.3, 600, 0},
                                         {0.6, 1100, 0},
                                         {0.9, 1600, 0},
                                         {1.2, 2000, 100},
                                         {1.5, 2000, 600},
                                         {1.8, 2000, 1100},
                                         {2.1, 2000, 1600}});
  const Value still = matchfix::reports({{0, 100, 0}, {1, 120, 0}, {2, 140, 10}});
  // Same sector, two rings: two cells.
  const Value rings = matchfix::reports({{0, 500, 100}, {1, 500, -10}, {2, 500, -20}});
  const Value net = matchfix::withTrips(g, {along, still, rings});
  Value opt = opts("area_based");
  opt.setField("maxgap", Value(100));
  std::vector<std::string> first;
  Value firstTrips;
  for (int threads : {1, 4}) {
    // A fresh session per thread count keeps the console lines of the two runs apart, so they can
    // be compared as whole lists.
    gfxkit::Session s;
    const Value trips = [&] {
      // The thread setting lives inside the lambda, so it covers the matchtrips call and ends
      // before the checks.
      testkit::ScopedThreads scoped(threads);
      return matchtrips(net, opt, matchfix::gridAntennas());
    }();
    ASSERT_EQ(trips.numel(), 3u);
    EXPECT_GE(trips.field("xy_match", 1).rows(), 8u);
    EXPECT_FALSE(trips.field("R", 1).isEmpty());
    EXPECT_TRUE(trips.field("xy_match", 2).isEmpty());
    const auto skips = withPrefix(s.lines(), "Number of sectors");
    ASSERT_EQ(skips.size(), 2u);
    EXPECT_EQ(skips[0], "Number of sectors = 1 (<3): Possibly stationary user, data not used");
    EXPECT_EQ(skips[1], "Number of sectors = 2 (<3): Possibly stationary user, data not used");
    if (threads == 1) {
      // The single-threaded run is the reference. The run with four threads must give the same
      // lines in the same order and exactly equal numbers, with no tolerance.
      first = s.lines();
      firstTrips = trips;
    } else {
      EXPECT_EQ(s.lines(), first);
      for (std::size_t t = 1; t <= 3; ++t) {
        EXPECT_EQ(trips.field("xy_match", t).toDoubles(),
                  firstTrips.field("xy_match", t).toDoubles());
        EXPECT_EQ(trips.field("R", t).toDoubles(), firstTrips.field("R", t).toDoubles());
      }
    }
  }
}

// "area_approx" (and any sector method other than "area_based") matches the cells of the measured
// positions, while its stationary test still reads the true ones.
TEST(MatchtripsTest, AreaApproxMatchesTheMeasuredCells) {
  gfxkit::Session s;
  const Value ant = matchfix::gridAntennas();
  const std::vector<std::array<double, 3>> truth{
      {0, 100, 0},      {0.3, 600, 0},    {0.6, 1100, 0},    {0.9, 1600, 0},
      {1.2, 2000, 100}, {1.5, 2000, 600}, {1.8, 2000, 1100}, {2.1, 2000, 1600}};
  std::vector<std::array<double, 3>> measured = truth;
  // The conditional picks the coordinate to shift by reference: x on the bottom row, where y is
  // exactly 0, and y on the right column. So (1600, 0) becomes (1900, 0) and (2000, 100) becomes
  // (2000, 400).
  for (auto& r : measured) (r[2] == 0 ? r[1] : r[2]) += 300;  // 300 m further along
  auto withMeasured = [](std::vector<std::array<double, 3>> t,
                         const std::vector<std::array<double, 3>>& m) {
    Value rep = matchfix::reports(t);
    const std::size_t k = t.size();
    for (std::size_t r = 0; r < k; ++r) {
      // Overwrites the measured x and y, the fifth and sixth columns, and leaves the true position
      // as it was. m needs at least as many rows as t.
      rep.setNumAt0(4 * k + r, m[r][1]);
      rep.setNumAt0(5 * k + r, m[r][2]);
    }
    return rep;
  };
  const Value moved = withMeasured(truth, measured);
  const Value asTrue = matchfix::reports(measured);  // true = measured = moved's measured
  // True positions in one cell, measured ones spread over several.
  const Value still = withMeasured({{0, 100, 0}, {1, 120, 0}, {2, 140, 10}},
                                   {measured.begin(), measured.begin() + 3});
  const Value net = matchfix::withTrips(assignedkit::grid3x3(), {moved, asTrue, still});
  auto run = [&](const char* method) {
    Value opt = opts(method);
    opt.setField("maxgap", Value(100));
    return matchtrips(net, opt, ant);
  };
  // Turns matched points back into antenna cells. Matched points lie on links and need not
  // coincide with the reports, so the cells are what can be compared with the input.
  auto cellsOf = [&](const Value& xy) {
    Value p = Value::zeros(xy.rows(), 2);
    for (std::size_t r = 0; r < xy.rows(); ++r) {
      p.setNumAt0(r, xy.numAt0(r));
      p.setNumAt0(xy.rows() + r, xy.numAt0(xy.rows() + r));
    }
    return xy2antenna(p, ant).toDoubles();
  };
  auto positions = [](const std::vector<std::array<double, 3>>& rows) {
    Value p = Value::zeros(rows.size(), 2);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // Rows hold time, x, y; the time is dropped because xy2antenna takes a two-column table of
      // positions.
      p.setNumAt0(r, rows[r][1]);
      p.setNumAt0(rows.size() + r, rows[r][2]);
    }
    return p;
  };
  const std::vector<double> trueCells = cellsOf(positions(truth));
  const std::vector<double> measuredCells = cellsOf(positions(measured));
  // Guards the test itself: if the 300 m shift left all cells the same, the checks below could not
  // tell which positions a method had used.
  ASSERT_NE(trueCells, measuredCells);

  const Value approx = run("area_approx");
  const Value based = run("area_based");
  ASSERT_EQ(approx.numel(), 3u);
  ASSERT_EQ(based.numel(), 3u);
  ASSERT_EQ(approx.field("xy_match", 1).rows(), 8u);
  ASSERT_EQ(based.field("xy_match", 1).rows(), 8u);
  EXPECT_EQ(cellsOf(approx.field("xy_match", 1)), measuredCells);
  EXPECT_EQ(cellsOf(based.field("xy_match", 1)), trueCells);
  // The measured positions of the first trip are the true ones of the second.
  EXPECT_EQ(approx.field("xy_match", 1).toDoubles(), based.field("xy_match", 2).toDoubles());
  EXPECT_EQ(approx.field("R", 1).toDoubles(), based.field("R", 2).toDoubles());
  EXPECT_FALSE(approx.field("R", 1).isEmpty());
  // The third trip is stationary by its true positions for both methods.
  for (const Value& t : {approx, based}) {
    EXPECT_TRUE(t.field("xy_match", 3).isEmpty());
    EXPECT_TRUE(t.field("R", 3).isEmpty());
  }
  // The session has collected the lines of both runs, and each run skips the third trip once,
  // hence two equal lines. This check has to stay ahead of the next run, which matches the same
  // trips again and adds to the console.
  EXPECT_EQ(withPrefix(s.lines(), "Number of sectors"),
            (std::vector<std::string>(
                2, "Number of sectors = 1 (<3): Possibly stationary user, data not used")));
  // Any other sector method works like "area_approx".
  const Value other = run("area");
  for (std::size_t t = 1; t <= 3; ++t) {
    EXPECT_EQ(other.field("xy_match", t).toDoubles(), approx.field("xy_match", t).toDoubles());
    EXPECT_EQ(other.field("R", t).toDoubles(), approx.field("R", t).toDoubles());
  }
}

}  // namespace
