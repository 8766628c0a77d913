// Opening and saving workspace files, job files and prepared study areas through the main
// window, and the workspace callbacks of the toolbar.
#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/events.h"
#include "mainwindow/viewer_fixture.h"
#include "mainwindow/workspace/close_question.h"
#include "mainwindow/workspace/workspace.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "probesim/records.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "vokutils/files.h"
#include "vokutils/undo.h"

namespace {

using namespace pelmora;
using rt::Value;
namespace fs = std::filesystem;

// Opens and saves workspaces by choosing menu items and clicking buttons in a running edition 3
// window, with the dialog answers queued beforehand. The path under test is: the question about
// unsaved changes, the file dialog, reading and upgrading the file, and only then replacing the
// record in the window. The tests for failures compare that record, the title and the autosave
// file from before and after, because a refused file must leave them alone. The stamps of last
// change and last commit decide whether check_exit asks at all.
class WorkspaceFilesTest : public mwtest::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    hwin = startViewer(3);
  }
  // Makes the workspace unsaved by locking it, through the callback of the Lock button. That
  // leaves locked at 1, which the tests use as the sign that the change is still there.
  void change() { WGBlock(Value(), Value(), 1); }
  std::string title() { return gfx::get(hwin, "Name").toString(); }
  std::string full(const std::string& name) { return (dir_ / name).string(); }
  // Length of the undo history in the window's record.
  std::size_t steps() {
    return mainRecord().field("ud").field("undoredodata").field("history").numel();
  }
  // A workspace written before trips had identifiers, without the later fields.
  void writeOld(const std::string& name, double locked = -1) {
    Value trips = Value::structArray(rt::Dims(1, 3), {"x"});
    Value ud = Value::record(
        {{"network", Value::record({{"simresult", Value::record({{"teletrips", trips}})}})}});
    if (locked >= 0) ud.setField("locked", Value(locked));
    rt::saveMat(name, {{"ud", ud}});
  }
  gfx::Handle hwin = 0;
};

TEST_F(WorkspaceFilesTest, CancelInTheQuestionShowsNoFileDialog) {
  change();
  s().answer(gfx::DialogKind::Question, Value("Cancel"));
  s().choose(hwin, {"Files", "Open workspace"});
  // Just the question: a file dialog after Cancel would make it two.
  ASSERT_EQ(s().dialogsAsked().size(), 1u);
  EXPECT_EQ(workspace().field("locked").scalarValue(), 1);
}

TEST_F(WorkspaceFilesTest, NoThenACancelledDialogKeepsTheChanges) {
  change();
  s().answer(gfx::DialogKind::Question, Value("No"));
  s().answer(gfx::DialogKind::FileOpen, Value());
  s().choose(hwin, {"Files", "Open workspace"});
  // The question and the file dialog. Answering No only lets the open go on; the changes are
  // dropped once a file has really been read.
  EXPECT_EQ(s().dialogsAsked().size(), 2u);
  EXPECT_EQ(workspace().field("locked").scalarValue(), 1);
  // The next close question asks again.
  s().answer(gfx::DialogKind::Question, Value("No"));
  // check_exit gives 2 for No, -1 for Cancel and 0 when there is nothing to save. The 2 shows that
  // the earlier No did not mark the workspace as saved.
  EXPECT_EQ(check_exit(), 2);
}

