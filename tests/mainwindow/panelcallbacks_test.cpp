// The callbacks of the panels' input fields on the running main window: typed fields of the
// parameters and assignment options, the background-map file and its setup window, the display
// mode and the background map switch.
#include "mainwindow/panels/panelcallbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/events.h"
#include "kit/undo_history.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/panels/panelblocks.h"
#include "mainwindow/viewer_fixture.h"
#include "mainwindow/workspace/close_question.h"
#include "mainwindow/workspace/workspace.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "network/workspace_store.h"
#include "runtime/dates.h"
#include "runtime/error.h"
#include "runtime/matfile.h"
#include "runtime/substruct.h"
#include "vokutils/undo.h"

namespace {

using rt::Value;

// Tests call start() first, because undo(), option() and boundButton() work on hwin, which is 0
// until then. The workspace and its undo history are in the ud field of the window's record, while
// the display options are in separate application data. That split lets the tests tell an undoable
// change from a mere option.
class PanelCallbacksTest : public mwtest::ViewerTest {
 protected:
  gfx::Handle start(double edition = 3) {
    hwin = startViewer(edition);
    return hwin;
  }
  Value history() { return testkit::undoHistory(mainRecord().field("ud")); }
  std::vector<std::string> labels() { return testkit::undoLabels(mainRecord().field("ud")); }
  std::vector<double> groups() { return testkit::undoGroups(mainRecord().field("ud")); }
  // Taken as n before an action, this count is also the zero-based index of the first step the
  // action adds, which is why the tests look at labels()[n].
  std::size_t steps() { return history().numel(); }
  // Takes back the last group, which can be more than one step, and writes the record to the
  // window. It calls no refresh, so the tests look at stored values afterwards and not at the text
  // in the fields.
  void undo() {
    Value rec = mainRecord();
    rec.setField("ud", pelmora::vokundo(rec.field("ud")));
    gfx::set(hwin, "UserData", rec);
  }
  Value siminput(const char* name) { return workspace().field("siminput").field(name); }
  Value option(const char* name) {
    return gfx::getappdata(hwin, "undodata").field("data").field(name);
  }
  std::string shown(const char* tag) { return gfx::get(s().byTag(tag), "String").toString(); }
  // The lines the callback printed after `from`.
  std::vector<std::string> linesFrom(std::size_t from) {
    // min keeps the start inside the list: with fewer than `from` lines the result is empty
    // instead of a range that begins past the end.
    const auto all = s().lines();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }
  // Whether closing now would ask the save question (no answer is scripted, so an asked
  // question ends check_exit at once).
  bool closeWouldAsk() {
    try {
      // A result of 0 without a question means that closing may go ahead. The failure text is
      // checked below as well, so another unanswered dialog is reported and does not pass for the
      // save question.
      EXPECT_EQ(pelmora::check_exit(), 0);
      return false;
    } catch (const gfx::ScriptFailure& e) {
      EXPECT_NE(std::string(e.what()).find("Close workspace"), std::string::npos) << e.what();
      return true;
    }
  }
  // The push button whose callback is bound to `name`.
  gfx::Handle boundButton(const std::string& name) {
    for (gfx::Handle h : gfx::findobj({Value(hwin), Value("Style"), Value("pushbutton")}))
      if (mwtest::boundTo(gfx::get(h, "Callback")).first == name) return h;
    // This records a failure without stopping the test, and the caller goes on with handle 0.
    ADD_FAILURE() << "no button bound to " << name;
    return 0;
  }

