// What the comparison graph, the network plot of accepted links and a histogram look like on
// the offscreen platform: their scenes checked for the colours they must show.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <functional>

#include "graphics/qt/render.h"
#include "graphics_qt/qt_fixture.h"
#include "render/scenes/scene.h"
#include "runtime/globals.h"
#include "runtime/registry.h"

namespace {

using gfx::Handle;

class GraphsRender : public qtkit::QtTest {
 protected:
  void TearDown() override {
    rt::Globals::clear("HPROBEMAINWIN");
    qtkit::QtTest::TearDown();
  }
  QImage picture(const std::string& scene) {
    const auto figs = scenes::all().at(scene)();
    qtkit::settle();
    const QImage img = gfx::qt::renderFigure(figs.at(0));
    QDir().mkpath("screenshots");
    img.save(QString::fromStdString("screenshots/" + scene + "-check.png"), "PNG");
    return img;
  }
  static int count(const QImage& img, const std::function<bool(QColor)>& test) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += test(img.pixelColor(x, y)) ? 1 : 0;
    return n;
  }
};

TEST_F(GraphsRender, TravelTimeGraphShowsClassColoursAndReferenceLines) {
  const QImage img = picture("graph-traveltime");
  // Points between red and green by count class, and the black reference lines.
  EXPECT_GT(count(img, [](QColor c) { return c.green() > 120 && c.blue() < 60 && c.red() < 200; }),
            200);
  EXPECT_GT(count(img, [](QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; }),
            500);
}

TEST_F(GraphsRender, AcceptedLinksInThreeColours) {
  const QImage img = picture("network-plot-accepted");
  EXPECT_GT(count(img, [](QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }),
            100);
  EXPECT_GT(count(img, [](QColor c) { return c.green() > 180 && c.red() < 120 && c.blue() < 120; }),
            100);
  EXPECT_GT(count(img, [](QColor c) { return c.blue() > 150 && c.red() < 80 && c.green() < 80; }),
            10);
}

TEST_F(GraphsRender, HistogramBars) {
  const QImage img = picture("histogram");
  EXPECT_GT(count(img, [](QColor c) { return c.blue() > 100 && c.red() < 60 && c.green() < 60; }),
            2000);
}

}  // namespace
