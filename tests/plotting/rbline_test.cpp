/*
 * Plays a mouse selection of a horizontal range and checks the command that runs with it. An
 * install puts a rectangle around the axes; a press on it draws three lines, a drag moves them,
 * and the release removes them and evaluates the command with both ends in ascending order. The
 * steps are separate calls that share their state through global variables, which the tests read
 * and even set themselves. Two recording commands collect the arguments that arrive.
 */
#include "plotting/rbline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/events.h"
#include "plotting/register.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"

namespace {

using gfx::Handle;
using rt::Value;

class RblineTest : public ::testing::Test {
 protected:
  gfxkit::Session s;
  std::vector<rt::ValueList> zooms, fcalls;
  Handle fig = 0, ax = 0;

  void SetUp() override {
    // Globals outlast a test; old handles or a saved callback would otherwise be taken for an
    // installation in this one.
    for (const char* g : {"CMDSTR", "hmain", "WBDGL", "GCA", "cur_pointer", "x1", "h1", "h2", "h3",
                          "WBMGL", "WBUGL"})
      rt::Globals::clear(g);
    testkit::registerLayersUpTo<testkit::Layer::Plotting>();
    // A recording stand-in for the zoom tool and a plain command.
    rt::Registry::add("zoomtool", -1, 0, [this](const rt::ValueList& a, int) {
      zooms.push_back(a);
      return rt::ValueList{};
    });
    rt::Registry::add("rbtest_f", -1, 0, [this](const rt::ValueList& a, int) {
      fcalls.push_back(a);
      return rt::ValueList{};
    });
    fig = gfx::figure({Value("Units"), Value("pixels"), Value("Position"),
                       Value::row({0, 0, 600, 400}), Value("WindowButtonDownFcn"),
                       Value("zoomtool(1)"), Value("Pointer"), Value("crosshair")});
    // The axes are 500 pixels wide for values from 0 to 1000, so one pixel is 2 units in x.
    ax = gfx::axes({Value("Parent"), Value(fig), Value("Units"), Value("pixels"), Value("Position"),
                    Value::row({50, 50, 500, 300}), Value("XLim"), Value::row({0, 1000}),
                    Value("YLim"), Value::row({0, 10})});
  }
  void TearDown() override {
    // Without this the registry would keep functions that point to a destroyed fixture.
    rt::Registry::remove("zoomtool");
    rt::Registry::remove("rbtest_f");
  }
  std::vector<Handle> rects() { return gfx::findByTag("rblinetag", 0, true); }
  std::string prop(Handle h, const char* p) { return gfx::get(h, p).toString(); }
  // Press on the rectangle's lower edge at x, drag to each x of `to`, release.
  void select(double x, const std::vector<double>& to) {
    // The rectangle has no face colour, so the press has to land on its edge; y = 0 is the lower
    // one.
    double px = 0, py = 0;
    gfx::dataToFigurePixels(ax, x, 0, px, py);
    gfx::pressMouse(fig, px, py);
    for (double t : to) {
      gfx::dataToFigurePixels(ax, t, 0, px, py);
      gfx::moveMouse(fig, px, py);
    }
    // With an empty list px and py still hold the position of the press, which gives a click
    // without motion.
    gfx::releaseMouse(fig, px, py);
  }
  double gx(const char* name) { return rt::Globals::get(name).numAt0(0); }
};

TEST_F(RblineTest, InstallDrawsTheRectangleAndEmptiesTheWindowCallback) {
  pelmora::rbline({Value("hor"), Value("zoomtool(15)")});
  ASSERT_EQ(rects().size(), 1u);
  const Handle r = rects().front();
  // The outline follows the axis limits and repeats its first corner to close.
  EXPECT_EQ(gfx::get(r, "XData").toDoubles(), (std::vector<double>{0, 1000, 1000, 0, 0}));
  EXPECT_EQ(gfx::get(r, "YData").toDoubles(), (std::vector<double>{0, 0, 10, 10, 0}));
  EXPECT_EQ(prop(r, "FaceColor"), "none");
  EXPECT_EQ(prop(r, "ButtonDownFcn"), "rbline(1)");
  // The window's own callback is emptied while the rectangle waits for a press; its text is kept
  // in WBDGL to be put back later.
  EXPECT_TRUE(gfx::get(fig, "WindowButtonDownFcn").isEmpty());
  EXPECT_EQ(rt::Globals::get("CMDSTR").toString(), "zoomtool(15)");
  EXPECT_EQ(rt::Globals::get("WBDGL").toString(), "zoomtool(1)");
  EXPECT_EQ(gx("hmain"), r);
}

TEST_F(RblineTest, PressDragAndReleaseRunTheCommandWithTheRange) {
  pelmora::rbline({Value("hor"), Value("zoomtool(15)")});
  double px = 0, py = 0;
  gfx::dataToFigurePixels(ax, 300, 0, px, py);
  gfx::pressMouse(fig, px, py);
  EXPECT_EQ(prop(fig, "Pointer"), "right");
  EXPECT_EQ(prop(fig, "WindowButtonMotionFcn"), "rbline(2);");
  EXPECT_EQ(prop(fig, "WindowButtonUpFcn"), "rbline(3);");
  // The handles are taken now, because they are needed after the release to show that the lines
  // are gone.
  const Handle h1 = gx("h1"), h2 = gx("h2"), h3 = gx("h3");
  EXPECT_EQ(prop(h1, "EraseMode"), "normal");
  EXPECT_EQ(prop(h2, "EraseMode"), "xor");
  EXPECT_EQ(gfx::get(h1, "LineWidth").scalarValue(), 4);
  EXPECT_EQ(gfx::get(h1, "YData").toDoubles(), (std::vector<double>{0, 10}));
  // The connecting line lies halfway up the axes, at 5 between 0 and 10.
  EXPECT_EQ(gfx::get(h3, "YData").toDoubles(), (std::vector<double>{5, 5}));
  gfx::dataToFigurePixels(ax, 100, 0, px, py);
  gfx::moveMouse(fig, px, py);
  // The ends are read from what was drawn rather than from 300 and 100, since positions may be
  // rounded to pixels.
  const double x1 = gx("x1"), x2 = gfx::get(h2, "XData").numAt0(0);
  EXPECT_EQ(gfx::get(h3, "XData").toDoubles(), (std::vector<double>{x1, x2}));
  gfx::releaseMouse(fig, px, py);
  // Dragged to the left: the values still ascend.
  ASSERT_EQ(zooms.size(), 1u);
  ASSERT_EQ(zooms[0].size(), 3u);
  EXPECT_EQ(zooms[0][0].scalarValue(), 15);
  // The press was near 300 and the drag ended near 100, so the ends are swapped. The tolerance
  // matches the six decimals with which they are written into the command.
  EXPECT_NEAR(zooms[0][1].scalarValue(), x2, 1e-6);
  EXPECT_NEAR(zooms[0][2].scalarValue(), x1, 1e-6);
  EXPECT_LT(x2, x1);
  for (Handle h : {h1, h2, h3}) EXPECT_FALSE(gfx::ishandle(h));
  EXPECT_EQ(rects().size(), 1u);  // stays installed
  EXPECT_EQ(prop(fig, "Pointer"), "crosshair");
  EXPECT_TRUE(gfx::get(fig, "WindowButtonMotionFcn").isEmpty());
  // The release puts the window's callback back although the rectangle stays.
  EXPECT_EQ(prop(fig, "WindowButtonDownFcn"), "zoomtool(1)");
}

TEST_F(RblineTest, PressAndReleaseWithoutMotionGiveTwoEqualValues) {
  pelmora::rbline({Value("hor"), Value("rbtest_f")});
  select(400, {});
  ASSERT_EQ(fcalls.size(), 1u);
  // A command without parentheses gets just the two values; zoomtool(15) keeps its own argument in
  // front of them.
  ASSERT_EQ(fcalls[0].size(), 2u);
  EXPECT_EQ(fcalls[0][0].scalarValue(), fcalls[0][1].scalarValue());
  // The tolerance of 2 is the width of one pixel.
  EXPECT_NEAR(fcalls[0][0].scalarValue(), 400, 2);
}

TEST_F(RblineTest, TheCommandTextHasSixDecimals) {
  // What the release evaluates: the six-decimal texts of both ends.
  pelmora::rbline({Value("hor"), Value("zoomtool(15)")});
  // Supplies the range directly, in descending order, so that the release step can run without a
  // press or drag.
  rt::Globals::set(
      "h3", Value(gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row({250.5, 100}),
                             Value("YData"), Value::row({5, 5})})));
  rt::evalCommand("rbline(3);");
  ASSERT_EQ(zooms.size(), 1u);
  EXPECT_EQ(zooms[0][1].scalarValue(), 100);
  EXPECT_EQ(zooms[0][2].scalarValue(), 250.5);
  // Evaluates the expected text by hand, as a second call whose argument has to equal the one
  // recorded before.
  rt::evalCommand("zoomtool(15,100.000000,250.500000);");
  EXPECT_EQ(zooms[1][2].scalarValue(), 250.5);
}

