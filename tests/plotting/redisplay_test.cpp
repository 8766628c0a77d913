#include "plotting/redisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/events.h"
#include "testdata/gfx_session.h"
#include "testdata/netplot_window.h"
#include "vokutils/frames.h"
#include "vokutils/labels.h"
#include "vokutils/picking.h"

namespace {

using gfx::Handle;
using rt::Value;

std::vector<Handle> tagged(Handle fig, const std::string& tag) {
  return gfx::findByTag(tag, fig, true);
}

// Objects of a tag in the order they were created.
std::vector<Handle> inCreationOrder(Handle fig, const std::string& tag) {
  auto hs = tagged(fig, tag);
  std::reverse(hs.begin(), hs.end());
  return hs;
}

std::vector<double> nums(Handle h, const char* prop) {
  return gfx::get(h, prop).toDoubles();
}

std::string text(Handle h) {
  return gfx::get(h, "String").toString();
}

std::string prop(Handle h, const char* name) {
  return gfx::get(h, name).toString();
}

void expectColor(const Value& actual, const Value& expected) {
  ASSERT_EQ(actual.numel(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual.numAt0(i), expected.numAt0(i), 1e-12);
}

const char* const kLayerTags[] = {
    "NODELAYER", "NODEID",   "ORIGINLAYER", "DESTINATIONLAYER", "LINKLAYER",       "LINKID",
    "LINKLEN",   "LINKLOOP", "SEPARATION",  "FIXEDASPECTRATIO", "INVERTBACKGROUND"};
const char* const kObjectTags[] = {"NETWNODES",   "NETWNODEID",   "NETWORIGS", "NETWORIGID",
                                   "NETWDESTIS",  "NETWDESTISID", "NETWLINK",  "NETWLINKID",
                                   "NETWLINKLEN", "NETWLINKLOOP"};

class RedisplayTest : public ::testing::Test {
 protected:
  gfxkit::Session s;
  netplot::Names names;
  netplot::Window w;
  void draw(const netplot::Options& o = {}) {
    w = netplot::build(o);
    netplot::drawAll(w);
  }
  void check(const char* tag, bool on) {
    gfx::set(w.item(tag), "Checked", Value(on ? "on" : "off"));
  }
};

TEST_F(RedisplayTest, ShowNodeIdTogglesOneLabelPerNode) {
  draw();
  ASSERT_FALSE(w.checked("NODEID"));
  EXPECT_TRUE(tagged(w.fig, "NETWNODEID").empty());
  gfx::chooseMenu(w.item("NODEID"));
  EXPECT_TRUE(w.checked("NODEID"));
  const auto labels = inCreationOrder(w.fig, "NETWNODEID");
  ASSERT_EQ(labels.size(), 4u);
  // One width for all: 7 is padded to the width of 1234.
  EXPECT_EQ(text(labels[0]), "   7");
  EXPECT_EQ(text(labels[1]), "1234");
  EXPECT_EQ(nums(labels[1], "Position")[0], 100);
  EXPECT_EQ(prop(labels[0], "FontWeight"), "bold");
  EXPECT_EQ(prop(labels[0], "HitTest"), "off");
  EXPECT_EQ(gfx::get(labels[0], "FontSize").scalarValue(), 14);
  expectColor(gfx::get(labels[0], "Color"), Value::row({0.7, 0.847, 0.7}));
  gfx::chooseMenu(w.item("NODEID"));
  EXPECT_FALSE(w.checked("NODEID"));
  EXPECT_TRUE(tagged(w.fig, "NETWNODEID").empty());
}

TEST_F(RedisplayTest, FindsItemsByLabelOrTag) {
  draw();
  const struct {
    const char* name;
    bool checkedAfter;
  } cases[] = {{"nodes layer", false}, {"NODES LAYER  ", true}, {"NODELAYER", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pelmora::redisplay({Value(c.name)});
    EXPECT_EQ(w.checked("NODELAYER"), c.checkedAfter);
    EXPECT_EQ(tagged(w.fig, "NETWNODES").size(), c.checkedAfter ? 2u : 0u);
  }
  s.clearConsole();
  pelmora::redisplay("xyz", "on");
  EXPECT_EQ(s.lines(), std::vector<std::string>{"Menu xyz not found!"});
  EXPECT_FALSE(w.checked("NODELAYER"));
}

TEST_F(RedisplayTest, SharedLabelWarnsAndUsesTheFirstInSearchOrder) {
  draw();
  // Newest child first: the extra submenu is searched before "Nodes".
  const Handle extra = gfx::uimenu({Value("Parent"), Value(w.map), Value("Label"), Value("Extra")});
  const Handle twin = gfx::uimenu({Value("Parent"), Value(extra), Value("Label"),
                                   Value("Show Node ID"), Value("Tag"), Value("TWIN")});
  s.clearConsole();
  pelmora::redisplay("show node id", "on");
  EXPECT_EQ(s.lines(),
            (std::vector<std::string>{"redisplay (line 51):", "Menu show node id not unique!",
                                      "First occurence used."}));
  EXPECT_EQ(prop(twin, "Checked"), "on");
  EXPECT_FALSE(w.checked("NODEID"));
  EXPECT_TRUE(tagged(w.fig, "NETWNODEID").empty());
}

TEST_F(RedisplayTest, MapOffClearsEveryLayerAndHidesTheBars) {
  draw();
  for (const char* t : {"NODEID", "LINKID", "LINKLEN", "LINKLOOP", "INVERTBACKGROUND"})
    check(t, true);
  netplot::drawAll(w);
  EXPECT_FALSE(tagged(w.fig, "NETWLINKLOOP").empty());
  pelmora::redisplay("Map", "off");
  for (const char* t : kLayerTags) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(w.checked(t));
  }
  for (const char* t : kObjectTags) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(tagged(w.fig, t).empty());
  }
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(prop(w.barItem(n), "Checked"), "off");
    EXPECT_EQ(prop(tagged(w.fig, "BARLAYER" + std::to_string(n)).front(), "Visible"), "off");
  }
  EXPECT_EQ(names.inverts, 0);
}

