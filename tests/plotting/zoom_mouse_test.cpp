// The zoom tool's mouse gestures, driven by injected presses, moves and releases inside the
// gesture's wait.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "plotting/rbline.h"
#include "plotting/register.h"
#include "plotting/zoom_fixture.h"
#include "plotting/zoomtool.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"

namespace {

using gfx::Handle;
using rt::Value;

std::vector<double> lims(Handle ax) {
  const Value x = gfx::get(ax, "XLim"), y = gfx::get(ax, "YLim");
  return {x.numAt0(0), x.numAt0(1), y.numAt0(0), y.numAt0(1)};
}

std::vector<Handle> xorLines(Handle ax) {
  std::vector<Handle> out;
  for (Handle h : gfx::allChildren(ax))
    if (gfx::get(h, "EraseMode").toString() == "xor") out.push_back(h);
  return out;
}

class ZoomMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::registerLayersUpTo<testkit::Layer::Plotting>();
    for (const char* name : {"zoomtest_scale", "zoomtest_shift", "zoomtest_motion", "zoomtest_up"})
      rt::Registry::add(name, -1, 0, [this, n = std::string(name)](const rt::ValueList&, int) {
        calls_.push_back(n.substr(9));
        return rt::ValueList{};
      });
    fig_ = gfx::figure(
        {Value("Units"), Value("pixels"), Value("Position"), Value::row({0, 0, 600, 600})});
    ax_ = gfx::axes({Value("Parent"), Value(fig_), Value("Units"), Value("pixels"),
                     Value("Position"), Value::row({10, 10, 400, 200})});
    // 10 pixels per unit both ways.
    gfx::line({Value("Parent"), Value(ax_), Value("XData"), Value::row({0, 13}), Value("YData"),
               Value::row({-3, 5})});
    gfx::set(ax_, {Value("XLim"), Value::row({0, 40}), Value("YLim"), Value::row({0, 20})});
    gfx::set(fig_, {Value("WindowButtonMotionFcn"), Value("zoomtest_motion"),
                    Value("WindowButtonUpFcn"), Value("zoomtest_up")});
  }
  void TearDown() override {
    for (const char* n : {"zoomtool", "plot_net", "zoomtest_scale", "zoomtest_shift",
                          "zoomtest_motion", "zoomtest_up", "zoomtest_fail"})
      rt::Registry::remove(n);
  }
  void install(Value opt) {
    opt.setField("axes", Value(ax_));
    rt::Registry::feval("zoomtool", {Value(1), opt}, 1);
    calls_.clear();
  }
  void pixel(double x, double y, double& px, double& py) {
    gfx::dataToFigurePixels(ax_, x, y, px, py);
  }
  // Press at data point (x0, y0); inside the wait move by (dx, dy) pixels, let `held` seconds
  // pass, look with `during`, release.
  void drag(double x0, double y0, double dx, double dy, const std::string& sel = "normal",
            double held = 0, std::function<void()> during = {}) {
    double px = 0, py = 0;
    pixel(x0, y0, px, py);
    s_.onWindow("", [=, this] {
      gfx::moveMouse(fig_, px + dx, py + dy);
      s_.clock().advance(held);
      if (during) during();
      gfx::releaseMouse(fig_, px + dx, py + dy);
    });
    gfx::pressMouse(fig_, px, py, sel);
    EXPECT_EQ(s_.stepsLeft(), 0u);
  }

  gfxkit::Session s_;
  Handle fig_ = 0, ax_ = 0;
  std::vector<std::string> calls_;
};

TEST_F(ZoomMouse, FixedAspectBoxDrawsTwoXorLinesAndZoomsToTheAspect) {
  install(Value::record({{"fa_zoom", Value(1)},
                         {"boxcolor", Value::row({0.2, 0.2, 0.2})},
                         {"scale", Value("zoomtest_scale")}}));
  std::vector<Handle> during;
  drag(0, 0, 100, 20, "normal", 0, [&] {
    during = xorLines(ax_);
    EXPECT_EQ(gfx::get(fig_, "Pointer").toString(), "crosshair");
  });
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(lims(ax_), (std::vector<double>{0, 10, -1.5, 3.5}));
  EXPECT_TRUE(xorLines(ax_).empty());
  for (Handle h : during) EXPECT_FALSE(gfx::ishandle(h));
  EXPECT_EQ(gfx::get(fig_, "WindowButtonMotionFcn").toString(), "zoomtest_motion");
  EXPECT_EQ(gfx::get(fig_, "WindowButtonUpFcn").toString(), "zoomtest_up");
  EXPECT_EQ(gfx::get(fig_, "Pointer").toString(), "arrow");
  EXPECT_EQ(gfx::get(ax_, "Units").toString(), "pixels");
  EXPECT_EQ(calls_, (std::vector<std::string>{"scale"}));
  EXPECT_EQ(zoomtest::history(ax_).rows(), 2u);
}

