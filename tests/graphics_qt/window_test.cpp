/*
 * Checks that figures in the model become the right pixels and windows, and that input to those
 * windows comes back as model changes and callbacks. Some tests render a figure straight to an
 * image and sample pixels at places computed from the model. Others call settle() to bring the
 * real widgets up to date, then inspect them or send them events. The model counts y upwards from
 * the bottom and Qt counts down from the top, so most expected positions contain a subtraction
 * from the height. The TeX layout test needs neither a model nor a window.
 */
#include <QAbstractButton>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>

#include "graphics/events.h"
#include "graphics/geometry.h"
#include "graphics/qt/render.h"
#include "graphics/qt/scene.h"
#include "kit/scratch.h"
#include "qt_fixture.h"
#include "runtime/registry.h"

namespace {

using gfx::Handle;
using rt::Value;

class WindowTest : public qtkit::QtTest {};

// The size can vary because expected places are worked out from it. The grey is 204 in each
// channel, which tells the figure's background from white axes.
Handle makeFigure(double w = 400, double h = 300) {
  return gfx::figure({Value("Units"), Value("pixels"), Value("Position"),
                      Value::row({100, 100, w, h}), Value("Name"), Value("Scene"), Value("Color"),
                      Value::row({0.8, 0.8, 0.8})});
}

// Painter coordinates of a data point of axes in an image of figure height h times scale.
QPoint at(Handle ax, double x, double y, double figH, double scale = 1) {
  double px = 0, py = 0;
  gfx::dataToFigurePixels(ax, x, y, px, py);
  // The y value is flipped before scaling, so figH is the unscaled height. With figH 100, scale 2
  // and a point 40 pixels above the bottom, the row is (100 - 40) * 2 = 120. Fractions are cut
  // off, so sample points should lie well inside a shape.
  return QPoint(int(px * scale), int((figH - py) * scale));
}

TEST_F(WindowTest, FigureRendersLinePatchAndTextWhereTheModelSays) {
  const Handle fig = makeFigure();
  const Handle ax = gfx::axes({Value("Parent"), Value(fig), Value("XLim"), Value::row({0, 1}),
                               Value("YLim"), Value::row({0, 1})});
  // The width of 3 makes sure that the pixel sampled at (0.5, 0.5) lies on the line even when its
  // coordinates are cut to whole numbers.
  gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row({0, 1}), Value("YData"),
             Value::row({0, 1}), Value("Color"), Value("r"), Value("LineWidth"), Value(3)});
  gfx::patch({Value("Parent"), Value(ax), Value("XData"), Value::col({0.6, 0.9, 0.9, 0.6}),
              Value("YData"), Value::col({0.1, 0.1, 0.3, 0.3}), Value("FaceColor"), Value("b")});
  gfx::text({Value("Parent"), Value(ax), Value("Position"), Value::row({0.1, 0.8}), Value("String"),
             Value("Hello \\rightarrow x_1"), Value("FontSize"), Value(14)});
  // This renders from the model directly, so no settle() is needed first.
  const QImage img = gfx::qt::renderFigure(fig);
  ASSERT_EQ(img.size(), QSize(400, 300));
  EXPECT_TRUE(qtkit::near(img.pixelColor(at(ax, 0.5, 0.5, 300)), Qt::red));
  EXPECT_TRUE(qtkit::near(img.pixelColor(at(ax, 0.75, 0.2, 300)), Qt::blue));
  // This point is clear of the line, the patch and the text, so it shows the bare axes background.
  EXPECT_TRUE(qtkit::near(img.pixelColor(at(ax, 0.3, 0.6, 300)), Qt::white));
  EXPECT_TRUE(qtkit::near(img.pixelColor(5, 5), QColor(204, 204, 204)));
  // The text: dark pixels right of its anchor, none left of it.
  const QPoint t = at(ax, 0.1, 0.8, 300);
  // A pixel's value is its largest colour component, so pure red or blue has 255 and is not
  // counted as dark. Both searches cover 24 rows around the anchor, and the left one stops 2
  // pixels short of it to leave room for smoothed glyph edges.
  int dark = 0, darkLeft = 0;
  for (int x = t.x(); x < t.x() + 80; ++x)
    for (int y = t.y() - 12; y < t.y() + 12; ++y) dark += img.pixelColor(x, y).value() < 100;
  for (int x = t.x() - 20; x < t.x() - 2; ++x)
    for (int y = t.y() - 12; y < t.y() + 12; ++y) darkLeft += img.pixelColor(x, y).value() < 100;
  EXPECT_GT(dark, 30);
  EXPECT_EQ(darkLeft, 0);
  const testkit::ScratchFolder dir("scene");
  gfx::qt::screenshot(fig, dir.path("scene.png"));
}

