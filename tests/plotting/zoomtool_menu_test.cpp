// The installed zoom tool: its menu, record, callbacks and the operations of its items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "plotting/register.h"
#include "plotting/zoom_fixture.h"
#include "plotting/zoomtool.h"
#include "runtime/format.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"

namespace {

using gfx::Handle;
using rt::Value;
using zoomtest::history;

// Returns the limits as x0, x1, y0, y1, the column order of a ZmHistory row, so a view and a
// history row can be compared with the same four numbers.
std::vector<double> lims(Handle ax) {
  const Value x = gfx::get(ax, "XLim"), y = gfx::get(ax, "YLim");
  return {x.numAt0(0), x.numAt0(1), y.numAt0(0), y.numAt0(1)};
}

// Flattens a matrix row by row. Values are stored column by column, so element (r, c) sits at c *
// rows + r: in a history of two rows, the second row starts at index 1 and goes on at index 3.
std::vector<double> rows(const Value& m) {
  std::vector<double> out;
  for (std::size_t r = 0; r < m.rows(); ++r)
    for (std::size_t c = 0; c < m.cols(); ++c) out.push_back(m.numAt0(c * m.rows() + r));
  return out;
}

// Lists item labels in the order they were added. The children come newest first, hence the
// reverse walk. A start position past the end is cut to the size and gives an empty list, so a
// missing item shows as a failed comparison and not as an invalid range.
std::vector<std::string> labels(Handle menu, std::size_t from = 0) {
  std::vector<std::string> out;
  auto kids = gfx::allChildren(menu);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    out.push_back(gfx::get(*it, "Label").toString());
  return std::vector<std::string>(out.begin() + std::min(from, out.size()), out.end());
}

// Gives each test a figure with one axes, not yet fitted with the tool, and commands that log
// their calls. Tests install the tool themselves because the options differ and some need state
// set beforehand.
class ZoomtoolMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::registerLayersUpTo<testkit::Layer::Plotting>();
    // Each command logs its name without the nine characters of "zoomtest_", so calls_ reads
    // "shift", "scale" in the order they ran. The log is held by address, which ties these
    // commands to the life of the fixture.
    for (const auto& [name, log] :
         {std::pair<const char*, std::vector<std::string>*>{"zoomtest_scale", &calls_},
          {"zoomtest_shift", &calls_},
          {"zoomtest_resize", &calls_}})
      rt::Registry::add(name, -1, 0, [log, n = std::string(name)](const rt::ValueList&, int) {
        log->push_back(n.substr(9));
        return rt::ValueList{};
      });
    fig_ = gfx::figure(
        {Value("Units"), Value("pixels"), Value("Position"), Value::row({0, 0, 600, 600})});
    ax_ = gfx::axes({Value("Parent"), Value(fig_), Value("Units"), Value("pixels"),
                     Value("Position"), Value::row({10, 10, 400, 200})});
    // The data spans 0 to 10 by 0 to 5 while the view starts at 0 to 100 both ways, so a fit to
    // the data is clearly different from the starting view.
    gfx::line({Value("Parent"), Value(ax_), Value("XData"), Value::row({0, 10}), Value("YData"),
               Value::row({0, 5})});
    set(0, 100, 0, 100);
  }
  // The registry outlives the fixture and the logging commands point into calls_, so they have to
  // go before the fixture is destroyed.
  void TearDown() override {
    for (const char* n :
         {"zoomtool", "plot_net", "zoomtest_scale", "zoomtest_shift", "zoomtest_resize", "rbline"})
      rt::Registry::remove(n);
  }
  // Changes the view behind the tool's back: the limits move but no history row is added. Tests
  // use this to play a change made outside the tool.
  void set(double x0, double x1, double y0, double y1) {
    gfx::set(ax_, "XLim", Value::row({x0, x1}));
    gfx::set(ax_, "YLim", Value::row({y0, y1}));
  }
  // Runs action 1 and returns the handle of the new menu. The fixture's axes is filled in only if
  // the options name none.
  Handle install(Value opt = Value::record({})) {
    if (!opt.isField("axes")) opt.setField("axes", Value(ax_));
    return rt::Registry::feval("zoomtool", {Value(1), opt}, 1)[0].scalarValue();
  }
  // Goes through the item's own callback, so the link from label to action is tested along with
  // the action.
  void choose(Handle menu, const std::string& label) { gfx::chooseMenu(s_.menu(menu, {label})); }

  gfxkit::Session s_;
  Handle fig_ = 0, ax_ = 0;
  std::vector<std::string> calls_;
};

