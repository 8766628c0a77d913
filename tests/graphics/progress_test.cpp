/*
 * Tests progress reporting in two settings: as a real wait bar window inside a session, and as a
 * ProgressScript that records updates. openProgress returns an object that owns its window, so
 * leaving the scope closes it, by an exception as well. Once the user has closed the window,
 * stopped() is true and the next update throws.
 */
#include "graphics/progress.h"

#include <gtest/gtest.h>

#include "graphics/events.h"
#include "graphics/object.h"
#include "graphics/waitbar.h"
#include "runtime/errors.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

// Reads the bar's length back from its patch. The third x value lies on the moving edge, on a
// scale of 0 to 100, so 40 gives 0.4.
double barFraction(gfx::Handle h) {
  return gfx::get(gfx::waitbarPatch(h), "XData").numAt0(2) / 100;
}

TEST(WaitbarProgress, OpensAtOnceMovesAndClosesAtTheEndOfItsScope) {
  gfxkit::Session s;
  gfx::Handle h = 0;
  {
    const auto bar = gfx::openProgress("Busy");
    // Kept outside the scope so the handle can still be tested after the bar is gone.
    h = bar->window();
    ASSERT_TRUE(s.exists("Waitbar"));
    EXPECT_EQ(s.byTag("Waitbar"), h);
    bar->update(0.4);
    EXPECT_DOUBLE_EQ(barFraction(h), 0.4);
    EXPECT_FALSE(bar->stopped());
  }
  EXPECT_FALSE(gfx::ishandle(h));
}

TEST(WaitbarProgress, WithADelayOpensAtTheFirstUpdateAfterIt) {
  gfxkit::Session s;
  gfx::ProgressOptions options;
  options.delay = 5;
  const auto bar = gfx::openProgress("Later", options);
  bar->update(0.1);
  EXPECT_FALSE(s.exists("Waitbar"));
  // The test clock jumps past the 5 second delay without waiting, but the window opens only with
  // the update that follows.
  s.clock().advance(6);
  bar->update(0.3);
  ASSERT_NE(bar->window(), 0);
  EXPECT_DOUBLE_EQ(barFraction(bar->window()), 0.3);
}

TEST(WaitbarProgress, TheUserClosingItStopsTheWork) {
  gfxkit::Session s;
  const auto bar = gfx::openProgress("Busy");
  s.close("Waitbar");
  EXPECT_TRUE(bar->stopped());
  // The inner handler checks the message and then rethrows, so that the outer check still sees the
  // exception.
  EXPECT_THROW(
      {
        try {
          bar->update(0.5);
        } catch (const rt::Error& e) {
          EXPECT_STREQ(e.what(), gfx::kProgressClosed);
          throw;
        }
      },
      rt::Error);
  bar->close();  // gone already: nothing happens
}

TEST(WaitbarProgress, AnErrorInsideTheWorkClosesIt) {
  gfxkit::Session s;
  EXPECT_THROW(
      {
        const auto bar = gfx::openProgress("Busy");
        bar->update(0.2);
        throw rt::Error("inside");
      },
      rt::Error);
  EXPECT_FALSE(s.exists("Waitbar"));
}

TEST(ProgressScript, RecordsEveryUpdateAndClosesWhereTold) {
  gfx::ProgressScript script;
  // "Second" is enough to pick the window titled "Second window", which counts as closed by the
  // user after its second update.
  script.closeAt("Second", 2);
  {
    gfx::ProgressOptions options;
    options.delay = 100;  // a script sees every update
    const auto a = gfx::openProgress("First", options);
    a->update(0.5, "half");
    const auto b = gfx::openProgress("Second window");
    b->update(0.1);
    b->update(0.2);
    EXPECT_TRUE(b->stopped());
    EXPECT_THROW(b->update(0.3), rt::Error);
  }
  ASSERT_EQ(script.windows().size(), 2u);
  EXPECT_EQ(script.windows()[0].updates, std::vector<double>{0.5});
  EXPECT_EQ(script.windows()[0].texts, std::vector<std::string>{"half"});
  EXPECT_FALSE(script.windows()[0].closedByUser);
  // The third update threw and is not recorded.
  EXPECT_EQ(script.windows()[1].updates, (std::vector<double>{0.1, 0.2}));
  EXPECT_TRUE(script.windows()[1].closedByUser);
  EXPECT_TRUE(script.windows()[0].closed && script.windows()[1].closed);
}

}  // namespace