TEST_F(RedisplayTest, NodeAndLinkLayersTakeTheirDependantsAlong) {
  draw();
  for (const char* t : {"NODEID", "LINKID", "LINKLEN", "LINKLOOP"}) check(t, true);
  netplot::drawAll(w);
  gfx::chooseMenu(w.item("NODELAYER"));
  for (const char* t : {"NODELAYER", "ORIGINLAYER", "DESTINATIONLAYER", "NODEID"}) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(w.checked(t));
  }
  for (const char* t :
       {"NETWNODES", "NETWORIGS", "NETWORIGID", "NETWDESTIS", "NETWDESTISID", "NETWNODEID"})
    EXPECT_TRUE(tagged(w.fig, t).empty()) << t;
  gfx::chooseMenu(w.item("NODELAYER"));
  EXPECT_EQ(tagged(w.fig, "NETWNODES").size(), 2u);
  for (const char* t : {"ORIGINLAYER", "DESTINATIONLAYER", "NODEID"}) EXPECT_FALSE(w.checked(t));
  EXPECT_TRUE(tagged(w.fig, "NETWORIGS").empty());

  gfx::chooseMenu(w.item("LINKLAYER"));
  for (const char* t : {"LINKLAYER", "LINKID", "LINKLEN", "LINKLOOP"}) EXPECT_FALSE(w.checked(t));
  for (const char* t : {"NETWLINK", "NETWLINKID", "NETWLINKLEN", "NETWLINKLOOP"})
    EXPECT_TRUE(tagged(w.fig, t).empty()) << t;
  gfx::chooseMenu(w.item("LINKLAYER"));
  EXPECT_EQ(tagged(w.fig, "NETWLINK").size(), 5u);
  EXPECT_TRUE(tagged(w.fig, "NETWLINKID").empty());
}

