// Window placement by the outer rectangle, with decorations measured once per directory.
#include "mainwindow/shell/placement.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "mainwindow/mainwindow_fixture.h"
#include "runtime/matfile.h"

namespace {

using namespace pelmora;
using rt::Value;
using Names = std::vector<std::string>;

// Checks the conversion from a wanted outer rectangle to the position of the client area, with
// expected values worked out from the screen and decoration sizes below. windowpos is tested in
// fractions of the screen and cmp_pixelpos in pixels, and the fractional results are also given to
// a figure whose OuterPosition must come back as the rectangle asked for. The decoration sizes are
// kept in screensetting.mat in the working directory, so the measuring tests remove or overwrite
// that file and use the console lines to tell a measurement from a load. The popup tests set the
// pointer and check where popuplocation puts the window.
constexpr double W = 1280, H = 1024;  // the model's screen
// Border, title, menu bar and toolbar in pixels. The border counts twice in the width but once in
// the height: a client area of 200 by 100 without bars has an outer size of 208 by 127.
constexpr double B = 4, T = 23, M = 20, K = 27;

class WindowposTest : public mwtest::MainwindowTest {};
class PopuplocationTest : public mwtest::MainwindowTest {};

void expectNear(const Value& got, std::vector<double> want) {
  const std::vector<double> g = got.toDoubles();
  // The size check returns from this helper before the loop could read past the end of a shorter
  // result; the calling test itself continues.
  ASSERT_EQ(g.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(g[i], want[i], 1e-9) << "element " << i;
}

// A figure with the bars given, placed at a normalised position.
gfx::Handle figureAt(const Value& pos, bool menubar, bool toolbar) {
  return gfx::figure({Value("Units"), Value("normalized"), Value("Position"), pos, Value("MenuBar"),
                      Value(menubar ? "figure" : "none"), Value("ToolBar"),
                      Value(toolbar ? "figure" : "none")});
}

TEST_F(WindowposTest, DefaultFillsTheUpperLeftQuarterWithBothBars) {
  const WindowPos r = windowpos();
  // In numbers: left 4/1280 = 0.003125, bottom 0.5 + 4/1024, width 0.5 - 8/1280 = 0.49375, and
  // height 0.5 - 74/1024, where 74 is the sum of border, title and both bars.
  expectNear(r.pos, {B / W, 0.5 + B / H, 0.5 - 2 * B / W, 0.5 - (B + T + M + K) / H});
  EXPECT_EQ(r.wind.fieldNames(),
            (Names{"BorderWidth", "TitleHeight", "MenuHeight", "ToolbarHeight"}));
  // A window placed there has the quarter as its outer rectangle.
  expectNear(gfx::get(figureAt(r.pos, true, true), "OuterPosition"), {0, 0.5, 0.5, 0.5});
}

TEST_F(WindowposTest, BarsTakeTheirHeightsOffTheOuterRectangle) {
  struct Case {
    // The two flags say which bars the window will have, and "off" is the height they cost in all:
    // 27, 47 or 74 pixels.
    double menu, toolbar, off;
  } cases[] = {{0, 0, B + T}, {1, 0, B + T + M}, {1, 1, B + T + M + K}};
  const Value outer = Value::row({0.1, 0.2, 0.4, 0.6});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.menu) + " " + std::to_string(c.toolbar));
    const WindowPos r = windowpos(outer, Value::row({c.menu, c.toolbar}));
    expectNear(r.pos, {0.1 + B / W, 0.2 + B / H, 0.4 - 2 * B / W, 0.6 - c.off / H});
    // The figure must be created with the same bars the position was computed for, otherwise its
    // outer rectangle would differ by their heights.
    expectNear(gfx::get(figureAt(r.pos, c.menu == 1, c.toolbar == 1), "OuterPosition"),
               {0.1, 0.2, 0.4, 0.6});
    // The same arithmetic without scaling to the screen: with both bars, 100, 200, 300, 400
    // becomes 104, 204, 292, 326.
    const WindowPos px =
        cmp_pixelpos(Value::row({100, 200, 300, 400}), Value::row({c.menu, c.toolbar}));
    expectNear(px.pos, {100 + B, 200 + B, 300 - 2 * B, 400 - c.off});
  }
}

