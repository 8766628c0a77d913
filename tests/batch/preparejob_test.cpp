/*
 * Opens the dialog registered as "preparejob" on the graphics model, works its controls and checks
 * the job file that comes out. A test passes a workspace and a workspace name to open(), may click
 * checkboxes, queues the answer for the save dialog and only then clicks the button, because the
 * callback asks for the answer during the click. The outcome is judged from the file read back,
 * the console lines and whether the figure still exists. The preference directory and the clock
 * are replaced for each test, so directories and dates do not depend on the machine.
 */
#include "batch/preparejob.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "batch/jobfile.h"
#include "batch_fixture.h"
#include "graphics/dialogs.h"
#include "graphics/register.h"
#include "runtime/dates.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/prefs.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "vokutils/filedialogs.h"
#include "vokutils/frames.h"
#include "vokutils/register.h"

namespace {

using rt::Value;

class PrepareJob : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::registerLayersUpTo<testkit::Layer::Vokutils>();
    pelmora::registerPreparejob();
    rt::Globals::clear("ApplicConstantes");
    // The preference directory is a process-wide setting. It is saved before being pointed at the
    // temporary directory, and TearDown puts it back for the tests that follow.
    previousPrefDir_ = rt::prefdir();
    rt::setPrefDir(dir.path().string());
  }
  void TearDown() override {
    rt::Registry::remove("preparejob");
    rt::setPrefDir(previousPrefDir_);
  }

  gfx::Handle open(const Value& ud, const std::string& name) {
    // The dialog is called by name with one output requested, its figure. The handle is kept in
    // fig because boxes() and button() search there, so a second open() redirects both to the new
    // dialog.
    fig = rt::Registry::feval("preparejob", {ud, Value(name)}, 1).at(0).scalarValue();
    return fig;
  }
  std::vector<gfx::Handle> boxes() const {
    // The search gives the newest object first. Reversed, index 0, 1 and 2 stand for the first,
    // second and third stage, which the tests rely on when they untick by index.
    auto hs = gfx::findall({Value(fig), Value("Style"), Value("checkbox")});
    std::reverse(hs.begin(), hs.end());  // creation order
    return hs;
  }
  gfx::Handle button() const {
    return gfx::findall({Value(fig), Value("String"), Value("Prepare job file")}).front();
  }

  gfxkit::Session s;
  batchkit::TempDir dir;
  gfx::Handle fig = 0;
  // The clock stands still, so the date stored in a job equals the 731900.75 that the expected
  // batchcommand is built with.
  rt::ClockOverride clock{[] { return 731900.75; }};
  std::string previousPrefDir_;
};

TEST_F(PrepareJob, TheDialogOffersTheThreeStagesTicked) {
  open(batchkit::workspace(), "Untitled.wrk");
  EXPECT_EQ(gfx::get(fig, "Name").toString(), "Prepare jobfile");
  EXPECT_EQ(gfx::get(fig, "WindowStyle").toString(), "modal");
  EXPECT_EQ(gfx::get(fig, "Tag").toString(), "");
  EXPECT_EQ(gfx::get(fig, "MenuBar").toString(), "none");
  const auto b = boxes();
  ASSERT_EQ(b.size(), 3u);
  const char* labels[] = {"Generate probe data", "Map-match probe data",
                          "Estimate speed and flow                 "};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(gfx::get(b[k], "String").toString(), labels[k]);
    EXPECT_EQ(gfx::get(b[k], "Value").scalarValue(), 1);
  }
  // Guards the 17 blanks behind the 23 visible characters; an editor that trims the literal would
  // otherwise change what is compared above.
  EXPECT_EQ(std::string(labels[2]).size(), 40u);
  bool titled = false;
  // Not every object has a String, and a String need not be text, so both are checked before it is
  // read as such.
  for (gfx::Handle h : gfx::findall({Value(fig)}))
    if (gfx::isprop(h, "String") && gfx::get(h, "String").isChar() &&
        gfx::get(h, "String").toString() == "Batchjob commands")
      titled = true;
  EXPECT_TRUE(titled);
  EXPECT_NO_THROW(button());
  // The boxes stand above the button, all inside the window.
  gfx::set(fig, "Units", Value("pixels"));
  const std::vector<double> wp = gfx::get(fig, "Position").toDoubles();
  gfx::set(button(), "Units", Value("pixels"));
  const std::vector<double> bp = gfx::get(button(), "Position").toDoubles();
  for (gfx::Handle h : b) {
    gfx::set(h, "Units", Value("pixels"));
    const std::vector<double> p = gfx::get(h, "Position").toDoubles();
    // Positions are left, bottom, width, height. The bottom of a box may lie at most half a pixel
    // under the top edge of the button, which leaves room for rounding in the unit conversion.
    EXPECT_GT(p[1], bp[1] + bp[3] - 0.5);
    EXPECT_LE(p[0] + p[2], wp[2]);
    EXPECT_LE(p[1] + p[3], wp[3]);
  }
  EXPECT_GE(bp[0], 0);
  EXPECT_LE(bp[0] + bp[2], wp[2]);
}

