/*
 * Exercises the click callback of bar patches, which puts a value label at a point and frames the
 * chosen bar with two outlines for a short while. Tests reach it either through a simulated press
 * in the axes or by writing CurrentPoint and running the patch's ButtonDownFcn themselves. Results
 * are read back from the graphics tree, labels by their tag and outlines by the height they are
 * drawn at. The outlines are gone again when the press returns, so tests that look at them set an
 * event hook before clicking.
 */
#include "plotting/patchvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/events.h"
#include "testdata/gfx_session.h"
#include "testdata/netplot_window.h"

namespace {

using gfx::Handle;
using rt::Value;

std::vector<Handle> labels(Handle fig) {
  return gfx::findByTag("GRIDLABEL", fig, true);
}

// Lines in the axes drawn at a height: the highlight outlines.
std::vector<Handle> outlines(Handle ax, double z) {
  std::vector<Handle> out;
  for (Handle h : gfx::allChildren(ax))
    if (gfx::typeOf(h) == gfx::Type::Line) {
      const auto zd = gfx::get(h, "ZData").toDoubles();
      // The empty test has to come first, because front() is undefined on an empty vector. Lines
      // without ZData are thereby left out.
      if (!zd.empty() && zd.front() == z) out.push_back(h);
    }
  return out;
}

class PatchvalueTest : public ::testing::Test {
 protected:
  gfxkit::Session s;
  netplot::Names names;
  netplot::Window w = netplot::build();
  // Declared after w because members are initialised in declaration order and the search needs the
  // finished window.
  Handle bars = gfx::findByTag("BARLAYER1", w.fig, true).front();

  // A press on the bars at (x, y).
  void clickBars(double x, double y) { s.pressAt(w.ax, x, y); }
  // The bars' callback with the current point exactly at (x, y), for clicks on edges.
  void clickExact(double x, double y) {
    // CurrentPoint holds two ends of the line of sight, here with the same x and y, so the
    // callback sees exactly the given point with no pixel rounding.
    gfx::set(w.ax, "CurrentPoint", Value::matrix({{x, y, 1}, {x, y, -1}}));
    gfx::runCallbackProperty(bars, "ButtonDownFcn");
  }
  std::string lastLabel() {
    const auto ls = labels(w.fig);
    // Without a label the console text is returned instead, so a failed comparison shows what the
    // callback printed.
    return ls.empty() ? "(no label) " + s.consoleText() : gfx::get(ls.front(), "String").toString();
  }
};

TEST_F(PatchvalueTest, OverlappingBarsGoToTheNearerCentreLowerColumnOnATie) {
  // Bar 1 spans x 10 to 20 with its centre at 15, and the tie at 17.5 puts the other centre at 20.
  // So x = 16 is 1 from the first and 4 from the second, and x = 19 is 4 and 1.
  const struct {
    double x, y;
    const char* label;
  } cases[] = {{16, 50, "\\leftarrow 12.35"},
               {19, 50, "\\leftarrow 7.60"},
               {17.5, 50, "\\leftarrow 12.35"},  // equally far from both centres
               {25, 45, "\\leftarrow 7.60"},     // on the right edge of bar 2
               {65, 40, "\\leftarrow 3.00"}};    // on the bottom edge of bar 3
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    clickExact(c.x, c.y);
    EXPECT_EQ(lastLabel(), c.label);
    ASSERT_FALSE(labels(w.fig).empty());
    // Here the label sits at the click itself, not at the bar's centre; z = 1000 keeps it below
    // the outlines at 10000 and 11000.
    EXPECT_EQ(gfx::get(labels(w.fig).front(), "Position").toDoubles(),
              (std::vector<double>{c.x, c.y, 1000}));
    // A label over the next click point would take the click itself.
    gfx::deleteObjects(gfx::handlesValue(labels(w.fig)));
  }
}

