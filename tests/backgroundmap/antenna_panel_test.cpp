// The antenna panel in the main-window stand-in: its layout, and loading, deleting and showing
// antennas through the workspace's and the GUI options' undo stores.
#include "backgroundmap/antennas/antenna_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panels_fixture.h"
#include "vokutils/filedialogs.h"
#include "vokutils/layout.h"

namespace {

using gfx::Handle;
using panelstest::PanelsTest;
using rt::Value;
using V = std::vector<double>;

// Builds the antenna panel on top of what PanelsTest sets up. The controls get their positions
// only through mw->layout(), so that call has to follow define_antenna before a test reads a
// position.
class AntennaPanelTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    pelmora::define_antenna(C, mw->controlColumn());
    mw->layout();
  }
  std::string antennas(int n) const {
    // Row k reads "1000k 2000 3 10k 500 4", so the x value alone tells which row is meant:
    // antennas(2) has x values 1000 and 2000. The tests below identify surviving rows by that
    // column.
    std::string t;
    for (int k = 1; k <= n; ++k)
      t += std::to_string(1000 * k) + " 2000 3 " + std::to_string(10 * k) + " 500 4\n";
    return t;
  }
  // Both answers are queued before the click, because the dialogs are asked while the click is
  // being handled: first the format reminder, then the file choice.
  void load(const std::string& path) {
    s->answer(gfx::DialogKind::Warning, Value("OK"));
    s->answer(gfx::DialogKind::FileOpen, Value(path));
    gfx::click(button("Load"));
  }
  // Reads the workspace afresh on every call, so the same expression can be checked before and
  // after an undo.
  V column1() const {
    const Value t = workspace().field("antennadata");
    V x;
    for (std::size_t r = 0; r < t.rows(); ++r) x.push_back(t.numAt0(r));
    return x;
  }
  double margin(const char* name) const { return C.field(name).scalarValue(); }
};

TEST_F(AntennaPanelTest, ControlsTagsTooltipsAndLayout) {
  const Handle frame = tagged("antennaframe");
  EXPECT_EQ(gfx::get(gfx::getappdata(frame, "titlehandle").scalarValue(), "String").toString(),
            "GSM antenna locations");
  const Handle list = tagged("listantenna"), sector = tagged("sectorantenna");
  const Handle load = button("Load"), del = button("Delete"), show = tagged("antennashow");
  // Max 2 lets the antenna list hold several selected rows, which Delete works on; Max 1 limits
  // the sector list to one.
  EXPECT_EQ(gfx::get(list, "Max").scalarValue(), 2);
  EXPECT_EQ(gfx::get(sector, "Max").scalarValue(), 1);
  EXPECT_EQ(gfx::get(load, "TooltipString").toString(), "Load antenna locations from ASCII file");
  EXPECT_EQ(gfx::get(del, "TooltipString").toString(), "Delete selected antenna locations");
  EXPECT_EQ(gfx::get(show, "TooltipString").toString(), "Visualize antenna sectors");
  EXPECT_EQ(gfx::get(show, "Style").toString(), "checkbox");
  EXPECT_EQ(gfx::get(show, "String").toString(), "Show");
  // The outer frame's options.
  const Handle outer = gfx::getappdata(frame, "parenthandle").scalarValue();
  // (a stacked column keeps its children's ranks negated)
  EXPECT_EQ(gfx::getappdata(outer, "rank").scalarValue(), -2.1);
  EXPECT_EQ(gfx::getappdata(outer, "minmarges").toDoubles(), (V{2, 2, 2, 2}));

  const double L = margin("LMARGE"), R = margin("RMARGE"), T = margin("TMARGE"),
               B = margin("BMARGE"), Vm = margin("VMARGE");
  double w = 0, h = 0;
  // The three controls share one size, the largest width and the largest height that getuicpos
  // reports among them.
  for (Handle b : {load, del, show}) {
    w = std::max(w, pelmora::getuicpos(b).numAt0(2));
    h = std::max(h, pelmora::getuicpos(b).numAt0(3));
  }
  const V pl = pos(list), ps = pos(sector), pload = pos(load), pdel = pos(del), pshow = pos(show);
  for (const V& p : {pload, pdel, pshow}) {
    EXPECT_DOUBLE_EQ(p[0], pdel[0]);
    EXPECT_DOUBLE_EQ(p[2], w);
    EXPECT_DOUBLE_EQ(p[3], h);
  }
  // From bottom to top the column is Delete, Load, Show, with one button height plus VMARGE
  // between lower edges.
  EXPECT_DOUBLE_EQ(pload[1], pdel[1] + Vm + h);
  EXPECT_DOUBLE_EQ(pshow[1], pload[1] + Vm + h);
  EXPECT_DOUBLE_EQ(pl[3], 70);
  EXPECT_DOUBLE_EQ(ps[3], 70);
  EXPECT_DOUBLE_EQ(pl[1], ps[1] + 70 + Vm);
  EXPECT_DOUBLE_EQ(pl[0], ps[0]);
  EXPECT_DOUBLE_EQ(pl[0] + pl[2], pdel[0] + w);  // the antenna list spans the width
  // The sector list ends left of the button column (its width is -3 RMARGE - w).
  EXPECT_DOUBLE_EQ(ps[0] + ps[2], pdel[0] + L - 2 * R);
  EXPECT_DOUBLE_EQ(ps[1], pdel[1]);  // the frame is as high as the two lists need
  // Inner height fixed: the frame's pixel height is that plus its margins.
  const V mm = gfx::getappdata(frame, "minmarges").toDoubles();
  EXPECT_DOUBLE_EQ(gfx::getappdata(frame, "pixelsize").toDoubles()[1],
                   T + 70 + Vm + 70 + B + mm[1] + mm[3]);

  // A disabled panel keeps Show usable.
  gfx::setappdata(frame, "enable", Value(0));
  // The enable flag is only stored data until the next layout, which carries it over to the
  // controls; the states are read after that.
  mw->layout();
  EXPECT_EQ(gfx::get(show, "Enable").toString(), "on");
  EXPECT_EQ(gfx::get(load, "Enable").toString(), "off");
  EXPECT_EQ(gfx::get(list, "Enable").toString(), "off");
}

