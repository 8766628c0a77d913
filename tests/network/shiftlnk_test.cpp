#include "network/shiftlnk.h"

#include <gtest/gtest.h>

#include <cmath>

#include "network/register.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"

namespace {

using namespace pelmora;
using gfx::Handle;
using rt::Value;

// Three links: (0,0)->(1000,0), its reverse, and one of length 0 at (500,500).
class ShiftlnkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fig_ = gfx::figure({Value("Position"), Value::row({1, 1, 700, 500})});
    // 5000 m over 500 px and 3000 m over 300 px: 10 m per pixel.
    ax_ = gfx::axes({Value("Parent"), Value(fig_), Value("Units"), Value("pixels"),
                     Value("Position"), Value::row({50, 50, 500, 300}), Value("XLim"),
                     Value::row({-2000, 3000}), Value("YLim"), Value::row({-1500, 1500})});
    menu_ = gfx::uimenu({Value("Parent"), Value(fig_), Value("Label"), Value("Map"), Value("Tag"),
                         Value("PLOTMENU"), Value("HandleVisibility"), Value("off")});
    setRecord(3, false);
  }
  void setRecord(double delta, bool vectorize) {
    const Value X = Value::matrix({{0, 1000, 500}, {1000, 0, 500}});
    const Value Y = Value::matrix({{0, 0, 500}, {0, 0, 500}});
    const Value N = Value::matrix({{0, 0, 0}, {-1, 1, 0}});
    gfx::set(menu_, "UserData",
             Value::record({{"DELTA_SHIFT", Value(delta)},
                            {"Xcoord", X},
                            {"Ycoord", Y},
                            {"normals", N},
                            {"vectorizelink", Value(vectorize)}}));
  }
  // One line per link, made in another order than the link numbers.
  void oneLinePerLink() {
    const Value xs[3] = {Value::row({0, 1000}), Value::row({1000, 0}), Value::row({500, 500})};
    const Value ys[3] = {Value::row({0, 0}), Value::row({0, 0}), Value::row({500, 500})};
    for (int link : {2, 3, 1})
      lines_[link - 1] = gfx::line({Value("Parent"), Value(ax_), Value("XData"), xs[link - 1],
                                    Value("YData"), ys[link - 1], Value("Tag"), Value("NETWLINK"),
                                    Value("UserData"), Value(link)});
  }
  Value xd(int link) const { return gfx::get(lines_[link - 1], "XData"); }
  Value yd(int link) const { return gfx::get(lines_[link - 1], "YData"); }

  gfxkit::Session s_;
  Handle fig_ = 0, ax_ = 0, menu_ = 0;
  Handle lines_[3] = {0, 0, 0};
};

TEST_F(ShiftlnkTest, LinksMoveToTheRightOfTheirDirectionByPixels) {
  oneLinePerLink();
  func_shiftlnk();
  EXPECT_TRUE(rt::isequal(xd(1), Value::row({0, 1000})));
  EXPECT_TRUE(rt::isequal(yd(1), Value::row({-30, -30})));
  EXPECT_TRUE(rt::isequal(xd(2), Value::row({1000, 0})));
  EXPECT_TRUE(rt::isequal(yd(2), Value::row({30, 30})));
  EXPECT_TRUE(rt::isequal(xd(3), Value::row({500, 500})));
  EXPECT_TRUE(rt::isequal(yd(3), Value::row({500, 500})));

  // Zoomed in to twice the scale: half the metres, the same pixels; shifts never add up.
  gfx::set(ax_, {Value("XLim"), Value::row({-1000, 1500}), Value("YLim"), Value::row({-750, 750})});
  func_shiftlnk();
  func_shiftlnk();
  EXPECT_TRUE(rt::isequal(yd(1), Value::row({-15, -15})));
  EXPECT_TRUE(rt::isequal(yd(2), Value::row({15, 15})));
}

TEST_F(ShiftlnkTest, ZeroShiftOnlyWithToggle) {
  oneLinePerLink();
  func_shiftlnk();
  setRecord(0, false);
  func_shiftlnk();  // nothing changes
  EXPECT_TRUE(rt::isequal(yd(1), Value::row({-30, -30})));
  func_shiftlnk(1);  // back on the nodes
  EXPECT_TRUE(rt::isequal(yd(1), Value::row({0, 0})));
  EXPECT_TRUE(rt::isequal(yd(2), Value::row({0, 0})));
}

TEST_F(ShiftlnkTest, WindowsWithoutPlotRecordAreLeftAlone) {
  oneLinePerLink();
  gfx::set(menu_, "UserData", Value());
  func_shiftlnk(1);
  EXPECT_TRUE(rt::isequal(yd(1), Value::row({0, 0})));
  gfx::deleteObject(menu_);
  func_shiftlnk(1);
  EXPECT_TRUE(rt::isequal(yd(1), Value::row({0, 0})));
}

TEST_F(ShiftlnkTest, ManyLinksPerLineWithGaps) {
  setRecord(3, true);
  const Handle both = gfx::line({Value("Parent"), Value(ax_), Value("Tag"), Value("NETWLINK"),
                                 Value("UserData"), Value::row({2, 1})});
  const Handle zero = gfx::line(
      {Value("Parent"), Value(ax_), Value("Tag"), Value("NETWLINK"), Value("UserData"), Value(3)});
  rt::Registry::remove("func_shiftlnk");
  testkit::registerLayersUpTo<testkit::Layer::Network>();
  rt::evalCommand("func_shiftlnk");  // as the zoom's scale command runs it
  const std::vector<double> ex = {1000, 0, NAN, 0, 1000, NAN};
  const std::vector<double> ey = {30, 30, NAN, -30, -30, NAN};
  const Value x = gfx::get(both, "XData"), y = gfx::get(both, "YData");
  ASSERT_EQ(x.numel(), ex.size());
  for (std::size_t i = 0; i < ex.size(); ++i) {
    if (std::isnan(ex[i])) {
      EXPECT_TRUE(std::isnan(x.numAt0(i)) && std::isnan(y.numAt0(i))) << i;
    } else {
      EXPECT_DOUBLE_EQ(x.numAt0(i), ex[i]) << i;
      EXPECT_DOUBLE_EQ(y.numAt0(i), ey[i]) << i;
    }
  }
  EXPECT_EQ(gfx::get(zero, "XData").numel(), 3u);
  EXPECT_DOUBLE_EQ(gfx::get(zero, "YData").numAt0(1), 500);
  rt::Registry::remove("func_shiftlnk");
}

}  // namespace