TEST_F(RedisplayTest, NodeMarkersZonesAndTheirLabels) {
  netplot::Options o;
  w = netplot::build(o);
  Value rec = w.record();
  rec.setField("selectnds", Value::row({2}));
  w.setRecord(rec);
  netplot::drawAll(w);
  const auto nodes = inCreationOrder(w.fig, "NETWNODES");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nums(nodes[0], "XData"), (std::vector<double>{0, 100, 0, 100}));
  EXPECT_EQ(nums(nodes[0], "ZData"), (std::vector<double>(4, 0.5)));
  EXPECT_EQ(prop(nodes[0], "Marker"), ".");
  EXPECT_EQ(prop(nodes[0], "LineStyle"), "none");
  EXPECT_EQ(gfx::get(nodes[0], "MarkerSize").scalarValue(), 20);
  EXPECT_EQ(prop(nodes[0], "ButtonDownFcn"), "nodeinfo");
  EXPECT_EQ(prop(nodes[0], "HitTest"), "on");
  EXPECT_EQ(prop(nodes[0], "EraseMode"), "normal");
  EXPECT_EQ(nums(nodes[1], "XData"), (std::vector<double>{100}));
  EXPECT_EQ(nums(nodes[1], "ZData"), (std::vector<double>{1}));
  EXPECT_EQ(prop(nodes[1], "Marker"), "o");
  EXPECT_NEAR(gfx::get(nodes[1], "MarkerSize").scalarValue(), 20 / 1.8, 1e-12);
  EXPECT_EQ(gfx::get(nodes[1], "LineWidth").scalarValue(), 2);
  expectColor(gfx::get(nodes[1], "Color"), Value::row({1, 1, 1}));
  EXPECT_EQ(prop(nodes[1], "HitTest"), "off");  // no callback for highlighted nodes

  const Handle orig = tagged(w.fig, "NETWORIGS").front();
  EXPECT_EQ(nums(orig, "XData"), (std::vector<double>{0}));
  EXPECT_EQ(nums(orig, "ZData"), (std::vector<double>{1}));
  EXPECT_EQ(prop(orig, "HitTest"), "off");
  const Handle origLabel = tagged(w.fig, "NETWORIGID").front();
  EXPECT_EQ(text(origLabel), " 20");
  EXPECT_EQ(prop(origLabel, "VerticalAlignment"), "top");
  EXPECT_EQ(prop(origLabel, "HitTest"), "off");
  const Handle dest = tagged(w.fig, "NETWDESTIS").front();
  EXPECT_EQ(prop(dest, "Marker"), "o");
  EXPECT_EQ(nums(dest, "ZData"), (std::vector<double>{0}));
  const Handle destLabel = tagged(w.fig, "NETWDESTISID").front();
  EXPECT_EQ(text(destLabel), " 21");
  EXPECT_EQ(prop(destLabel, "VerticalAlignment"), "bottom");
  EXPECT_EQ(prop(destLabel, "HitTest"), "on");

  // Without highlighted nodes the ring line is still there, empty.
  rec.setField("selectnds", Value());
  w.setRecord(rec);
  pelmora::redisplay("NODELAYER", "current");
  const auto again = inCreationOrder(w.fig, "NETWNODES");
  ASSERT_EQ(again.size(), 2u);
  EXPECT_TRUE(nums(again[1], "XData").empty());
}