TEST_F(AntennaPanelTest, LoadRemindsOfTheFormatAsksForTheFileAndStoresOneStep) {
  const std::string p = file("one.ant", antennas(3));
  load(p);
  const auto& asked = s->dialogsAsked();
  // Stops the test here if a dialog is missing, since asked[0] and asked[1] are indexed below.
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, gfx::DialogKind::Warning);
  EXPECT_EQ(asked[0].title, "File format reminder message");
  EXPECT_EQ(asked[0].text,
            (std::vector<std::string>{
                "FORMAT for GSM antenna input file", "", "Column 1: x-coordinate",
                "Column 2: y-coordinate", "Column 3: number of sectors [integer]",
                "Column 4: start angle of first sector [0 - 360o]", "Column 5: step size [m]",
                "Column 6: maximum number of steps [integer]"}));
  EXPECT_EQ(asked[1].kind, gfx::DialogKind::FileOpen);
  EXPECT_EQ(asked[1].title, "Select GSM antenna input file");
  EXPECT_EQ(pelmora::defaultpath(129), filesDir());  // the antenna directory remembers it
  EXPECT_EQ(column1(), (V{1000, 2000, 3000}));
  EXPECT_EQ(workspace().field("antennadata").cols(), 6u);
  // The step, the time of change after the save in the same group, the path shown.
  EXPECT_EQ(mw->labels(), (std::vector<std::string>{"import GSM antenna input file", ""}));
  EXPECT_EQ(mw->groups()[0], mw->groups()[1]);
  // 733000.5 is the time of change the workspace starts with; the undo below has to bring exactly
  // this number back.
  EXPECT_NE(workspace().field("timeofchange").scalarValue(), 733000.5);
  const auto shown = nettest::MainWindowStub::shownFields(mw->lastShown);
  // Searches for the field instead of comparing the whole list, so other fields may be refreshed
  // along with it.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "antennadata"), shown.end());
  // One undo removes both.
  mw->undo();
  EXPECT_TRUE(workspace().field("antennadata").isEmpty());
  EXPECT_EQ(workspace().field("timeofchange").scalarValue(), 733000.5);
}

TEST_F(AntennaPanelTest, LoadingTwiceAndUndoingOnceGivesTheFirstTableBack) {
  load(file("a.ant", antennas(2)));
  load(file("b.ant", antennas(5)));
  EXPECT_EQ(column1().size(), 5u);
  // Three entries, not four: the time of change (the empty label) is recorded with the first
  // change after the save, and the second load adds just its own step.
  EXPECT_EQ(mw->labels(), (std::vector<std::string>{"import GSM antenna input file", "",
                                                    "import GSM antenna input file"}));
  mw->undo();
  EXPECT_EQ(column1(), (V{1000, 2000}));
}

TEST_F(AntennaPanelTest, CancelledDialogChangesNothing) {
  s->answer(gfx::DialogKind::Warning, Value("OK"));
  // An empty Value as the answer stands for a cancelled file dialog. The reminder has been
  // answered by then, so two dialogs are counted although nothing is stored or refreshed.
  s->answer(gfx::DialogKind::FileOpen, Value());
  gfx::click(button("Load"));
  EXPECT_EQ(s->dialogsAsked().size(), 2u);
  EXPECT_TRUE(mw->labels().empty());
  EXPECT_EQ(mw->shows, 0);
}