TEST_F(ZoomMouse, FixedAspectLinesWhileDragging) {
  install(Value::record({{"fa_zoom", Value(1)}, {"boxcolor", Value::row({0.2, 0.2, 0.2})}}));
  drag(0, 0, 100, 20, "normal", 0, [&] {
    const auto lines = xorLines(ax_);
    ASSERT_EQ(lines.size(), 2u);
    // Newest first: the dragged rectangle, then the box.
    const Handle box = lines[1], rect = lines[0];
    EXPECT_EQ(gfx::get(box, "Marker").toString(), "+");
    EXPECT_EQ(gfx::get(box, "LineStyle").toString(), ":");
    EXPECT_EQ(gfx::get(box, "ZData").numAt0(0), 9999);
    EXPECT_EQ(gfx::get(box, "Color").toDoubles(), (std::vector<double>{0.2, 0.2, 0.2}));
    EXPECT_EQ(gfx::get(box, "YData").toDoubles(),
              (std::vector<double>{-1.5, 3.5, 3.5, -1.5, -1.5}));
    EXPECT_EQ(gfx::get(rect, "LineStyle").toString(), "-");
    EXPECT_EQ(gfx::get(rect, "LineWidth").scalarValue(), 2);
    EXPECT_EQ(gfx::get(rect, "XData").toDoubles(), (std::vector<double>{0, 0, 10, 10, 0}));
    // The figure's own motion callback is not the one that runs meanwhile.
    EXPECT_TRUE(calls_.empty());
  });
}

TEST_F(ZoomMouse, PlainBoxAndClicks) {
  struct Case {
    const char* what;
    Value leftclick;
    double dx, dy;
    std::vector<double> expected;
  } cases[] = {
      {"box", Value(), 100, 50, {0, 10, 0, 5}},
      {"blank click command", Value(" "), 50, 1, {0, 40, 0, 20}},
      // Halved about the release point (5, 0.1).
      {"zoom in", Value(), 50, 1, {-5, 15, -4.9, 5.1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gfx::set(ax_, {Value("XLim"), Value::row({0, 40}), Value("YLim"), Value::row({0, 20})});
    Value opt = Value::record({});
    if (!c.leftclick.isEmpty()) opt.setField("leftclick", c.leftclick);
    install(opt);
    std::string pointer;
    drag(0, 0, c.dx, c.dy, "normal", 0, [&] { pointer = gfx::get(fig_, "Pointer").toString(); });
    EXPECT_EQ(pointer, "fleur");
    const std::vector<double> l = lims(ax_);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(l[i], c.expected[i], 1e-12) << i;
    EXPECT_EQ(gfx::get(fig_, "Pointer").toString(), "arrow");
  }
}

TEST_F(ZoomMouse, RightButtonHoldBackOrPan) {
  struct Case {
    const char* what;
    double held, dx;
    std::vector<double> expected;
    std::vector<std::string> console;
  } cases[] = {
      {"held", 0.6, 0, {0, 15, -4, 6}, {"Zoom out to maximum X-Y values"}},
      {"short", 0.3, 0, {1, 2, 3, 4}, {}},
      {"moved 3 pixels", 0.3, 3, {1, 2, 3, 4}, {}},
      {"moved 5 pixels", 0.3, 5, {-0.5, 39.5, 0, 20}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gfx::set(ax_, {Value("XLim"), Value::row({1, 2}), Value("YLim"), Value::row({3, 4})});
    install(Value::record({{"move", Value("zoomtest_shift")}}));
    gfx::set(ax_, {Value("XLim"), Value::row({0, 40}), Value("YLim"), Value::row({0, 20})});
    s_.clearConsole();
    std::string pointer;
    Value image;
    drag(10, 10, c.dx, 0, "alt", c.held, [&] {
      pointer = gfx::get(fig_, "Pointer").toString();
      image = gfx::get(fig_, "PointerShapeCData");
    });
    EXPECT_EQ(pointer, "custom");
    // The pointer is the hand of pshape (its marks 1 and 2, NaN elsewhere).
    const std::vector<double> want = pelmora::pshape().toDoubles(), got = image.toDoubles();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i]))) << i;
    EXPECT_EQ(lims(ax_), c.expected);
    EXPECT_EQ(s_.lines(), c.console);
    EXPECT_EQ(gfx::get(fig_, "Pointer").toString(), "arrow");
    EXPECT_EQ(calls_, (std::vector<std::string>{"shift"}));
  }
}

