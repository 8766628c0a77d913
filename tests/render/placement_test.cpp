// The decoration measurement on real windows: it ends on the offscreen platform, shows and
// deletes its test window, and stores what the windows themselves report.
#include "mainwindow/shell/placement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "graphics/object.h"
#include "graphics_qt/qt_fixture.h"
#include "kit/scratch.h"
#include "runtime/matfile.h"

namespace {

namespace fs = std::filesystem;
using gfx::Handle;
using rt::Value;

class WindowposQtTest : public qtkit::QtTest {
 protected:
  void SetUp() override {
    qtkit::QtTest::SetUp();
    folder_ = std::make_unique<testkit::WorkingFolder>("render_place");
    dir_ = folder_->dir();
  }
  void TearDown() override {
    folder_.reset();
    qtkit::QtTest::TearDown();
  }
  std::unique_ptr<testkit::WorkingFolder> folder_;
  fs::path dir_;
};

// Sees the test window while the measurement runs.
class TestWindowWatch : public gfx::ModelListener {
 public:
  Handle fig = 0;
  bool shown = false;
  void changed(Handle h, const std::string& prop) override {
    if (prop != "ToolBar" || gfx::typeOf(h) != gfx::Type::Figure ||
        gfx::get(h, "Name").toString() != "test")
      return;
    fig = h;
    QWidget* w = gfx::qt::figureWindow(h);
    shown = shown || (w && w->isVisible());
  }
};

// Rows of window above the client area and columns left of it, as Qt reports them.
struct Gaps {
  int top, left;
};
Gaps gaps(Handle fig) {
  qtkit::settle();
  QWidget* w = gfx::qt::figureWindow(fig);
  const QPoint client = gfx::qt::figureCanvas(fig)->mapToGlobal(QPoint(0, 0));
  return {client.y() - w->frameGeometry().top(), client.x() - w->frameGeometry().left()};
}

TEST_F(WindowposQtTest, MeasurementAgreesWithTheRealWindows) {
  TestWindowWatch watch;
  gfx::addListener(&watch);
  pelmora::cmp_screensetting(pelmora::kScreenSettingName);
  gfx::removeListener(&watch);
  EXPECT_NE(watch.fig, 0);
  EXPECT_TRUE(watch.shown);
  EXPECT_FALSE(gfx::ishandle(watch.fig));
  qtkit::settle();
  EXPECT_EQ(gfx::qt::figureWindow(watch.fig), nullptr);
  EXPECT_EQ(console.lines().size(), 4u);

  const Value wind = rt::loadMat("screensetting.mat").at(0).second;
  // The same figure measured by hand.
  const Handle f = gfx::figure({Value("MenuBar"), Value("none"), Value("ToolBar"), Value("none")});
  const Gaps bare = gaps(f);
  gfx::set(f, "MenuBar", Value("figure"));
  const Gaps menu = gaps(f);
  EXPECT_EQ(wind.field("TitleHeight").scalarValue(), bare.top);
  EXPECT_EQ(wind.field("BorderWidth").scalarValue(), bare.left);
  EXPECT_EQ(wind.field("MenuHeight").scalarValue(), menu.top - bare.top);
  EXPECT_GT(wind.field("MenuHeight").scalarValue(), 0);
  EXPECT_GE(wind.field("ToolbarHeight").scalarValue(), 0);

  // A window placed for a menu bar then has the outer rectangle asked for.
  const pelmora::WindowPos p =
      pelmora::windowpos(Value::row({0.25, 0.25, 0.5, 0.5}), Value::row({1, 0}));
  const Handle g = gfx::figure({Value("Units"), Value("normalized"), Value("Position"), p.pos,
                                Value("ToolBar"), Value("none")});
  qtkit::settle();
  const std::vector<double> o = gfx::get(g, "OuterPosition").toDoubles();
  const double sw = gfx::get(0, "ScreenSize").numAt0(2), sh = gfx::get(0, "ScreenSize").numAt0(3);
  EXPECT_NEAR(o[0], 0.25, 1.5 / sw);
  EXPECT_NEAR(o[1], 0.25, 1.5 / sh);
  EXPECT_NEAR(o[3], 0.5, 1.5 / sh);
}

}  // namespace
