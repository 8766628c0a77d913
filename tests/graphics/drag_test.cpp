// The modal drags: they follow injected moves, draw on the overlay and return at the release.
#include "graphics/drag.h"

#include <gtest/gtest.h>

#include "graphics/events.h"
#include "testdata/gfx_session.h"

namespace {

using gfx::Handle;
using rt::Value;

// Gives each test a figure measured in pixels with one axes in it, so pointer positions and
// expected rectangles are plain pixel numbers.
class Drag : public ::testing::Test {
 protected:
  void SetUp() override {
    fig_ = gfx::figure(
        {Value("Units"), Value("pixels"), Value("Position"), Value::row({0, 0, 400, 300})});
    ax_ = gfx::axes({Value("Parent"), Value(fig_)});
  }
  // Constructed before SetUp runs, so the figure and axes are created inside this session.
  gfxkit::Session s_;
  Handle fig_ = 0, ax_ = 0;
};

TEST_F(Drag, BoxFollowsThePointerOnTheOverlayAndReturnsAtRelease) {
  int motions = 0;
  gfx::set(fig_, "WindowButtonMotionFcn",
           rt::functionRef("count", [&](const rt::ValueList&, int) -> rt::ValueList {
             ++motions;
             return {};
           }));
  Value during;
  // Registered first because rbbox does not return before the release; the moves have to come from
  // inside its wait.
  s_.onWindow("", [&] {
    gfx::moveMouse(fig_, 50, 40);
    EXPECT_TRUE(gfx::dragging(fig_));
    const auto overlay = gfx::findByTag("DragOverlay", fig_, true);
    ASSERT_EQ(overlay.size(), 1u);
    const Handle line = gfx::allChildren(overlay[0]).at(0);
    EXPECT_EQ(gfx::get(line, "EraseMode").toString(), "xor");
    // Copied while the drag runs, since the overlay is gone once rbbox returns.
    during = gfx::get(line, "XData");
    gfx::releaseMouse(fig_, 60, 20);
  });
  const gfx::DragResult r = gfx::rbbox(fig_, 10, 30);
  // The outline is a closed path of five corners: from x = 10 to the pointer at 50 and back to the
  // start.
  EXPECT_EQ(during.toDoubles(), (std::vector<double>{10, 10, 50, 50, 10}));
  EXPECT_EQ(r.x, 60);
  EXPECT_EQ(r.y, 20);
  // The release at (60, 20) lies right of and below the start (10, 30). The rectangle takes the
  // smaller coordinates as its origin and keeps its sizes positive: 60 - 10 = 50 and 30 - 20 = 10.
  EXPECT_EQ(r.rect.x, 10);
  EXPECT_EQ(r.rect.y, 20);
  EXPECT_EQ(r.rect.w, 50);
  EXPECT_EQ(r.rect.h, 10);
  // The figure's own motion callback stays silent during the drag and works again afterwards.
  EXPECT_EQ(motions, 0);
  EXPECT_FALSE(gfx::dragging(fig_));
  EXPECT_TRUE(gfx::findByTag("DragOverlay", fig_, true).empty());
  // The figure's current axes and its visible children are as before.
  EXPECT_EQ(gfx::get(fig_, "CurrentAxes").scalarValue(), ax_);
  EXPECT_EQ(gfx::children(fig_).size(), 1u);
  gfx::moveMouse(fig_, 1, 1);
  EXPECT_EQ(motions, 1);
}

TEST_F(Drag, AspectConstrainsTheDraggedCorner) {
  struct Case {
    double x, y, cx, cy;
  } cases[] = {{110, 45, 110, 80}, {110, 10, 110, -20}, {-90, 31, -90, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    s_.onWindow("", [&] { gfx::releaseMouse(fig_, c.x, c.y); });
    const gfx::DragResult r = gfx::rbbox(fig_, 10, 30, 0.5);
    EXPECT_EQ(r.x, c.cx);
    EXPECT_EQ(r.y, c.cy);
  }
}

TEST_F(Drag, OutlineMovesWithThePointer) {
  s_.onWindow("", [&] { gfx::releaseMouse(fig_, 25, 5); });
  // The pointer goes from (20, 20) to (25, 5), a shift of (5, -15). The origin (10, 10) moves to
  // (15, -5) and the size is kept.
  const gfx::DragResult r = gfx::dragrect(fig_, {10, 10, 100, 50}, 20, 20);
  EXPECT_EQ(r.rect.x, 15);
  EXPECT_EQ(r.rect.y, -5);
  EXPECT_EQ(r.rect.w, 100);
  EXPECT_EQ(r.rect.h, 50);
}

TEST_F(Drag, AWaitNothingEndsFailsTheScript) {
  // With no handler to release the mouse the wait fails instead of hanging, and the drag state
  // must still be cleared.
  EXPECT_THROW(gfx::rbbox(fig_, 1, 1), gfx::ScriptFailure);
  EXPECT_FALSE(gfx::dragging(fig_));
}

}  // namespace