TEST_F(WindowTest, ScaledRenderKeepsPlaces) {
  const Handle fig = makeFigure(200, 100);
  const Handle ax = gfx::axes({Value("Parent"), Value(fig), Value("XLim"), Value::row({0, 1}),
                               Value("YLim"), Value::row({0, 1})});
  gfx::patch({Value("Parent"), Value(ax), Value("XData"), Value::col({0.2, 0.4, 0.4, 0.2}),
              Value("YData"), Value::col({0.2, 0.2, 0.6, 0.6}), Value("FaceColor"), Value("g")});
  gfx::qt::RenderOptions o;
  o.scale = 2;
  const QImage img = gfx::qt::renderFigure(fig, o);
  // Scale 2 doubles the 200 x 100 figure in both directions.
  EXPECT_EQ(img.size(), QSize(400, 200));
  // The patch spans 0.2 to 0.4 in x and 0.2 to 0.6 in y, so (0.3, 0.4) is its middle. The helper
  // gets the original height 100 along with the scale.
  EXPECT_TRUE(qtkit::near(img.pixelColor(at(ax, 0.3, 0.4, 100, 2)), Qt::green));
}

TEST_F(WindowTest, WindowTitleGeometryAndControlPlacement) {
  const Handle fig = makeFigure(300, 200);
  const Handle b = gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("pushbutton"),
                                   Value("String"), Value("Go"), Value("Units"), Value("pixels"),
                                   Value("Position"), Value::row({10, 20, 100, 30})});
  qtkit::settle();
  QWidget* w = gfx::qt::figureWindow(fig);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Figure 1: Scene");
  EXPECT_TRUE(w->isVisible());
  // The fourth element of ScreenSize is the screen height, needed to turn the model's bottom edge
  // into Qt's top edge.
  const double screenH = gfx::get(0, "ScreenSize").numAt0(3);
  // The standard menu bar (MenuBar "figure") stands above the client area.
  ASSERT_NE(gfx::qt::figureMenuBar(fig), nullptr);
  const int mb = gfx::qt::figureMenuBar(fig)->height();
  EXPECT_GT(mb, 0);
  // The model's screen positions start at 1, so 100 means an offset of 99. The top is what remains
  // above the bottom offset, the client area and the menu bar: on a screen 800 high with a bar of
  // 20 it would be 800 - 99 - 200 - 20 = 481.
  EXPECT_EQ(w->geometry(), QRect(99, int(screenH) - 99 - 200 - mb, 300, 200 + mb));
  // The canvas starts below the menu bar and keeps the full 300 x 200, so the bar adds to the
  // window and takes nothing from the figure.
  EXPECT_EQ(gfx::qt::figureCanvas(fig)->geometry(), QRect(0, mb, 300, 200));
  QWidget* c = gfx::qt::controlWidget(b);
  ASSERT_NE(c, nullptr);
  // Control positions have no offset of one: x stays 10, and the top is 200 - 20 - 30 = 150.
  EXPECT_EQ(c->geometry(), QRect(10, 200 - 20 - 30, 100, 30));
  EXPECT_EQ(static_cast<QAbstractButton*>(c)->text(), "Go");
  gfx::set(fig, {Value("NumberTitle"), Value("off"), Value("Name"), Value("Other")});
  gfx::set(b, "Position", Value::row({50, 60, 80, 25}));
  qtkit::settle();
  // The pointers w and c from before the change are used again on purpose: title and geometry must
  // be updated on the same widgets, not on new ones.
  EXPECT_EQ(w->windowTitle(), "Other");
  EXPECT_EQ(c->geometry(), QRect(50, 200 - 60 - 25, 80, 25));
  gfx::deleteObject(b);
  qtkit::settle();
  EXPECT_EQ(gfx::qt::controlWidget(b), nullptr);
}

