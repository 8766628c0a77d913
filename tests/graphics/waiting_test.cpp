#include "graphics/waiting.h"

#include <gtest/gtest.h>

#include "graphics/callbacks.h"
#include "graphics/waitbar.h"
#include "testdata/gfx_session.h"

namespace {

using gfx::Handle;
using rt::Value;

TEST(WaitTest, WaitforReturnsWhenAScriptedStepClosesTheWindow) {
  gfxkit::Session s;
  const Handle f = gfx::figure({Value("Tag"), Value("DLG")});
  s.onWindow("DLG", [&] { s.close("DLG"); });
  gfx::waitfor(f);
  EXPECT_FALSE(gfx::ishandle(f));
  EXPECT_EQ(s.stepsLeft(), 0u);
  // uiwait ends on uiresume from a callback.
  const Handle g = gfx::figure({Value("Tag"), Value("MODAL")});
  const Handle ok = gfx::uicontrol({Value("Parent"), Value(g), Value("Tag"), Value("OK"),
                                    Value("Callback"), Value("uiresume(gcbf)")});
  s.onWindow("MODAL", [&] { gfx::click(ok); });
  gfx::uiwait(g);
  EXPECT_TRUE(gfx::ishandle(g));
}

TEST(WaitTest, AWaitNothingEndsFailsNamingOpenFigures) {
  gfxkit::Session s;
  const Handle f = gfx::figure({Value("Name"), Value("Batch"), Value("Tag"), Value("BATCHWIN")});
  try {
    gfx::waitfor(f);
    FAIL() << "the wait should fail";
  } catch (const gfx::ScriptFailure& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("'Batch'"), std::string::npos) << m;
    EXPECT_NE(m.find("BATCHWIN"), std::string::npos) << m;
  }
  // A step for a window that does not exist cannot end the wait either.
  s.onWindow(
      "ELSEWHERE", [] {}, "answer elsewhere");
  EXPECT_THROW(gfx::waitfor(f), gfx::ScriptFailure);
}

TEST(WaitTest, ProgressBarClosedByTheUserRaisesAtTheNextUpdate) {
  gfxkit::Session s;
  const Handle bar = gfx::waitbar(0, "Compute road density",
                                  {Value("windowst"), Value("modal"), Value("name"), Value("Undo"),
                                   Value("pointer"), Value("watch")});
  EXPECT_EQ(gfx::get(bar, "WindowStyle").toString(), "modal");
  EXPECT_EQ(gfx::get(bar, "Name").toString(), "Undo");
  const Handle p = gfx::waitbarPatch(bar);
  ASSERT_NE(p, 0);
  gfx::waitbar(0.5, bar);
  EXPECT_EQ(gfx::get(p, "XData").toDoubles(), (std::vector<double>{0, 0, 50, 50}));
  s.atNextEvent("Waitbar", [&] { gfx::requestClose(bar); });
  gfx::waitbar(0.6, bar);  // the close arrives while this update lets events in
  EXPECT_FALSE(gfx::ishandle(bar));
  EXPECT_THROW(gfx::waitbar(0.7, bar), rt::Error);
  // The figure moves like any window.
  const Handle b2 = gfx::waitbar(0, "x");
  gfx::set(b2, "Position", Value::row({1, 2, 360, 75}));
  EXPECT_EQ(gfx::get(b2, "Position").toDoubles()[1], 2);
}

TEST(WaitTest, PauseAndTimersRunOnTheFixedClock) {
  gfxkit::Session s(100);
  std::vector<double> fired;
  gfx::startTimer(0.5, [&] { fired.push_back(s.clock().now()); });
  gfx::startTimer(2, [&] { fired.push_back(s.clock().now()); });
  gfx::pause(1);
  EXPECT_EQ(fired, (std::vector<double>{100.5}));
  EXPECT_EQ(s.clock().now(), 101);
  gfx::pause(1);
  EXPECT_EQ(fired.size(), 2u);
  // uiwait with a timeout returns once the time has passed.
  const Handle f = gfx::figure();
  gfx::uiwait(f, 3);
  EXPECT_EQ(s.clock().now(), 105);
  gfx::beep();
  EXPECT_EQ(gfx::beepCount(), 1);
}

}  // namespace