TEST_F(ZoomMouse, OpenAndOutsideChangeNothing) {
  install(Value::record({{"parent", Value("window")}}));
  double px = 0, py = 0;
  pixel(10, 10, px, py);
  gfx::pressMouse(fig_, px, py, "open");
  gfx::pressMouse(fig_, 500, 500, "normal");  // outside the axes: no drag starts
  EXPECT_EQ(lims(ax_), (std::vector<double>{0, 40, 0, 20}));
  EXPECT_EQ(zoomtest::history(ax_).rows(), 1u);
  EXPECT_EQ(gfx::get(fig_, "Units").toString(), "pixels");
  EXPECT_EQ(gfx::get(ax_, "Units").toString(), "pixels");
}

TEST_F(ZoomMouse, DoubleClickActsOnItsFirstPress) {
  install(Value::record({}));
  drag(10, 10, 0, 0);  // the first press: a click, zoom in by 2
  double px = 0, py = 0;
  pixel(10, 10, px, py);
  gfx::pressMouse(fig_, px, py, "open");  // the second: nothing
  EXPECT_EQ(lims(ax_), (std::vector<double>{0, 20, 5, 15}));
  EXPECT_EQ(zoomtest::history(ax_).rows(), 2u);
}

TEST_F(ZoomMouse, ShiftDragKeepsTheAspectAndTheOtherAxesCurrent) {
  install(Value::record({{"scale", Value("zoomtest_scale")},
                         {"move", Value("zoomtest_shift")},
                         {"parent", Value("window")}}));
  const Handle other = gfx::axes({Value("Parent"), Value(fig_), Value("Units"), Value("pixels"),
                                  Value("Position"), Value::row({420, 300, 100, 100})});
  ASSERT_EQ(gfx::get(fig_, "CurrentAxes").scalarValue(), other);
  // Dragged 100 pixels right and 10 up: the corner keeps the ratio 0.5, 50 pixels up.
  drag(0, 0, 100, 10, "extend");
  EXPECT_EQ(lims(ax_), (std::vector<double>{0, 10, 0, 5}));
  EXPECT_EQ(gfx::get(fig_, "CurrentAxes").scalarValue(), other);
  EXPECT_EQ(zoomtest::history(ax_).rows(), 2u);
  EXPECT_EQ(calls_, (std::vector<std::string>{"shift", "scale", "shift", "scale"}));
}

TEST_F(ZoomMouse, FailingClickCommandRestoresUnitsPointerAndCallbacks) {
  rt::Registry::add("zoomtest_fail", -1, 0, [](const rt::ValueList&, int) -> rt::ValueList {
    throw rt::Error("click failed");
  });
  gfx::set(fig_, "Units", Value("points"));
  gfx::set(ax_, "Units", Value("normalized"));
  gfx::set(fig_, "Pointer", Value("hand"));
  install(Value::record({{"fa_zoom", Value(1)}, {"leftclick", Value("zoomtest_fail")}}));
  s_.clearConsole();
  drag(0, 0, 0, 0);
  EXPECT_EQ(s_.lines(), (std::vector<std::string>{"click failed"}));
  EXPECT_EQ(gfx::get(fig_, "Units").toString(), "points");
  EXPECT_EQ(gfx::get(ax_, "Units").toString(), "normalized");
  EXPECT_EQ(gfx::get(fig_, "Pointer").toString(), "hand");
  EXPECT_EQ(gfx::get(fig_, "WindowButtonMotionFcn").toString(), "zoomtest_motion");
  EXPECT_EQ(gfx::get(fig_, "WindowButtonUpFcn").toString(), "zoomtest_up");
  EXPECT_TRUE(xorLines(ax_).empty());
}

}  // namespace