TEST_F(RblineTest, EmptyCommandOnlyCleansUp) {
  pelmora::rbline({});
  EXPECT_EQ(rt::Globals::get("CMDSTR").toString(), "");
  select(300, {600});
  EXPECT_TRUE(zooms.empty());
  EXPECT_TRUE(fcalls.empty());
  EXPECT_EQ(rects().size(), 1u);
  // The global still holds the old handle after the release, but the line itself no longer exists.
  EXPECT_FALSE(gfx::ishandle(gx("h2")));
}

TEST_F(RblineTest, CancelRestoresTheFirstSavedCallback) {
  pelmora::rbline({Value(0)});  // nothing installed: nothing happens
  EXPECT_EQ(prop(fig, "WindowButtonDownFcn"), "zoomtool(1)");
  pelmora::rbline({Value("hor"), Value("zoomtool(15)")});
  // A second installation replaces the rectangle and the command, but must not save the callback
  // again: it is empty by now, and the cancel below would then restore nothing.
  pelmora::rbline({Value("hor"), Value("rbtest_f")});
  EXPECT_EQ(rects().size(), 1u);
  EXPECT_EQ(rt::Globals::get("CMDSTR").toString(), "rbtest_f");
  pelmora::rbline({Value(0)});
  EXPECT_TRUE(rects().empty());
  EXPECT_EQ(prop(fig, "WindowButtonDownFcn"), "zoomtool(1)");
  pelmora::rbline({Value(7)});  // other steps do nothing
  // A direction other than hor installs no rectangle.
  pelmora::rbline({Value("ver")});
  EXPECT_TRUE(rects().empty());
}

