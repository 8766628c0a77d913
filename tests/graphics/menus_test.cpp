/*
 * Checks that umtoggle flips a menu item's Checked property, returns 1 or 0 for the state it ends
 * in, and refuses a figure handle with a fixed message.
 */
#include "graphics/menus.h"

#include <gtest/gtest.h>

#include "kit/error_text.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

TEST(MenusTest, UmtoggleFlipsTheCheckMarkAndSaysWhereItEnds) {
  gfxkit::Session s;
  const gfx::Handle fig = gfx::figure();
  const gfx::Handle item = gfx::uimenu({Value("Parent"), Value(fig), Value("Label"), Value("A")});
  // A new item starts unchecked, so the first call turns it on.
  EXPECT_EQ(gfx::umtoggle(item), 1);
  EXPECT_EQ(gfx::get(item, "Checked").toString(), "on");
  EXPECT_EQ(gfx::umtoggle(item), 0);
  EXPECT_EQ(gfx::get(item, "Checked").toString(), "off");
  EXPECT_EQ(testkit::errorOf([&] { gfx::umtoggle(fig); }),
            "umtoggle: the argument must be the handle of a menu item");
}

}  // namespace