TEST_F(WindowposTest, MeasuresOncePerDirectoryAndAgainWhenTheFileIsGone) {
  const Names measured = {"determine screen size and font settings",
                          "         Titleheight: 23 pixels", "         Borderwidth:  4 pixels",
                          "          Menuheight: 20 pixels", "       Toolbarheight: 27 pixels"};
  windowpos();
  EXPECT_EQ(s().lines(), measured);
  EXPECT_TRUE(mwtest::fs::exists("screensetting.mat"));
  s().clearConsole();
  windowpos();
  EXPECT_TRUE(s().lines().empty());
  // The sizes come from the file, not from a new measurement.
  gfx::setDecorationSizes({1, 2, 3, 4});
  EXPECT_EQ(windowpos().wind.field("TitleHeight").scalarValue(), 23);

  // With the file gone, the next call has to measure and so picks up the sizes 1, 2, 3 and 4 set
  // above.
  mwtest::fs::remove("screensetting.mat");
  windowpos();
  EXPECT_EQ(s().lines().front(), measured.front());
  EXPECT_EQ(s().lines().at(1), "         Titleheight:  2 pixels");
  EXPECT_EQ(windowpos().wind.field("ToolbarHeight").scalarValue(), 4);
  // Measuring must leave no figure of this name behind.
  EXPECT_TRUE(gfx::findobj({Value("Name"), Value("test")}).empty());
}