TEST_F(WindowTest, RealClickRunsTheCallbackOnce) {
  const Handle fig = makeFigure();
  int calls = 0;
  const Value cb = rt::functionRef("countclick", [&](const rt::ValueList&, int) {
    ++calls;
    return rt::ValueList{};
  });
  const Handle b = gfx::uicontrol({Value("Parent"), Value(fig), Value("String"), Value("Go"),
                                   Value("Units"), Value("pixels"), Value("Position"),
                                   Value::row({10, 20, 100, 30}), Value("Callback"), cb});
  qtkit::settle();
  QWidget* c = gfx::qt::controlWidget(b);
  ASSERT_NE(c, nullptr);
  // (50, 15) is the middle of the 100 x 30 button, in the button's own coordinates. The click is a
  // press and a release, and the two together must count as one call.
  qtkit::mouseClick(c, Qt::LeftButton, {}, QPoint(50, 15));
  EXPECT_EQ(calls, 1);
}

TEST_F(WindowTest, ListSelectionSetsValueBeforeTheCallback) {
  const Handle fig = makeFigure();
  Value seen;
  const Handle l = gfx::uicontrol(
      {Value("Parent"), Value(fig), Value("Style"), Value("listbox"), Value("String"),
       Value::cellCol({Value("a"), Value("b"), Value("c")}), Value("Value"), Value(1),
       Value("Units"), Value("pixels"), Value("Position"), Value::row({10, 10, 100, 80})});
  gfx::set(l, "Callback", rt::functionRef("seeval", [&](const rt::ValueList& a, int) {
             // The first argument is the handle of the control that was clicked. Reading Value
             // here, inside the callback, shows that the selection was stored before the callback
             // began.
             seen = gfx::get(a[0].scalarValue(), "Value");
             return rt::ValueList{};
           }));
  qtkit::settle();
  auto* lw = dynamic_cast<QListWidget*>(gfx::qt::controlWidget(l));
  ASSERT_NE(lw, nullptr);
  EXPECT_TRUE(lw->item(0)->isSelected());
  const QRect r = lw->visualItemRect(lw->item(2));
  // An item view takes its mouse events through its viewport, and visualItemRect gives viewport
  // coordinates, so the click goes there and not to the list itself.
  qtkit::mouseClick(lw->viewport(), Qt::LeftButton, {}, r.center());
  ASSERT_EQ(seen.numel(), 1u);
  // Qt's item 2 is counted from 0, and the model's Value counts from 1, hence 3.
  EXPECT_EQ(seen.numAt0(0), 3);
  EXPECT_EQ(gfx::get(l, "Value").numAt0(0), 3);
}

TEST_F(WindowTest, MenuActionRunsItsCallback) {
  const Handle fig = makeFigure();
  int calls = 0;
  const Handle top = gfx::uimenu({Value("Parent"), Value(fig), Value("Label"), Value("&Files")});
  const Handle item = gfx::uimenu({Value("Parent"), Value(top), Value("Label"), Value("Open"),
                                   Value("Accelerator"), Value("o")});
  gfx::set(item, "Callback", rt::functionRef("menucb", [&](const rt::ValueList&, int) {
             ++calls;
             return rt::ValueList{};
           }));
  qtkit::settle();
  ASSERT_NE(gfx::qt::figureMenuBar(fig), nullptr);
  QAction* a = gfx::qt::menuAction(item);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(), "Open");
  // The lower-case accelerator "o" becomes Ctrl+O.
  EXPECT_EQ(a->shortcut(), QKeySequence("Ctrl+O"));
  a->trigger();
  EXPECT_EQ(calls, 1);
  // The menu bar sits above the client area, which keeps the model's size.
  EXPECT_EQ(gfx::qt::figureCanvas(fig)->size(), QSize(400, 300));
}

