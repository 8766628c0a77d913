// What the network plot window's layers, its information window, a bar label and the range
// selector look like on the offscreen platform: the scenes of plotting_layer_scenes.cpp checked
// at a few pixels, and written as PNG files into the build tree.
#include <gtest/gtest.h>

#include <QDir>
#include <string>

#include "graphics/events.h"
#include "graphics/geometry.h"
#include "graphics/qt/render.h"
#include "graphics_qt/qt_fixture.h"
#include "render/scenes/scene.h"
#include "runtime/registry.h"

namespace {

using gfx::Handle;
using rt::Value;

class PlottingLayersRender : public qtkit::QtTest {
 protected:
  void TearDown() override {
    for (const char* n : {"popuplocation", "nettest_invert"}) rt::Registry::remove(n);
    qtkit::QtTest::TearDown();
  }
  std::vector<Handle> scene(const std::string& name) {
    const auto figs = scenes::all().at(name)();
    qtkit::settle();
    return figs;
  }
  QImage picture(Handle fig, const std::string& name) {
    const QImage img = gfx::qt::renderFigure(fig);
    // Next to the screenshot program's pictures: the test runs in the build directory.
    QDir().mkpath("screenshots");
    img.save(QString::fromStdString("screenshots/" + name + "-check.png"), "PNG");
    return img;
  }
};

Handle plotAxes(Handle fig) {
  for (Handle h : gfx::allChildren(fig))
    if (gfx::typeOf(h) == gfx::Type::Axes) return h;
  return 0;
}

Handle linkLine(Handle fig, double row) {
  for (Handle h : gfx::findByTag("NETWLINK", fig, true))
    if (gfx::get(h, "UserData").numAt0(0) == row) return h;
  return 0;
}

QPoint at(Handle ax, double x, double y) {
  double px = 0, py = 0;
  gfx::dataToFigurePixels(ax, x, y, px, py);
  const double figH = gfx::pixelPosition(gfx::figureOf(ax)).h;
  return QPoint(int(px), int(figH - py));
}

// Pixels near a colour along a short run through p, across (vertical) or along x.
int run(const QImage& img, QPoint p, bool vertical, QColor c) {
  int n = 0;
  for (int d = -6; d <= 6; ++d) {
    const QPoint q = vertical ? QPoint(p.x(), p.y() + d) : QPoint(p.x() + d, p.y());
    n += qtkit::near(img.pixelColor(q), c, 30);
  }
  return n;
}

TEST_F(PlottingLayersRender, HighlightedLinkIsWiderAndWhite) {
  const Handle fig = scene("network-plot-layers").front();
  const QImage img = picture(fig, "network-plot-layers");
  const Handle ax = plotAxes(fig);
  const Handle hl = linkLine(fig, 5), plain = linkLine(fig, 4);
  // Link 5 runs along y = 100 (shifted north), link 4 along x = 0 (shifted west).
  const QPoint onHighlight = at(ax, 60, gfx::get(hl, "YData").numAt0(0));
  const QPoint onPlain = at(ax, gfx::get(plain, "XData").numAt0(0), 40);
  const QColor grey = QColor::fromRgbF(0.694, 0.694, 0.694);
  const int white = run(img, onHighlight, true, Qt::white);
  const int greyRun = run(img, onPlain, false, grey);
  EXPECT_GE(white, 3);
  EXPECT_GE(greyRun, 1);
  EXPECT_GT(white, greyRun);
  EXPECT_EQ(run(img, onPlain, false, Qt::white), 0);
  // The node ID labels are drawn: lightened green next to node 1234.
  int labelPixels = 0;
  const QPoint id = at(ax, 100, 0);
  for (int x = id.x() - 20; x < id.x() + 40; ++x)
    for (int y = id.y() - 10; y < id.y() + 10; ++y)
      labelPixels += qtkit::near(img.pixelColor(x, y), QColor::fromRgbF(0.7, 0.847, 0.7), 40);
  EXPECT_GT(labelPixels, 20);
}

TEST_F(PlottingLayersRender, LinkInfoWindowShowsItsRows) {
  const auto figs = scene("network-plot-linkinfo");
  const QImage img = picture(figs.front(), "network-plot-linkinfo");
  ASSERT_EQ(img.size(), QSize(260, 230));
  // Header column and value column in their colours, tiled without gaps between rows.
  int gaps = 0;
  for (int y = 2; y < 200; ++y) gaps += qtkit::near(img.pixelColor(20, y), QColor(51, 77, 51), 20);
  EXPECT_EQ(gaps, 0);
  EXPECT_TRUE(qtkit::near(img.pixelColor(20, 100), QColor::fromRgbF(0.8, 0.8, 0.9), 20));
  EXPECT_TRUE(qtkit::near(img.pixelColor(250, 100), QColor::fromRgbF(0.5, 0.8, 0.5), 20));
  picture(figs.back(), "network-plot-linkinfo-plot");
}

TEST_F(PlottingLayersRender, BarLabelStartsWithTheArrow) {
  const Handle fig = scene("network-plot-bar-label").front();
  const QImage img = picture(fig, "network-plot-bar-label");
  const Handle label = gfx::findByTag("GRIDLABEL", fig, true).front();
  EXPECT_EQ(gfx::texToPlain(gfx::get(label, "String").toString()).front(), u'\u2190');
  // Dark glyph pixels on the white label box just right of the click point: the arrow.
  const QPoint p = at(plotAxes(fig), 16, 50);
  int dark = 0, whiteBox = 0;
  for (int x = p.x() + 1; x < p.x() + 14; ++x)
    for (int y = p.y() - 6; y <= p.y() + 6; ++y) {
      dark += img.pixelColor(x, y).value() < 90;
      whiteBox += qtkit::near(img.pixelColor(x, y), Qt::white, 20);
    }
  EXPECT_GT(dark, 5);
  EXPECT_GT(whiteBox, 20);
}

TEST_F(PlottingLayersRender, RangeSelectorLinesShowMidDrag) {
  const Handle fig = scene("network-plot-range-selector").front();
  const QImage img = picture(fig, "network-plot-range-selector");
  const Handle ax = plotAxes(fig);
  const QColor background = img.pixelColor(at(ax, 110, 80));
  // The start line, the xor line under the pointer and the joining line at middle height.
  for (const QPoint p : {at(ax, 30, 80), at(ax, 80, 80), at(ax, 55, 50)}) {
    SCOPED_TRACE(p.x());
    EXPECT_FALSE(qtkit::near(img.pixelColor(p), background, 40));
  }
}

}  // namespace