TEST_F(WorkspaceFilesTest, AnOldWorkspaceOpensUpgradedAndCommitted) {
  writeOld("old.wrk");
  // Left over from the previous workspace; a successful open has to remove it, or the next start
  // would offer to recover it.
  mwtest::writeBytes("viewautosave.tmp", "x");
  s().answer(gfx::DialogKind::FileOpen, Value(full("old.wrk")));
  s().choose(hwin, {"Files", "Open workspace"});
  const Value ud = workspace();
  EXPECT_EQ(ud.field("dxf_config").toString(), "nl.top");
  EXPECT_EQ(ud.field("locked").scalarValue(), 0);
  // The file has no siminput, so this value comes from the defaults of the upgrade.
  EXPECT_EQ(ud.field("siminput").field("simduration").scalarValue(), 60);
  const Value trips = ud.field("network").field("simresult").field("teletrips");
  for (std::size_t k = 1; k <= 3; ++k) EXPECT_EQ(trips.field("tripID", k).scalarValue(), double(k));
  EXPECT_TRUE(ud.field("network").isField("lnks"));
  EXPECT_EQ(title(), "Pelmora - " + full("old.wrk"));
  EXPECT_EQ(mainRecord().field("currentfilename").toString(), full("old.wrk"));
  EXPECT_FALSE(fs::exists("viewautosave.tmp"));
  // Opening must not leave the undo steps of the former workspace behind, since they would lead
  // back into other data.
  EXPECT_LE(steps(), 1u);
  // Taken so that the next lines can show that check_exit gave 0 without asking anything.
  const std::size_t asked = s().dialogsAsked().size();
  EXPECT_EQ(check_exit(), 0);
  EXPECT_EQ(s().dialogsAsked().size(), asked);
  // The zoom of the map was reset.
  ASSERT_GE(calls["zoomtool"].size(), 2u);
  // Counted from the end, because the start of the window may have called zoomtool as well; the
  // two calls of the open are the last ones.
  EXPECT_EQ(calls["zoomtool"][calls["zoomtool"].size() - 2][0].scalarValue(), 3.1);
  EXPECT_EQ(calls["zoomtool"].back()[0].scalarValue(), 4);
}

TEST_F(WorkspaceFilesTest, PreparedStudyAreaAndJobFileOpenUnderAWorkspaceName) {
  writeOld("rot_000.fix");
  const std::string before = mwtest::readBytes("rot_000.fix");
  // No answers are queued: the workspace is unchanged, so there is no question, and the item's
  // bound number selects the file without a dialog.
  s().choose(hwin, {"Files", "Load network & data", "Load study area Rotterdam"});
  // The prepared file is shown under the extension wrk, so that a later save proposes a new file
  // and does not aim at the prepared one.
  EXPECT_EQ(title(), "Pelmora - rot_000.wrk");
  change();
  s().answer(gfx::DialogKind::FileSave, Value(full("rot_000.wrk")));
  EXPECT_EQ(save_data(), 1);
  EXPECT_NE(s().dialogsAsked().back().filter.toString().find("rot_000.wrk"), std::string::npos);
  // The save went to rot_000.wrk; the prepared file keeps its bytes.
  EXPECT_EQ(mwtest::readBytes("rot_000.fix"), before);

  writeOld("a.bjb", 1);
  s().answer(gfx::DialogKind::FileOpen, Value(full("a.bjb")));
  s().choose(hwin, {"Files", "Open jobfile"});
  // The stored lock is taken over as it is. An upgrade that always wrote the default would give 0
  // here.
  EXPECT_EQ(workspace().field("locked").scalarValue(), 1);
  EXPECT_EQ(mainRecord().field("currentfilename").toString(), full("a.wrk"));
}

TEST_F(WorkspaceFilesTest, AFileWithoutUdChangesNothingAndTheWindowsRespond) {
  change();
  // A readable file that lacks the variable ud, so the failure comes after the dialogs, during
  // loading.
  rt::saveMat("bad.wrk", {{"other", Value(1)}});
  mwtest::writeBytes("viewautosave.tmp", "x");
  const Value before = mainRecord();
  s().answer(gfx::DialogKind::Question, Value("No"));
  s().answer(gfx::DialogKind::FileOpen, Value(full("bad.wrk")));
  // Cleared so that the message searched for below can only come from this attempt.
  s().clearConsole();
  s().choose(hwin, {"Files", "Open workspace"});
  bool reported = false;
  for (const auto& l : s().lines())
    reported |= l.find("Variabele ud niet aanwezig in file") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_TRUE(rt::isequal(mainRecord(), before));
  EXPECT_EQ(title(), "Pelmora");
  // The changes are still unsaved, so their autosave must not be removed by a failed open.
  EXPECT_TRUE(fs::exists("viewautosave.tmp"));
  const gfx::Handle save = s().byTag("BUTTONSAVE");
  // The window is busy while a file is opened. An error must undo that too, or the save button and
  // the pointer would stay blocked.
  EXPECT_EQ(gfx::get(save, "Enable").toString(), "on");
  EXPECT_FALSE(gfx::get(save, "Callback").isEmpty());
  EXPECT_EQ(gfx::get(hwin, "Pointer").toString(), "arrow");
}