TEST_F(RedisplayTest, PerLinkLinesCarryRowsColoursAndHighlight) {
  w = netplot::build();
  check("SEPARATION", false);
  Value rec = w.record();
  rec.setField("selectlnks", Value::row({4}));
  w.setRecord(rec);
  netplot::drawAll(w);
  const auto lines = inCreationOrder(w.fig, "NETWLINK");
  ASSERT_EQ(lines.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(gfx::get(lines[k], "UserData").scalarValue(), double(k + 1));
    EXPECT_EQ(prop(lines[k], "ButtonDownFcn"), "linkinfo");
    EXPECT_EQ(prop(lines[k], "HitTest"), "on");
  }
  EXPECT_EQ(nums(lines[0], "XData"), (std::vector<double>{0, 100}));
  EXPECT_EQ(nums(lines[3], "YData"), (std::vector<double>{100, 0}));
  expectColor(gfx::get(lines[0], "Color"), rec.field("LINKCOLOR"));
  expectColor(gfx::get(lines[2], "Color"), rec.field("LOOPCOLOR"));
  expectColor(gfx::get(lines[4], "Color"), rec.field("LOOPCOLOR"));
  EXPECT_EQ(gfx::get(lines[0], "LineWidth").scalarValue(), 2);
  expectColor(gfx::get(lines[3], "Color"), Value::row({1, 1, 1}));
  EXPECT_EQ(gfx::get(lines[3], "LineWidth").scalarValue(), 4);
  EXPECT_EQ(nums(lines[3], "ZData"), (std::vector<double>{1, 1}));
  EXPECT_EQ(nums(lines[0], "ZData"), (std::vector<double>{0, 0}));
}

TEST_F(RedisplayTest, GroupedLinesSplitByLoopAndHighlight) {
  netplot::Options o;
  o.vectorizelink = 1;
  w = netplot::build(o);
  check("SEPARATION", false);
  Value rec = w.record();
  rec.setField("selectlnks", Value::row({5, 1}));
  // The main window's own link callback: the clicked segment names the link.
  std::vector<double> clicked;
  rt::Registry::add("nettest_link", -1, 0, [&](const rt::ValueList&, int) {
    const Handle line = gfx::gcbo().numAt0(0);
    const double k = pelmora::selectlinesegment(line);
    clicked = {k, gfx::get(line, "UserData").numAt0(std::size_t(k) - 1)};
    return rt::ValueList{};
  });
  rec.setField("LIBUTTONDOWN", Value("nettest_link"));
  w.setRecord(rec);
  netplot::drawAll(w);
  const auto groups = inCreationOrder(w.fig, "NETWLINK");
  ASSERT_EQ(groups.size(), 4u);
  const std::vector<std::vector<double>> lists = {{2, 4}, {3}, {1}, {5}};
  for (std::size_t g = 0; g < 4; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(nums(groups[g], "UserData"), lists[g]);
    EXPECT_EQ(nums(groups[g], "XData").size(), 3 * lists[g].size());
  }
  const double width[] = {2, 2, 4, 4}, height[] = {0, 1, 0, 1};
  const char* color[] = {"LINKCOLOR", "LOOPCOLOR", "LOOPCOLOR", "LINKCOLOR"};
  for (std::size_t g = 0; g < 4; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(gfx::get(groups[g], "LineWidth").scalarValue(), width[g]);
    EXPECT_EQ(nums(groups[g], "ZData").front(), height[g]);
    expectColor(gfx::get(groups[g], "Color"), rec.field(color[g]));
  }
  // Segment k of a grouped line is the k-th link of its list.
  const auto x = nums(groups[0], "XData");
  EXPECT_TRUE(std::isnan(x[2]));
  s.pressAt(w.ax, 0, 50);  // middle of link 4, the second segment of the first group
  EXPECT_EQ(clicked, (std::vector<double>{2, 4}));
  s.pressAt(w.ax, 100, 50);  // link 3, alone in the loop group
  EXPECT_EQ(clicked, (std::vector<double>{1, 3}));
  rt::Registry::remove("nettest_link");
}

TEST_F(RedisplayTest, SeparationShiftsAndStoresTheDistance) {
  draw();
  EXPECT_EQ(w.record().field("DELTA_SHIFT").scalarValue(), 4);
  gfx::chooseMenu(w.item("LINKLAYER"));
  gfx::chooseMenu(w.item("LINKLAYER"));
  const auto lines = inCreationOrder(w.fig, "NETWLINK");
  ASSERT_EQ(lines.size(), 5u);
  // Link 1 runs east: shifted to its right, below y = 0; link 2 runs west, above.
  EXPECT_LT(nums(lines[0], "YData")[0], 0);
  EXPECT_GT(nums(lines[1], "YData")[0], 0);
  EXPECT_EQ(nums(lines[0], "XData"), (std::vector<double>{0, 100}));
  gfx::chooseMenu(w.item("SEPARATION"));
  EXPECT_EQ(w.record().field("DELTA_SHIFT").scalarValue(), 0);
  EXPECT_EQ(nums(lines[0], "YData"), (std::vector<double>{0, 0}));
  EXPECT_EQ(nums(lines[1], "YData"), (std::vector<double>{0, 0}));
}

