/*
 * Drives a figure's pointer shape, context menu, window icon and inactive controls through model
 * calls, then checks what Qt shows for them. Where a test needs the canvas or a control's widget,
 * it builds the model first and calls settle() before the lookup, so that the widgets have caught
 * up. Presses are sent to the canvas and come back as model callbacks, which count in local
 * variables. Those variables are captured by reference, so the callbacks may run only while the
 * test body does.
 */
#include <QMenu>

#include "graphics/events.h"
#include "kit/scratch.h"
#include "qt_fixture.h"
#include "runtime/registry.h"

namespace {

using gfx::Handle;
using rt::Value;

class PointerMenuTest : public qtkit::QtTest {};

TEST_F(PointerMenuTest, PointerShapes) {
  const Handle fig = gfx::figure({Value("Pointer"), Value("watch")});
  qtkit::settle();
  QWidget* c = gfx::qt::figureCanvas(fig);
  EXPECT_EQ(c->cursor().shape(), Qt::WaitCursor);
  Value cd = Value::zeros(16, 16);
  // The cells cycle through NaN and the two numbers: i = 0 gives NaN, i = 1 gives 2, i = 2 gives
  // 1.
  for (std::size_t i = 0; i < 256; ++i) cd.setNumAt0(i, i % 3 == 0 ? std::nan("") : 1 + i % 2);
  gfx::set(fig, {Value("PointerShapeCData"), cd, Value("PointerShapeHotSpot"), Value::row({8, 4}),
                 Value("Pointer"), Value("custom")});
  qtkit::settle();
  EXPECT_EQ(c->cursor().shape(), Qt::BitmapCursor);
  // The model's hot spot is row 8, column 4, counted from 1. Qt wants x before y, counted from 0,
  // hence (4 - 1, 8 - 1) = (3, 7).
  EXPECT_EQ(c->cursor().hotSpot(), QPoint(3, 7));
  // Moving the pointer is refused quietly where the platform does not allow it.
  gfx::set(0, "PointerLocation", Value::row({20, 30}));
}

TEST_F(PointerMenuTest, RightPressOpensTheContextMenu) {
  const Handle fig = gfx::figure(
      {Value("Units"), Value("pixels"), Value("Position"), Value::row({10, 10, 300, 200})});
  int opened = 0, chosen = 0;
  const Handle cm = gfx::uicontextmenu({Value("Parent"), Value(fig)});
  gfx::set(cm, "Callback", rt::functionRef("cmopen", [&](const rt::ValueList&, int) {
             ++opened;
             return rt::ValueList{};
           }));
  const Handle item = gfx::uimenu({Value("Parent"), Value(cm), Value("Label"), Value("Info")});
  gfx::set(item, "Callback", rt::functionRef("cmitem", [&](const rt::ValueList&, int) {
             ++chosen;
             return rt::ValueList{};
           }));
  // The menu hangs on the axes and not on the figure, so the press below has to land inside the
  // axes; (150, 100) is the middle of the 300 x 200 canvas.
  gfx::axes({Value("Parent"), Value(fig), Value("UIContextMenu"), Value(cm)});
  qtkit::settle();
  qtkit::mousePress(gfx::qt::figureCanvas(fig), Qt::RightButton, {}, QPoint(150, 100));
  EXPECT_EQ(opened, 1);
  // The press has returned with the popup still open, which is what lets the test inspect it and
  // choose an item.
  auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(popup->actions().size(), 1);
  EXPECT_EQ(popup->actions()[0]->text(), "Info");
  popup->actions()[0]->trigger();
  popup->close();
  EXPECT_EQ(chosen, 1);
}

TEST_F(PointerMenuTest, IconFromAnIconFile) {
  const Handle fig = gfx::figure({Value("Name"), Value("UE-assignment")});
  const testkit::ScratchFolder dir("icon");
  const std::string ico = dir.path("win.ico");
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::red);
  // Without a written icon file the call below would have nothing to load, so the test stops here.
  ASSERT_TRUE(img.save(QString::fromStdString(ico), "ico"));
  rt::Registry::feval("icon", {Value(101), Value("UE-assignment"), Value(ico)}, 0);
  EXPECT_FALSE(gfx::qt::figureWindow(fig)->windowIcon().isNull());
  EXPECT_THROW(rt::Registry::feval(
                   "icon", {Value(101), Value("UE-assignment"), Value(dir.path("missing.ico"))}, 0),
               rt::Error);
}

TEST_F(PointerMenuTest, InactiveControlLetsThePressThroughToItsButtonDownFcn) {
  const Handle fig = gfx::figure(
      {Value("Units"), Value("pixels"), Value("Position"), Value::row({10, 10, 300, 200})});
  int down = 0;
  const Handle t =
      gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("edit"), Value("Enable"),
                      Value("inactive"), Value("Position"), Value::row({10, 10, 100, 30})});
  gfx::set(t, "ButtonDownFcn", rt::functionRef("bd", [&](const rt::ValueList&, int) {
             ++down;
             return rt::ValueList{};
           }));
  qtkit::settle();
  QWidget* w = gfx::qt::controlWidget(t);
  ASSERT_NE(w, nullptr);
  // Events sent with sendEvent go straight to the named widget, without a search for what lies
  // under the point. The press below therefore cannot show that the control lets it through; this
  // attribute does.
  EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The control spans 10 to 40 pixels from the bottom, so its middle is at 25, which is row 200 -
  // 25 = 175 from the top.
  qtkit::mousePress(gfx::qt::figureCanvas(fig), Qt::LeftButton, {}, QPoint(50, 200 - 25));
  EXPECT_EQ(down, 1);
}

}  // namespace
