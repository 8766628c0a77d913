// The network plot window: its Map menu, plot record, options, checks and zoom installation.
#include "plotting/plot_net.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plotting/plot_net_fixture.h"
#include "plotting/zoomtool.h"
#include "runtime/sparse.h"

namespace {

using gfx::Handle;
using plotnettest::links;
using plotnettest::nodes;
using rt::Value;

using PlotNet = plotnettest::PlotNetBase;

std::string checked(Handle h) {
  return gfx::get(h, "Checked").toString();
}

TEST_F(PlotNet, MapMenuItemsTagsAcceleratorsAndMarks) {
  plot({nodes(), links()});
  const Handle menu = mapMenu();
  EXPECT_EQ(gfx::get(menu, "Label").toString(), "Map");
  struct Item {
    std::vector<std::string> path;
    const char* tag;
    const char* accelerator;
    const char* mark;  // after a call
  } items[] = {
      {{"Nodes", "Nodes Layer"}, "NODELAYER", "", "on"},
      {{"Nodes", "Show Node ID"}, "NODEID", "N", "off"},
      {{"Nodes", "Origin Layer"}, "ORIGINLAYER", "O", "on"},
      {{"Nodes", "Destination Layer"}, "DESTINATIONLAYER", "D", "on"},
      {{"Links", "Link Layer"}, "LINKLAYER", "", "on"},
      {{"Links", "Show Link ID"}, "LINKID", "L", "off"},
      {{"Links", "Show Link Length"}, "LINKLEN", "T", "off"},
      {{"Links", "Show Loop Nrs"}, "LINKLOOP", "P", "off"},
      {{"useroptions", "Seperation"}, "SEPARATION", "S", "on"},
      {{"useroptions", "Freeze Aspect Ratio"}, "FIXEDASPECTRATIO", "", "on"},
  };
  for (const Item& it : items) {
    SCOPED_TRACE(it.tag);
    const Handle h = s.menu(menu, it.path);
    EXPECT_EQ(gfx::get(h, "Tag").toString(), it.tag);
    EXPECT_EQ(gfx::get(h, "Accelerator").toString(), it.accelerator);
    EXPECT_EQ(gfx::get(h, "Callback").toString(), "redisplay");
    EXPECT_EQ(checked(h), it.mark);
    // Flips each mark away from its expected value, so the second plot has to set it again rather
    // than merely leave it alone.
    gfx::set(h, "Checked", Value(std::string(it.mark) == "on" ? "off" : "on"));
  }
  const Handle invert = s.menu(menu, {"useroptions", "Invert background"});
  // The callback is a cell of a function and its argument, the plot axes, and not plain text as
  // for the items above.
  const Value cb = gfx::get(invert, "Callback");
  ASSERT_TRUE(cb.isCell());
  EXPECT_EQ(rt::func2str(cb.cellAt0(0)), "invertbg");
  EXPECT_EQ(cb.cellAt0(1).scalarValue(), plotAxes());
  gfx::chooseMenu(invert);
  // A second call puts the marks back; "Invert background" keeps its own.
  plot({nodes(), links()});
  for (const Item& it : items) EXPECT_EQ(checked(s.menu(menu, it.path)), it.mark) << it.tag;
  EXPECT_EQ(checked(invert), "on");
  // The second call reuses the menu instead of adding another.
  EXPECT_EQ(s.allByTag("PLOTMENU").size(), 1u);
}

TEST_F(PlotNet, RecordFieldsAndOptions) {
  Value opt = Value::record({{"NODESIZE", Value(7)}, {"mine", Value(3)}});
  // The empty third and fourth arguments hold the places of the flows and colours, so that the
  // options land fifth.
  plot({nodes(), links(), Value(), Value(), opt});
  const Value u = record();
  std::vector<std::string> names = pelmora::defaultoptions().fieldNames();
  ASSERT_EQ(names.size(), 36u);
  // Field order is part of the comparison: the defaults, then options unknown to them, then the
  // fields plot_net adds. NODESIZE keeps its place among the defaults and only its value changes.
  names.push_back("mine");
  for (const char* f : {"DELTA_SHIFT", "PLOTAX", "nds", "lnks", "origs", "destis", "selectnds",
                        "selectlnks", "nodeindexfrom", "nodeindexto", "origsindex", "destisindex",
                        "Xcoord", "Ycoord", "normals", "maxdist"})
    names.push_back(f);
  EXPECT_EQ(u.fieldNames(), names);
  EXPECT_EQ(u.field("NODESIZE").scalarValue(), 7);
  EXPECT_EQ(u.field("mine").scalarValue(), 3);
  EXPECT_EQ(u.field("DELTA_SHIFT").scalarValue(), 0);
  // The links were passed with four columns; the record holds a fifth.
  EXPECT_EQ(u.field("lnks").cols(), 5u);
  // The coordinates come as from and to pairs, link by link: link 1 gives 0, 10, link 2 gives 10,
  // 0 and link 3 gives 10, 10.
  EXPECT_EQ(u.field("Xcoord").toDoubles(), (std::vector<double>{0, 10, 10, 0, 10, 10}));
  EXPECT_EQ(u.field("Ycoord").toDoubles(), (std::vector<double>{0, 0, 0, 0, 0, 10}));
  // West to east points south; east to west north; south to north east.
  EXPECT_EQ(u.field("normals").toDoubles(), (std::vector<double>{0, -1, 0, 1, 1, 0}));
  // The distance between nodes 1 and 3: 10 squared plus 10 squared is 200.
  EXPECT_DOUBLE_EQ(u.field("maxdist").scalarValue(), std::sqrt(200.0));
  // A later call replaces the network but keeps the first call's options.
  plot({Value::matrix({{1, 0, 0}, {2, 0, 4}}), Value::matrix({{9, 1, 2, 1, 0}}), Value(), Value(),
        Value::record({{"NODESIZE", Value(99)}})});
  // The 99 of the second call is ignored.
  EXPECT_EQ(record().field("NODESIZE").scalarValue(), 7);
  EXPECT_EQ(record().field("lnks").rows(), 1u);
  // The new link runs from (0, 0) to (0, 4), so its normal is (4, 0) / 4 = (1, 0).
  EXPECT_EQ(record().field("normals").toDoubles(), (std::vector<double>{4.0 / 4, 0}));
}

TEST_F(PlotNet, DefaultOptionsLightenTheBaseColours) {
  // Set before the defaults are asked for, because AXESCOL takes the figure's colour as it is at
  // that moment. The other colours checked below do not follow it.
  gfx::set(fig, "Color", Value::row({0.1, 0.2, 0.3}));
  const Value d = pelmora::defaultoptions();
  // Compares the three channels within a tolerance, as the lightened values come from floating
  // point arithmetic.
  auto near = [](const Value& v, std::vector<double> e) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(v.numAt0(i), e[i], 1e-12);
  };
  near(d.field("NODECOLOR"), {0.4, 0.694, 0.4});
  near(d.field("LINKCOLOR"), {0.694, 0.694, 0.694});
  near(d.field("LOOPCOLOR"), {0.58, 0.88, 0.7});
  near(d.field("DEPCOLOR"), {0.7, 0.7, 0.4});
  near(d.field("ARCOLOR"), {1, 1, 0.4});
  near(d.field("ROUTECOLOR"), {0.91, 0.91, 0.64});
  near(d.field("SELECTCOLOR"), {1, 1, 1});
  near(d.field("AXESCOL"), {0.1, 0.2, 0.3});
  EXPECT_EQ(d.field("LIBUTTONDOWN").toString(), "linkinfo");
  EXPECT_EQ(d.field("MAXPATCHFACT").scalarValue(), 0.09);
  EXPECT_EQ(d.fieldNames().back(), "vectorizelink");
}

