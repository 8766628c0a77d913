/*
 * Drives the zoom tool by action number on an axes whose drawn data is known, mostly without its
 * menu. Installing the tool stores one record per axes in the figure, and a fit (action 3.1)
 * changes the limits, adds a history row and runs the shift and scale commands when the view
 * differs. The tests compare limits, history rows and command counts after such steps. The box
 * calculation behind fits with a fixed aspect is also tested on its own.
 */
#include "plotting/zoomtool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/register.h"
#include "network/shiftlnk.h"
#include "plotting/register.h"
#include "plotting/zoom_fixture.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"

namespace {

using gfx::Handle;
using rt::Value;
using zoomtest::history;
using zoomtest::install;
using zoomtest::ZoomSetup;

// Limits in the order of a history row: x0, x1, y0, y1.
std::vector<double> lims(Handle ax) {
  const Value x = gfx::get(ax, "XLim"), y = gfx::get(ax, "YLim");
  return {x.numAt0(0), x.numAt0(1), y.numAt0(0), y.numAt0(1)};
}

// Reads the matrix row by row, although its values are stored column by column, so successive
// views follow each other in the result.
std::vector<double> rows(const Value& m) {
  std::vector<double> out;
  for (std::size_t r = 0; r < m.rows(); ++r)
    for (std::size_t c = 0; c < m.cols(); ++c) out.push_back(m.numAt0(c * m.rows() + r));
  return out;
}

// Sets up one axes with a line and a patch, and two commands that count their calls. The tool is
// not installed here, because one test needs an axes without it.
class Zoomtool : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::registerLayersUpTo<testkit::Layer::Plotting>();
    const std::pair<const char*, int*> counters[] = {{"zoomtest_scale", &scales_},
                                                     {"zoomtest_shift", &shifts_}};
    // Each command holds the address of its counter in the fixture, so TearDown has to remove both
    // before the fixture is gone.
    for (const auto& [name, count] : counters)
      rt::Registry::add(name, -1, 0, [count](const rt::ValueList&, int) -> rt::ValueList {
        ++*count;
        return {};
      });
    fig_ = gfx::figure(
        {Value("Units"), Value("pixels"), Value("Position"), Value::row({0, 0, 600, 600})});
    ax_ = gfx::axes({Value("Parent"), Value(fig_), Value("Units"), Value("pixels"),
                     Value("Position"), Value::row({10, 10, 400, 200})});
    // Drawn: x from 0 to 13, y from -3 to 5; automatic limits [0 15] and [-4 6].
    gfx::line({Value("Parent"), Value(ax_), Value("XData"), Value::row({0, 10}), Value("YData"),
               Value::row({0, 5})});
    gfx::patch({Value("Parent"), Value(ax_), Value("XData"), Value::col({2, 13, 8}), Value("YData"),
                Value::col({-3, 1, 4})});
    // The view starts far from the data, so a fit is a real change. Setting the limits also makes
    // their modes manual.
    gfx::set(ax_, "XLim", Value::row({100, 200}));
    gfx::set(ax_, "YLim", Value::row({50, 60}));
  }
  void TearDown() override {
    rt::Registry::remove("zoomtool");
    rt::Registry::remove("plot_net");
    rt::Registry::remove("zoomtest_scale");
    rt::Registry::remove("zoomtest_shift");
  }
  // Names the axes explicitly, so the result does not depend on which axes is current.
  void zoom(double action) {
    rt::Registry::feval("zoomtool", {Value(action), Value("axes"), Value(ax_)}, 0);
  }

  gfxkit::Session s_;
  Handle fig_ = 0, ax_ = 0;
  int scales_ = 0, shifts_ = 0;
};