TEST_F(ZoomtoolMenu, InstallationBuildsMenuRecordAndCallbacks) {
  const Handle menu = install();
  EXPECT_EQ(gfx::get(menu, "Label").toString(), "Zoom");
  EXPECT_EQ(gfx::get(menu, "Visible").toString(), "on");
  EXPECT_EQ(labels(menu),
            (std::vector<std::string>{"Back", "Maximise", "Maximise_X", "Maximise_Y",
                                      "Clear History", "Keep", "Zoom out (20%)", "Zoom out (40%)",
                                      "Zoom out (200%)", "Zoom out (400%)"}));
  // The separator marks the start of the zoom-out group, so just its first item carries one.
  EXPECT_EQ(gfx::get(s_.menu(menu, {"Zoom out (20%)"}), "Separator").toString(), "on");
  EXPECT_EQ(gfx::get(s_.menu(menu, {"Zoom out (40%)"}), "Separator").toString(), "off");
  const Value zm = pelmora::getzoomdata(Value(ax_));
  EXPECT_EQ(zm.fieldNames(),
            (std::vector<std::string>{"boxcolor", "wnr", "xtrmenu", "ZmAx", "ZmW", "ZmHistory",
                                      "MainMenu", "parent", "xgca", "ygca", "CallbackScale",
                                      "CallbackShift", "leftclick", "fa_zoom"}));
  // The view at installation becomes the first history row, which gives Back a place to return to.
  EXPECT_EQ(rows(zm.field("ZmHistory")), (std::vector<double>{0, 100, 0, 100}));
  EXPECT_EQ(zm.field("MainMenu").scalarValue(), menu);
  EXPECT_EQ(zm.field("parent").toString(), "axes");
  EXPECT_EQ(zm.field("CallbackScale").toString(), "");
  EXPECT_EQ(zm.field("fa_zoom").scalarValue(), 0);
  EXPECT_EQ(gfx::getappdata(fig_, "zoomdata").numel(), 1u);
  // The callback is a cell of function and axes handle, so the cleanup knows which axes it is for
  // even when a figure holds several.
  const Value del = gfx::get(ax_, "DeleteFcn");
  ASSERT_TRUE(del.isCell());
  EXPECT_EQ(rt::func2str(del.cellAt0(0)), "uninstallzoom");
  EXPECT_EQ(del.cellAt0(1).scalarValue(), ax_);
  const Value bd = gfx::get(ax_, "ButtonDownFcn");
  ASSERT_TRUE(bd.isCell());
  EXPECT_EQ(rt::func2str(bd.cellAt0(0)), "zoom_mouse");
  EXPECT_EQ(bd.cellAt0(1).scalarValue(), ax_);
  // With the axes as parent, clicks are handled on the axes and the window callback stays free.
  // The resize callback also stays empty, as there is no scale command to run.
  EXPECT_TRUE(gfx::get(fig_, "WindowButtonDownFcn").isEmpty());
  EXPECT_TRUE(gfx::get(fig_, "ResizeFcn").isEmpty());
}

