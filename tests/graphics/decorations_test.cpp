// The outer rectangle of figures: the client area widened by the decorations of the bars set.
#include <gtest/gtest.h>

#include "graphics/callbacks.h"
#include "graphics/geometry.h"
#include "graphics/object.h"

namespace {

using gfx::Value;

// Both the object model and the decoration sizes are shared by the whole process, so they are
// reset and restored around each test.
class OuterPositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx::resetModel();
    saved_ = gfx::decorationSizes();
    // As the expected values below show, these are 3 pixels of border, 19 for the title, 21 for a
    // menu bar and 25 for a toolbar. All differ, so a sum tells which of them were counted.
    gfx::setDecorationSizes({3, 19, 21, 25});
  }
  void TearDown() override {
    gfx::setDecorationSizes(saved_);
    gfx::resetModel();
  }
  gfx::DecorationSizes saved_;
};

TEST_F(OuterPositionTest, BarsAddTheirHeightsAboveTheTitle) {
  // top is the total height above the client area. The 65 is 19 + 21 + 25; an "auto" toolbar
  // counts only beside a "figure" menu bar and without a control.
  struct Case {
    const char* menubar;
    const char* toolbar;
    bool control;  // a control makes the "auto" toolbar go away
    double top;
  } cases[] = {
      {"none", "none", false, 19},        {"figure", "none", false, 19 + 21},
      {"figure", "figure", false, 65},    {"figure", "auto", false, 65},
      {"figure", "auto", true, 19 + 21},  {"none", "auto", false, 19},
      {"none", "figure", false, 19 + 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.menubar) + "/" + c.toolbar + (c.control ? " control" : ""));
    const gfx::Handle f = gfx::figure({Value("Units"), Value("pixels"), Value("Position"),
                                       Value::row({100, 200, 300, 150}), Value("MenuBar"),
                                       Value(c.menubar), Value("ToolBar"), Value(c.toolbar)});
    if (c.control) gfx::uicontrol({Value("Parent"), Value(f)});
    // The border moves the origin by 3 and widens by 2 × 3. With a top of 65 the height is 150 + 3
    // + 65 = 218.
    EXPECT_TRUE(
        rt::isequal(gfx::get(f, "OuterPosition"), Value::row({97, 197, 306, 150 + 3 + c.top})))
        << gfx::get(f, "OuterPosition").toDoubles()[3];
    gfx::deleteObject(f);
  }
}

TEST_F(OuterPositionTest, MenusOfItsOwnMeanAMenuBarAndUnitsFollowTheFigure) {
  const gfx::Handle f =
      gfx::figure({Value("Units"), Value("pixels"), Value("Position"), Value::row({1, 1, 640, 480}),
                   Value("MenuBar"), Value("none"), Value("ToolBar"), Value("none")});
  gfx::uimenu({Value("Parent"), Value(f), Value("Label"), Value("Files")});
  // The menu counts although MenuBar is "none": 19 + 21 = 40 above, so the height is 480 + 3 + 40
  // = 523, and the origin is 1 - 3 = -2.
  EXPECT_TRUE(rt::isequal(gfx::get(f, "OuterPosition"), Value::row({-2, -2, 646, 483 + 40})));
  gfx::set(f, "Units", Value("normalized"));
  const std::vector<double> o = gfx::get(f, "OuterPosition").toDoubles();
  const std::vector<double> ss = gfx::get(0, "ScreenSize").toDoubles();
  // The pixel values are divided by the screen's width and height, without shifting the origin by
  // one pixel first.
  EXPECT_DOUBLE_EQ(o[0], -2 / ss[2]);
  EXPECT_DOUBLE_EQ(o[3], 523 / ss[3]);
  // The outer rectangle is derived from the client area and cannot be set.
  EXPECT_THROW(gfx::set(f, "OuterPosition", Value::row({0, 0, 1, 1})), rt::Error);
}

}  // namespace