TEST_F(RblineTest, TheZoomToolsCancelStringEvaluates) {
  const Handle menu = gfx::uimenu({Value("Parent"), Value(fig), Value("Label"), Value("Zoom")});
  const Handle item = gfx::uimenu(
      {Value("Parent"), Value(menu), Value("Label"), Value("Cancel Xmovie"), Value("Callback"),
       Value("rbline(0),set(gcbo,'lab','Xmovie','callb','zoomtool(14)'),set(gcbf,'pointer',"
             "'arrow')")});
  pelmora::rbline({Value("hor"), Value("zoomtool(15)")});
  gfx::chooseMenu(item);
  // An error in the callback would be expected to show on the console, so it has to stay empty.
  EXPECT_EQ(s.consoleText(), "");
  EXPECT_TRUE(rects().empty());
  EXPECT_EQ(prop(item, "Label"), "Xmovie");
  EXPECT_EQ(prop(item, "Callback"), "zoomtool(14)");
  EXPECT_EQ(prop(fig, "Pointer"), "arrow");
  EXPECT_EQ(prop(fig, "WindowButtonDownFcn"), "zoomtool(1)");
}

TEST_F(RblineTest, PshapeIsTheHandPointer) {
  const Value p = pelmora::pshape();
  ASSERT_EQ(p.rows(), 16u);
  ASSERT_EQ(p.cols(), 16u);
  int transparent = 0, black = 0, white = 0;
  for (double v : p.toDoubles()) {
    if (std::isnan(v))
      ++transparent;
    else if (v == 1)
      ++black;
    else if (v == 2)
      ++white;
  }
  // NaN is transparent, 1 black and 2 white; the three counts add up to 256, so no other value
  // occurs.
  EXPECT_EQ(transparent, 148);
  EXPECT_EQ(black, 81);
  EXPECT_EQ(white, 27);
  // Rows and columns count from 1 here, so this is row 1, column 9.
  EXPECT_EQ(p(1, 9), 1);  // the first fingertip, top row
  EXPECT_EQ(p(2, 9), 2);
  EXPECT_TRUE(std::isnan(p(16, 1)));
  // A call by name with an argument still gives all 16 by 16 values.
  EXPECT_EQ(rt::Registry::feval("pshape", {Value(3)}, 1).front().numel(), 256u);
}

}  // namespace
