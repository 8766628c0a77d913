// The background map rendered through Qt: polygons filled, lines above them and the network,
// drawn at level 0, above everything of the background.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/events.h"
#include "graphics/qt/render.h"
#include "graphics_qt/qt_fixture.h"
#include "render/scenes/scene.h"

namespace {

using BackgroundmapRender = qtkit::QtTest;

QColor pixelAt(const QImage& img, gfx::Handle ax, double x, double y) {
  double px = 0, py = 0;
  gfx::dataToFigurePixels(ax, x, y, px, py);
  return img.pixelColor(int(std::lround(px)), img.height() - 1 - int(std::lround(py)));
}

TEST_F(BackgroundmapRender, TheNetworkLiesOnTopOfFilledPolygonsAndLines) {
  const gfx::Handle fig = scenes::all().at("backgroundmap")().at(0);
  qtkit::settle();
  const QImage img = gfx::qt::renderFigure(fig);
  gfx::Handle ax = 0;
  for (gfx::Handle h : gfx::allChildren(fig))
    if (gfx::typeOf(h) == gfx::Type::Axes) ax = h;
  ASSERT_NE(ax, 0);
  ASSERT_FALSE(gfx::findByTag("toppatch", ax, true).empty());
  ASSERT_FALSE(gfx::findByTag("topline", ax, true).empty());
  // Inside a land-use polygon, away from every line: its fill.
  const QColor field = pixelAt(img, ax, 2500, 6500);
  EXPECT_NEAR(field.redF(), 0.78, 0.02);
  EXPECT_NEAR(field.greenF(), 0.9, 0.02);
  EXPECT_NEAR(field.blueF(), 0.7, 0.02);
  // Inside the lake, which lies on the upper layer over a field.
  const QColor lake = pixelAt(img, ax, 7200, 5800);
  EXPECT_NEAR(lake.blueF(), 0.95, 0.02);
  EXPECT_NEAR(lake.redF(), 0.55, 0.02);
  // Between the fields: the axes' own background.
  EXPECT_EQ(pixelAt(img, ax, 4900, 200), QColor(Qt::white));
  // The network where it crosses the road at y 4000 and the polygon edges: red on top.
  const double t = (4000.0 - 1200) / (5800 - 1200);
  const QColor net = pixelAt(img, ax, 1000 + t * 2500, 4000);
  EXPECT_GT(net.redF(), 0.9);
  EXPECT_LT(net.greenF(), 0.1);
  // The north-south road (x 4975 at y 1500): the darkest pixel across it is its grey.
  double px = 0, py = 0;
  gfx::dataToFigurePixels(ax, 4975, 1500, px, py);
  QColor road(Qt::white);
  for (int dx = -2; dx <= 2; ++dx) {
    const QColor c =
        img.pixelColor(int(std::lround(px)) + dx, img.height() - 1 - int(std::lround(py)));
    if (c.lightnessF() < road.lightnessF()) road = c;
  }
  EXPECT_LT(road.redF(), 0.7);
  EXPECT_NEAR(road.redF(), road.blueF(), 0.05);
}

}  // namespace
