/*
 * These tests inject presses, clicks, menu choices, keys and resizes, and check which callbacks
 * run and what state they see. Callbacks are given as function references, as command strings
 * looked up in the registry, or as cells with extra arguments, and they report through local
 * counters and lists captured by reference. The input calls run the callback before they return,
 * so a result can be checked on the next line. Object state such as SelectionType, Value or
 * CurrentPoint is read back through properties.
 */
#include "graphics/events.h"

#include <gtest/gtest.h>

#include "runtime/registry.h"
#include "testdata/gfx_session.h"

namespace {

using gfx::get;
using gfx::Handle;
using gfx::set;
using rt::Value;

TEST(EventsTest, PressThroughLineWithHitTestOffReachesAxes) {
  gfxkit::Session s;
  const Handle f = gfx::figure({Value("Position"), Value::row({0, 0, 400, 300})});
  Value seen;
  int axesCalls = 0, lineCalls = 0;
  const Handle ax =
      gfx::axes({Value("XLim"), Value::row({0, 10}), Value("YLim"), Value::row({0, 100}),
                 Value("ButtonDownFcn"),
                 rt::functionRef("axdown", [&](const rt::ValueList& a, int) -> rt::ValueList {
                   ++axesCalls;
                   // Read inside the callback to show that CurrentPoint is already up to date when
                   // it runs. The first argument is the object whose callback this is, the same
                   // handle gcbo returns.
                   seen = get(a[0].scalarValue(), "CurrentPoint");
                   EXPECT_EQ(gfx::gcbo().scalarValue(), a[0].scalarValue());
                   // The first figure of a new session has handle 1.
                   EXPECT_EQ(gfx::gcbf().scalarValue(), 1);
                   return {};
                 })});
  const auto lineDown =
      rt::functionRef("linedown", [&](const rt::ValueList&, int) -> rt::ValueList {
        ++lineCalls;
        return {};
      });
  // A horizontal line at y = 50 across the whole axes, so a press at (5, 50) lies exactly on it.
  // With HitTest off, the press goes to the axes behind it.
  const Handle l =
      gfx::line({Value("XData"), Value::row({0, 10}), Value("YData"), Value::row({50, 50}),
                 Value("ButtonDownFcn"), lineDown, Value("HitTest"), Value("off")});
  s.pressAt(ax, 5, 50);
  EXPECT_EQ(axesCalls, 1);
  EXPECT_EQ(lineCalls, 0);
  ASSERT_EQ(seen.rows(), 2u);
  EXPECT_NEAR(seen(1, 1), 5, 1e-9);
  EXPECT_NEAR(seen(1, 2), 50, 1e-9);
  set(l, "HitTest", Value("on"));
  // Now the line takes the press and the axes do not get it as well: axesCalls is still 1 here and
  // reaches 2 only with the last press.
  s.pressAt(ax, 5, 50, "open");
  EXPECT_EQ(lineCalls, 1);
  EXPECT_EQ(get(f, "SelectionType").toString(), "open");
  EXPECT_EQ(gfx::gco(), l);
  // A NaN break: no segment between the two halves.
  set(l, {Value("XData"), Value::row({0, 2, NAN, 8, 10}), Value("YData"),
          Value::row({50, 50, NAN, 50, 50})});
  // x = 5 lies in the gap between 2 and 8, so the press misses the line and goes to the axes
  // again.
  s.pressAt(ax, 5, 50);
  EXPECT_EQ(lineCalls, 1);
  EXPECT_EQ(axesCalls, 2);
}

TEST(EventsTest, CommandStringAndCellCallbacks) {
  gfxkit::Session s;
  std::vector<double> got;
  // Registered under a name because a command string finds its function by name. It holds a
  // reference to the local list got, hence the removal at the end of the test.
  rt::Registry::add("rbline", 1, 0, [&](const rt::ValueList& a, int) -> rt::ValueList {
    got.push_back(a[0].scalarValue());
    return {};
  });
  gfx::figure();
  const Handle b =
      gfx::uicontrol({Value("Style"), Value("pushbutton"), Value("Callback"), Value("rbline(2);")});
  gfx::click(b);
  EXPECT_EQ(got, (std::vector<double>{2}));
  rt::ValueList extras;
  const Handle cb = gfx::uicontrol({Value("Style"), Value("checkbox")});
  set(cb, "Callback",
      Value::cellRow({rt::functionRef("withextras",
                                      [&](const rt::ValueList& a, int) -> rt::ValueList {
                                        extras = a;
                                        return {};
                                      }),
                      Value("x"), Value(7)}));
  gfx::click(cb);
  // The callback gets two leading arguments, the first being the control's handle, followed by the
  // two extras stored in the cell: 2 + 2 = 4.
  ASSERT_EQ(extras.size(), 4u);
  EXPECT_EQ(extras[0].scalarValue(), cb);
  EXPECT_EQ(extras[2].toString(), "x");
  EXPECT_EQ(extras[3].scalarValue(), 7);
  EXPECT_EQ(get(cb, "Value").scalarValue(), 1);  // toggled before the callback
  // A failing callback prints its message and ends only that callback.
  set(b, "Callback", Value("nosuchfunction;"));
  gfx::click(b);
  EXPECT_NE(s.consoleText().find("nosuchfunction"), std::string::npos);
  set(b, "Enable", Value("off"));
  set(b, "Callback", Value("rbline(3);"));
  gfx::click(b);
  // A disabled control ignores the click, so 3 is never added and the list still holds the single
  // 2.
  EXPECT_EQ(got.size(), 1u);
  rt::Registry::remove("rbline");
}

TEST(EventsTest, MenusByLabelPathAndContextMenus) {
  gfxkit::Session s;
  std::vector<std::string> calls;
  // Builds a callback that logs its name. The name is copied into the function because the
  // parameter is gone by the time the callback runs, while the list is shared by reference.
  auto rec = [&calls](std::string n) {
    return rt::functionRef(n, [&calls, n](const rt::ValueList&, int) -> rt::ValueList {
      calls.push_back(n);
      return {};
    });
  };
  const Handle f = gfx::figure();
  const Handle files = gfx::uimenu({Value("Parent"), Value(f), Value("Label"), Value("&Files"),
                                    Value("Callback"), rec("files")});
  gfx::uimenu(
      {Value("Parent"), Value(files), Value("Label"), Value("New"), Value("Callback"), rec("new")});
  const Handle open = gfx::uimenu({Value("Parent"), Value(files), Value("Label"),
                                   Value("Open workspace"), Value("Callback"), rec("open")});
  // The path is written without the ampersand of "&Files". Choosing an item runs the callback of
  // the menu above it first, then its own.
  s.choose(f, {"Files", "Open workspace"});
  EXPECT_EQ(calls, (std::vector<std::string>{"files", "open"}));
  EXPECT_EQ(get(open, "Position").scalarValue(), 2);
  set(open, "Position", Value(1));
  EXPECT_EQ(gfx::findMenu(f, {"Files", "New"}) != 0, true);
  // Moving "Open workspace" to position 1 pushes "New" from 1 to 2.
  EXPECT_EQ(get(gfx::findMenu(f, {"Files", "New"}), "Position").scalarValue(), 2);
  const Handle cm = gfx::uicontextmenu({Value("Parent"), Value(f), Value("Callback"), rec("ctx")});
  gfx::uimenu(
      {Value("Parent"), Value(cm), Value("Label"), Value("Info"), Value("Callback"), rec("info")});
  gfx::axes();
  const Handle l = gfx::line({Value("UIContextMenu"), Value(cm)});
  calls.clear();
  gfx::chooseContextMenu(l, {"Info"});
  // The context menu's own callback runs before that of the chosen item, and the current object is
  // the line the menu belongs to.
  EXPECT_EQ(calls, (std::vector<std::string>{"ctx", "info"}));
  EXPECT_EQ(gfx::gco(), l);
}

TEST(EventsTest, EditListSliderKeyResizeAndClose) {
  gfxkit::Session s;
  const Handle f = gfx::figure();
  int n = 0;
  // One counter serves all five inputs below, so the total of 5 proves that each ran its callback
  // once.
  const auto count = rt::functionRef("count", [&n](const rt::ValueList&, int) -> rt::ValueList {
    ++n;
    return {};
  });
  const Handle e = gfx::uicontrol({Value("Style"), Value("edit"), Value("Callback"), count});
  gfx::editText(e, "12.5");
  EXPECT_EQ(get(e, "String").toString(), "12.5");
  const Handle lb =
      gfx::uicontrol({Value("Style"), Value("listbox"), Value("String"),
                      Value::cellCol({Value("a"), Value("b")}), Value("Callback"), count});
  // Rows count from 1. The selection type given here is stored on the figure, not on the list box.
  gfx::selectRows(lb, {2}, "open");
  EXPECT_EQ(get(lb, "Value").scalarValue(), 2);
  EXPECT_EQ(get(f, "SelectionType").toString(), "open");
  const Handle sl = gfx::uicontrol({Value("Style"), Value("slider"), Value("Callback"), count});
  gfx::moveSlider(sl, 5);
  EXPECT_EQ(get(sl, "Value").scalarValue(), 1);  // clamped to Max
  set(f, "KeyPressFcn", count);
  gfx::pressKey(f, "q");
  EXPECT_EQ(get(f, "CurrentCharacter").toString(), "q");
  set(f, "ResizeFcn", count);
  gfx::resizeFigure(f, 640, 480);
  EXPECT_EQ(get(f, "Position").toDoubles()[2], 640);
  EXPECT_EQ(n, 5);
  gfx::requestClose(f);  // default close request deletes the figure
  EXPECT_FALSE(gfx::ishandle(f));
}

}  // namespace
