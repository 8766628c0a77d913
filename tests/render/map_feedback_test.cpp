// The main window's black map shows what a person does on it: the zoom box while it is dragged
// (the real gesture, through the canvas), and a contour made in the contour editor in a colour
// that stands out against the map.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "graphics/events.h"
#include "graphics/qt/realisation.h"
#include "graphics/qt/render.h"
#include "graphics_qt/qt_fixture.h"
#include "plotting/zoomtool.h"
#include "render/scenes/mainmap_scene.h"
#include "render/scenes/map_feedback_scene.h"

namespace {

using gfx::Handle;
using rt::Value;

using MapFeedbackRender = qtkit::QtTest;

// The canvas pixel of a map point (Qt's y runs downward).
QPoint canvasPixel(Handle ax, QWidget* canvas, double x, double y) {
  double px = 0, py = 0;
  gfx::dataToFigurePixels(ax, x, y, px, py);
  return QPoint(int(px), canvas->height() - 1 - int(py));
}

int grey(QColor c) {
  return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000;
}

// The lightest grey level within `radius` pixels of `at`.
int lightestNear(const QImage& img, QPoint at, int radius) {
  int best = 0;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (img.rect().contains(at + QPoint(dx, dy)))
        best = std::max(best, grey(img.pixelColor(at + QPoint(dx, dy))));
  return best;
}

// The map under the dragged box is black (the sample's open country); along the dragged
// rectangle's sides the pixels turn light while the drag lasts.
TEST_F(MapFeedbackRender, TheZoomBoxShowsOnTheBlackMapWhileItIsDragged) {
  const Handle fig = scenes::sampleMainWindow("network + flows", false);
  const Handle ax = gfx::findByTag("KAART", fig, true).at(0);
  qtkit::settle();
  QWidget* canvas = gfx::qt::figureCanvas(fig);
  ASSERT_NE(canvas, nullptr);
  canvas->repaint();
  const QImage before = canvas->grab().toImage();
  // From the south-west of the study area to its middle. Twenty points along each side of
  // the dragged rectangle, in pixels of the view before the release zooms.
  const double sx = 100350, sy = 400350, tx = 103650, ty = 403450;
  const double corners[][2] = {{sx, sy}, {sx, ty}, {tx, ty}, {tx, sy}, {sx, sy}};
  std::vector<std::vector<QPoint>> sides(4);
  for (int k = 0; k < 4; ++k)
    for (int i = 1; i <= 20; ++i) {
      const double f = i / 21.0;
      sides[k].push_back(canvasPixel(ax, canvas,
                                     corners[k][0] + f * (corners[k + 1][0] - corners[k][0]),
                                     corners[k][1] + f * (corners[k + 1][1] - corners[k][1])));
    }
  double px = 0, py = 0, qx = 0, qy = 0;
  gfx::dataToFigurePixels(ax, sx, sy, px, py);
  gfx::dataToFigurePixels(ax, tx, ty, qx, qy);
  QImage during;
  bool dragged = false;
  QTimer::singleShot(0, [&] {
    gfx::moveMouse(fig, qx, qy);
    qtkit::settle();
    canvas->repaint();
    during = canvas->grab().toImage();
    dragged = true;
    gfx::releaseMouse(fig, qx, qy);
  });
  gfx::pressMouse(fig, px, py, "normal");
  ASSERT_TRUE(dragged);
  // Where the map was black before, the side is light now; most of every side lies on black.
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("side " + std::to_string(k + 1));
    int onBlack = 0;
    for (const QPoint& at : sides[k]) {
      if (lightestNear(before, at, 1) >= 60) continue;
      ++onBlack;
      EXPECT_GT(lightestNear(during, at, 2), 180) << at.x() << "," << at.y();
    }
    EXPECT_GE(onBlack, 10);
  }
  // The release zoomed to the box, widened to the map's aspect.
  const std::vector<double> xlim = gfx::get(ax, "XLim").toDoubles();
  EXPECT_LE(xlim[0], sx + 1);
  EXPECT_GE(xlim[1], tx - 1);
}

// The contour made with "Add", five clicks and "Contour sluiten en toepassen" is stored yellow
// and drawn yellow on the black map; its sides are found in the picture.
TEST_F(MapFeedbackRender, AFreshContourIsStoredAndDrawnInAColourThatShowsOnTheMap) {
  const scenes::FreshContourScene s = scenes::buildFreshContourScene();
  qtkit::settle();
  const Value ud = gfx::get(s.fig, "UserData").field("ud").field("data");
  const Value cntr = ud.field("cntr");
  ASSERT_EQ(cntr.numel(), 1u);
  EXPECT_EQ(cntr.field("linedata").field("Color").toString(), "yellow");
  EXPECT_EQ(cntr.field("linedata").field("xdata").numel(), s.xy.rows());
  QWidget* canvas = gfx::qt::figureCanvas(s.fig);
  ASSERT_NE(canvas, nullptr);
  canvas->repaint();
  const QImage img = canvas->grab().toImage();
  const std::size_t n = s.xy.rows();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    SCOPED_TRACE("side " + std::to_string(i + 1));
    // A third of the way along each side, where no road crosses.
    const double x = s.xy.numAt0(i) + (s.xy.numAt0(i + 1) - s.xy.numAt0(i)) / 3;
    const double y = s.xy.numAt0(n + i) + (s.xy.numAt0(n + i + 1) - s.xy.numAt0(n + i)) / 3;
    const QPoint at = canvasPixel(s.ax, canvas, x, y);
    bool yellow = false;
    for (int dy = -2; dy <= 2 && !yellow; ++dy)
      for (int dx = -2; dx <= 2 && !yellow; ++dx) {
        const QColor c = img.pixelColor(at + QPoint(dx, dy));
        yellow = c.red() > 180 && c.green() > 180 && c.blue() < 100;
      }
    EXPECT_TRUE(yellow);
  }
}

}  // namespace
