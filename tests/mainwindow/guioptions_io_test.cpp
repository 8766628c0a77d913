// The GUI options and their settings file, the close request and the end of the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/events.h"
#include "mainwindow/display/guioptions.h"
#include "mainwindow/viewer_fixture.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "vokutils/files.h"

namespace {

using namespace pelmora;
using rt::Value;
namespace fs = std::filesystem;

class GuiOptionsTest : public mwtest::ViewerTest {};

// Without a settings file all six options take their defaults. A file that holds only displaymode
// changes that one and leaves the other five as they were, so files with fewer fields stay usable.
TEST_F(GuiOptionsTest, DefaultsAndASettingsFileWithOneField) {
  const Value C = constants(3);
  const Value opt = initopt(C);
  // Compares the order of the names as well as their presence.
  EXPECT_EQ(opt.fieldNames(),
            (std::vector<std::string>{"enableedit", "showlinkattrib", "showcontrols", "displaymode",
                                      "geoshow", "antennashow"}));
  EXPECT_EQ(opt.field("displaymode").toString(), "network");
  EXPECT_EQ(opt.field("showcontrols").scalarValue(), 1);
  EXPECT_EQ(opt.field("enableedit").scalarValue(), 0);

  // The relative name puts the file in the working directory, which is where initopt looks for it.
  rt::saveMat("viewsettings.stt", {{"opt", Value::record({{"displaymode", Value("efficient")}})}});
  const Value read = initopt(C);
  EXPECT_EQ(read.field("displaymode").toString(), "efficient");
  EXPECT_EQ(read.fieldNames().size(), 6u);
  EXPECT_EQ(read.field("geoshow").scalarValue(), 1);
}

// Covers a file that cannot be read as a MAT-file and one that can but lacks the opt variable.
// Both must give defaults and name the file in the first console line instead of raising an error.
TEST_F(GuiOptionsTest, AnUnusableSettingsFileGivesTheDefaultsWithALine) {
  const Value C = constants(3);
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {{"junk", [] { mwtest::writeBytes("viewsettings.stt", "not a MAT-file at all"); }},
               {"no opt", [] {
                  rt::saveMat("viewsettings.stt", {{"other", Value(1)}});
                }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    // Cleared in each round, so that the first line found belongs to this case and not to the
    // previous one.
    s().clearConsole();
    const Value opt = initopt(C);
    EXPECT_EQ(opt.field("displaymode").toString(), "network");
    ASSERT_FALSE(s().lines().empty());
    EXPECT_NE(s().lines().front().find("viewsettings.stt"), std::string::npos);
  }
  // The file is rewritten at the next normal end.
  const gfx::Handle hwin = startViewer(3);
  // The file left by the last case has no opt variable, so reading it back succeeds only if the
  // close has written a new one.
  gfx::requestClose(hwin);
  EXPECT_EQ(load_cmp("viewsettings.stt", "opt").field("displaymode").toString(), "network");
}

// Two clicks bring the option back to its default of 1, yet the history must hold both steps;
// equal end states are not merged.
TEST_F(GuiOptionsTest, EachToggleIsOneUndoStep) {
  const gfx::Handle hwin = startViewer(3);
  gfx::click(s().byTag("showcontrols"));
  gfx::click(s().byTag("showcontrols"));
  const Value store = gfx::getappdata(hwin, "undodata");
  EXPECT_EQ(store.field("data").field("showcontrols").scalarValue(), 1);
  const Value history = store.field("undoredodata").field("history");
  ASSERT_EQ(history.numel(), 2u);
  // Elements of the history are counted from 1.
  for (std::size_t k = 1; k <= 2; ++k)
    EXPECT_EQ(history.field("menustring", k).toString(), "Wijzigen instelling voor: showcontrols");
}

// Call change() only after startViewer(), since it acts on the workspace of the running viewer. It
// leaves the locked field at 1, which the tests use to see whether the workspace survived.
class CloseQuestionTest : public mwtest::ViewerTest {
 protected:
  // A change of the workspace, so that the close question asks.
  void change() { WGBlock(Value(), Value(), 1); }
};

TEST_F(CloseQuestionTest, UnchangedClosesWithoutAQuestionAndCleansUp) {
  const gfx::Handle hwin = startViewer(3);
  // Switching a GUI option is not a change of the workspace, so it must not bring up the question,
  // but it must reach the settings file: the default 1 is saved as 0.
  gfx::click(s().byTag("showcontrols"));
  // A figure that is not the viewer's own window, to show that the end of the program closes the
  // remaining figures too.
  const gfx::Handle other = gfx::figure({Value("Name"), Value("other")});
  mwtest::writeBytes("viewautosave.tmp", "x");
  gfx::requestClose(hwin);
  EXPECT_TRUE(s().dialogsAsked().empty());
  EXPECT_FALSE(gfx::ishandle(hwin));
  EXPECT_FALSE(gfx::ishandle(other));
  EXPECT_FALSE(fs::exists("viewautosave.tmp"));
  EXPECT_EQ(load_cmp("viewsettings.stt", "opt").field("showcontrols").scalarValue(), 0);
  EXPECT_TRUE(rt::Globals::get("HPROBEMAINWIN").isEmpty());
}

TEST_F(CloseQuestionTest, TheAnswersOfAChangedWorkspace) {
  // Only "No" closes the window in this table. An empty answer counts as Cancel, and so does "Yes"
  // when the save dialog that follows is cancelled, since otherwise the changes would be lost.
  const struct {
    const char* name;
    rt::ValueList answers;  // question, then a save dialog when asked
    bool closes;
  } cases[] = {{"Cancel", {Value("Cancel")}, false},
               {"closed without answer", {Value("")}, false},
               {"Yes, save cancelled", {Value("Yes"), Value()}, false},
               {"No", {Value("No")}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows kept open by an earlier round are deleted directly. A close request would ask the
    // question again and use up an answer.
    for (gfx::Handle h : s().allByTag("PROBEWINTAG")) gfx::deleteObject(h);
    const gfx::Handle hwin = startViewer(3);
    change();
    s().answer(gfx::DialogKind::Question, c.answers[0]);
    if (c.answers.size() > 1) s().answer(gfx::DialogKind::FileSave, c.answers[1]);
    // The list of dialogs keeps growing over the rounds, so its length beforehand is the index of
    // this round's question.
    const std::size_t asked = s().dialogsAsked().size();
    s().clearConsole();
    gfx::requestClose(hwin);
    ASSERT_GT(s().dialogsAsked().size(), asked);
    const gfx::DialogRequest& q = s().dialogsAsked()[asked];
    EXPECT_EQ(q.title, "Close workspace");
    EXPECT_EQ(q.buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
    EXPECT_EQ(q.defaultButton, "Yes");
    ASSERT_EQ(q.text.size(), 1u);
    // rfind with position 0 tests for a prefix; the file name that follows is left open.
    EXPECT_EQ(q.text[0].rfind("Save changes in file ", 0), 0u);
    EXPECT_NE(s().lines().at(0).find("Untitled.wrk"), std::string::npos);
    EXPECT_EQ(gfx::ishandle(hwin), !c.closes);
    if (!c.closes) {
      EXPECT_EQ(workspace().field("locked").scalarValue(), 1);
    }
  }
}

TEST_F(CloseQuestionTest, AnEarlierTimeOfChangeAsksInDutch) {
  const gfx::Handle hwin = startViewer(3);
  // Sets the commit time one later than the time of change. The two differing is enough to ask,
  // although change() was never called, and the text is then the Dutch one.
  rt::Globals::set("timeofcommit", Value(workspace().field("timeofchange").scalarValue() + 1));
  s().answer(gfx::DialogKind::Question, Value("Cancel"));
  gfx::requestClose(hwin);
  ASSERT_EQ(s().dialogsAsked().size(), 1u);
  EXPECT_EQ(s().dialogsAsked()[0].text[0].rfind("Wilt u deze versie van ", 0), 0u);
}

TEST_F(CloseQuestionTest, ABlockedSettingsFileStillEndsCleanly) {
  const gfx::Handle hwin = startViewer(3);
  // A directory with the name of the settings file makes saving fail. The close must still go
  // through, remove the autosave file and report the failure on the console.
  fs::create_directory("viewsettings.stt");
  const gfx::Handle other = gfx::figure({Value("Name"), Value("other")});
  mwtest::writeBytes("viewautosave.tmp", "x");
  s().clearConsole();
  gfx::requestClose(hwin);
  EXPECT_FALSE(gfx::ishandle(hwin));
  EXPECT_FALSE(gfx::ishandle(other));
  EXPECT_FALSE(fs::exists("viewautosave.tmp"));
  bool reported = false;
  for (const auto& l : s().lines()) reported |= l.rfind("GUI settings not saved", 0) == 0;
  EXPECT_TRUE(reported);
}

TEST_F(CloseQuestionTest, NewWorkspaceCancelKeepsTheAutosaveNoStartsAfresh) {
  startViewer(1);
  change();
  mwtest::writeBytes("viewautosave.tmp", "x");
  s().answer(gfx::DialogKind::Question, Value("Cancel"));
  // The window is looked up by tag each time instead of through a stored handle, which would go
  // stale if starting afresh replaced the window.
  s().choose(s().byTag("PROBEWINTAG"), {"Files", "New workspace"});
  EXPECT_EQ(workspace().field("locked").scalarValue(), 1);
  EXPECT_TRUE(fs::exists("viewautosave.tmp"));

  s().answer(gfx::DialogKind::Question, Value("No"));
  s().choose(s().byTag("PROBEWINTAG"), {"Files", "New workspace"});
  EXPECT_EQ(workspace().field("locked").scalarValue(), 0);
  EXPECT_FALSE(fs::exists("viewautosave.tmp"));
  // Both answers were used, so each choice of the menu asked its question once.
  EXPECT_EQ(s().answersLeft(), 0u);
  EXPECT_EQ(s().allByTag("PROBEWINTAG").size(), 1u);
}

}  // namespace