TEST_F(PatchvalueTest, LabelLooksAndTheHighlightGoesAfterHalfASecond) {
  std::size_t during = 0;
  std::vector<double> blackX;
  // Must be set before the click: it runs while the callback waits, the one moment at which both
  // outlines exist.
  s.atNextEvent("", [&] {
    during = outlines(w.ax, 10000).size() + outlines(w.ax, 11000).size();
    const auto black = outlines(w.ax, 10000);
    if (!black.empty()) blackX = gfx::get(black.front(), "XData").toDoubles();
  });
  const double t0 = s.clock().now();
  clickBars(12, 45);
  EXPECT_EQ(during, 2u);
  // Five points for four corners, as the first is repeated to close the frame.
  EXPECT_EQ(blackX, (std::vector<double>{10, 20, 20, 10, 10}));
  EXPECT_DOUBLE_EQ(s.clock().now() - t0, 0.5);
  EXPECT_TRUE(outlines(w.ax, 10000).empty());
  EXPECT_TRUE(outlines(w.ax, 11000).empty());
  const Handle label = labels(w.fig).front();
  EXPECT_EQ(gfx::get(label, "FontSize").scalarValue(), 10);
  EXPECT_EQ(gfx::get(label, "FontWeight").toString(), "bold");
  EXPECT_EQ(gfx::get(label, "Color").toDoubles(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(gfx::get(label, "BackgroundColor").toDoubles(), (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(gfx::get(label, "Clipping").toString(), "on");
  // The callback is text that deletes the object whose callback is running, so each label removes
  // itself.
  EXPECT_EQ(gfx::get(label, "ButtonDownFcn").toString(), "delete(gcbo);");
}

TEST_F(PatchvalueTest, OutlinesHaveTheirWidthsAndColours) {
  std::vector<double> widths;
  std::vector<std::vector<double>> colours;
  s.atNextEvent("", [&] {
    // The black line is wider and lies lower, so a black rim stays visible on both sides of the
    // white one.
    for (double z : {10000.0, 11000.0}) {
      const Handle h = outlines(w.ax, z).front();
      widths.push_back(gfx::get(h, "LineWidth").scalarValue());
      colours.push_back(gfx::get(h, "Color").toDoubles());
    }
  });
  clickBars(65, 45);
  EXPECT_EQ(widths, (std::vector<double>{3, 2}));
  EXPECT_EQ(colours, (std::vector<std::vector<double>>{{0, 0, 0}, {1, 1, 1}}));
}

TEST_F(PatchvalueTest, OutsideEveryBarNothingIsDrawn) {
  // Inside the patch's box but between its bars.
  gfx::set(w.ax, "CurrentPoint", Value::matrix({{40, 45, 1}, {40, 45, -1}}));
  // Run directly, so the callback is reached although the point lies on no bar.
  gfx::runCallbackProperty(bars, "ButtonDownFcn");
  EXPECT_EQ(s.lines(), std::vector<std::string>{"geen patch gevonden"});
  EXPECT_TRUE(labels(w.fig).empty());
  EXPECT_TRUE(outlines(w.ax, 10000).empty());
}

TEST_F(PatchvalueTest, DefaultsLabelTheCentreWithoutDecimals) {
  // Four-row bars as the Part's patches have them.
  const Handle p = gfx::patch(
      {Value("Parent"), Value(w.ax), Value("XData"), Value::col({80, 90, 90, 80}), Value("YData"),
       Value::col({0, 0, 10, 10}), Value("ButtonDownFcn"), gfx::boundCallback("patchvalue")});
  // One value per corner; the label shows 7.6 rounded to 8.
  gfx::setappdata(p, "zdata", Value::col({7.6, 7.6, 7.6, 7.6}));
  // The click at (82, 3) differs from the centre (85, 5), which tells the two possible label
  // positions apart.
  s.pressAt(w.ax, 82, 3);
  EXPECT_EQ(lastLabel(), "\\leftarrow 8");
  EXPECT_EQ(gfx::get(labels(w.fig).front(), "Position").toDoubles(),
            (std::vector<double>{85, 5, 1000}));
}

TEST_F(PatchvalueTest, ClickingALabelDeletesOnlyIt) {
  clickBars(12, 45);
  clickBars(65, 45);
  // Both labels must exist, which also shows that the first one did not take the second click.
  ASSERT_EQ(labels(w.fig).size(), 2u);
  const Handle newest = labels(w.fig).front();
  gfx::runCallbackProperty(newest, "ButtonDownFcn");
  const auto left = labels(w.fig);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left.front(), newest);
  EXPECT_TRUE(gfx::ishandle(bars));
}

}  // namespace
