#include "network/selectod.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/events.h"
#include "graphics/object.h"
#include "kit/scratch.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/shell/shell_register.h"
#include "network/net_test_util.h"
#include "network/netconst.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"

namespace {

using gfx::Handle;
using rt::Value;

const char* const kResults[] = {"ue_volumes", "ue_Origvolumes", "ue_Origfactors", "FWlinks",
                                "BWlinks",    "ue_ODdst",       "ue_ODcst"};

// Five zones, trips 10 * destination + origin, and assignment results to be cleared.
Value fiveZones() {
  Value n = pelmora::emptynetwork();
  n.setField("nds", Value::matrix({{1, 0, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {5, 4, 0}}));
  n.setField("lnks", Value::matrix({{1, 1, 2, 1, 0, -2, 1, 0, 1, 1, 1}}));
  n.setField("speedflow", Value::matrix({{1, 0, 100}}));
  n.setField("origs", Value::row({1, 2, 3, 4, 5}));
  n.setField("destis", Value::col({1, 2, 3, 4, 5}));
  Value OD = Value::zeros(5, 5);
  for (std::size_t d = 0; d < 5; ++d)
    for (std::size_t o = 0; o < 5; ++o) OD.setNumAt0(o * 5 + d, 10.0 * (d + 1) + (o + 1));
  n.setField("OD", OD);
  for (const char* f : kResults) n.setField(f, Value(1));
  return n;
}

Handle pruneWindow() {
  const auto hs = gfx::findall({Value("Type"), Value("figure"), Value("Name"), Value("Prune OD")});
  return hs.empty() ? 0 : hs.front();
}
Handle control(const char* key, const char* value) {
  const auto hs = gfx::findall({Value("Parent"), Value(pruneWindow()), Value(key), Value(value)});
  return hs.empty() ? 0 : hs.back();
}
// The two lists in creation order (children are listed newest first).
std::pair<Handle, Handle> lists() {
  const auto hs =
      gfx::findall({Value("Parent"), Value(pruneWindow()), Value("Style"), Value("listbox")});
  return {hs.at(1), hs.at(0)};
}

class SelectOd : public ::testing::Test {
 protected:
  // The window is styled with the main window layer's constants record, built here once (in a
  // folder of this test's own, where it keeps its settings file) as the program has it.
  void SetUp() override {
    pelmora::registerShellFunctions();
    pelmora::probeconstant();
    s_.clearConsole();
  }
  // When the window is up: select lines in both lists and press a button.
  void choose(std::vector<double> orgs, std::vector<double> dsts, const char* button) {
    s_.onWindow("", [=] {
      const auto [ho, hd] = lists();
      gfx::selectRows(ho, orgs);
      gfx::selectRows(hd, dsts);
      gfx::click(control("String", button));
    });
  }
  testkit::WorkingFolder wd_{"selectod"};
  gfxkit::Session s_;
};

TEST_F(SelectOd, ApplyPrunesToTheChosenZones) {
  choose({2, 4}, {3}, "Apply");
  const Value in = fiveZones();
  const Value out = pelmora::selectod(in);
  EXPECT_TRUE(nettest::same(out.field("origs"), Value::row({2, 4})));
  EXPECT_TRUE(nettest::same(out.field("destis"), Value(3)));
  EXPECT_TRUE(nettest::same(out.field("OD"), Value::row({32, 34})));
  for (const char* f : kResults) EXPECT_TRUE(out.field(f).isEmpty()) << f;
  for (const char* f : {"nds", "lnks", "speedflow", "simresult", "networkdens"})
    EXPECT_TRUE(rt::isequal(out.field(f), in.field(f))) << f;
  EXPECT_EQ(pruneWindow(), 0);
}

TEST_F(SelectOd, WindowLayoutAndLines) {
  s_.onWindow("", [] {
    const Handle fig = pruneWindow();
    EXPECT_EQ(gfx::get(fig, "WindowStyle").toString(), "modal");
    EXPECT_EQ(gfx::get(fig, "Resize").toString(), "off");
    EXPECT_EQ(gfx::get(fig, "NumberTitle").toString(), "off");
    EXPECT_EQ(gfx::get(fig, "MenuBar").toString(), "none");
    EXPECT_NE(control("String", "Origins"), 0);
    EXPECT_NE(control("String", "Destinations"), 0);
    const auto [ho, hd] = lists();
    EXPECT_EQ(gfx::get(ho, "Max").scalarValue(), 2);
    EXPECT_EQ(gfx::get(ho, "String").cellTexts(),
              (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(gfx::get(ho, "Position").numAt0(3), 160);
    gfx::click(control("String", "Cancel"));
  });
  pelmora::selectod(fiveZones());
}

TEST_F(SelectOd, EveryLineKeepsTheMatrixAndClearsResults) {
  choose({1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, "Apply");
  const Value in = fiveZones();
  const Value out = pelmora::selectod(in);
  for (const char* f : {"origs", "destis", "OD"})
    EXPECT_TRUE(nettest::same(out.field(f), in.field(f))) << f;
  for (const char* f : kResults) EXPECT_TRUE(out.field(f).isEmpty()) << f;
}

TEST_F(SelectOd, NoDestinationWarnsAndKeepsTheWindow) {
  s_.answer(gfx::DialogKind::Warning, Value("OK"));
  s_.onWindow("", [] {
    const auto [ho, hd] = lists();
    gfx::selectRows(ho, {1});
    gfx::click(control("String", "Apply"));
    EXPECT_NE(pruneWindow(), 0);
    gfx::selectRows(hd, {5});
    gfx::click(control("String", "Apply"));
  });
  const Value out = pelmora::selectod(fiveZones());
  ASSERT_EQ(s_.dialogsAsked().size(), 1u);
  EXPECT_EQ(s_.dialogsAsked()[0].text, (std::vector<std::string>{"Select at least one OD pair"}));
  EXPECT_TRUE(nettest::same(out.field("OD"), Value(51)));
}

TEST_F(SelectOd, CancelAndCloseBoxGiveNothing) {
  for (const bool box : {false, true}) {
    s_.clearConsole();
    // Another window is current when Cancel is pressed; only "Prune OD" closes.
    const Handle other = gfx::figure({Value("Name"), Value("other")});
    s_.onWindow("", [box, other] {
      gfx::figure(other);
      if (box)
        gfx::requestClose(pruneWindow());
      else
        gfx::click(control("String", "Cancel"));
    });
    const Value out = pelmora::selectod(fiveZones());
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(s_.lines(), (std::vector<std::string>{"Close window (do not update)"}));
    EXPECT_TRUE(gfx::ishandle(other));
    EXPECT_EQ(pruneWindow(), 0);
    gfx::deleteObject(other);
  }
}

TEST_F(SelectOd, WhileItWaitsNoSecondSelectionCanStart) {
  int calls = 0;
  rt::Registry::add("select_again", -1, 0, [&](const rt::ValueList&, int) {
    ++calls;
    pelmora::selectod(fiveZones());
    return rt::ValueList{};
  });
  const Handle main = gfx::figure({Value("Name"), Value("main")});
  const Handle start =
      gfx::uicontrol({Value("Parent"), Value(main), Value("Callback"), Value("select_again")});
  s_.onWindow("", [&] {
    gfx::click(start);  // refused: "Prune OD" is modal
    const auto [ho, hd] = lists();
    gfx::selectRows(ho, {1});
    gfx::selectRows(hd, {1});
    gfx::click(control("String", "Apply"));
  });
  const Value out = pelmora::selectod(fiveZones());
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(nettest::same(out.field("OD"), Value(11)));
  rt::Registry::remove("select_again");
}

TEST_F(SelectOd, EarlierWindowIsReplacedAndEmptyNeedsNone) {
  gfx::figure({Value("Name"), Value("Prune OD"), Value("Tag"), Value("earlier")});
  s_.onWindow("", [this] {
    EXPECT_FALSE(s_.exists("earlier"));
    EXPECT_EQ(gfx::findall({Value("Name"), Value("Prune OD")}).size(), 1u);
    gfx::click(control("String", "Cancel"));
  });
  pelmora::selectod(fiveZones());
  const std::size_t figures = gfx::findall({Value("Type"), Value("figure")}).size();
  EXPECT_TRUE(pelmora::selectod(Value()).isEmpty());
  EXPECT_EQ(gfx::findall({Value("Type"), Value("figure")}).size(), figures);
}

}  // namespace