TEST_F(WindowTest, MousePressOnCanvasBecomesModelEvent) {
  const Handle fig = makeFigure();
  Value point, sel;
  gfx::set(fig, "WindowButtonDownFcn", rt::functionRef("down", [&](const rt::ValueList&, int) {
             // Both properties are read inside the callback, so they must already describe the
             // press that caused it.
             point = gfx::get(fig, "CurrentPoint");
             sel = gfx::get(fig, "SelectionType");
             return rt::ValueList{};
           }));
  qtkit::settle();
  QWidget* canvas = gfx::qt::figureCanvas(fig);
  qtkit::mousePress(canvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 100));
  ASSERT_EQ(point.numel(), 2u);
  EXPECT_EQ(point.numAt0(0), 40);
  // Row 100 from the top of a 300-pixel canvas is 300 - 100 = 200 from the bottom; x is unchanged.
  EXPECT_EQ(point.numAt0(1), 200);
  EXPECT_EQ(sel.toString(), "extend");
  qtkit::mousePress(canvas, Qt::RightButton, {}, QPoint(40, 100));
  // The second press overwrites sel through the same callback, so "alt" here cannot be left over
  // from the first.
  EXPECT_EQ(sel.toString(), "alt");
}

TEST_F(WindowTest, CloseBoxRunsCloseRequestAndWindowGoes) {
  const Handle fig = makeFigure();
  qtkit::settle();
  QWidget* w = gfx::qt::figureWindow(fig);
  ASSERT_NE(w, nullptr);
  // Closing the window has to go through the model: the figure itself is deleted, and its window
  // goes with it. The pointer w must not be used after this.
  w->close();
  qtkit::settle();
  EXPECT_FALSE(gfx::ishandle(fig));
  EXPECT_EQ(gfx::qt::figureWindow(fig), nullptr);
}

TEST_F(WindowTest, ResizeRunsResizeFcn) {
  const Handle fig = makeFigure();
  int calls = 0;
  gfx::set(fig, "ResizeFcn", rt::functionRef("rs", [&](const rt::ValueList&, int) {
             ++calls;
             return rt::ValueList{};
           }));
  qtkit::settle();
  const int mb = gfx::qt::figureMenuBar(fig) ? gfx::qt::figureMenuBar(fig)->height() : 0;
  // The bar's height is added so that the client area becomes exactly 500 x 350, the size the
  // model must report.
  gfx::qt::figureWindow(fig)->resize(500, 350 + mb);
  qtkit::settle();
  // One resize means one call, and showing the window beforehand must not have counted.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(gfx::get(fig, "Position").numAt0(2), 500);
  EXPECT_EQ(gfx::get(fig, "Position").numAt0(3), 350);
}

TEST_F(WindowTest, XorObjectsRepaintWithoutTheScene) {
  const Handle fig = makeFigure();
  const Handle ax = gfx::axes({Value("Parent"), Value(fig)});
  gfx::line({Value("Parent"), Value(ax)});
  const Handle band = gfx::line({Value("Parent"), Value(ax), Value("EraseMode"), Value("xor"),
                                 Value("XData"), Value::row({0.1, 0.5})});
  qtkit::settle();
  QWidget* canvas = gfx::qt::figureCanvas(fig);
  // repaint() paints at once, so the scene has been drawn before the counter is read. A pending
  // first paint would otherwise be counted later and spoil the comparison.
  canvas->repaint();
  const int before = gfx::qt::sceneRepaints(fig);
  gfx::set(band, "XData", Value::row({0.2, 0.7}));
  qtkit::settle();
  canvas->repaint();
  // Moving the xor line must be painted over the stored scene, without drawing the scene again.
  EXPECT_EQ(gfx::qt::sceneRepaints(fig), before);
  // Deleting it leaves the scene as it was without it.
  const QImage withBand = canvas->grab().toImage();
  gfx::deleteObject(band);
  qtkit::settle();
  canvas->repaint();
  const QImage without = canvas->grab().toImage();
  // The pictures must differ, which shows that the xor line really was visible. Otherwise an
  // unchanged counter could simply mean that nothing had been drawn.
  EXPECT_NE(withBand, without);
  EXPECT_EQ(gfx::qt::sceneRepaints(fig), before);
  gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row({0.3, 0.4})});
  qtkit::settle();
  canvas->repaint();
  // An ordinary line does belong to the scene, so it costs exactly one new drawing. This also
  // shows that the counter works.
  EXPECT_EQ(gfx::qt::sceneRepaints(fig), before + 1);
}