TEST_F(RedisplayTest, LinkLabelsLengthsAndLoopNumbers) {
  draw();
  pelmora::redisplay("LINKID", "on");
  pelmora::redisplay("LINKID", "on");
  const auto ids = inCreationOrder(w.fig, "NETWLINKID");
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_EQ(text(ids[0]), "1");
  EXPECT_EQ(nums(ids[0], "Position"), (std::vector<double>{25, 0, 0}));
  EXPECT_EQ(nums(ids[1], "Position"), (std::vector<double>{75, 0, 0}));
  EXPECT_EQ(prop(ids[0], "HitTest"), "off");

  pelmora::redisplay("LINKLEN", "on");
  const auto len = inCreationOrder(w.fig, "NETWLINKLEN");
  ASSERT_EQ(len.size(), 10u);
  const Value xl = gfx::get(w.ax, "XLim"), yl = gfx::get(w.ax, "YLim");
  const double d = std::hypot(xl.numAt0(1) - xl.numAt0(0), yl.numAt0(1) - yl.numAt0(0)) / 20;
  // Link 1: midpoint (50, 0), normal (0, -1).
  EXPECT_EQ(prop(len[0], "Type"), "line");
  EXPECT_EQ(nums(len[0], "XData"), (std::vector<double>{50, 50}));
  EXPECT_NEAR(nums(len[0], "YData")[1], -d, 1e-9);
  EXPECT_EQ(prop(len[1], "Type"), "text");
  EXPECT_EQ(text(len[1]), "1.00");
  EXPECT_EQ(text(len[5]), "1.50");
  EXPECT_EQ(gfx::get(len[1], "FontSize").scalarValue(), 8);
  EXPECT_NEAR(nums(len[1], "Position")[1], -d, 1e-9);

  pelmora::redisplay("LINKLOOP", "on");
  pelmora::redisplay("LINKLOOP", "current");
  const auto loops = inCreationOrder(w.fig, "NETWLINKLOOP");
  ASSERT_EQ(loops.size(), 4u);  // two links, leader and text each
  const double dl = 0.01 * std::hypot(100, 100);
  // Link 3 runs north from (100, 0) to (100, 100): its right is east.
  EXPECT_NEAR(nums(loops[1], "Position")[0], 100 + dl, 1e-9);
  EXPECT_EQ(text(loops[1]), "2");
  EXPECT_EQ(prop(loops[1], "HitTest"), "on");
}

TEST_F(RedisplayTest, LoopNumbersWithoutLoopsDrawNothingAndStayChecked) {
  netplot::Options o;
  Value l = netplot::linkTable();
  for (std::size_t r = 0; r < l.rows(); ++r) l.setNumAt0(r + 4 * l.rows(), 0);
  o.lnks = l;
  draw(o);
  gfx::chooseMenu(w.item("LINKLOOP"));
  EXPECT_TRUE(w.checked("LINKLOOP"));
  EXPECT_TRUE(tagged(w.fig, "NETWLINKLOOP").empty());
}

TEST_F(RedisplayTest, BarLayersAndAspectRatio) {
  draw();
  gfx::chooseMenu(w.barItem(2));
  EXPECT_EQ(prop(w.barItem(2), "Checked"), "off");
  EXPECT_EQ(prop(tagged(w.fig, "BARLAYER2").front(), "Visible"), "off");
  EXPECT_EQ(prop(tagged(w.fig, "BARLAYER1").front(), "Visible"), "on");
  EXPECT_EQ(nums(w.ax, "DataAspectRatio"), (std::vector<double>{1, 1, 1}));
  gfx::chooseMenu(w.item("FIXEDASPECTRATIO"));
  EXPECT_EQ(prop(w.ax, "DataAspectRatioMode"), "auto");
  gfx::chooseMenu(w.item("INVERTBACKGROUND"));
  EXPECT_EQ(names.inverts, 1);
}

