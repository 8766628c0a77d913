// The main map on the sample workspace rendered offscreen: the flow bars in the colours of the
// load classes and the marker of a selected link.
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/geometry.h"
#include "graphics/object.h"
#include "graphics/qt/render.h"
#include "graphics/register.h"
#include "graphics_qt/qt_fixture.h"
#include "mainwindow/display/mapview.h"
#include "render/scenes/mainmap_scene.h"
#include "runtime/globals.h"
#include "runtime/value.h"
#include "testdata/layers.h"

namespace {

using MainMapRender = qtkit::QtTest;
using rt::Value;

QRgb rgb(const Value& c) {
  return qRgb(int(c.numAt0(0) * 255 + 0.5), int(c.numAt0(1) * 255 + 0.5),
              int(c.numAt0(2) * 255 + 0.5));
}

// Pixels of the map axes' box in the colour, within 2 per channel.
int count(const QImage& img, const QRect& box, QRgb c) {
  int n = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QRgb p = img.pixel(x, y);
      n += std::abs(qRed(p) - qRed(c)) <= 2 && std::abs(qGreen(p) - qGreen(c)) <= 2 &&
           std::abs(qBlue(p) - qBlue(c)) <= 2;
    }
  return n;
}

QRect mapBox(gfx::Handle fig, gfx::Handle ax) {
  const gfx::Rect r = gfx::pixelPosition(ax);
  const double h = gfx::pixelPosition(fig).h;
  return QRect(int(r.x), int(h - r.y - r.h), int(r.w), int(r.h));
}

TEST_F(MainMapRender, FlowBarsInTheLoadClassColoursAndTheSelectedLinkInMagenta) {
  gfx::resetModel();
  testkit::registerLayersUpTo<testkit::Layer::Graphics>();
  const gfx::Handle fig = scenes::sampleMainWindow("network + flows", true);
  qtkit::settle();
  const gfx::Handle ax = gfx::findByTag("KAART", fig, true).at(0);
  const QImage img = gfx::qt::renderFigure(fig);
  const QRect box = mapBox(fig, ax).intersected(img.rect());
  ASSERT_FALSE(box.isEmpty());

  // Every class the sample's links fall in shows its colour.
  const Value C = rt::Globals::get("ApplicConstantes");
  const Value nw = gfx::get(fig, "UserData").field("ud").field("data").field("network");
  const auto [fm, colr] =
      pelmora::flwmat(C, nw.field("ue_volumes"), nw.field("ue_volumes"), nw.field("lnks"));
  ASSERT_GE(colr.rows(), 2u);
  for (std::size_t r = 0; r < colr.rows(); ++r) {
    const Value c = Value::row(
        {colr.numAt0(r), colr.numAt0(colr.rows() + r), colr.numAt0(2 * colr.rows() + r)});
    SCOPED_TRACE(r);
    EXPECT_GT(count(img, box, rgb(c)), 20);
  }
  // The selected link's marker: a magenta line four points wide.
  EXPECT_FALSE(gfx::findByTag("linkindic", fig, true).empty());
  EXPECT_GT(count(img, box, qRgb(255, 0, 255)), 20);
}

}  // namespace
