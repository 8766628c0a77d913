// Every scene of the screenshot program builds on the offscreen platform and pictures its
// figures at their pixel size, not as one flat colour.
#include <gtest/gtest.h>

#include <set>

#include "graphics/qt/render.h"
#include "graphics_qt/qt_fixture.h"
#include "render/scenes/scene.h"
#include "testdata/layers.h"

namespace {

using SceneTest = qtkit::QtTest;

TEST_F(SceneTest, EverySceneBuildsAndRendersContent) {
  ASSERT_FALSE(scenes::all().empty());
  for (const auto& [name, build] : scenes::all()) {
    SCOPED_TRACE(name);
    gfx::resetModel();
    testkit::registerLayersUpTo<testkit::Layer::Graphics>();
    const std::vector<gfx::Handle> figs = build();
    ASSERT_FALSE(figs.empty());
    qtkit::settle();
    for (gfx::Handle fig : figs) {
      const QImage img = gfx::qt::renderFigure(fig);
      ASSERT_FALSE(img.isNull());
      std::set<QRgb> colours;
      for (int y = 0; y < img.height() && colours.size() < 3; y += 4)
        for (int x = 0; x < img.width() && colours.size() < 3; x += 4)
          colours.insert(img.pixel(x, y));
      EXPECT_GE(colours.size(), 3u);
    }
  }
}

}  // namespace
