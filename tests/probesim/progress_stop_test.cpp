// The stop paths of the simulation's and the matching's progress windows, through the scripted
// form of the progress service: the user closes a window, an error inside, a normal end. Every
// window must be closed on every path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/progress.h"
#include "network/netconst.h"
#include "network/ttcompute.h"
#include "probesim/matching.h"
#include "probesim/matching_fixtures.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "runtime/random.h"
#include "testdata/assigned_network.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

// Listed in the order in which maketrips runs its stages, because the tests compare entry k with
// the k-th window. The texts must match the window messages exactly.
const char* const kStages[] = {"Sample routes", "Sample telecom traffic periods",
                               "Sample telecom traffic measurements"};

// With ODlambda 0 the sampled total is the rounded demand, whatever normal number is drawn, so
// diamond(0.3, 400) gives exactly 400 trips. The expected bar fractions rest on that number.
Value simInput() {
  Value s = pelmora::emptysiminput();
  s.setField("probGSM", Value(100));
  s.setField("ODlambda", Value(0));
  return s;
}

// The failure text is the window's message, which tells which stage left its window open.
void expectAllClosed(const gfx::ProgressScript& script) {
  for (const gfx::ScriptedWindow& w : script.windows()) EXPECT_TRUE(w.closed) << w.message;
}

// The generators are global, so they are reset before a test for repeatable draws and after it so
// that the next test does not inherit their state.
class SimulationProgress : public ::testing::Test {
 protected:
  void SetUp() override { rt::resetRandomGenerators(); }
  void TearDown() override { rt::resetRandomGenerators(); }
  gfxkit::Session session;
  gfx::ProgressScript script;
};

// The bar moves once per 100 trips, so 400 trips give 100/400 = 0.25, then 0.5, 0.75 and 1.
TEST_F(SimulationProgress, NormalEndShowsEachStageAndClosesIt) {
  const Value r = pelmora::maketrips(assignedkit::diamond(0.3, 400), simInput());
  ASSERT_FALSE(r.isEmpty());
  ASSERT_EQ(script.windows().size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(kStages[k]);
    EXPECT_EQ(script.windows()[k].message, kStages[k]);
    EXPECT_EQ(script.windows()[k].updates, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
  }
  expectAllClosed(script);
}

// Each round has its own script, so that its window list holds just that run. The closed stage
// must be the last entry, which shows that no later stage was started, and its single update of
// 0.25 shows that the stage stopped at once.
TEST_F(SimulationProgress, ClosingAStageWindowEmptiesTheResult) {
  for (const char* stage : kStages) {
    SCOPED_TRACE(stage);
    gfx::ProgressScript own;
    own.closeAt(stage, 1);
    rt::resetRandomGenerators();
    EXPECT_TRUE(pelmora::maketrips(assignedkit::diamond(0.3, 400), simInput()).isEmpty());
    ASSERT_FALSE(own.windows().empty());
    EXPECT_EQ(own.windows().back().message, stage);
    EXPECT_TRUE(own.windows().back().closedByUser);
    EXPECT_EQ(own.windows().back().updates, std::vector<double>{0.25});
    expectAllClosed(own);
  }
}

// A poll period of 0 passes the parameter check, so the first two stages run in full and the third
// window opens before the refusal. Its empty update list places the refusal ahead of the first 100
// trips.
TEST_F(SimulationProgress, AnErrorInsideClosesTheWindow) {
  Value in = simInput();
  in.setField("pollperiod", Value(0));  // the measurement stage refuses it
  EXPECT_TRUE(pelmora::maketrips(assignedkit::diamond(0.3, 400), in).isEmpty());
  ASSERT_EQ(script.windows().size(), 3u);
  EXPECT_EQ(script.windows()[2].message, "Sample telecom traffic measurements");
  EXPECT_TRUE(script.windows()[2].updates.empty());
  for (const gfx::ScriptedWindow& w : script.windows()) EXPECT_FALSE(w.closedByUser);
  expectAllClosed(script);
}

// Eastward trips on the matching corridor: reports every 400 m at the network's own link time.
Value eastward(const Value& net) {
  // Entry 1 of the result holds the link times, and the first link's time stands for the whole
  // corridor.
  const double t = pelmora::ttcompute(pelmora::tolvaconstantes(), net.field("lnks"),
                                      net.field("speedflow"), net.field("ue_volumes"))[1]
                       .numAt0(0);
  std::vector<std::array<double, 3>> rows;
  for (int r = 0; r < 11; ++r) {
    const double x = 25 + 400.0 * r;
    // The time grows by t per 500 m: the first report is at x = 25 and 0.05 t, the last at x =
    // 4025 and 8.05 t. The reports thus move at exactly the speed that the network gives.
    rows.push_back({x / 500 * t, x, 0});
  }
  return matchfix::reports(rows);
}

// The detection method is set explicitly, so these tests keep their method even if the record's
// default changes.
Value matchOptions() {
  Value s = pelmora::emptysiminput();
  s.setField("detectmethod", Value("point_based"));
  return s;
}

// Members are built in the order of declaration: trips reads corridor, so corridor must stay above
// it.
class MatchingProgress : public ::testing::Test {
 protected:
  gfxkit::Session session;
  gfx::ProgressScript script;
  const Value corridor = matchfix::corridor();
  const Value trips =
      matchfix::withTrips(corridor, {eastward(corridor), eastward(corridor), eastward(corridor)});
};

TEST_F(MatchingProgress, NormalEndMovesOncePerTripAndCloses) {
  const Value out = pelmora::matchtrips(trips, matchOptions(), Value());
  ASSERT_EQ(out.numel(), 3u);
  // The link-to-link map's window, then the matching's own.
  ASSERT_EQ(script.windows().size(), 2u);
  // Entry 0 is the matching window and entry 1 the transition map's. Trip k of 3 moves the bar to
  // k/3.
  const gfx::ScriptedWindow& w = script.windows()[0];
  EXPECT_EQ(w.message, "Map matching (3 trips) in progress");
  EXPECT_EQ(w.updates, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));
  EXPECT_EQ(w.texts.back(), "Matching trip 3 (of 3)");
  EXPECT_EQ(script.windows()[1].message, "Compute link to link transition map");
  expectAllClosed(script);
}

TEST_F(MatchingProgress, ClosingTheWindowStopsTheRun) {
  // The beginning of the message is enough to pick the window, whose full text also holds the trip
  // count.
  script.closeAt("Map matching", 1);
  EXPECT_TRUE(pelmora::matchtrips(trips, matchOptions(), Value()).isEmpty());
  // The close is requested at the first update, yet the line of trip 2 is still printed before the
  // run stops. Trip 3 has no line.
  EXPECT_EQ(session.lines(), (std::vector<std::string>{"Match trip 1", "Match trip 2",
                                                       "The progress window has been closed.",
                                                       "process stopped by user"}));
  expectAllClosed(script);
}

TEST_F(MatchingProgress, AnErrorInsideClosesTheWindow) {
  // The second trip's reports are a 2 by 3 matrix of zeros, which matchtrips cannot process. The
  // error is not thrown to the caller: the result is empty and the message becomes the last
  // console line.
  const Value bad = matchfix::withTrips(corridor, {eastward(corridor), Value::zeros(2, 3)});
  EXPECT_TRUE(pelmora::matchtrips(bad, matchOptions(), Value()).isEmpty());
  EXPECT_FALSE(script.windows().at(0).closedByUser);
  expectAllClosed(script);
  EXPECT_EQ(session.lines().back(), "Index exceeds matrix dimensions.");
}

}  // namespace