TEST_F(Zoomtool, MaximiseFitsWhatIsDrawnAndFixesTheLimits) {
  // The plain fit is 15 wide and 10 high. At ratio 0.5 the height of 10 needs a width of 20,
  // centred on 7.5: -2.5 to 17.5. At ratio 2 the width of 15 needs a height of 30, centred on 1:
  // -14 to 16.
  struct Case {
    double fa_zoom;
    std::vector<double> position;  // pixels
    std::vector<double> expected;
  } cases[] = {
      {0, {10, 10, 400, 200}, {0, 15, -4, 6}},
      // Height/width 0.5: the box widens about its centre to hold the fitted limits.
      {1, {10, 10, 400, 200}, {-2.5, 17.5, -4, 6}},
      // Height/width 2: the box grows in height instead.
      {1, {10, 10, 200, 400}, {0, 15, -14, 16}},
  };
  for (const Case& c : cases) {
    gfx::set(ax_, "Position",
             Value::row({c.position[0], c.position[1], c.position[2], c.position[3]}));
    gfx::set(ax_, "XLim", Value::row({100, 200}));
    gfx::set(ax_, "YLim", Value::row({50, 60}));
    // Installing again after the limits are reset starts a new history, so each case begins with
    // the single row 100 200 50 60.
    install(ax_, {.fa_zoom = c.fa_zoom});
    zoom(3.1);
    EXPECT_EQ(lims(ax_), c.expected) << c.fa_zoom << " " << c.position[2];
    EXPECT_EQ(gfx::get(ax_, "XLimMode").toString(), "manual");
    EXPECT_EQ(gfx::get(ax_, "YLimMode").toString(), "manual");
    std::vector<double> h{100, 200, 50, 60};
    h.insert(h.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(rows(history(ax_)), h);
    // Adding an object does not move the fixed limits.
    const Handle l = gfx::line({Value("Parent"), Value(ax_), Value("XData"),
                                Value::row({-500, 500}), Value("YData"), Value::row({0, 0})});
    EXPECT_EQ(lims(ax_), c.expected);
    // Left in place, the long line would widen the automatic limits of the next case.
    gfx::deleteObject(l);
  }
}

TEST_F(Zoomtool, AspectFollowsTheScreenWhateverTheUnits) {
  // A figure twice as wide as high: a normalised axes filling it is 0.5 high per unit width.
  gfx::set(fig_, "Position", Value::row({0, 0, 800, 400}));
  // In normalised units the position is 1 by 1 and would suggest a ratio of 1, but on screen the
  // axes is 800 by 400 pixels. The ratio has to come from the pixels to give a width of 20.
  gfx::set(ax_, "Units", Value("normalized"));
  gfx::set(ax_, "Position", Value::row({0, 0, 1, 1}));
  install(ax_, {.fa_zoom = 1});
  zoom(3.1);
  EXPECT_EQ(lims(ax_), (std::vector<double>{-2.5, 17.5, -4, 6}));
}

TEST_F(Zoomtool, ChangeOfViewRunsTheCommandsAndSyncsAxes) {
  const Handle other = gfx::axes({Value("Parent"), Value(fig_)});
  // The shift command ends in a semicolon, so command text with its own terminator has to work
  // too.
  install(
      ax_,
      {.scale = Value("zoomtest_scale"), .move = Value("zoomtest_shift;"), .xsync = Value(other)});
  zoom(3.1);
  EXPECT_EQ(scales_, 1);
  EXPECT_EQ(shifts_, 1);
  EXPECT_EQ(rows(gfx::get(other, "XLim")), (std::vector<double>{0, 15}));
  // The view already fits: no row, no command; the record is still stored.
  zoom(3.1);
  EXPECT_EQ(scales_, 1);
  EXPECT_EQ(shifts_, 1);
  EXPECT_EQ(history(ax_).rows(), 2u);
  // The link-shift command of the plot windows resolves and runs (no plot record: no effect).
  install(ax_, {.scale = Value("func_shiftlnk")});
  gfx::set(ax_, "XLim", Value::row({1, 2}));
  EXPECT_NO_THROW(zoom(3.1));
  EXPECT_EQ(lims(ax_), (std::vector<double>{0, 15, -4, 6}));
  // Registered while the tool was used with this command and not covered by TearDown.
  rt::Registry::remove("func_shiftlnk");
}

TEST_F(Zoomtool, FunctionReferenceCommandGetsEmptySourceAndEvent) {
  std::vector<std::size_t> got;
  // A function reference gets two empty arguments before its own. The plain reference therefore
  // sees two arguments and the cell with a 7 sees three; the sizes 2 and 3 also show that the
  // shift command runs first.
  const Value f = rt::functionRef("rec", [&](const rt::ValueList& a, int) -> rt::ValueList {
    got.push_back(a.size());
    EXPECT_TRUE(a[0].isEmpty() && a[1].isEmpty());
    return {};
  });
  install(ax_, {.scale = Value::cellRow({f, Value(7)}), .move = f});
  zoom(3.1);
  EXPECT_EQ(got, (std::vector<std::size_t>{2, 3}));
}

TEST_F(Zoomtool, ClearHistoryLeavesTheCurrentViewOnly) {
  install(ax_, {.scale = Value("zoomtest_scale")});
  zoom(3.1);
  gfx::set(ax_, "XLim", Value::row({1, 4}));
  zoom(3.1);
  // The starting view and two fits. The x limits set by hand in between did not get a row of their
  // own.
  ASSERT_EQ(history(ax_).rows(), 3u);
  const int before = scales_;
  zoom(4);
  EXPECT_EQ(rows(history(ax_)), (std::vector<double>{0, 15, -4, 6}));
  // Clearing leaves the view as it is, so the scale command does not run.
  EXPECT_EQ(scales_, before);
  // Also when the view was changed outside the tool.
  gfx::set(ax_, "YLim", Value::row({2, 3}));
  zoom(4);
  EXPECT_EQ(rows(history(ax_)), (std::vector<double>{0, 15, 2, 3}));
}

TEST_F(Zoomtool, RecordsAreKeptOnePerAxesInTheFigure) {
  const Handle second = gfx::axes({Value("Parent"), Value(fig_)});
  install(ax_);
  install(second);
  zoom(3.1);
  const Value list = gfx::getappdata(fig_, "zoomdata");
  ASSERT_EQ(list.numel(), 2u);
  // Records stand in the order of installation and are counted from 1.
  EXPECT_EQ(list.field("axeshandle", 1).scalarValue(), ax_);
  EXPECT_EQ(list.field("axeshandle", 2).scalarValue(), second);
  EXPECT_EQ(history(ax_).rows(), 2u);
  EXPECT_EQ(history(second).rows(), 1u);
  EXPECT_EQ(pelmora::getzoomdata(Value(second)).field("ZmAx").scalarValue(), second);
  // Asking for the record of a figure, which is not an axes with a tool, gives an empty result.
  EXPECT_EQ(pelmora::getzoomdata(Value(fig_)).numel(), 0u);
}

// The error comes before the limits are touched, and the failed call leaves no zoom record behind
// in the figure.
TEST_F(Zoomtool, AxesWithoutToolRaisesAndChangesNothing) {
  for (double action : {3.1, 4.0}) {
    EXPECT_THROW(zoom(action), rt::Error);
    EXPECT_EQ(lims(ax_), (std::vector<double>{100, 200, 50, 60}));
    EXPECT_EQ(gfx::get(ax_, "XLimMode").toString(), "manual");
  }
  EXPECT_FALSE(gfx::isappdata(fig_, "zoomdata"));
}

TEST_F(Zoomtool, OptionsByAbbreviationOrCurrentAxes) {
  install(ax_);
  // Option names may be shortened and their case does not matter.
  rt::Registry::feval("zoomtool", {Value(3.1), Value("AX"), Value(ax_)}, 0);
  EXPECT_EQ(lims(ax_), (std::vector<double>{0, 15, -4, 6}));
  gfx::set(ax_, "XLim", Value::row({1, 2}));
  // The command text below names no axes, so this one has to be current.
  gfx::axes(ax_);
  rt::evalCommand("zoomtool(3.1)");
  EXPECT_EQ(lims(ax_), (std::vector<double>{0, 15, -4, 6}));
  // A name that matches no option raises before anything changes.
  gfx::set(ax_, "XLim", Value::row({1, 2}));
  EXPECT_THROW(rt::Registry::feval("zoomtool", {Value(3.1), Value("zz"), Value(ax_)}, 0),
               rt::Error);
  // An option name without its value raises, and so does a figure handle given as the axes.
  EXPECT_THROW(rt::Registry::feval("zoomtool", {Value(3.1), Value("axes")}, 0), rt::Error);
  EXPECT_THROW(rt::Registry::feval("zoomtool", {Value(3.1), Value("axes"), Value(fig_)}, 0),
               rt::Error);
  EXPECT_EQ(rows(gfx::get(ax_, "XLim")), (std::vector<double>{1, 2}));
  const Value r = rt::Registry::feval("zoomtool", {Value(4), Value("axes"), Value(ax_)}, 1)[0];
  EXPECT_EQ(r.scalarValue(), 0);
}

TEST_F(Zoomtool, OtherActionsSayTheyAreNotThere) {
  install(ax_);
  s_.clearConsole();
  rt::Registry::feval("zoomtool", {Value(2)}, 0);
  // The extra arguments do not show up in the message, which names the action alone.
  rt::evalCommand("zoomtool(15,100,250.5)");
  rt::Registry::feval("zoomtool", {Value("abc")}, 0);
  EXPECT_EQ(s_.lines(),
            (std::vector<std::string>{"Optie 2 nog niet aanwezig", "Optie 15 nog niet aanwezig",
                                      "Optie abc nog niet aanwezig"}));
  EXPECT_EQ(lims(ax_), (std::vector<double>{100, 200, 50, 60}));
  EXPECT_EQ(history(ax_).rows(), 1u);
}

// The ratio a is height over width. For a = 1 and points 10 apart in x and 2 in y, the height
// grows to 10 about the centre 1, giving -4 to 6. The second case swaps the points and expects the
// same box; the last already has the ratio and stays as it is.
TEST(Getsquare, SmallestBoxOfTheRatioAroundBothPoints) {
  struct Case {
    double px, py, qx, qy, a;
    pelmora::ZoomBox box;
  } cases[] = {
      {0, 0, 10, 2, 1, {0, 10, -4, 6}},
      {10, 2, 0, 0, 1, {0, 10, -4, 6}},
      {0, 0, 2, 10, 0.5, {-9, 11, 0, 10}},
      {0, 0, 4, 2, 0.5, {0, 4, 0, 2}},
  };
  for (const Case& c : cases) {
    const pelmora::ZoomBox b = pelmora::getsquare(c.px, c.py, c.qx, c.qy, c.a);
    EXPECT_EQ(std::vector<double>({b.x0, b.x1, b.y0, b.y1}),
              std::vector<double>({c.box.x0, c.box.x1, c.box.y0, c.box.y1}));
  }
}

}  // namespace
