#include "vokutils/windows.h"

#include <gtest/gtest.h>

#include "graphics/waitbar.h"
#include "testdata/gfx_session.h"

namespace {

using gfx::Handle;
using pelmora::gch;
using rt::Value;

std::vector<double> handles(const Value& v) {
  return v.toDoubles();
}

TEST(GchTest, FindsTaggedObjectsInTagOrder) {
  gfxkit::Session s;
  const Handle fig = gfx::figure({Value("Tag"), Value("WIN")});
  const Handle a1 = gfx::uicontrol({Value("Parent"), Value(fig), Value("Tag"), Value("A")});
  const Handle b = gfx::uicontrol({Value("Parent"), Value(fig), Value("Tag"), Value("B")});
  const Handle a2 = gfx::uicontrol({Value("Parent"), Value(fig), Value("Tag"), Value("A")});
  const Handle pad = gfx::uicontrol({Value("Parent"), Value(fig), Value("Tag"), Value("B  ")});
  const Handle other = gfx::figure();
  gfx::uicontrol({Value("Parent"), Value(other), Value("Tag"), Value("A")});

  EXPECT_TRUE(gch(Value("none"), fig).isEmpty());
  const auto ab = handles(gch(Value::cellRow({Value("A"), Value("B")}), fig));
  ASSERT_EQ(ab.size(), 3u);
  EXPECT_EQ(std::vector<double>(ab.begin(), ab.begin() + 2), handles(gch(Value("A"), fig)));
  EXPECT_EQ(ab[2], b);
  EXPECT_EQ(handles(gch(Value("A"), fig)).size(), 2u);
  EXPECT_NE(std::find(ab.begin(), ab.end(), a1), ab.end());
  EXPECT_NE(std::find(ab.begin(), ab.end(), a2), ab.end());
  // Rows of a character matrix keep their trailing blanks: the rows "B  " and "AAA" find only
  // the control tagged "B  "; the padded row "A  " finds nothing.
  EXPECT_EQ(handles(gch(Value::charMatrix({"B", "AAA"}), fig)), std::vector<double>{pad});
  EXPECT_EQ(handles(gch(Value::charMatrix({"A", "B  "}), fig)), std::vector<double>{pad});
  // The current window by default.
  gfx::figure(fig);
  EXPECT_EQ(handles(gch(Value("B"))), std::vector<double>{b});

  try {
    gch(Value(3), fig);
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "Invalid type for tag: use char or cell array");
  }
}

TEST(WaitbarcTest, ShowsOnlyWhenAskedAndUpdatesAfterwards) {
  gfxkit::Session s;
  EXPECT_EQ(pelmora::waitbarc(false, 0.2, 0, "Busy"), 0);
  EXPECT_FALSE(s.exists("Waitbar"));
  const Handle h = pelmora::waitbarc(true, 0.2, 0, "Busy", {Value("Name"), Value("Work")});
  ASSERT_NE(h, 0);
  EXPECT_EQ(gfx::get(h, "Name").toString(), "Work");
  EXPECT_EQ(pelmora::waitbarc(true, 0.7, h, "ignored"), h);
  EXPECT_EQ(gfx::get(gfx::waitbarPatch(h), "XData").toDoubles()[2], 70);
  EXPECT_EQ(pelmora::waitbarc(false, 0.9, h, "ignored"), h);
  gfx::deleteObject(h);
  EXPECT_THROW(pelmora::waitbarc(true, 0.8, h, "Busy"), rt::Error);
  pelmora::closeWaitbar(h);  // already gone: nothing happens
}

TEST(ShiftupTest, MovesUpByItsHeightPlusFiveAndKeepsUnits) {
  gfxkit::Session s;
  const Handle h = gfx::figure(
      {Value("Units"), Value("pixels"), Value("Position"), Value::row({40, 100, 200, 60})});
  gfx::set(h, "Units", Value("normalized"));
  pelmora::shiftup(h);
  EXPECT_EQ(gfx::get(h, "Units").toString(), "normalized");
  gfx::set(h, "Units", Value("pixels"));
  EXPECT_EQ(gfx::get(h, "Position").toDoubles(), (std::vector<double>{40, 165, 200, 60}));
}

TEST(BusyPointerTest, RestoresThePointerItFound) {
  gfxkit::Session s;
  const Handle h = gfx::figure({Value("Pointer"), Value("crosshair")});
  const auto [cp, win] = pelmora::vokticp();
  EXPECT_EQ(cp, "crosshair");
  EXPECT_EQ(win, h);
  EXPECT_EQ(gfx::get(h, "Pointer").toString(), "watch");
  pelmora::voktocp(cp, win);
  EXPECT_EQ(gfx::get(h, "Pointer").toString(), "crosshair");
  {
    pelmora::BusyPointer busy;
    EXPECT_EQ(gfx::get(h, "Pointer").toString(), "watch");
  }
  EXPECT_EQ(gfx::get(h, "Pointer").toString(), "crosshair");
  // A window closed during the action is left alone.
  const auto kept = pelmora::vokticp(h);
  gfx::deleteObject(h);
  pelmora::voktocp(kept.first, kept.second);
}

}  // namespace