TEST_F(PrepareJob, WritesTheJobWithTheTickedStages) {
  // Each case unticks boxes by index and gives the codes that must follow: unticking {1} turns 1,
  // 1, 1 into 1, 0, 1. The names cover a missing extension and a directory of their own.
  const struct {
    const char* name;
    std::vector<int> untick;
    std::array<int, 3> codes;
  } cases[] = {{"Untitled.wrk", {}, {1, 1, 1}},
               {"/elsewhere/Untitled", {1}, {1, 0, 1}},
               {"study.wrk", {0, 1, 2}, {0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The remembered job directory, whatever the workspace's own directory.
    const std::string jobdir = pelmora::defaultpath(130);
    Value ud = batchkit::workspace();
    // Starts at 0 so that the 1 found in the file can only come from the dialog, and so that a
    // change leaking into the caller's workspace would show.
    ud.setField("locked", Value(0));
    open(ud, c.name);
    for (int k : c.untick) gfx::click(boxes()[k]);
    const std::string target = dir.file("job.bjb");
    s.answer(gfx::DialogKind::FileSave, Value(target));
    gfx::click(button());
    const std::string stem = std::filesystem::path(c.name).stem().string();
    // Only the stem of the workspace name survives: "/elsewhere/Untitled" proposes "Untitled.bjb"
    // in the remembered job directory.
    EXPECT_EQ(s.dialogsAsked().back().filter.toString(), jobdir + stem + ".bjb");
    EXPECT_EQ(s.dialogsAsked().back().title, "Save jobfile");
    EXPECT_FALSE(gfx::ishandle(fig));
    EXPECT_EQ(s.lines().back(), "Data saved in file " + target);
    const pelmora::Job job = pelmora::readJob(target);
    EXPECT_EQ(job.ud.field("locked").scalarValue(), 1);
    EXPECT_EQ(ud.field("locked").scalarValue(), 0);
    Value expected = ud;
    expected.setField("locked", Value(1));
    EXPECT_TRUE(rt::isequal(job.ud, expected));
    EXPECT_TRUE(rt::isequal(job.batchcommand, pelmora::makeBatchcommand(c.codes[0], c.codes[1],
                                                                        c.codes[2], 731900.75)));
    EXPECT_EQ(rt::listMat(target), (std::vector<std::string>{"ud", "batchcommand"}));
  }
}

TEST_F(PrepareJob, AnEmptyWorkspaceOrACancelWritesNothing) {
  const std::string target = dir.file("job.bjb");
  open(Value(), "Untitled.wrk");
  // Both answers are used up by the end of the test, so the save dialog is asked even without data
  // and the warning comes after it.
  s.answer(gfx::DialogKind::FileSave, Value(target));
  s.answer(gfx::DialogKind::Warning, Value("OK"));
  gfx::click(button());
  EXPECT_EQ(s.dialogsAsked().back().kind, gfx::DialogKind::Warning);
  EXPECT_EQ(s.dialogsAsked().back().text.front(), "ERROR: no data");
  EXPECT_FALSE(gfx::ishandle(fig));
  EXPECT_FALSE(std::filesystem::exists(target));

  open(batchkit::workspace(), "Untitled.wrk");
  // An empty answer is a cancelled save dialog; it closes the window as well.
  s.answer(gfx::DialogKind::FileSave, Value());
  gfx::click(button());
  EXPECT_FALSE(gfx::ishandle(fig));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(s.answersLeft(), 0u);
}

TEST_F(PrepareJob, AFailedWriteKeepsTheDialogAndGivesTheWindowsBack) {
  // A plain file standing where the path needs a directory makes the write fail for any user,
  // which permission bits would not do for an administrator.
  const std::string blocker = dir.file("plain");
  batchkit::writeText(blocker, "a file, not a directory");
  open(batchkit::workspace(), "Untitled.wrk");
  s.answer(gfx::DialogKind::FileSave, Value(blocker + "/job.bjb"));
  s.clearConsole();
  gfx::click(button());
  // The checks below read properties of this figure, so the test stops here if it is gone.
  ASSERT_TRUE(gfx::ishandle(fig));
  EXPECT_NE(s.consoleText().find("Cannot write file " + blocker + "/job.bjb"), std::string::npos)
      << s.consoleText();
  EXPECT_EQ(s.consoleText().find("Data saved"), std::string::npos);
  // A busy dialog that kept its controls disabled or its callback removed could not be used for
  // the second attempt below.
  EXPECT_FALSE(gfx::get(button(), "Callback").isEmpty());
  EXPECT_EQ(gfx::get(button(), "Enable").toString(), "on");
  EXPECT_EQ(gfx::get(boxes()[0], "Enable").toString(), "on");
  EXPECT_NE(gfx::get(fig, "Pointer").toString(), "watch");
  // The restored button works.
  s.answer(gfx::DialogKind::FileSave, Value(dir.file("ok.bjb")));
  gfx::click(button());
  EXPECT_TRUE(std::filesystem::exists(dir.file("ok.bjb")));
}

}  // namespace
