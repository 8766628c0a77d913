// The main window of the viewer rendered offscreen.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <set>

#include "graphics/object.h"
#include "graphics/qt/realisation.h"
#include "graphics/qt/render.h"
#include "graphics_qt/qt_fixture.h"
#include "render/scenes/scene.h"
#include "runtime/globals.h"
#include "runtime/value.h"
#include "testdata/layers.h"

namespace {

using MainWindowRender = qtkit::QtTest;

// Turns components from 0 to 1 into 8-bit channels; adding 0.5 before the cast rounds to nearest,
// so 0.5 gives 127.5 + 0.5 = 128.
QRgb rgb(const rt::Value& c) {
  return qRgb(static_cast<int>(c.numAt0(0) * 255 + 0.5), static_cast<int>(c.numAt0(1) * 255 + 0.5),
              static_cast<int>(c.numAt0(2) * 255 + 0.5));
}

// Allows a difference of 2 in each channel, so a rounding step does not fail the match; alpha is
// not compared.
bool near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
         std::abs(qBlue(a) - qBlue(b)) <= 2;
}

TEST_F(MainWindowRender, EmptyWorkspaceShowsMapFrameAndMenus) {
  gfx::resetModel();
  testkit::registerLayersUpTo<testkit::Layer::Graphics>();
  const gfx::Handle fig = scenes::all().at("mainwindow-empty")().at(0);
  qtkit::settle();
  const QImage img = gfx::qt::renderFigure(fig);
  const rt::Value pos = gfx::get(fig, "Position");
  EXPECT_EQ(img.width(), static_cast<int>(pos.numAt0(2)));
  EXPECT_EQ(img.height(), static_cast<int>(pos.numAt0(3)));
  const rt::Value C = rt::Globals::get("ApplicConstantes");
  const QRgb win = rgb(C.field("WINCOLOR")), frame = rgb(C.field("FRAMECOLOR"));
  bool sawWin = false, sawFrame = false;
  // Sampling every third row and column reads about one pixel in nine; a filled area of 3 by 3
  // pixels is still hit, a thinner line may be missed.
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) {
      sawWin |= near(img.pixel(x, y), win);
      sawFrame |= near(img.pixel(x, y), frame);
    }
  EXPECT_TRUE(sawWin);
  EXPECT_TRUE(sawFrame);
  QMenuBar* bar = gfx::qt::figureMenuBar(fig);
  ASSERT_NE(bar, nullptr);
  QStringList labels;
  // Actions without text, such as plain separators, are skipped. The mnemonic mark is stripped
  // from a copy of the text, so "&Files" would compare as "Files"; the order of the menus counts
  // too.
  for (QAction* a : bar->actions())
    if (!a->text().isEmpty()) labels << a->text().remove('&');
  EXPECT_EQ(labels, (QStringList{"Files", "Simulation", "Graphs", "Zoom"}));
}

}  // namespace