TEST_F(RedisplayTest, HandlesAndSubmenusPassTheOptionOn) {
  draw();
  pelmora::redisplay({Value(w.item("LINKID")), Value("on")});
  EXPECT_EQ(tagged(w.fig, "NETWLINKID").size(), 5u);
  // "off" on the "Loop Flows" submenu reaches both of its items.
  pelmora::redisplay("loop flows", "off");
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(prop(w.barItem(n), "Checked"), "off");
    EXPECT_EQ(prop(tagged(w.fig, "BARLAYER" + std::to_string(n)).front(), "Visible"), "off");
  }
  netplot::drawAll(w);  // the marks decide: the bars stay hidden
  EXPECT_EQ(prop(tagged(w.fig, "BARLAYER1").front(), "Visible"), "off");
  pelmora::redisplay("Loop Flows Layer 1", "toggle");
  EXPECT_EQ(prop(tagged(w.fig, "BARLAYER1").front(), "Visible"), "on");
  EXPECT_EQ(prop(tagged(w.fig, "BARLAYER2").front(), "Visible"), "off");
}

TEST_F(RedisplayTest, WithoutPlotRecordOnlyTheMarkChanges) {
  const Handle fig = gfx::figure();
  const Handle item = gfx::uimenu({Value("Parent"), Value(fig), Value("Label"),
                                   Value("Nodes Layer"), Value("Tag"), Value("NODELAYER")});
  pelmora::redisplay("NODELAYER", "on");
  EXPECT_EQ(prop(item, "Checked"), "on");
  EXPECT_TRUE(pelmora::curplotax().isEmpty());
  pelmora::redisplay("NODELAYER", "sideways");  // an unknown word changes nothing
  EXPECT_EQ(prop(item, "Checked"), "on");
}

TEST_F(RedisplayTest, NodeAndLinkIdsKeepTheirColourInABoxOfTheMapsColour) {
  // Pale IDs over a white highlighted link would not read: each gets a box that hides what lies
  // beneath it, in the plot's own colour where the pale text reads on it.
  draw();
  const Value back = pelmora::axesBackground(w.ax);
  for (const char* layer : {"NODEID", "LINKID"}) {
    SCOPED_TRACE(layer);
    check(layer, true);
    pelmora::redisplay(layer, "current");
  }
  for (const char* tag : {"NETWNODEID", "NETWLINKID"}) {
    SCOPED_TRACE(tag);
    const auto labels = tagged(w.fig, tag);
    ASSERT_FALSE(labels.empty());
    for (Handle h : labels) {
      const Value colour = gfx::get(h, "Color");
      expectColor(gfx::get(h, "BackgroundColor"), pelmora::labelBackdrop(colour, back));
    }
  }
}

TEST_F(RedisplayTest, RepeatedCurrentPassesDoNotStack) {
  draw();
  for (const char* t : {"NODEID", "LINKID", "LINKLEN", "LINKLOOP"}) check(t, true);
  netplot::drawAll(w);
  netplot::drawAll(w);
  EXPECT_EQ(tagged(w.fig, "NETWNODEID").size(), 4u);
  EXPECT_EQ(tagged(w.fig, "NETWLINKID").size(), 5u);
  EXPECT_EQ(tagged(w.fig, "NETWLINKLEN").size(), 10u);
  EXPECT_EQ(tagged(w.fig, "NETWLINKLOOP").size(), 4u);
  EXPECT_EQ(tagged(w.fig, "NETWLINK").size(), 5u);
  EXPECT_EQ(tagged(w.fig, "NETWNODES").size(), 2u);
  EXPECT_EQ(pelmora::curplotax().scalarValue(), w.ax);
}

}  // namespace