TEST_F(ZoomtoolMenu, WindowParentLabelAndScaleOptions) {
  // Set before the installation, so that the tool finds a callback it has to preserve.
  gfx::set(fig_, "ResizeFcn", Value("zoomtest_resize"));
  const Handle menu = install(Value::record({{"parent", Value("window")},
                                             {"label", Value("View")},
                                             {"visible", Value("off")},
                                             {"scale", Value("zoomtest_scale")}}));
  EXPECT_EQ(gfx::get(menu, "Label").toString(), "View");
  EXPECT_EQ(gfx::get(menu, "Visible").toString(), "off");
  const Value wbd = gfx::get(fig_, "WindowButtonDownFcn");
  ASSERT_TRUE(wbd.isCell());
  EXPECT_EQ(rt::func2str(wbd.cellAt0(0)), "zoom_mouse");
  EXPECT_TRUE(gfx::get(ax_, "ButtonDownFcn").isEmpty());
  gfx::resizeFigure(fig_, 500, 500);
  // The callback that was there runs first, then the scale command.
  EXPECT_EQ(calls_, (std::vector<std::string>{"resize", "scale"}));
  // A second installation replaces menu and record and wraps the resize callback once more.
  calls_.clear();
  // No parent is given this time, so the tool moves from window to axes and must also clear the
  // window's button callback.
  const Handle again = install(Value::record({{"scale", Value("zoomtest_scale")}}));
  EXPECT_FALSE(gfx::ishandle(menu));
  EXPECT_TRUE(gfx::ishandle(again));
  EXPECT_EQ(gfx::getappdata(fig_, "zoomdata").numel(), 1u);
  EXPECT_TRUE(gfx::get(fig_, "WindowButtonDownFcn").isEmpty());
  gfx::resizeFigure(fig_, 400, 400);
  // The first wrapper is itself wrapped, so one resize runs the scale command twice after the
  // original callback.
  EXPECT_EQ(calls_, (std::vector<std::string>{"resize", "scale", "scale"}));
}