TEST_F(AntennaPanelTest, DeleteRemovesTheSelectedAntennas) {
  load(file("five.ant", antennas(5)));
  // The load has already left steps of its own, so the click without a selection is checked
  // against this count and not against zero.
  const std::size_t steps = mw->labels().size();
  const Handle list = tagged("listantenna");
  gfx::set(list, "String", Value::cellstr({"1", "2", "3", "4", "5"}));
  // No selection: nothing happens.
  gfx::set(list, "Value", Value());
  gfx::click(button("Delete"));
  EXPECT_EQ(mw->labels().size(), steps);
  gfx::set(list, "Value", Value::row({2, 4}));
  gfx::click(button("Delete"));
  // Selected rows count from 1: taking 2 and 4 out of 1000 to 5000 leaves 1000, 3000 and 5000 in
  // their old order.
  EXPECT_EQ(column1(), (V{1000, 3000, 5000}));
  EXPECT_EQ(workspace().field("antennadata").cols(), 6u);
  EXPECT_EQ(mw->labels().back(), "delete GSM antenna locations");
  mw->undo();
  // One undo takes back the deletion alone; the five loaded rows stay.
  EXPECT_EQ(column1().size(), 5u);
}

TEST_F(AntennaPanelTest, DeleteAfterASaveRecordsTheTimeOfChangeInItsGroup) {
  // The record read from the figure is changed as a local value, so the new ud has to go back into
  // rec and rec back into UserData before the panel can see it.
  Value rec = gfx::get(mw->fig, "UserData");
  Value ud = rec.field("ud");
  ud = pelmora::voksubsasgn(ud, {rt::Subscript::field("antennadata")},
                            Value::matrix({{1, 2, 3, 0, 500, 4}, {5, 6, 3, 0, 500, 4}}));
  rec.setField("ud", ud);
  gfx::set(mw->fig, "UserData", rec);
  gfx::set(tagged("listantenna"), "Value", Value(1));
  gfx::click(button("Delete"));
  const auto labels = mw->labels();
  // The direct assignment above counts as the first step and brings no time of change with it. The
  // deletion is therefore the first change made through the panel, and adds two entries in one
  // group.
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[1], "delete GSM antenna locations");
  EXPECT_EQ(labels[2], "");
  EXPECT_EQ(mw->groups()[1], mw->groups()[2]);
  mw->undo();
  // Both rows are back, because the undo stops at the group of the deletion and leaves the direct
  // assignment in place.
  EXPECT_EQ(workspace().field("antennadata").rows(), 2u);
  EXPECT_EQ(workspace().field("timeofchange").scalarValue(), 733000.5);
}

TEST_F(AntennaPanelTest, ShowWritesTheOptionAndListsAskForTheAntennaRefresh) {
  const Handle show = tagged("antennashow");
  // Starts from checked, since a click toggles the box: the first click has to give 0 and the
  // second 1.
  gfx::set(show, "Value", Value(1));
  gfx::click(show);  // unchecks
  EXPECT_EQ(mw->guiOptions().field("antennashow").scalarValue(), 0);
  gfx::click(show);
  EXPECT_EQ(mw->guiOptions().field("antennashow").scalarValue(), 1);
  const Value h = mw->guiStore().field("undoredodata").field("history");
  ASSERT_EQ(h.numel(), 2u);
  EXPECT_EQ(h.field("menustring", 1).toString(), "");
  // Different groups make the two clicks separately undoable. The field index counts from 1.
  EXPECT_NE(h.field("groupID", 1).scalarValue(), h.field("groupID", 2).scalarValue());
  EXPECT_EQ(mw->guiShows, 2);
  EXPECT_EQ(nettest::MainWindowStub::shownFields(mw->guiLastShown),
            (std::vector<std::string>{"antennashow"}));
  EXPECT_TRUE(mw->labels().empty());  // the workspace is not touched

  for (const char* tag : {"listantenna", "sectorantenna"}) {
    SCOPED_TRACE(tag);
    // Emptied for each list, so that the comparison below proves exactly one update request per
    // selection.
    mw->updates.clear();
    gfx::set(tagged(tag), "String", Value::cellstr({"a", "b"}));
    gfx::selectRows(tagged(tag), {1});
    EXPECT_EQ(mw->updates, (std::vector<std::vector<std::string>>{{"antenna"}}));
  }
}

}  // namespace
