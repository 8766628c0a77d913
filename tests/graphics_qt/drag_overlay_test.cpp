// The modal drags in a realised window: the box moves on the overlay without repainting the
// cached scene, and the window is as before once the button is up.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "graphics/drag.h"
#include "graphics/events.h"
#include "graphics_qt/qt_fixture.h"

namespace {

using gfx::Handle;
using rt::Value;

using DragOverlay = qtkit::QtTest;

TEST_F(DragOverlay, BoxMovesOnTheOverlay) {
  const Handle fig = gfx::figure(
      {Value("Units"), Value("pixels"), Value("Position"), Value::row({50, 50, 300, 200})});
  const Handle ax = gfx::axes({Value("Parent"), Value(fig)});
  gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row({0, 1}), Value("YData"),
             Value::row({0, 1})});
  qtkit::settle();
  QWidget* canvas = gfx::qt::figureCanvas(fig);
  ASSERT_NE(canvas, nullptr);
  canvas->repaint();
  const QImage before = canvas->grab().toImage();
  int first = -1, second = -1;
  QImage a, b;
  QTimer::singleShot(0, [&] {
    gfx::moveMouse(fig, 120, 90);
    qtkit::settle();
    canvas->repaint();
    a = canvas->grab().toImage();
    first = gfx::qt::sceneRepaints(fig);
    gfx::moveMouse(fig, 200, 150);
    qtkit::settle();
    canvas->repaint();
    b = canvas->grab().toImage();
    second = gfx::qt::sceneRepaints(fig);
    gfx::releaseMouse(fig, 200, 150);
  });
  const gfx::DragResult r = gfx::rbbox(fig, 40, 30);
  EXPECT_EQ(r.rect.w, 160);
  EXPECT_EQ(second, first);
  EXPECT_NE(a, b);
  EXPECT_NE(a, before);
  // Over the figure's light grey background the box's edge shows dark (antialiased over the
  // rows it straddles).
  int darkest = 255;
  for (int dy = -1; dy <= 1; ++dy)
    darkest = std::min(darkest, a.pixelColor(80, a.height() - 1 - 30 + dy).lightness());
  EXPECT_LT(darkest, 140);
  qtkit::settle();
  canvas->repaint();
  EXPECT_EQ(canvas->grab().toImage(), before);
}

}  // namespace
