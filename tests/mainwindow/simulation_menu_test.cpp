/*
 * Runs the simulation menu actions on a stub of the main window and checks what they store, print
 * and ask. Each test opens a network, which also stores the default simulation input, and then
 * calls the actions with empty arguments, as they find the window themselves. Results are read
 * back from the window's record, and the undo labels and groups show whether a step was made.
 * Because opening edits the record too, tests compare with the step count taken after it. Failed
 * actions must leave that count and the mouse pointer as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/actions/simulation.h"
#include "network/workspace_fixture.h"
#include "probesim/records.h"
#include "runtime/console.h"
#include "runtime/value.h"
#include "testdata/assigned_network.h"
#include "testdata/gfx_session.h"
#include "vokutils/undo.h"

namespace {
using rt::Value;

class SimulationMenuTest : public ::testing::Test {
 protected:
  // A main window holding `net` and the default simulation input.
  void open(const Value& net) {
    stub_ = std::make_unique<nettest::MainWindowStub>(net);
    // The record is read, changed and written back with gfx::set; changing the local value alone
    // would not reach the window. drawnow 0 stores the input without a redraw.
    Value rec = gfx::get(stub_->fig, "UserData");
    rec.setField("ud",
                 pelmora::voksubsasgn(
                     rec.field("ud"), {rt::Subscript::field("siminput")}, pelmora::emptysiminput(),
                     {Value("menustring"), Value("setup"), Value("drawnow"), Value(0)}));
    gfx::set(stub_->fig, "UserData", rec);
  }
  // Reads the network from the stub at each call, so the same expression shows the state before
  // and after an action or an undo.
  Value simresult() const { return stub_->network().field("simresult"); }
  std::size_t steps() const { return stub_->labels().size(); }

  gfxkit::Session s_;
  std::unique_ptr<nettest::MainWindowStub> stub_;
};

TEST_F(SimulationMenuTest, SimulateStoresOneUndoableStep) {
  open(assignedkit::grid3x3());
  const std::size_t before = steps();
  pelmora::SIM_maketrips({}, {});
  ASSERT_FALSE(simresult().isEmpty());
  EXPECT_TRUE(simresult().isField("teletrips"));
  const auto labels = stub_->labels();
  // labels[before] is the first step the action added. The check on the size comes first because
  // it guards that index.
  ASSERT_GT(labels.size(), before);
  EXPECT_EQ(labels[before], "Simulate trips");
  // The assignment and the mark of the first change are one group.
  const auto g = stub_->groups();
  // The first and the last new step share a group, so the single undo below takes back the whole
  // simulation.
  EXPECT_EQ(g[before], g.back());
  EXPECT_GT(stub_->shows, 0);
  stub_->undo();
  EXPECT_TRUE(simresult().isEmpty());
}

TEST_F(SimulationMenuTest, SimulateAgainDropsMatchesAndEstimate) {
  open(assignedkit::grid3x3());
  pelmora::SIM_maketrips({}, {});
  ASSERT_FALSE(simresult().isEmpty());
  // Stand-ins for a stored estimate.
  Value rec = gfx::get(stub_->fig, "UserData");
  rec.setField("ud", pelmora::voksubsasgn(
                         rec.field("ud"),
                         {rt::Subscript::field("network"), rt::Subscript::field("simresult"),
                          rt::Subscript::field("estimate")},
                         Value::row({1, 2}), {Value("drawnow"), Value(0)}));
  gfx::set(stub_->fig, "UserData", rec);
  ASSERT_FALSE(simresult().field("estimate").isEmpty());
  pelmora::SIM_maketrips({}, {});
  // An absent field and an empty one both count as dropped. The left test must come first, as it
  // keeps the field from being read when it does not exist.
  EXPECT_TRUE(!simresult().isField("estimate") || simresult().field("estimate").isEmpty());
}

TEST_F(SimulationMenuTest, MatchBeforeSimulationWarnsAndStoresNothing) {
  open(assignedkit::grid3x3());
  const std::size_t before = steps();
  // The pointer is set to a known shape first, so one left changed by the early return would be
  // noticed.
  gfx::set(stub_->fig, "Pointer", Value("arrow"));
  s_.answer(gfx::DialogKind::Warning, Value("OK"));
  pelmora::SIM_match({}, {});
  ASSERT_FALSE(s_.dialogsAsked().empty());
  EXPECT_EQ(s_.dialogsAsked().back().title, "Map matching");
  EXPECT_EQ(s_.dialogsAsked().back().text.at(0), "First generate trajectories");
  EXPECT_EQ(steps(), before);
  EXPECT_EQ(gfx::get(stub_->fig, "Pointer").toString(), "arrow");
}

TEST_F(SimulationMenuTest, ResetMakesAStepOnlyWhenThereIsAResult) {
  open(assignedkit::grid3x3());
  const std::size_t before = steps();
  pelmora::SIM_reset({}, {});
  // With nothing to clear, a reset must not add an undo step that would appear to do nothing.
  EXPECT_EQ(steps(), before);
  pelmora::SIM_maketrips({}, {});
  ASSERT_FALSE(simresult().isEmpty());
  pelmora::SIM_reset({}, {});
  EXPECT_TRUE(simresult().isEmpty());
  const auto labels = stub_->labels();
  // The label is searched for rather than indexed, since the simulation before it has added steps
  // of its own. The undo then takes back only the reset, and the result returns.
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Reset simulated data"), labels.end());
  stub_->undo();
  EXPECT_FALSE(simresult().isEmpty());
}

TEST_F(SimulationMenuTest, AnErrorPrintsItsTextAndTheAbortLineAndChangesNothing) {
  Value net = assignedkit::grid3x3();
  // Without the OD matrix the simulation fails. The action has to handle the error itself, as an
  // exception leaving it would fail the test.
  net.removeField("OD");
  open(net);
  const std::size_t before = steps();
  gfx::set(stub_->fig, "Pointer", Value("arrow"));
  rt::ConsoleCapture out;
  pelmora::SIM_maketrips({}, {});
  const auto lines = out.lines();
  ASSERT_GE(lines.size(), 2u);
  // The error text comes just before the abort line. Only its presence is checked, not its
  // wording.
  EXPECT_FALSE(lines[lines.size() - 2].empty());
  EXPECT_EQ(lines.back(), "Trip simulation aborted");
  EXPECT_EQ(steps(), before);
  EXPECT_EQ(gfx::get(stub_->fig, "Pointer").toString(), "arrow");
}

// An OD matrix of 2^31 trips in one cell would exhaust memory in the sampling: the stage refuses
// it before drawing, and the menu prints the reason and the abort line.
TEST_F(SimulationMenuTest, TooManyTripsAbortTheSimulationBeforeTheyAreDrawn) {
  Value net = assignedkit::grid3x3();
  Value od = net.field("OD");
  od.setNumAt0(0, 2147483648.0);
  net.setField("OD", od);
  open(net);
  const std::size_t before = steps();
  rt::ConsoleCapture out;
  pelmora::SIM_maketrips({}, {});
  const auto lines = out.lines();
  ASSERT_GE(lines.size(), 2u);
  // rfind with start position 0 can match only at the beginning, so this tests the prefix and
  // leaves the rest of the message free.
  EXPECT_EQ(lines[lines.size() - 2].rfind("The OD matrix gives ", 0), 0u)
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "Trip simulation aborted");
  EXPECT_EQ(steps(), before);
}

TEST_F(SimulationMenuTest, ExportListsTheInputRecord) {
  open(assignedkit::grid3x3());
  rt::ConsoleCapture out;
  pelmora::SIM_display({}, {});
  const auto lines = out.lines();
  // Three heading lines, 17 parameters at indexes 3 to 19 and two closing lines make 22. A new
  // parameter changes this count and may shift the indexes below.
  ASSERT_EQ(lines.size(), 22u);
  // The ruler is as long as the title, which has 27 characters.
  const std::string ruler(27, '=');
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], "SIMULATION INPUT PARAMETERS");
  EXPECT_EQ(lines[2], ruler);
  EXPECT_EQ(lines[3], "ODlambda;1");
  EXPECT_EQ(lines[4], "probGSM;0.8");
  EXPECT_EQ(lines[9], "detectmethod;point_based");
  EXPECT_EQ(lines[14], "maxrelspeed;1.3");
  EXPECT_EQ(lines[19], "simduration;60");
  EXPECT_EQ(lines[20], ruler);
  EXPECT_EQ(lines[21], " ");
}

}  // namespace