  gfx::Handle hwin = 0;
};

TEST_F(PanelCallbacksTest, TheFieldsAreBoundToRegisteredCallbacks) {
  start(1);
  for (const char* name :
       {"parsefield", "parsesimopt", "dxfdata_set", "dxfdata_mod", "dxfdata_show", "displaymode"})
    EXPECT_TRUE(rt::Registry::has(name)) << name;
  EXPECT_EQ(mwtest::boundTo(gfx::get(s().byTag("maxiter"), "Callback")).first, "parsefield");
  EXPECT_EQ(mwtest::boundTo(gfx::get(s().byTag("dxf_file"), "Callback")).first, "dxfdata_set");
}

TEST_F(PanelCallbacksTest, TypingTheShownValueStillMakesAStep) {
  start();
  const std::string before = shown("stdlocerr");
  ASSERT_EQ(before, "300.00");
  const std::size_t n = steps();
  const std::size_t from = s().lines().size();
  gfx::editText(s().byTag("stdlocerr"), before);
  // More than n, not exactly n + 1, because the first change after a save also records the change
  // time as a step of its own.
  ASSERT_GT(steps(), n);
  EXPECT_EQ(labels()[n], "Change field stdlocerr");
  EXPECT_EQ(siminput("stdlocerr").scalarValue(), 300);
  EXPECT_EQ(shown("stdlocerr"), "300.00");
  const auto out = linesFrom(from);
  // A name and its value are printed on separate lines, so the value is found one line after the
  // heading.
  const auto at = [&](const std::string& l) { return std::find(out.begin(), out.end(), l); };
  ASSERT_NE(at("val ="), out.end());
  EXPECT_EQ(*(at("val =") + 1), "300");
  ASSERT_NE(at("ok ="), out.end());
  EXPECT_EQ(*(at("ok =") + 1), "1");
}

TEST_F(PanelCallbacksTest, ARefusedEntryPrintsValAndOkAndMakesNoStep) {
  start();
  // The cases include negative numbers, 61 where 60 is stored, and letters. kept and shownAfter
  // are the same stored value as a number and as display text, for example 0.8 and 0.80.
  const struct {
    const char* tag;
    const char* text;
    double kept;
    const char* shownAfter;
  } cases[] = {{"stdlocerr", "-1", 300, "300.00"},
               {"simduration", "61", 60, "60"},
               {"minrange", "-5", 1500, "1500.00"},
               {"probGSM", "", 0.8, "0.80"},
               {"maxgap", "abc", 50, "50.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " '" + c.text + "'");
    const std::size_t n = steps();
    // Compared after the edit, because a refused entry must not count as a change to the workspace
    // either.
    const double change = workspace().field("timeofchange").scalarValue();
    const std::size_t from = s().lines().size();
    gfx::editText(s().byTag(c.tag), c.text);
    EXPECT_EQ(steps(), n);
    EXPECT_EQ(siminput(c.tag).scalarValue(), c.kept);
    EXPECT_EQ(workspace().field("timeofchange").scalarValue(), change);
    // The refused text does not stay in the field: after typing 61 it shows 60 again.
    EXPECT_EQ(shown(c.tag), c.shownAfter);
    const auto out = linesFrom(from);
    const auto ok = std::find(out.begin(), out.end(), "ok =");
    ASSERT_NE(std::find(out.begin(), out.end(), "val ="), out.end());
    ASSERT_NE(ok, out.end());
    ASSERT_NE(ok + 1, out.end());
    EXPECT_EQ(*(ok + 1), "0");
  }
  EXPECT_FALSE(closeWouldAsk());
}

TEST_F(PanelCallbacksTest, TheFirstEditAfterASaveJoinsTheChangeTimeAndOneUndoRemovesBoth) {
  start();
  // The answer has to be queued before save_data asks for the file name. The save gives the test
  // its starting point, a workspace that can be closed without a question.
  s().answer(gfx::DialogKind::FileSave, Value((dir_ / "mine.wrk").string()));
  ASSERT_EQ(pelmora::save_data(), 1);
  ASSERT_FALSE(closeWouldAsk());
  const std::size_t n = steps();
  gfx::editText(s().byTag("maxlocerr"), "900");
  // One edit, two steps: the field at index n and the change time at n + 1. They share a group, so
  // they can only be undone together.
  ASSERT_EQ(steps(), n + 2);
  EXPECT_EQ(labels()[n], "Change field maxlocerr");
  EXPECT_EQ(groups()[n], groups()[n + 1]);
  EXPECT_EQ(siminput("maxlocerr").scalarValue(), 900);
  EXPECT_TRUE(closeWouldAsk());
  // A second edit records no further change time.
  gfx::editText(s().byTag("maxgap"), "60");
  EXPECT_EQ(steps(), n + 3);
  // This undo takes back only the maxgap step at n + 2. The next one takes steps n and n + 1
  // together, so maxlocerr returns to 800 and the workspace counts as saved again.
  undo();
  EXPECT_EQ(siminput("maxgap").scalarValue(), 50);
  undo();
  EXPECT_EQ(siminput("maxlocerr").scalarValue(), 800);
  EXPECT_FALSE(closeWouldAsk());
}

TEST_F(PanelCallbacksTest, TheDetectionMethodPopupStoresTheRowText) {
  start();
  const std::size_t n = steps();
  // The stored value is the text of the row and not its number: row 2 gives area_based, and row 3
  // below gives area_approx.
  gfx::selectRows(s().byTag("detectmethod"), {2});
  EXPECT_EQ(siminput("detectmethod").toString(), "area_based");
  ASSERT_GT(steps(), n);
  EXPECT_EQ(labels()[n], "Change field detectmethod");
  // The refresh enables the field of the chosen method.
  EXPECT_EQ(gfx::getappdata(s().byTag("minsectors"), "enable").scalarValue(), 1);
  EXPECT_EQ(gfx::getappdata(s().byTag("minrange"), "enable").scalarValue(), 0);
  gfx::selectRows(s().byTag("detectmethod"), {3});
  EXPECT_EQ(siminput("detectmethod").toString(), "area_approx");
}

TEST_F(PanelCallbacksTest, TheDisplayModePopupStoresTheRowWithoutPadding) {
  start();
  const std::size_t n = steps();
  const gfx::Handle popup = s().byTag("displaymode");
  // Padded rows as a character matrix gives them.
  gfx::set(popup, "String", constants().field("DISPMODE").field("str"));
  gfx::selectRows(popup, {2});
  // A character matrix pads its rows to one width with blanks, and these must not end up in the
  // stored mode. The mode is a display option, so no step is added and closing still asks nothing.
  EXPECT_EQ(option("displaymode").toString(), "network + flows");
  EXPECT_EQ(steps(), n);
  EXPECT_FALSE(closeWouldAsk());
}

TEST_F(PanelCallbacksTest, TheBackgroundMapSwitchIsAnOptionOnly) {
  start();
  const std::size_t n = steps();
  const gfx::Handle box = s().byTag("dxf_show");
  // Asserted first because the clicks toggle from this value: 1, then 0, then 1 again.
  ASSERT_EQ(option("geoshow").scalarValue(), 1);
  gfx::click(box);
  EXPECT_EQ(option("geoshow").scalarValue(), 0);
  gfx::click(box);
  EXPECT_EQ(option("geoshow").scalarValue(), 1);
  EXPECT_EQ(steps(), n);
  EXPECT_FALSE(closeWouldAsk());
}

TEST_F(PanelCallbacksTest, EditionOneStoresTheAssignmentOptions) {
  start(1);
  // Stored before n is read, so this preparation is not counted as a step of the edit. With all
  // four options filled in, the test can also show that editing maxiter leaves maxdim at 5.
  pelmora::store_workspace(hwin, {rt::Subscript::field("network"), rt::Subscript::field("Option")},
                           Value::record({{"maxiter", Value(10)},
                                          {"mindg", Value(0.001)},
                                          {"maxdim", Value(5)},
                                          {"maxboomiter", Value(3)}}),
                           "setup");
  ASSERT_EQ(shown("maxiter"), "10");
  const std::size_t n = steps();
  gfx::editText(s().byTag("maxiter"), "25");
  ASSERT_GT(steps(), n);
  EXPECT_EQ(labels()[n], "Change field maxiter");
  const Value opt = workspace().field("network").field("Option");
  EXPECT_EQ(opt.field("maxiter").scalarValue(), 25);
  EXPECT_EQ(opt.field("maxdim").scalarValue(), 5);
  EXPECT_EQ(shown("maxiter"), "25");
  const std::size_t m = steps();
  gfx::editText(s().byTag("maxdim"), "-2");
  EXPECT_EQ(steps(), m);
}

TEST_F(PanelCallbacksTest, TheBackgroundMapFileFieldStoresTheName) {
  start();
  ASSERT_FALSE(closeWouldAsk());
  const std::size_t n = steps();
  const std::string before = workspace().field("dxf_config").toString();
  // "?" opens the file dialog; cancelling it is a refused entry.
  s().answer(gfx::DialogKind::FileSave, Value());
  gfx::editText(s().byTag("dxf_file"), "?");
  // An answer that has been used up shows that the dialog really opened. Without this check, an
  // ignored "?" would look the same as a cancelled one.
  EXPECT_EQ(s().answersLeft(), 0u);
  EXPECT_EQ(steps(), n);
  EXPECT_EQ(workspace().field("dxf_config").toString(), before);
  gfx::editText(s().byTag("dxf_file"), "streets.top");
  ASSERT_GT(steps(), n);
  EXPECT_EQ(labels()[n], "Modify Background layer");
  // The name is stored as typed, although there is no such file; only the refresh that follows
  // notices that.
  EXPECT_EQ(workspace().field("dxf_config").toString(), "streets.top");
  EXPECT_EQ(shown("dxf_file"), "streets.top");
  // The file does not exist: the refresh says so and leaves the map out.
  const auto out = s().lines();
  EXPECT_NE(std::find(out.begin(), out.end(), "Geography file streets.top not found"), out.end());
  EXPECT_TRUE(closeWouldAsk());
  undo();
  EXPECT_NE(workspace().field("dxf_config").toString(), "streets.top");
}

class PanelCallbacksSetupWindow : public PanelCallbacksTest {
 protected:
  // A stand-in for the setup window: records the file it is opened on, runs `meanwhile` as
  // events while it is open and gives back `result`.
  void setupWindow(const std::string& result, std::function<void()> meanwhile = {}) {
    // The lambda captures this, so the entry must not outlive the fixture. Adding it again under
    // the same name puts a new result in place, which the first test below relies on for its
    // second round.
    rt::Registry::add("dxfview", -1, 1, [this, result, meanwhile](const rt::ValueList& a, int) {
      opened.push_back(a.empty() ? Value() : a[0]);
      if (meanwhile) meanwhile();
      return rt::ValueList{Value(result)};
    });
  }
  void TearDown() override {
    rt::Registry::remove("dxfview");
    PanelCallbacksTest::TearDown();
  }
  std::vector<Value> opened;
};

TEST_F(PanelCallbacksSetupWindow, AChosenFileIsOneStepAndNoneStoresNothing) {
  start();
  const std::string current = workspace().field("dxf_config").toString();
  setupWindow("");
  const std::size_t n = steps();
  // This round goes through the button and so covers its binding as well; the second round calls
  // the callback directly.
  gfx::click(boundButton("dxfdata_mod"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString(), current);
  EXPECT_EQ(steps(), n);
  EXPECT_FALSE(closeWouldAsk());

  setupWindow("roads.top");
  pelmora::dxfdata_mod(Value(), Value());
  EXPECT_EQ(workspace().field("dxf_config").toString(), "roads.top");
  // n is still the count from before the first round, which added nothing. The two new steps are
  // the file name and the change time, and one undo removes both.
  ASSERT_EQ(steps(), n + 2);
  EXPECT_EQ(labels()[n], "Modify Background layer");
  EXPECT_EQ(groups()[n], groups()[n + 1]);
  EXPECT_TRUE(closeWouldAsk());
  undo();
  EXPECT_EQ(workspace().field("dxf_config").toString(), current);
}

TEST_F(PanelCallbacksSetupWindow, AWorkspaceOpenedMeanwhileReceivesTheFile) {
  start();
  // A workspace on disk that differs from the one open now.
  Value other = pelmora::emptyud(rt::now());
  // locked 1 and stdlocerr 123 mark this workspace, so the checks at the end can tell which one
  // received the file name.
  other.setField("locked", Value(1));
  Value si = other.field("siminput");
  si.setField("stdlocerr", Value(123));
  other.setField("siminput", si);
  const std::string file = (dir_ / "other.wrk").string();
  rt::saveMat(file, {{"ud", other}});
  s().answer(gfx::DialogKind::FileOpen, Value(file));
  setupWindow("roads.top", [] { pelmora::load_data(1); });
  pelmora::dxfdata_mod(Value(), Value());
  EXPECT_EQ(mainRecord().field("currentfilename").toString(), file);
  // The file name has to go into the workspace that is open when the window closes. If the
  // callback stored a record read before that, the old workspace would come back and locked 1 and
  // stdlocerr 123 would be lost.
  EXPECT_EQ(workspace().field("dxf_config").toString(), "roads.top");
  EXPECT_EQ(workspace().field("locked").scalarValue(), 1);
  EXPECT_EQ(siminput("stdlocerr").scalarValue(), 123);
  // A step without a label can follow the file step, so in that case the label before the last one
  // is compared.
  EXPECT_EQ(labels().back().empty() ? labels()[labels().size() - 2] : labels().back(),
            "Modify Background layer");
}

TEST_F(PanelCallbacksTest, AFailingRedrawKeepsTheRecordOfTheWindow) {
  start();
  // Makes the refresh after the edit fail, to see what remains of an entry that was itself
  // acceptable.
  pelmora::setRefreshPart("siminput",
                          [](pelmora::RefreshContext&) { throw rt::Error("redraw failed"); });
  const std::size_t n = steps();
  gfx::editText(s().byTag("mu_call"), "4");
  // Cleared before the checks, because the part is held by name outside the fixture and would go
  // on failing in later refreshes.
  pelmora::setRefreshPart("siminput", {});
  // An edit whose redraw fails is not kept: no step is added and mu_call still reads 2 instead of
  // 4. The error does not leave editText either; it ends up among the printed lines.
  EXPECT_EQ(steps(), n);
  EXPECT_EQ(siminput("mu_call").scalarValue(), 2);
  const auto out = s().lines();
  EXPECT_NE(std::find_if(
                out.begin(), out.end(),
                [](const std::string& l) { return l.find("redraw failed") != std::string::npos; }),
            out.end());
}

}  // namespace
