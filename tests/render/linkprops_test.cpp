// The main window with a selected link rendered offscreen: the link marker on the map, the
// speed-flow curve with the red dotted lines of the link's load in the link properties panel.
#include <gtest/gtest.h>

#include "graphics/object.h"
#include "graphics/qt/render.h"
#include "graphics/register.h"
#include "graphics_qt/qt_fixture.h"
#include "render/scenes/scene.h"
#include "runtime/value.h"
#include "testdata/layers.h"

namespace {

using LinkPropertiesRender = qtkit::QtTest;

bool isColour(QRgb p, int r, int g, int b) {
  return std::abs(qRed(p) - r) <= 40 && std::abs(qGreen(p) - g) <= 40 &&
         std::abs(qBlue(p) - b) <= 40;
}

// How many pixels of a colour lie inside the pixel box [x y w h] (bottom-left origin) of the
// figure image.
int count(const QImage& img, const rt::Value& box, int r, int g, int b) {
  const int x0 = static_cast<int>(box.numAt0(0)), w = static_cast<int>(box.numAt0(2));
  const int h = static_cast<int>(box.numAt0(3));
  const int top = img.height() - static_cast<int>(box.numAt0(1)) - h;
  int n = 0;
  for (int y = std::max(0, top); y < std::min(img.height(), top + h); ++y)
    for (int x = std::max(0, x0); x < std::min(img.width(), x0 + w); ++x)
      n += isColour(img.pixel(x, y), r, g, b) ? 1 : 0;
  return n;
}

// Pixels of the red dotted lines, whose dots are blended with the white plot background.
int reddish(const QImage& img, const rt::Value& box) {
  const int x0 = static_cast<int>(box.numAt0(0)), w = static_cast<int>(box.numAt0(2));
  const int h = static_cast<int>(box.numAt0(3));
  const int top = img.height() - static_cast<int>(box.numAt0(1)) - h;
  int n = 0;
  for (int y = std::max(0, top); y < std::min(img.height(), top + h); ++y)
    for (int x = std::max(0, x0); x < std::min(img.width(), x0 + w); ++x) {
      const QRgb p = img.pixel(x, y);
      n += qRed(p) > 200 && qGreen(p) < 190 && qBlue(p) < 190 && qGreen(p) - qBlue(p) < 30 ? 1 : 0;
    }
  return n;
}

rt::Value pixelBox(gfx::Handle h) {
  const rt::Value units = gfx::get(h, "Units");
  gfx::set(h, "Units", rt::Value("pixels"));
  const rt::Value pos = gfx::get(h, "Position");
  gfx::set(h, "Units", units);
  return pos;
}

TEST_F(LinkPropertiesRender, MarkerCurveAndLoadLinesAreOnTheImage) {
  gfx::resetModel();
  testkit::registerLayersUpTo<testkit::Layer::Graphics>();
  const gfx::Handle fig = scenes::all().at("mainwindow-linkprops")().at(0);
  qtkit::settle();
  const QImage img = gfx::qt::renderFigure(fig);
  const gfx::Handle map = gfx::findByTag("KAART", fig, true).at(0);
  const gfx::Handle plot = gfx::findByTag("speedflow", fig, true).at(0);
  // The magenta link marker on the map.
  EXPECT_GT(count(img, pixelBox(map), 255, 0, 255), 50);
  // The blue curve and the red dotted lines of the load ratio, both axis-parallel.
  const rt::Value box = pixelBox(plot);
  EXPECT_GT(count(img, box, 0, 0, 255), 200);
  EXPECT_GT(reddish(img, box), 60);
}

}  // namespace
