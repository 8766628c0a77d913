/*
 * Runs the origin-flow calibration on a four-link network inside a scripted graphics session and
 * checks the returned flows, the console lines and the window. A calibration call returns only
 * when it has finished, so reactions such as a button click or closing the window are registered
 * before the run and fire while it is under way. The last test drives the window functions
 * directly, without a calibration, and relies on their order: create, draw, click, redraw, delete.
 */
#include "probesim/calibration.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/events.h"
#include "graphics/object.h"
#include "kit/console_hook.h"
#include "runtime/console.h"
#include "runtime/text_codec.h"
#include "testdata/gfx_session.h"
#include "vokutils/console_log.h"

namespace {

using rt::Value;

// A diamond: zone 1 to zone 4 over 1 -> 2 -> 4 (links 1, 2) or 1 -> 3 -> 4 (links 3, 4), 100
// trips, equilibrium volumes 60 / 40. With skewed times the equilibrium is not exact, so the
// first loading differs from the target and the weight moves.
struct Diamond {
  Value nds = Value::matrix({{1, 0, 0}, {2, 1, 1}, {3, 1, -1}, {4, 2, 0}});
  Value lnks;
  Value ue = Value::col({60, 60, 40, 40});
  Value tt;
  Value cst;
  explicit Diamond(double t13) {
    lnks = Value::zeros(4, 11);
    // Each row holds from node, to node and the value for column 4. The table is filled column by
    // column with 4 rows, so offsets 4, 8 and 12 start columns 2, 3 and 4: link 3 (i = 2) writes
    // its from node 1 at index 6 and its to node 3 at index 10.
    const double rows[4][3] = {{1, 2, 1}, {2, 4, 1}, {1, 3, 1}, {3, 4, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
      lnks.setNumAt0(i, static_cast<double>(i + 1));
      lnks.setNumAt0(4 + i, rows[i][0]);
      lnks.setNumAt0(8 + i, rows[i][1]);
      lnks.setNumAt0(12 + i, rows[i][2]);
    }
    // Only link 3 varies, so route 1-2-4 costs 2 and route 1-3-4 costs t13 + 1.
    tt = Value::col({1, 1, t13, 1});
    // Cheapest cost from zone 1 to each node; it must stay consistent with tt. For t13 = 1.5, node
    // 4 gets min(2, 2.5) = 2.
    cst = Value::col({0, 1, t13, std::min(2.0, t13 + 1)});
  }
  pelmora::CalibrationResult run(double maxiter) const {
    return pelmora::cmp_origflows(maxiter, Value(1), nds, lnks, Value(4), Value(100), ue, tt, cst);
  }
};

std::vector<std::string> tail(const std::vector<std::string>& lines, std::size_t n) {
  // The min keeps the start iterator in range: with fewer than n lines, all of them are returned.
  return {lines.end() - static_cast<long>(std::min(n, lines.size())), lines.end()};
}

TEST(CalibrationTest, FirstIterationLinesAndTheIterationLimit) {
  gfxkit::Session s;
  // Emptied first so that the count compared at the end covers this run alone.
  pelmora::dumpstr_clear();
  bool waiting = false;
  s.atNextEvent("plotfig", [&] {
    for (auto h : gfx::findall({"Type", "text"}))
      if (gfx::textLines(gfx::get(h, "String")) ==
          std::vector<std::string>{"Waiting for first result"})
        waiting = true;
  });
  auto r = Diamond(1.5).run(5);
  auto lines = s.lines();
  // Two lines for each of five iterations plus two closing lines make 12; the assertion also
  // guards the indexing below.
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[0].rfind("Iteration 1(5) Rel.dev. ", 0), 0u) << lines[0];
  // The target agrees with the volumes' total cost, 60 + 60 + 40 * 1.5 + 40 = 220, less 100 trips
  // at the cheapest cost 2, which leaves 20. Loading everything on the cheapest route leaves 0.
  EXPECT_EQ(lines[1], "Current DG = 0.0000   Target DG = 20.0000    New weight=2.000000e+00");
  EXPECT_EQ(tail(lines, 2),
            (std::vector<std::string>{"Maximum number of iterations reached",
                                      "Calibration of Origin Based Flows terminated"}));
  EXPECT_TRUE(waiting);
  EXPECT_FALSE(s.exists("plotfig"));  // deleted at the end
  EXPECT_EQ(pelmora::dumpstr_lines().size(), lines.size());
  EXPECT_EQ(r.OBflows.dims().toString(), "4x1");
}

TEST(CalibrationTest, EqualCostRoutesReachTheEquilibriumVolumes) {
  // Both routes cost 2: every re-routing changes the flows while their changes sum to 0, which
  // must not stop the blend.
  gfxkit::Session s;
  auto r = Diamond(1).run(50);
  auto f = r.OBflows.toDoubles();
  EXPECT_NEAR(f[0], 60, 1e-6);
  EXPECT_NEAR(f[2], 40, 1e-6);
  // Links 1 and 2 are in series through node 2, so their flows must match exactly, not just within
  // a tolerance.
  EXPECT_EQ(f[0], f[1]);
  EXPECT_NE(std::find(s.lines().begin(), s.lines().end(), "Equality reached"), s.lines().end());
}

TEST(CalibrationTest, StopButtonDuringIterationSevenKeepsItsBlend) {
  Diamond d(1.5);
  std::vector<double> seventh;
  {
    // The reference run has its own session, which ends with this block before the next one
    // starts. Its limit of 7 yields the flows that the interrupted run must reproduce bit for bit.
    gfxkit::Session ref;
    seventh = d.run(7).OBflows.toDoubles();
  }
  gfxkit::Session s;
  // Click the button as soon as iteration 7's line is printed.
  gfxkit::OnConsoleLine hook("Iteration 7(", [] {
    for (auto h : gfx::findall({"Style", "pushbutton"})) gfx::click(h);
  });
  auto r = d.run(100);
  EXPECT_EQ(r.OBflows.toDoubles(), seventh);
  EXPECT_EQ(tail(s.lines(), 2),
            (std::vector<std::string>{"Current value accepted by user",
                                      "Calibration of Origin Based Flows terminated"}));
}

TEST(CalibrationTest, ClosingTheWindowEndsLikeTheButton) {
  gfxkit::Session s;
  s.atNextEvent("plotfig", [&] { s.close("plotfig"); });
  Diamond(1.5).run(100);
  auto lines = s.lines();
  EXPECT_EQ(tail(lines, 2),
            (std::vector<std::string>{"Current value accepted by user",
                                      "Calibration of Origin Based Flows terminated"}));
}

TEST(CalibrationTest, IterationLimitBelowOneIsAnError) {
  gfxkit::Session s;
  EXPECT_THROW(Diamond(1.5).run(0), rt::Error);
  // The limit is rejected before anything is printed, and no window is left behind.
  EXPECT_FALSE(s.exists("plotfig"));
  EXPECT_TRUE(s.lines().empty());
}

TEST(CalibrationWindowTest, ScatterLabelsAndRedraw) {
  gfxkit::Session s;
  namespace w = pelmora::calibration_window;
  w::initfig(1);
  gfx::Handle fig = s.byTag("plotfig");
  EXPECT_EQ(gfx::get(fig, "Name").toString(), "Calibrate Origin Based Flows");
  gfx::Handle button = gfx::findall({fig, "Style", "pushbutton"}).at(0);
  EXPECT_EQ(gfx::get(button, "Position").toDoubles(), (std::vector<double>{0.1, 0.05, 0.8, 0.05}));
  gfx::Handle ax = gfx::get(fig, "CurrentAxes").scalarValue();
  auto pos = gfx::get(ax, "Position").toDoubles();
  EXPECT_NEAR(pos[1], 0.2, 1e-12);
  // The axes reach from 0.2 to 0.9, clear of the button, which ends at 0.1.
  EXPECT_NEAR(pos[3], 0.7, 1e-12);

  // The same two links by original IDs and by 1-based indices; the label has to show both.
  Value lnksOrig = Value::matrix({{11, 101, 102}, {12, 102, 101}});
  Value lnks = Value::matrix({{11, 1, 2}, {12, 2, 1}});
  // The first vector gives the vertical coordinate and the second the horizontal one, so the
  // points are (12, 10) and (20, 20), the latter on the diagonal.
  w::plotfig(Value::col({10, 20}), Value::col({12, 20}), 10, "Iteration 10(200) x", lnks, lnksOrig,
             Value::col({1.5, 2.25}));
  auto lines = gfx::findall({ax, "Type", "line"});
  ASSERT_EQ(lines.size(), 2u);  // scatter and diagonal
  gfx::Handle scatter = 0;
  for (auto h : lines)
    if (gfx::get(h, "Marker").toString() == "x") scatter = h;
  ASSERT_NE(scatter, 0);
  EXPECT_EQ(gfx::get(scatter, "LineStyle").toString(), "none");
  EXPECT_EQ(gfx::get(scatter, "Color").toDoubles(), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(gfx::textLines(gfx::get(gfx::get(ax, "Title").scalarValue(), "String")),
            (std::vector<std::string>{"Iteration 10(200) x"}));

  s.clearConsole();
  s.pressAt(ax, 12, 10.1);  // on the first point (12, 10), away from the diagonal
  gfx::Handle label = s.byTag("XYSHOW");
  auto text = gfx::textLines(gfx::get(label, "String"));
  ASSERT_EQ(text.size(), 4u);
  EXPECT_EQ(text[0], "IDS:   Link    11 Anode   101 Bnode   102 Cost 1.50");
  EXPECT_EQ(text[1], "INDEX: Link     1 Anode     1 Bnode     2");
  EXPECT_EQ(text[3], "      Org Based flow:    10.00");
  // The console shows the block padded to its longest line.
  ASSERT_EQ(s.lines().size(), 5u);
  EXPECT_EQ(s.lines()[0], "=========");
  EXPECT_EQ(s.lines()[4].size(), s.lines()[1].size());
  // Clicking the label removes it.
  gfx::runCallbackProperty(label, "ButtonDownFcn");
  EXPECT_FALSE(s.exists("XYSHOW"));
  // A redraw removes every label; a redraw after the window closed does nothing.
  s.pressAt(ax, 12, 10.1);
  EXPECT_TRUE(s.exists("XYSHOW"));
  w::plotfig(Value::col({10, 20}), Value::col({12, 20}), 20, "again", lnks, lnksOrig,
             Value::col({1.5, 2.25}));
  EXPECT_FALSE(s.exists("XYSHOW"));
  gfx::deleteObject(fig);
  EXPECT_TRUE(w::stop());
  // The one-element vectors do not fit the two-row link tables, so the call must return before it
  // uses them.
  EXPECT_NO_THROW(w::plotfig(Value::col({1}), Value::col({1}), 30, "x", lnks, lnksOrig, Value(1)));
}

}  // namespace