// A workspace or job file whose record decodes but holds what the windows or the stages cannot
// use is refused before it replaces anything, naming the file and the field.
TEST_F(WorkspaceFilesTest, ARefusedRecordLeavesTheOpenWorkspaceAsItWas) {
  change();
  mwtest::writeBytes("viewautosave.tmp", "x");
  const Value before = mainRecord();
  struct Case {
    const char* what;
    const char* file;
    std::vector<std::string> menu;
    Value ud;
    std::string message;
  };
  Value steps = emptyud(739000);
  // One antenna whose sixth value is far too large. The message must name the antenna by its
  // number, counted from 1.
  steps.setField("antennadata", Value::matrix({{0, 0, 3, 0, 100, 1e308}}));
  Value sigma = emptyud(739000);
  sigma.fieldMut("siminput").setField("sigmaspeedfact", Value(1e308));
  Value od = emptyud(739000);
  // One origin, one destination and a node 1 make the 1-by-1 OD table consistent, so only the
  // number of trips is left to be refused.
  od.fieldMut("network").setField("origs", Value(1));
  od.fieldMut("network").setField("destis", Value(1));
  od.fieldMut("network").setField("nds", Value::matrix({{1, 0, 0}}));
  // 2147483648 is 2 to the power 31, one more than a signed 32-bit integer can hold, so the limit
  // has to be checked on the double itself.
  od.fieldMut("network").setField("OD", Value(2147483648.0));
  Value route = emptyud(739000);
  Value trips = pelmora::emptyteletrips(1);
  trips.setField("route", Value(2147483648.0));
  route.fieldMut("network").setField("simresult", Value::record({{"teletrips", trips}}));
  const Case cases[] = {
      {"trip route",
       "route.bjb",
       {"Files", "Open jobfile"},
       route,
       "Job file " + full("route.bjb") +
           ": field network.simresult.teletrips(1).route must hold rows of the link table"},
      {"antenna steps",
       "steps.wrk",
       {"Files", "Open workspace"},
       steps,
       "Workspace file " + full("steps.wrk") +
           ": field antennadata: antenna 1: ANT_MAXSTEPS (1e+308) must be a whole number from 0 "
           "to 1000"},
      {"speed factor",
       "sigma.bjb",
       {"Files", "Open jobfile"},
       sigma,
       "Job file " + full("sigma.bjb") +
           ": field siminput.sigmaspeedfact must be a number from 0 to 10"},
      {"trips",
       "od.wrk",
       {"Files", "Open workspace"},
       od,
       "Workspace file " + full("od.wrk") +
           ": field network.OD holds 2.14748e+09 trips; at most 1e+07 are simulated in one "
           "period"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rt::saveMat(c.file, {{"ud", c.ud}});
    // Needed in each round: a refused file leaves the changes unsaved, so the question about them
    // comes back.
    s().answer(gfx::DialogKind::Question, Value("No"));
    s().answer(gfx::DialogKind::FileOpen, Value(full(c.file)));
    s().clearConsole();
    s().choose(hwin, c.menu);
    bool reported = false;
    for (const auto& l : s().lines()) reported |= l.find(c.message) != std::string::npos;
    EXPECT_TRUE(reported) << s().lines().size();
    EXPECT_TRUE(rt::isequal(mainRecord(), before));
    EXPECT_EQ(title(), "Pelmora");
    EXPECT_TRUE(fs::exists("viewautosave.tmp"));
  }
}

TEST_F(WorkspaceFilesTest, SavingRetitlesAndCommits) {
  change();
  s().answer(gfx::DialogKind::FileSave, Value(full("mine.wrk")));
  s().clearConsole();
  s().choose(hwin, {"Files", "Save workspace"});
  EXPECT_EQ(s().lines().back(), "Data saved in file " + full("mine.wrk"));
  EXPECT_EQ(title(), "Pelmora - " + full("mine.wrk"));
  // Read back from the file, not from the window, to show that the locked state was really
  // written.
  EXPECT_EQ(load_cmp("mine.wrk", "ud").field("locked").scalarValue(), 1);
  EXPECT_EQ(check_exit(), 0);

  // Locking and unlocking after the save is a change again.
  gfx::click(s().byTag("LOCK"));
  gfx::click(s().byTag("UNLOCK"));
  const Value history = mainRecord().field("ud").field("undoredodata").field("history");
  std::size_t locks = 0;
  for (std::size_t k = 1; k <= history.numel(); ++k)
    locks += history.field("menustring", k).toString() == "lock/unlock workspace";
  // One step from change() and one from each click. The save neither clears the history nor adds
  // to it under this name, and locking an already locked workspace still counts as a step.
  EXPECT_EQ(locks, 3u);
  s().answer(gfx::DialogKind::Question, Value("Cancel"));
  EXPECT_EQ(check_exit(), -1);
  EXPECT_EQ(s().dialogsAsked().back().text[0], "Save changes in file " + full("mine.wrk") + "?");
}

TEST_F(WorkspaceFilesTest, AFailedWriteKeepsTheOldFileNameAndTitle) {
  change();
  s().answer(gfx::DialogKind::FileSave, Value(full("good.wrk")));
  ASSERT_EQ(save_data(), 1);
  // Compared after the failed write: the earlier file must stay whole, not be left cut off or half
  // written.
  const std::string good = mwtest::readBytes("good.wrk");
  // A value no workspace file can hold makes the next write fail.
  Value u = mainRecord();
  u.setField("ud", voksubsasgn(u.field("ud"), {rt::Subscript::field("cntr")}, rt::functionRef("x"),
                               {Value("drawnow"), Value(0)}));
  // The record was changed in a copy; it has to be put back into the window, where save_data finds
  // it.
  gfx::set(hwin, "UserData", u);
  s().answer(gfx::DialogKind::FileSave, Value(full("good.wrk")));
  const double commit = rt::Globals::get("timeofcommit").scalarValue();
  EXPECT_THROW(save_data(), rt::Error);
  EXPECT_EQ(mwtest::readBytes("good.wrk"), good);
  EXPECT_EQ(title(), "Pelmora - " + full("good.wrk"));
  // An unchanged commit stamp keeps the workspace marked as unsaved, so the user is still asked
  // before closing.
  EXPECT_EQ(rt::Globals::get("timeofcommit").scalarValue(), commit);
  EXPECT_EQ(gfx::get(s().byTag("BUTTONSAVE"), "Enable").toString(), "on");
}

TEST_F(WorkspaceFilesTest, ARecoveredWorkspaceIsProposedAsAWorkspaceFile) {
  // The window from SetUp has to go, because the autosave is only looked at when a new window
  // starts.
  for (gfx::Handle h : s().allByTag("PROBEWINTAG")) gfx::deleteObject(h);
  rt::saveMat("viewautosave.tmp", {{"data", emptyud(1)}});
  s().answer(gfx::DialogKind::Warning, Value("OK"));
  hwin = startViewer(3);
  s().answer(gfx::DialogKind::FileSave, Value());
  // 0 stands for a cancelled dialog, where a completed save gives 1. The cancel is enough here, as
  // only the proposed name matters.
  EXPECT_EQ(save_data(), 0);
  // The recovered record is named Recovered.mrf; the dialog proposes it with the extension of a
  // workspace file.
  EXPECT_NE(s().dialogsAsked().back().filter.toString().find("Recovered.wrk"), std::string::npos);
}

TEST_F(WorkspaceFilesTest, JobDialogAndBatchWindowAreWaitedForWithTheWatchPointer) {
  for (const char* name : {"preparejob", "batchrun"}) {
    SCOPED_TRACE(name);
    const std::string tag = std::string("W_") + name;
    // Registers a function under the name the callback calls. It does no more than open a window
    // with a known tag, which is all that waiting needs.
    rt::Registry::add(name, -1, 1, [tag](const rt::ValueList&, int) -> rt::ValueList {
      return {Value(gfx::figure({Value("Tag"), Value(tag)}))};
    });
    std::string during;
    // Runs while the callback waits for that window. It notes the pointer at that moment and
    // deletes the window, without which the wait would not end.
    s().onWindow(tag, [&] {
      during = gfx::get(hwin, "Pointer").toString();
      gfx::deleteObject(s().byTag(tag));
    });
    // Makes the main window the current one again, so that the callback works on it and not on a
    // window left by the previous round.
    gfx::figure(hwin);
    if (std::string(name) == "preparejob")
      WGB_savejob(Value(), Value());
    else
      SIM_batch(Value(), Value());
    EXPECT_EQ(during, "watch");
    EXPECT_EQ(gfx::get(hwin, "Pointer").toString(), "arrow");
    // The registry outlives the test, so the name is taken out again before other tests could call
    // it.
    rt::Registry::remove(name);
  }
}

}  // namespace
