// The background-map setup window drawn through Qt: the sample patch shows in the selected
// layer's face colour, and no control stands over another.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "graphics/qt/render.h"
#include "graphics_qt/qt_fixture.h"
#include "render/scenes/dxfview_scene.h"

namespace {

using gfx::Handle;
using rt::Value;

using DxfviewRenderTest = qtkit::QtTest;

struct Box {
  Handle h;
  double x, y, w, h2;
};

bool overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h2 && b.y < a.y + a.h2;
}

TEST_F(DxfviewRenderTest, TheSamplePatchShowsInTheLayersFaceColourAndNoControlsOverlap) {
  const scenes::DxfviewScene s = scenes::buildDxfviewScene();
  qtkit::settle();
  const QImage img = gfx::qt::renderFigure(s.win);
  ASSERT_FALSE(img.isNull());

  // The centre of the sample square is inside the polygon.
  const std::vector<double> a = gfx::get(s.sampleAxes, "Position").toDoubles();
  const double H = gfx::get(s.win, "Position").numAt0(3);
  const QPoint centre(int(a[0] + a[2] / 2), int(H - (a[1] + a[3] / 2)));
  ASSERT_TRUE(img.rect().contains(centre));
  const QColor c = img.pixelColor(centre);
  ASSERT_EQ(s.faceColour.size(), 3u);
  EXPECT_NEAR(c.redF(), s.faceColour[0], 0.02);
  EXPECT_NEAR(c.greenF(), s.faceColour[1], 0.02);
  EXPECT_NEAR(c.blueF(), s.faceColour[2], 0.02);

  // Every visible control other than a frame, the sample axes among them, stands clear of the
  // others and inside the window.
  std::vector<Box> boxes;
  const std::vector<double> wp = gfx::get(s.win, "Position").toDoubles();
  for (Handle h : gfx::findall({Value(s.win), "Type", "uicontrol", "Visible", "on"})) {
    if (gfx::get(h, "Style").toString() == "frame") continue;
    const std::vector<double> p = gfx::get(h, "Position").toDoubles();
    boxes.push_back({h, p[0], p[1], p[2], p[3]});
  }
  boxes.push_back({s.sampleAxes, a[0], a[1], a[2], a[3]});
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    EXPECT_GE(b.x, 0);
    EXPECT_GE(b.y, 0);
    EXPECT_LE(b.x + b.w, wp[2]);
    EXPECT_LE(b.y + b.h2, wp[3]);
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(overlap(b, boxes[j]))
          << gfx::get(b.h, "Type").toString() << " at " << b.x << "," << b.y << " and one at "
          << boxes[j].x << "," << boxes[j].y;
  }
}

}  // namespace
