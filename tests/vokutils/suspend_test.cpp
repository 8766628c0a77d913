#include "vokutils/suspend.h"

#include <gtest/gtest.h>

#include "testdata/gfx_session.h"

namespace {

using gfx::Handle;
using rt::Value;

std::string text(Handle h, const char* prop) {
  return gfx::get(h, prop).toString();
}

struct Window {
  Handle fig, on, off, menu, context, line;
};

Window makeWindow() {
  Window w;
  w.fig = gfx::figure({Value("KeyPressFcn"), Value("keys;"), Value("ButtonDownFcn"),
                       Value("press;"), Value("Pointer"), Value("crosshair"),
                       Value("CloseRequestFcn"), Value("closing;")});
  w.on = gfx::uicontrol({Value("Parent"), Value(w.fig), Value("Callback"), Value("go;")});
  w.off = gfx::uicontrol({Value("Parent"), Value(w.fig), Value("Enable"), Value("off"),
                          Value("Callback"), Value("x;")});
  w.menu = gfx::uimenu({Value("Parent"), Value(w.fig), Value("Label"), Value("File"),
                        Value("Callback"), Value("file;")});
  w.context = gfx::uicontextmenu({Value("Parent"), Value(w.fig), Value("Callback"), Value("ctx;"),
                                  Value("DeleteFcn"), Value("gone;")});
  const Handle ax = gfx::axes({Value("Parent"), Value(w.fig)});
  w.line = gfx::line({Value("Parent"), Value(ax), Value("ButtonDownFcn"), Value("hit;"),
                      Value("UIContextMenu"), Value(w.context)});
  gfx::set(w.fig, "UIContextMenu", Value(w.context));
  return w;
}

TEST(SuspendTest, SwitchesEverythingOffAndRestoresIt) {
  gfxkit::Session s;
  const Window w = makeWindow();
  const Value before = gfx::get(w.fig);
  const Value states = pelmora::vok_suspend();
  ASSERT_EQ(states.numel(), 1u);
  EXPECT_EQ(states.fieldNames(),
            (std::vector<std::string>{"figureHandle", "figsettings", "children", "childsettings",
                                      "uic_children", "uic_childsettings", "uic_children1",
                                      "uic_childsettings1", "windowToken"}));
  EXPECT_EQ(states.field("figsettings").fieldNames(),
            (std::vector<std::string>{"hittest", "buttond", "closereq", "deletef", "KeyPressFcn",
                                      "uicontext", "WindowButtonMotionFcn", "WindowButtonDownFcn",
                                      "WindowButtonUpFcn", "Pointer", "PointerShapeCdata",
                                      "PointerShapeHotSpot", "Resizef"}));
  // The window's own button-down callback and hit test are kept twice.
  EXPECT_EQ(states.field("children").numAt0(0), w.fig);
  EXPECT_EQ(states.field("childsettings").field("buttondownfcn", 1).toString(), "press;");
  EXPECT_EQ(states.field("figsettings").field("buttond").toString(), "press;");
  EXPECT_EQ(states.field("uic_children").numAt0(0), w.menu);

  EXPECT_EQ(text(w.fig, "Pointer"), "watch");
  EXPECT_EQ(text(w.fig, "HitTest"), "off");
  EXPECT_EQ(text(w.fig, "KeyPressFcn"), "");
  EXPECT_EQ(text(w.fig, "CloseRequestFcn"), "");
  EXPECT_TRUE(gfx::get(w.fig, "UIContextMenu").isEmpty());
  EXPECT_EQ(text(w.line, "ButtonDownFcn"), "");
  EXPECT_EQ(text(w.line, "HitTest"), "off");
  for (Handle h : {w.on, w.off, w.menu}) {
    EXPECT_EQ(text(h, "Enable"), "off");
    EXPECT_EQ(text(h, "Callback"), "");
  }
  EXPECT_EQ(text(w.context, "Callback"), "");
  EXPECT_EQ(text(w.context, "DeleteFcn"), "gone;");

  pelmora::vok_restore(states);
  const Value after = gfx::get(w.fig);
  for (const auto& f : before.fieldNames()) {
    if (f == "PointerShapeCData") continue;  // NaN everywhere, compared below
    EXPECT_TRUE(rt::isequal(after.field(f), before.field(f))) << f;
  }
  EXPECT_EQ(after.field("PointerShapeCData").dims(), before.field("PointerShapeCData").dims());
  EXPECT_EQ(text(w.on, "Enable"), "on");
  EXPECT_EQ(text(w.off, "Enable"), "off");
  EXPECT_EQ(text(w.on, "Callback"), "go;");
  EXPECT_EQ(text(w.menu, "Callback"), "file;");
  EXPECT_EQ(text(w.line, "ButtonDownFcn"), "hit;");
  EXPECT_EQ(text(w.line, "HitTest"), "on");
  EXPECT_EQ(text(w.context, "Callback"), "ctx;");
}

TEST(SuspendTest, DeletedObjectsAreSkippedAndNewWindowsUntouched) {
  gfxkit::Session s;
  const Window a = makeWindow();
  const Window b = makeWindow();
  const Value states = pelmora::vok_suspend(Value::row({a.fig, b.fig}));
  ASSERT_EQ(states.numel(), 2u);
  gfx::deleteObject(b.fig);
  gfx::deleteObject(a.on);
  // The new window takes the number of the closed one.
  const Handle fresh = gfx::figure({Value("Pointer"), Value("fleur")});
  EXPECT_EQ(fresh, b.fig);
  const Handle freshControl =
      gfx::uicontrol({Value("Parent"), Value(fresh), Value("Enable"), Value("inactive")});
  gfx::set(fresh, "KeyPressFcn", Value("own;"));
  pelmora::vok_restore(states);
  EXPECT_EQ(text(a.fig, "Pointer"), "crosshair");
  EXPECT_EQ(text(a.menu, "Enable"), "on");
  EXPECT_EQ(text(fresh, "Pointer"), "fleur");
  EXPECT_EQ(text(fresh, "KeyPressFcn"), "own;");
  EXPECT_EQ(text(freshControl, "Enable"), "inactive");
}

TEST(SuspendTest, NestedSuspensionsRestoredInReverseOrder) {
  gfxkit::Session s;
  const Window w = makeWindow();
  const Value outer = pelmora::vok_suspend();
  const Value inner = pelmora::vok_suspend();
  EXPECT_EQ(inner.field("figsettings").field("Pointer").toString(), "watch");
  pelmora::vok_restore(inner);
  EXPECT_EQ(text(w.fig, "Pointer"), "watch");
  EXPECT_EQ(text(w.on, "Enable"), "off");
  pelmora::vok_restore(outer);
  EXPECT_EQ(text(w.fig, "Pointer"), "crosshair");
  EXPECT_EQ(text(w.on, "Enable"), "on");
  EXPECT_EQ(text(w.off, "Enable"), "off");
  {
    pelmora::SuspendedWindows guard;
    EXPECT_EQ(text(w.menu, "Enable"), "off");
  }
  EXPECT_EQ(text(w.menu, "Enable"), "on");
  EXPECT_EQ(pelmora::vok_suspend(Value()).numel(), 0u);
}

}  // namespace