TEST_F(PlotNet, ZeroLengthLinksAreListed) {
  s.clearConsole();
  plot({Value::matrix({{1, 0, 0}, {2, 0, 0}, {3, 5, 0}}),
        Value::matrix({{4, 1, 2, 1}, {5, 1, 3, 1}})});
  // Link 4 joins two nodes at (0, 0) and gets a zero normal, where dividing by its length would
  // give NaN. Link 5 runs east from (0, 0) to (5, 0) and keeps its usual normal (0, -1).
  EXPECT_EQ(record().field("normals").toDoubles(), (std::vector<double>{0, 0, 0, -1}));
  const auto l = s.lines();
  // Guards the index below: size() is unsigned, so subtracting 2 from a shorter list would wrap
  // around.
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[l.size() - 2], "The following links have zero length:");
  EXPECT_EQ(l.back(), "4");
}

TEST_F(PlotNet, FigureWithoutAxesGetsAFullAxesAndLosesItsBars) {
  plot({nodes(), links()});
  EXPECT_EQ(gfx::get(fig, "MenuBar").toString(), "none");
  EXPECT_EQ(gfx::get(fig, "ToolBar").toString(), "none");
  const Handle ax = plotAxes();
  EXPECT_EQ(gfx::get(ax, "Position").toDoubles(), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(gfx::get(ax, "Units").toString(), "normalized");
  EXPECT_TRUE(gfx::get(ax, "XTick").isEmpty());
  EXPECT_TRUE(gfx::get(ax, "YTick").isEmpty());
  EXPECT_EQ(gfx::get(ax, "Box").toString(), "on");
  // The axes fill the whole figure and take its colour, so the background looks unchanged.
  EXPECT_EQ(gfx::get(ax, "Color").toDoubles(), gfx::get(fig, "Color").toDoubles());

  // The new figure becomes the current one, so the next plot goes there. It already has axes, and
  // therefore keeps its menu bar.
  const Handle other = gfx::figure({Value("MenuBar"), Value("figure")});
  const Handle ax2 = gfx::axes({Value("Parent"), Value(other)});
  plot({nodes(), links()});
  EXPECT_EQ(gfx::get(other, "MenuBar").toString(), "figure");
  // Searched within this figure only, since the first figure has a PLOTMENU of its own.
  EXPECT_EQ(gfx::get(gfx::findByTag("PLOTMENU", other, true).at(0), "UserData")
                .field("PLOTAX")
                .scalarValue(),
            ax2);
}

// The flow table is brought to one row per link, and each of its columns becomes one entry under
// Loop Flows. The 2 by 3 table does not fit three links by rows but does by columns, so it is
// turned and gives two entries.
TEST_F(PlotNet, FlowShapes) {
  struct Case {
    const char* what;
    Value flows;
    std::size_t columns;
  } cases[] = {
      {"one value", Value(2), 1},
      {"layers as rows", Value::matrix({{1, 2, 3}, {3, 2, 1}}), 2},
      {"sparse", rt::full(Value::col({1, 0, 2})), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plot({nodes(), links(), c.flows});
    const Handle loop = s.menu(mapMenu(), {"Loop Flows"});
    EXPECT_EQ(gfx::allChildren(loop).size(), c.columns);
  }
  // One value: every link the same width.
  plot({nodes(), links(), Value(2)});
  const auto one = bars("BARLAYER1");
  ASSERT_EQ(one.size(), 1u);
  // Three links with five values each make 15, all equal to the single flow given.
  EXPECT_EQ(gfx::getappdata(one[0], "zdata").toDoubles(), std::vector<double>(15, 2));
  // Default colours: hsv of the column count.
  plot({nodes(), links(), Value::matrix({{1, 2}, {1, 2}, {1, 2}})});
  // With two columns hsv gives red and then cyan, so the second layer is (0, 1, 1).
  EXPECT_EQ(gfx::get(bars("BARLAYER2").at(0), "FaceColor").toDoubles(),
            (std::vector<double>{0, 1, 1}));
}

TEST_F(PlotNet, MismatchedFlowsLeaveTheRecordUnchanged) {
  plot({nodes(), links()});
  const Value before = record();
  EXPECT_THROW(
      {
        try {
          // Two links against three flow rows. The links also differ in number from the stored
          // three, so a record replaced too early would show in the row count.
          plot({nodes(), Value::matrix({{7, 1, 2, 1}, {8, 2, 1, 1}}), Value::col({1, 2, 3})});
        } catch (const rt::Error& e) {
          EXPECT_STREQ(e.what(),
                       "Size of third argument 'flows' must match size of second argument "
                       "'loops'");
          // Thrown on after the message is checked, because EXPECT_THROW must see the exception
          // leave the block.
          throw;
        }
      },
      rt::Error);
  EXPECT_EQ(record().field("lnks").rows(), before.field("lnks").rows());
}

TEST_F(PlotNet, MalformedTablesRaiseBeforeAnythingIsStored) {
  plot({nodes(), links()});
  // Each case spoils one argument, in call order: nodes, links, flows and colours. The first plot
  // provides the record that has to survive.
  struct Case {
    const char* what;
    rt::ValueList args;
  } cases[] = {
      {"two node columns", {Value::matrix({{1, 0}, {2, 1}}), links()}},
      {"text links", {nodes(), Value("links")}},
      {"cell flows", {nodes(), links(), Value::cellRow({Value(1)})}},
      {"two colour columns", {nodes(), links(), Value(1), Value::row({1, 0})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(plot(c.args), rt::Error);
    EXPECT_EQ(record().field("lnks").rows(), 3u);
  }
}

TEST_F(PlotNet, Selections) {
  s.clearConsole();
  // The last two arguments select nodes and links. A lone 0 means no selection and prints no
  // warning.
  plot({nodes(), links(), Value(), Value(), Value(), Value(), Value(), Value(0), Value(0)});
  EXPECT_TRUE(record().field("selectnds").isEmpty());
  EXPECT_TRUE(record().field("selectlnks").isEmpty());
  EXPECT_TRUE(s.lines().empty());
  // Arguments six to nine are the origins, destinations, selected nodes and selected links.
  // Origins of only zeros come out empty.
  plot({nodes(), links(), Value(), Value(), Value(), Value::row({0, 0}), Value(3),
        Value::row({3, 0, 1}), Value::row({2, 8})});
  EXPECT_TRUE(record().field("origs").isEmpty());
  EXPECT_EQ(record().field("destis").toDoubles(), (std::vector<double>{3}));
  // The 0 is dropped and the given order 3, 1 is kept, not sorted.
  EXPECT_EQ(record().field("selectnds").toDoubles(), (std::vector<double>{3, 1}));
  EXPECT_EQ(record().field("selectlnks").toDoubles(), (std::vector<double>{2}));
  // One warning is for the 0 among the selected nodes, the other for link 8, which does not exist.
  // Unlike a lone 0, a 0 beside other IDs counts as not found.
  EXPECT_EQ(s.lines(), (std::vector<std::string>{"Warning: 1 selected ID's not found in network",
                                                 "Warning: 1 selected ID's not found in network"}));
}

TEST_F(PlotNet, FirstCallInstallsTheZoomToolLaterCallsKeepIt) {
  const Handle other = gfx::axes({Value("Parent"), Value(fig)});
  // Created last and so current, which makes it the axes that plot_net uses; the earlier one
  // serves only as the xsync partner.
  const Handle ax = gfx::axes({Value("Parent"), Value(fig)});
  plot({nodes(), links(), Value(), Value(),
        Value::record({{"xsync", Value(other)}, {"move", Value("redisplay")}})});
  const Value zm = pelmora::getzoomdata(Value(ax));
  ASSERT_TRUE(zm.isStruct());
  EXPECT_EQ(gfx::get(zm.field("MainMenu").scalarValue(), "Label").toString(), "View");
  EXPECT_EQ(zm.field("parent").toString(), "axes");
  EXPECT_EQ(zm.field("CallbackScale").toString(), "func_shiftlnk");
  // This is the text passed as the move option, while the scale callback stays func_shiftlnk.
  EXPECT_EQ(zm.field("CallbackShift").toString(), "redisplay");
  EXPECT_EQ(zm.field("leftclick").toString(), " ");
  EXPECT_EQ(zm.field("fa_zoom").scalarValue(), 1);
  EXPECT_EQ(zm.field("boxcolor").toDoubles(), (std::vector<double>{0.2, 0.2, 0.2}));
  EXPECT_EQ(zm.field("xgca").scalarValue(), other);
  // Maximised, then the only view.
  EXPECT_EQ(zm.field("ZmHistory").rows(), 1u);
  EXPECT_EQ(gfx::get(ax, "XLimMode").toString(), "manual");
  // A view unlike the maximised one: if the second plot installed the zoom tool again or maximised
  // the view, these limits would be lost.
  gfx::set(ax, "XLim", Value::row({3, 4}));
  plot({nodes(), links()});
  EXPECT_EQ(gfx::get(ax, "XLim").toDoubles(), (std::vector<double>{3, 4}));
  EXPECT_EQ(s.allByTag("PLOTMENU").size(), 1u);
}

TEST_F(PlotNet, InvertBackgroundTwiceLeavesAnInvisibleBlackAxes) {
  plot({nodes(), links()});
  const Handle item = s.menu(mapMenu(), {"useroptions", "Invert background"});
  gfx::chooseMenu(item);
  // The first inversion gives a visible white axes. The second does not bring back the starting
  // state but hides the axes and makes it black; only the menu mark returns to off.
  EXPECT_EQ(gfx::get(plotAxes(), "Visible").toString(), "on");
  EXPECT_EQ(gfx::get(plotAxes(), "Color").toDoubles(), (std::vector<double>{1, 1, 1}));
  gfx::chooseMenu(item);
  EXPECT_EQ(gfx::get(plotAxes(), "Visible").toString(), "off");
  EXPECT_EQ(gfx::get(plotAxes(), "Color").toDoubles(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(checked(item), "off");
}

TEST_F(PlotNet, BackgroundGoesAndTheHiddenHandleSettingStays) {
  for (const char* setting : {"on", "off"}) {
    SCOPED_TRACE(setting);
    gfx::set(0, "ShowHiddenHandles", Value(setting));
    // Makes fig current, so that gca() below gives its axes, creating them in the first round if
    // there are none.
    gfx::figure(fig);
    // A line with HandleVisibility off is skipped by ordinary searches unless ShowHiddenHandles is
    // on. It has to go under both settings, and the setting must afterwards be what it was.
    const Handle bg =
        gfx::line({Value("Parent"), Value(gfx::gca()), Value("Tag"), Value("BACKGROUNDLAYER"),
                   Value("HandleVisibility"), Value("off")});
    plot({nodes(), links()});
    EXPECT_FALSE(gfx::ishandle(bg));
    EXPECT_EQ(gfx::get(0, "ShowHiddenHandles").toString(), setting);
  }
}

TEST_F(PlotNet, FailingCheckPrintsFindingsAndRaises) {
  s.clearConsole();
  EXPECT_THROW(
      {
        try {
          // Both rows use node ID 1, and link 7 leads to a node 2 that is not in the table.
          plot({Value::matrix({{1, 0, 0}, {1, 5, 0}}), Value::matrix({{7, 1, 2, 1}})});
        } catch (const rt::Error& e) {
          EXPECT_STREQ(e.what(), "Network check failed (see messages above)");
          throw;
        }
      },
      rt::Error);
  EXPECT_FALSE(s.lines().empty());
  EXPECT_TRUE(redisplays.empty());
  // plotAxes() reads the record, so the menu and record exist even though the check failed. What
  // did not happen is the drawing and the installation of the zoom tool.
  EXPECT_TRUE(pelmora::getzoomdata(Value(plotAxes())).isEmpty());
}

TEST_F(PlotNet, DrawsThroughTheLayerEngineOnceThenShiftsTheLinks) {
  // A layer engine that separates the directions and draws link 1.
  rt::Registry::add("redisplay", -1, 0, [this](const rt::ValueList& a, int) -> rt::ValueList {
    redisplays.push_back(a.at(0).toString() + "," + a.at(1).toString());
    // The engine passes its shift on through the record: it reads it, sets DELTA_SHIFT and writes
    // it back to the menu, where the later shifting step finds it.
    Value u = record();
    u.setField("DELTA_SHIFT", Value(4));
    gfx::set(mapMenu(), "UserData", u);
    // Drawn unshifted along y = 0 with link 1 in UserData, whose normal is (0, -1). Any move to
    // its own side therefore makes y negative.
    gfx::line({Value("Parent"), Value(plotAxes()), Value("Tag"), Value("NETWLINK"),
               Value("UserData"), Value(1), Value("XData"), Value::row({0, 10}), Value("YData"),
               Value::row({0, 0})});
    return {};
  });
  plot({nodes(), links()});
  // A single entry shows that the engine was called once.
  EXPECT_EQ(redisplays, (std::vector<std::string>{"map,current"}));
  const Value y = gfx::get(s.byTag("NETWLINK"), "YData");
  EXPECT_LT(y.numAt0(0), 0);  // moved south, the side of its normal
}

}  // namespace