TEST(TexLayout, SubscriptsSuperscriptsAndSymbols) {
  // After C++ escaping the text ends in \_x\\. The one line splits into five runs wherever the
  // level changes: "a", lowered "1", the arrow with "b", raised "23", and the rest. The spaces on
  // both sides of the arrow command are kept, and the escaped underscore and backslash become
  // plain characters.
  const auto l = gfx::qt::texLayout("a_1 \\rightarrow b^{23} \\_x\\\\", true);
  ASSERT_EQ(l.size(), 1u);
  ASSERT_EQ(l[0].size(), 5u);
  EXPECT_EQ(l[0][0].text, "a");
  EXPECT_EQ(l[0][1].text, "1");
  EXPECT_EQ(l[0][1].shift, -1);
  EXPECT_EQ(l[0][2].text, QString(" ") + QChar(0x2192) + " b");
  EXPECT_EQ(l[0][3].text, "23");
  EXPECT_EQ(l[0][3].shift, 1);
  EXPECT_EQ(l[0][4].text, " _x\\");
  // With TeX off the underscore is ordinary text, so everything stays in one run.
  EXPECT_EQ(gfx::qt::texLayout("a_1", false)[0][0].text, "a_1");
}

}  // namespace

namespace {

// The outer rectangle of a real window: its frame (none on the offscreen platform) and the menu
// bar drawn above the client area, which appears and goes with MenuBar.
TEST_F(WindowTest, OuterPositionComesFromTheRealWindow) {
  const Handle fig =
      gfx::figure({Value("Units"), Value("pixels"), Value("Position"),
                   Value::row({100, 100, 300, 200}), Value("MenuBar"), Value("none")});
  qtkit::settle();
  QWidget* w = gfx::qt::figureWindow(fig);
  ASSERT_NE(w, nullptr);
  const double screenH = gfx::get(0, "ScreenSize").numAt0(3);
  // With no menu bar yet, the outer rectangle is just the window's frame, converted to the model's
  // coordinates. It serves as the base for the comparisons below.
  const gfx::Rect frame = gfx::qt::figureRectFromQt(w->frameGeometry(), screenH);
  EXPECT_TRUE(rt::isequal(gfx::get(fig, "OuterPosition"),
                          Value::row({frame.x, frame.y, frame.w, frame.h})));
  gfx::set(fig, "MenuBar", Value("figure"));
  // There is no settle() after the change, so reading OuterPosition must itself take the new menu
  // bar into account.
  const std::vector<double> o = gfx::get(fig, "OuterPosition").toDoubles();
  ASSERT_NE(gfx::qt::figureMenuBar(fig), nullptr);
  const double mb = gfx::qt::figureMenuBar(fig)->height();
  EXPECT_GT(mb, 0);
  EXPECT_DOUBLE_EQ(o[3], frame.h + mb);
  // The bar makes the rectangle taller at the top only; its bottom edge stays where it was.
  EXPECT_DOUBLE_EQ(o[1], frame.y);
  gfx::set(fig, "MenuBar", Value("none"));
  EXPECT_DOUBLE_EQ(gfx::get(fig, "OuterPosition").numAt0(3), frame.h);
}

}  // namespace