TEST_F(WindowposTest, UnreadableMeasurementsAreMeasuredAgain) {
  struct Case {
    const char* name;
    std::function<void()> write;
  } cases[] = {
      {"not a MAT-file", [] { mwtest::writeBytes("screensetting.mat", "junk"); }},
      {"no wind",
       [] {
         // A readable MAT-file that lacks the expected variable.
         rt::saveMat("screensetting.mat", {{"x", Value(1)}});
       }},
      {"wind without a size",
       [] {
         // Two of the four sizes are missing, so the record cannot be used even though its other
         // values are valid.
         rt::saveMat(
             "screensetting.mat",
             {{"wind", Value::record({{"BorderWidth", Value(1)}, {"TitleHeight", Value(2)}})}});
       }},
      // Sizes that would place a window at infinity or off the screen.
      {"infinite border",
       [] {
         rt::saveMat("screensetting.mat", {{"wind", Value::record({{"BorderWidth", Value(INFINITY)},
                                                                   {"TitleHeight", Value(2)},
                                                                   {"MenuHeight", Value(3)},
                                                                   {"ToolbarHeight", Value(4)}})}});
       }},
      {"negative title",
       [] {
         rt::saveMat("screensetting.mat", {{"wind", Value::record({{"BorderWidth", Value(1)},
                                                                   {"TitleHeight", Value(-2)},
                                                                   {"MenuHeight", Value(3)},
                                                                   {"ToolbarHeight", Value(4)}})}});
       }},
      {"a text",
       [] {
         // The border is the text "1" instead of the number, a wrong class with a plausible
         // content.
         rt::saveMat("screensetting.mat", {{"wind", Value::record({{"BorderWidth", Value("1")},
                                                                   {"TitleHeight", Value(2)},
                                                                   {"MenuHeight", Value(3)},
                                                                   {"ToolbarHeight", Value(4)}})}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.write();
    s().clearConsole();
    const WindowPos r = windowpos();
    // The file is put aside with one line naming it, then the decorations are measured.
    ASSERT_EQ(s().lines().size(), 6u);
    // A result of 0 from rfind with start position 0 means that the line begins with this text.
    EXPECT_EQ(s().lines().front().rfind("Settings file screensetting.mat not used (", 0), 0u)
        << s().lines().front();
    EXPECT_NE(s().lines().front().find("; renamed to screensetting_unreadable_"),
              std::string::npos);
    // The complete records above store a menu height of 3, so 20 shows that the value was measured
    // and not taken from the refused file.
    EXPECT_EQ(r.wind.field("MenuHeight").scalarValue(), M);
    // A new file has been written under the old name, again with "wind" as its first variable.
    EXPECT_EQ(rt::loadMat("screensetting.mat").at(0).first, "wind");
  }
}

// The measured decorations are whole pixels and never negative, whatever the window reports.
TEST_F(WindowposTest, MeasuredSizesAreWholeAndNotNegative) {
  // The sizes are given in the order border, title, menu, toolbar. 2.6 becomes 3 and 30.2 becomes
  // 30, which is rounding to the nearest pixel; -5 is raised to 0.
  gfx::setDecorationSizes({2.6, 30.2, -5, 0});
  const Value wind = windowpos().wind;
  EXPECT_EQ(wind.field("BorderWidth").scalarValue(), 3);
  EXPECT_EQ(wind.field("TitleHeight").scalarValue(), 30);
  EXPECT_EQ(wind.field("MenuHeight").scalarValue(), 0);
  EXPECT_EQ(wind.field("ToolbarHeight").scalarValue(), 0);
}

// A figure of 200 x 100 pixels client area without bars.
gfx::Handle popup(double x, double y) {
  return gfx::figure({Value("Units"), Value("pixels"), Value("Position"),
                      Value::row({x, y, 200, 100}), Value("MenuBar"), Value("none"),
                      Value("ToolBar"), Value("none")});
}

// Leaves the figure in pixel units, so a test that checks the units must do so before calling
// this.
std::vector<double> outerPixels(gfx::Handle f) {
  gfx::set(f, "Units", Value("pixels"));
  return gfx::get(f, "OuterPosition").toDoubles();
}

TEST_F(PopuplocationTest, KeepsTheWindowOnTheScreen) {
  // The corner names the part of the window that goes to the pointer: l or r for left or right, u
  // or d for upper or lower, in either case. With the pointer at 400, 600, "ru" gives left 400 -
  // 208 = 192 and bottom 600 - 127 = 473. At 1280, 1, "lu" would give left 1280 and bottom -126,
  // so the window is moved back to 1072 and 0.
  struct Case {
    const char* corner;
    double px, py;        // pointer
    double left, bottom;  // expected outer lower-left corner in pixels
  } cases[] = {
      // Lower right with the pointer there: against the right and bottom edges.
      {"lu", W, 1, W - 208, 0},
      {"LU", W, 1, W - 208, 0},
      // Upper left: against the left and top edges.
      {"rd", 1, H, 0, H - 127},
      {"Rd", 1, H, 0, H - 127},
      // Inside the screen the corner goes to the pointer.
      {"lu", 400, 600, 400.0 / W * W, 600 - 127},
      {"ld", 400, 600, 400, 600},
      {"ru", 400, 600, 400 - 208, 600 - 127},
      {"rd", 400, 600, 400 - 208, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.corner) + " " + std::to_string(c.px) + "," + std::to_string(c.py));
    const gfx::Handle f = popup(900, 20);
    // Handle 0 is the root object, which holds the pointer position in screen coordinates counted
    // from the lower left.
    gfx::set(0, "PointerLocation", Value::row({c.px, c.py}));
    popuplocation(f, c.corner);
    EXPECT_EQ(gfx::get(f, "Units").toString(), "pixels");
    const std::vector<double> o = outerPixels(f);
    EXPECT_NEAR(o[0], c.left, 1e-6);
    EXPECT_NEAR(o[1], c.bottom, 1e-6);
    EXPECT_NEAR(o[2], 208, 1e-6);
    EXPECT_NEAR(o[3], 127, 1e-6);
    gfx::deleteObject(f);
  }
}

TEST_F(PopuplocationTest, UnknownCornerRaisesAndLeavesTheWindow) {
  const gfx::Handle f = popup(900, 20);
  // Units other than pixels make the checks at the end meaningful: a switch to pixels made before
  // the corner is rejected would show there.
  gfx::set(f, "Units", Value("normalized"));
  const Value before = gfx::get(f, "Position");
  try {
    popuplocation(f, "xx");
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), ": Invalid argument for input variable corner");
  }
  EXPECT_TRUE(rt::isequal(gfx::get(f, "Position"), before));
  EXPECT_EQ(gfx::get(f, "Units").toString(), "normalized");
}

TEST_F(PopuplocationTest, DefaultsAreTheCurrentFigureAndTheUpperLeftCorner) {
  const gfx::Handle f = popup(900, 20);
  gfx::set(0, "PointerLocation", Value::row({400, 600}));
  // With no arguments, the figure just created is the current one and gets moved.
  popuplocation(rt::ValueList{});
  EXPECT_NEAR(outerPixels(f)[0], 400, 1e-6);
  // The pointer moves on so that the second call, with an empty figure argument, has to move the
  // window again to pass.
  gfx::set(0, "PointerLocation", Value::row({500, 600}));
  popuplocation(rt::ValueList{Value(), Value("lu")});
  EXPECT_NEAR(outerPixels(f)[0], 500, 1e-6);
  EXPECT_NEAR(outerPixels(f)[1], 600 - 127, 1e-6);
}

}  // namespace