TEST_F(ZoomtoolMenu, BackWalksTheHistory) {
  // Back compares the view with the last row. If they differ it returns to that row; if they are
  // equal it drops the row and shows the one before.
  const Handle menu = install();
  const Value A = Value::row({0, 100, 0, 100});
  // [A] with view A: nothing changes.
  choose(menu, "Back");
  EXPECT_EQ(rows(history(ax_)), (std::vector<double>{0, 100, 0, 100}));
  // A view changed outside the tool goes back to A, which is appended.
  set(5, 6, 7, 8);
  choose(menu, "Back");
  EXPECT_EQ(lims(ax_), (std::vector<double>{0, 100, 0, 100}));
  // The view 5 6 7 8 is not in the history, so the last row is restored and added again, which
  // leaves two equal rows.
  EXPECT_EQ(rows(history(ax_)), (std::vector<double>{0, 100, 0, 100, 0, 100, 0, 100}));
  // [A;A] → A and [A].
  choose(menu, "Back");
  EXPECT_EQ(rows(history(ax_)), (std::vector<double>{0, 100, 0, 100}));
  // [A;B;D] with view D → B and [A;B].
  Value zm = pelmora::getzoomdata(Value(ax_));
  // Writes a history straight into the record. The view is then set equal to its last row, so Back
  // has to drop that row and show 1 2 3 4.
  zm.setField("ZmHistory", Value::matrix({{0, 100, 0, 100}, {1, 2, 3, 4}, {5, 6, 7, 8}}));
  pelmora::setzoomdata(zm);
  set(5, 6, 7, 8);
  choose(menu, "Back");
  EXPECT_EQ(lims(ax_), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(rows(history(ax_)), (std::vector<double>{0, 100, 0, 100, 1, 2, 3, 4}));
  // The action number does the same.
  rt::Registry::feval("zoomtool", {Value(3), Value("axes"), Value(ax_)}, 0);
  // The view equals the last row, 1 2 3 4, so action 3 drops it and lands on the first.
  EXPECT_EQ(lims(ax_), (std::vector<double>{0, 100, 0, 100}));
}

TEST_F(ZoomtoolMenu, ZoomOutFactorsAndCommands) {
  const Handle menu = install(
      Value::record({{"scale", Value("zoomtest_scale")}, {"move", Value("zoomtest_shift")}}));
  // Widths expected from a start of 100. Each side gains 18.74, 41.42, 100 or 300, so for 200% the
  // new width is 100 + 2 * 100 = 300.
  struct Case {
    const char* label;
    double width;
  } cases[] = {{"Zoom out (20%)", 137.48},
               {"Zoom out (40%)", 182.84},
               {"Zoom out (200%)", 300},
               {"Zoom out (400%)", 700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    set(0, 100, 0, 100);
    calls_.clear();
    choose(menu, c.label);
    const std::vector<double> l = lims(ax_);
    EXPECT_NEAR(l[1] - l[0], c.width, 1e-9);
    EXPECT_NEAR(l[3] - l[2], c.width, 1e-9);
    // The two limits still add up to 100, so the centre stays at 50 and the view grows evenly on
    // both sides.
    EXPECT_NEAR(l[0] + l[1], 100, 1e-9);
    // The size changes, so both commands run, the shift command before the scale command.
    EXPECT_EQ(calls_, (std::vector<std::string>{"shift", "scale"}));
  }
  set(0, 100, 0, 100);
  choose(menu, "Zoom out (20%)");
  EXPECT_NEAR(lims(ax_)[0], -18.74, 1e-12);
  EXPECT_NEAR(lims(ax_)[1], 118.74, 1e-12);
}

// The chosen axis is fitted to the drawn line, 0 to 10 in x or 0 to 5 in y, and the other keeps
// its limits. Both modes still end as manual.
TEST_F(ZoomtoolMenu, MaximiseOneAxis) {
  const Handle menu = install();
  set(100, 200, 50, 60);
  choose(menu, "Maximise_X");
  EXPECT_EQ(lims(ax_), (std::vector<double>{0, 10, 50, 60}));
  set(100, 200, 50, 60);
  choose(menu, "Maximise_Y");
  EXPECT_EQ(lims(ax_), (std::vector<double>{100, 200, 0, 5}));
  EXPECT_EQ(gfx::get(ax_, "XLimMode").toString(), "manual");
  EXPECT_EQ(gfx::get(ax_, "YLimMode").toString(), "manual");
}

// With automatic limits the view already fits. Maximise then leaves the numbers alone and adds no
// history row, yet it still fixes the limits by switching the mode to manual.
TEST_F(ZoomtoolMenu, MaximiseKeepsAutomaticLimits) {
  gfx::set(ax_, "XLimMode", Value("auto"));
  gfx::set(ax_, "YLimMode", Value("auto"));
  const Handle menu = install();
  const std::vector<double> before = lims(ax_);
  choose(menu, "Maximise");
  EXPECT_EQ(lims(ax_), before);
  EXPECT_EQ(gfx::get(ax_, "XLimMode").toString(), "manual");
  EXPECT_EQ(history(ax_).rows(), 1u);
}

TEST_F(ZoomtoolMenu, KeepAndDump) {
  const Handle menu = install();
  // Three distinct views, so restoring Keep(2) cannot be mistaken for the first or the latest one.
  const std::vector<double> views[] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  for (const auto& v : views) {
    set(v[0], v[1], v[2], v[3]);
    choose(menu, "Keep");
  }
  // Ten standard items, the Dump item that comes with the first Keep, and three kept views make
  // 14.
  EXPECT_EQ(labels(menu).size(), 14u);
  EXPECT_EQ(labels(menu, 10), (std::vector<std::string>{"Dump", "Keep(1)", "Keep(2)", "Keep(3)"}));
  EXPECT_EQ(gfx::get(s_.menu(menu, {"Dump"}), "Separator").toString(), "on");
  choose(menu, "Keep(2)");
  EXPECT_EQ(lims(ax_), (std::vector<double>{5, 6, 7, 8}));
  choose(menu, "Dump");
  EXPECT_EQ(labels(menu).size(), 10u);
  // Dump also sets the counter back to 1, so numbering restarts and the next kept view is Keep(1).
  EXPECT_EQ(pelmora::getzoomdata(Value(ax_)).field("wnr").scalarValue(), 1);
  choose(menu, "Keep");
  EXPECT_EQ(labels(menu, 10), (std::vector<std::string>{"Dump", "Keep(1)"}));
}

TEST_F(ZoomtoolMenu, SyncedAxesTakeTheLimits) {
  const Handle bx = gfx::axes({Value("Parent"), Value(fig_)});
  const Handle gone = gfx::axes({Value("Parent"), Value(fig_)});
  const Handle cx = gfx::axes({Value("Parent"), Value(fig_)});
  // A y range of its own, to show that an axes synced in x alone keeps its y limits.
  gfx::set(bx, "YLim", Value::row({-1, 1}));
  install(Value::record({{"xsync", Value::row({bx, gone})}, {"ysync", Value(cx)}}));
  // Deleted after the installation, so the record still holds a dead handle that syncing has to
  // pass over.
  gfx::deleteObject(gone);
  set(1, 2, 3, 4);
  // Action 4 makes 1 2 3 4 the only history row. The limits are then moved away, so Back has a
  // real change to pass on to the synced axes.
  rt::Registry::feval("zoomtool", {Value(4), Value("axes"), Value(ax_)}, 0);
  set(10, 20, 30, 40);
  gfx::chooseMenu(
      s_.menu(pelmora::getzoomdata(Value(ax_)).field("MainMenu").scalarValue(), {"Back"}));
  EXPECT_EQ(rows(gfx::get(bx, "XLim")), (std::vector<double>{1, 2}));
  EXPECT_EQ(rows(gfx::get(bx, "YLim")), (std::vector<double>{-1, 1}));
  EXPECT_EQ(rows(gfx::get(cx, "YLim")), (std::vector<double>{3, 4}));
}

TEST_F(ZoomtoolMenu, PanRunsShiftOnlyUnchangedRunsNothing) {
  const Handle menu = install(
      Value::record({{"scale", Value("zoomtest_scale")}, {"move", Value("zoomtest_shift")}}));
  Value zm = pelmora::getzoomdata(Value(ax_));
  // Both rows are 100 wide and 100 high and differ only by 10 in x. Going from the second to the
  // first is therefore a pan, which needs no scale command.
  zm.setField("ZmHistory", Value::matrix({{10, 110, 0, 100}, {0, 100, 0, 100}}));
  pelmora::setzoomdata(zm);
  set(0, 100, 0, 100);
  choose(menu, "Back");  // a pan: same width and height
  EXPECT_EQ(calls_, (std::vector<std::string>{"shift"}));
  calls_.clear();
  // The view now equals the only row left, so there is nothing to go back to and neither command
  // runs.
  choose(menu, "Back");  // already there
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(history(ax_).rows(), 1u);
}

TEST_F(ZoomtoolMenu, QueryUninstallAndErrors) {
  // Without a tool the query, action 18, returns an empty value, whereas Back raises an error and
  // leaves the limits as they were.
  EXPECT_TRUE(
      rt::Registry::feval("zoomtool", {Value(18), Value("axes"), Value(ax_)}, 1)[0].isEmpty());
  EXPECT_THROW(rt::Registry::feval("zoomtool", {Value(3), Value("axes"), Value(ax_)}, 0),
               rt::Error);
  EXPECT_EQ(lims(ax_), (std::vector<double>{0, 100, 0, 100}));
  // Option names are checked even for the query.
  EXPECT_THROW(rt::Registry::feval("zoomtool", {Value(18), Value("bogus"), Value(ax_)}, 0),
               rt::Error);
  const Handle menu = install();
  const Value zm = rt::Registry::feval("zoomtool", {Value(18), Value("axes"), Value(ax_)}, 1)[0];
  EXPECT_EQ(zm.field("MainMenu").scalarValue(), menu);
  // Deleting the axes removes its entry and its menu.
  const Handle other = gfx::axes({Value("Parent"), Value(fig_)});
  // A second tool in the same figure shows that deleting one axes takes out its own record and
  // leaves the other's.
  zoomtest::install(other);
  gfx::deleteObject(ax_);
  EXPECT_FALSE(gfx::ishandle(menu));
  const Value list = gfx::getappdata(fig_, "zoomdata");
  ASSERT_EQ(list.numel(), 1u);
  EXPECT_EQ(list.field("axeshandle").scalarValue(), other);
}

TEST_F(ZoomtoolMenu, ClosingTheWindowTakesTheToolAlong) {
  install(Value::record({{"parent", Value("window")}}));
  s_.clearConsole();
  gfx::deleteObject(fig_);
  EXPECT_FALSE(gfx::ishandle(fig_));
  // Errors raised in callbacks end up on the console, so an empty console shows that the cleanup
  // ran quietly while the figure was going away.
  EXPECT_TRUE(s_.lines().empty()) << s_.consoleText();
}

// The limits are set before the scale command runs and the record is stored after it. When the
// command raises, the view has moved to -100 to 200 but the history still has one row.
TEST_F(ZoomtoolMenu, RaisingScaleCommandLeavesTheRecordUnstored) {
  rt::Registry::add("zoomtest_fail", -1, 0, [](const rt::ValueList&, int) -> rt::ValueList {
    throw rt::Error("scale failed");
  });
  const Handle menu = install(Value::record({{"scale", Value("zoomtest_fail")}}));
  s_.clearConsole();
  choose(menu, "Zoom out (200%)");
  EXPECT_EQ(lims(ax_), (std::vector<double>{-100, 200, -100, 200}));
  EXPECT_EQ(history(ax_).rows(), 1u);
  EXPECT_EQ(s_.lines(), (std::vector<std::string>{"scale failed"}));
  // TearDown does not know this name, so the test removes it itself.
  rt::Registry::remove("zoomtest_fail");
}

TEST_F(ZoomtoolMenu, XmovieOnlyWithMoveOn) {
  std::vector<std::vector<std::string>> rb;
  // Stands in for rbline and keeps the arguments of each call as text, numbers included, so that 0
  // is logged as "0".
  rt::Registry::add("rbline", -1, 0, [&](const rt::ValueList& a, int) -> rt::ValueList {
    std::vector<std::string> c;
    for (const Value& v : a) c.push_back(v.isChar() ? v.toString() : rt::num2str(v).toString());
    rb.push_back(c);
    return {};
  });
  Handle menu = install(Value::record({{"move", Value("on")}}));
  ASSERT_EQ(labels(menu).back(), "Xmovie");
  // The word "on" adds the menu item and is not kept as a command to run.
  EXPECT_EQ(pelmora::getzoomdata(Value(ax_)).field("CallbackShift").toString(), "");
  gfx::set(fig_, "Pointer", Value("arrow"));
  // The item's command text, zoomtool(14), names no axes, so the tool works on the current one.
  gfx::axes(ax_);
  s_.clearConsole();
  // The handle is kept because the label changes once the item is chosen, and the same item is
  // chosen again to cancel.
  const Handle item = s_.menu(menu, {"Xmovie"});
  gfx::chooseMenu(item);
  EXPECT_EQ(rb, (std::vector<std::vector<std::string>>{{"hor", "zoomtool(15)"}}));
  EXPECT_EQ(s_.lines(), (std::vector<std::string>{"drag to select x range"}));
  EXPECT_EQ(gfx::get(fig_, "Pointer").toString(), "crosshair");
  EXPECT_EQ(gfx::get(item, "Label").toString(), "Cancel Xmovie");
  // Cancelling is plain command text: it stops rbline, then puts back the label, the callback and
  // the pointer. The pointer found at the start, arrow, is written into the text.
  EXPECT_EQ(gfx::get(item, "Callback").toString(),
            "rbline(0),set(gcbo,'lab','Xmovie','callb','zoomtool(14)'),set(gcbf,'pointer','"
            "arrow')");
  EXPECT_EQ(pelmora::getzoomdata(Value(ax_)).field("Pointer").toString(), "arrow");
  // Cancel puts item and pointer back.
  s_.clearConsole();
  gfx::chooseMenu(item);
  EXPECT_TRUE(s_.lines().empty()) << s_.consoleText();
  EXPECT_EQ(gfx::get(item, "Label").toString(), "Xmovie");
  EXPECT_EQ(rb.back(), (std::vector<std::string>{"0"}));
  EXPECT_EQ(gfx::get(fig_, "Pointer").toString(), "arrow");
  // Without "on" there is no item, and a text shift command runs as given.
  menu = install(Value::record({{"move", Value("zoomtest_shift")}}));
  EXPECT_EQ(labels(menu).back(), "Zoom out (400%)");
}

}  // namespace
