// The contour editor drawn through Qt: the rubber band and the dragged markers live on the
// overlay, so following the pointer repaints no map; the markers come out red.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "graphics/events.h"
#include "graphics/qt/realisation.h"
#include "graphics/qt/render.h"
#include "graphics/qt/scene.h"
#include "graphics_qt/qt_fixture.h"
#include "render/scenes/linedit_scene.h"

namespace {

using gfx::Handle;
using rt::Value;

using LineditRenderTest = qtkit::QtTest;

// The canvas pixel of a data point (Qt's y runs downward).
QPoint canvasPixel(Handle ax, Handle fig, double x, double y) {
  double px = 0, py = 0;
  gfx::dataToFigurePixels(ax, x, y, px, py);
  const double h = gfx::get(fig, "Position").numAt0(3);
  return QPoint(static_cast<int>(px), static_cast<int>(h - py));
}

bool redNear(const QImage& img, QPoint at, int radius) {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      const QPoint p = at + QPoint(dx, dy);
      if (!img.rect().contains(p)) continue;
      const QColor c = img.pixelColor(p);
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) return true;
    }
  return false;
}

TEST_F(LineditRenderTest, RubberBandOnTheOverlayAndRedMarkersOnTheSelectedPoints) {
  const scenes::ContourEditorScene s = scenes::buildContourEditorScene();
  qtkit::settle();
  EXPECT_TRUE(gfx::qt::onOverlay(s.band));
  EXPECT_FALSE(gfx::qt::onOverlay(s.line));
  EXPECT_EQ(gfx::get(s.band, "Visible").toString(), "on");

  QWidget* canvas = gfx::qt::figureCanvas(s.host);
  ASSERT_NE(canvas, nullptr);
  canvas->repaint();
  const QImage img = canvas->grab().toImage();
  EXPECT_TRUE(redNear(img, canvasPixel(s.ax, s.host, 150, 120), 6));
  EXPECT_TRUE(redNear(img, canvasPixel(s.ax, s.host, 560, 90), 6));
  EXPECT_FALSE(redNear(img, canvasPixel(s.ax, s.host, 820, 380), 6));

  // Following the pointer moves only the rubber band.
  const int before = gfx::qt::sceneRepaints(s.host);
  double px = 0, py = 0;
  gfx::dataToFigurePixels(s.ax, 700, 300, px, py);
  gfx::moveMouse(s.host, px, py);
  qtkit::settle();
  canvas->repaint();
  EXPECT_EQ(gfx::qt::sceneRepaints(s.host), before);
  EXPECT_NE(canvas->grab().toImage(), img);

  // So does a drag of the markers, once they have moved onto the overlay.
  gfx::dataToFigurePixels(s.ax, 560, 90, px, py);
  gfx::pressMouse(s.host, px, py);
  EXPECT_TRUE(gfx::qt::onOverlay(s.markers));
  qtkit::settle();
  canvas->repaint();
  const int dragStart = gfx::qt::sceneRepaints(s.host);
  gfx::moveMouse(s.host, px + 20, py + 15);
  qtkit::settle();
  canvas->repaint();
  EXPECT_EQ(gfx::qt::sceneRepaints(s.host), dragStart);
  gfx::releaseMouse(s.host, px + 20, py + 15);
  EXPECT_FALSE(gfx::qt::onOverlay(s.markers));

  const QImage editor = gfx::qt::renderFigure(s.editor);
  EXPECT_FALSE(editor.isNull());
}

}  // namespace
