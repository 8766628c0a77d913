// The main map in every display mode: which drawing runs with which links, zones and flow bars,
// the prepared tables, and the edge cases of missing flow data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "graphics/register.h"
#include "mainwindow/display/mapview.h"
#include "mainwindow/mainwindow_fixture.h"
#include "mainwindow/shell/constants.h"
#include "network/register.h"
#include "plotting/register.h"
#include "runtime/console.h"
#include "runtime/registry.h"
#include "testdata/assigned_network.h"
#include "testdata/layers.h"
#include "vokutils/register.h"

namespace {

using namespace pelmora;
using rt::Value;

double sum(const Value& v) {
  double t = 0;
  for (double x : v.toDoubles()) t += x;
  return t;
}

// The comparison counts as 1 or 0, so the sum is the number of non-zero entries.
std::size_t nonZeros(const std::vector<double>& v) {
  std::size_t n = 0;
  for (double x : v) n += x != 0;
  return n;
}

// Tables are stored column after column, so column c is one unbroken stretch. With 3 rows, column
// 1 is elements 3 to 5. The column must exist, because the bounds are not checked.
std::vector<double> column(const Value& t, std::size_t c) {
  const std::vector<double> all = t.toDoubles();
  return {all.begin() + static_cast<long>(c * t.rows()),
          all.begin() + static_cast<long>((c + 1) * t.rows())};
}

// What the map axes show after a drawing.
struct Drawn {
  bool plot = false, lines = false;  // network plot / the four plain lines
  // Stay zero for what a drawing does not show; lnkcols is filled for the network plot alone, as
  // the plain lines keep no link table.
  std::size_t links = 0, origs = 0, destis = 0, lnkcols = 0;
  Value nds;
  std::vector<std::vector<double>> barColours;
  double barTotal = 0;
};

// In a working directory of its own, where the constants record writes its file.
class DisplayModesDrawing : public mwtest::MainwindowTest {
 protected:
  // The base class goes first because it prepares the directory in which probeconstant writes its
  // file.
  void SetUp() override {
    MainwindowTest::SetUp();
    testkit::registerLayersUpTo<testkit::Layer::Plotting>();
    C = probeconstant();
    net = assignedkit::grid3x3();
  }
  // A fresh main map with origin row o and destination row d selected.
  void fresh(double o = 1, double d = 2) {
    // Removes the figure of the previous case, so that a search by tag cannot find old lines or
    // bars.
    if (fig != 0 && gfx::ishandle(fig)) gfx::deleteObject(fig);
    fig = gfx::figure(
        {Value("Units"), Value("pixels"), Value("Position"), Value::row({0, 0, 800, 600})});
    // Starts from an empty context, so no handle or flag of an earlier drawing is carried over.
    ctx = RefreshContext{};
    ctx.HWIN = fig;
    ctx.hax = gfx::axes({Value("Parent"), Value(fig), Value("Tag"), Value("KAART")});
    auto list = [this](const char* tag, double v) {
      return gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("listbox"),
                             Value("String"), Value::cellstr({"a", "b", "c"}), Value("Value"),
                             Value(v), Value("Tag"), Value(tag)});
    };
    ctx.origlist = list("origlist", o);
    ctx.destislist = list("destislist", d);
    ctx.C = C;
    // The contour flag starts at 0, which makes it visible when a drawing sets it.
    ctx.upd = Value::record({{"contour", Value(0)}});
  }
  void draw(const std::string& mode) {
    // The network is passed anew with each drawing, so a test may change net between two calls.
    ctx.udnew = Value::record({{"network", net}});
    ctx.opt = Value::record({{"displaymode", Value(mode)}});
    drawNetworkOnMap(ctx);
  }
  std::string mode(const char* key) { return C.field("DISPMODE").field(key).toString(); }
  Drawn drawn() {
    Drawn d;
    auto count = [this](const char* tag) -> std::size_t {
      const auto hs = gfx::findByTag(tag, fig, true);
      return hs.empty() ? 0 : gfx::get(hs.front(), "XData").numel();
    };
    if (!gfx::findByTag("LINES", fig, true).empty()) {
      d.lines = true;
      // Each link takes three entries in the line data, so 12 entries mean 4 links.
      d.links = count("LINES") / 3;
      d.origs = count("ORIGS");
      d.destis = count("DESTIS");
    }
    const auto menus = gfx::findByTag("PLOTMENU", fig, true);
    // The plot leaves its tables in the UserData of its menu, and they are read from there. The
    // links are looked for as well, so a menu without a drawing does not count as a plot.
    if (!menus.empty() && !gfx::findByTag("NETWLINK", fig, true).empty()) {
      d.plot = true;
      const Value u = gfx::get(menus.front(), "UserData");
      d.links = u.field("lnks").rows();
      d.lnkcols = u.field("lnks").cols();
      d.origs = u.field("origs").numel();
      d.destis = u.field("destis").numel();
      d.nds = u.field("nds");
    }
    for (gfx::Handle h : gfx::allChildren(ctx.hax)) {
      // Among the children of the axes only patches with a tag that starts with BARLAYER are flow
      // bars. Each adds one colour, the colour of its load class.
      if (gfx::typeOf(h) != gfx::Type::Patch) continue;
      if (gfx::get(h, "Tag").toString().rfind("BARLAYER", 0) != 0) continue;
      d.barColours.push_back(gfx::get(h, "FaceColor").toDoubles());
      // A bar holds its flow five times in zdata: a flow of 10 adds 50 to the sum and counts as 10
      // after the division.
      d.barTotal += sum(gfx::getappdata(h, "zdata")) / 5;
    }
    return d;
  }

  Value C, net;
  gfx::Handle fig = 0;
  RefreshContext ctx;
};

TEST_F(DisplayModesDrawing, EachModeDrawsItsLinksZonesAndBars) {
  const std::size_t L = net.field("lnks").rows();
  const Value uev = net.field("ue_volumes");
  // Row 1 is selected in the origin list, so the flows of that origin are in column 0.
  const std::vector<double> ov1 = column(net.field("ue_Origvolumes"), 0);
  const Value lnks = net.field("lnks");
  // Origin 901 to destination 905: access, two grid links, egress, 10 trips each.
  const std::size_t odLinks = 4;
  // The bars of this pair add up to 4 links times 10 trips, 40.
  const double odTrips = 10;
  // The efficient modes leave links out: the origin based one draws links with flow from the
  // origin, the OD one just the four of the route with one zone at each end. The detailed modes
  // draw all links. An unknown mode gives the plain network plot with a link table of 11 columns
  // instead of 13.
  const struct {
    std::string mode;
    bool plot;
    std::size_t links, origs, destis, lnkcols;
    Value barFlows;  // the flows whose classes and total the bars show; empty: no bars
    double barTotal;
  } cases[] = {
      {mode("EFF"), false, L, 3, 3, 0, Value(), 0},
      {mode("EFFOBASED"), false, nonZeros(ov1), 3, 3, 0, Value(), 0},
      {mode("EFFOD"), false, odLinks, 1, 1, 0, Value(), 0},
      {mode("DET"), true, L, 3, 3, 13, Value(), 0},
      {mode("DETFLOW"), true, L, 3, 3, 13, uev, sum(uev)},
      {mode("DETOBASED"), true, L, 3, 3, 13, Value::col(ov1), sum(Value::col(ov1))},
      {mode("DETOD"), true, L, 3, 3, 13, Value::zeros(L, 1), odLinks * odTrips},
      {"no such mode", true, L, 3, 3, 11, Value(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    fresh();
    draw(c.mode);
    const Drawn d = drawn();
    EXPECT_EQ(d.plot, c.plot);
    EXPECT_EQ(d.lines, !c.plot);
    EXPECT_EQ(d.links, c.links);
    EXPECT_EQ(d.origs, c.origs);
    EXPECT_EQ(d.destis, c.destis);
    if (c.plot) {
      EXPECT_EQ(d.lnkcols, c.lnkcols);
    }
    // An empty value means no bars. The zeros given for DETOD are not empty: they lead to the bar
    // checks, where the colours do not depend on the shown flows and the total is stated apart.
    if (c.barFlows.isEmpty()) {
      EXPECT_TRUE(d.barColours.empty());
      continue;
    }
    // One bar layer per load class, in the colours of the classes of the full UE volumes.
    const auto [fm, colr] = flwmat(C, uev, c.barFlows, lnks);
    ASSERT_EQ(d.barColours.size(), colr.rows());
    std::vector<std::vector<double>> want;
    // The colour matrix has a row per class and is stored by column, so the parts of one colour
    // lie a full column apart. With 3 classes, class 1 has elements 1, 4 and 7.
    for (std::size_t r = 0; r < colr.rows(); ++r)
      want.push_back(
          {colr.numAt0(r), colr.numAt0(colr.rows() + r), colr.numAt0(2 * colr.rows() + r)});
    std::vector<std::vector<double>> got = d.barColours;
    // Both lists are sorted because the order in which the layers hang under the axes does not
    // matter here.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_NEAR(d.barTotal, c.barTotal, 1e-9);
    // The contour lines come back after every drawing.
    EXPECT_TRUE(ctx.flag("contour"));
  }
}

TEST_F(DisplayModesDrawing, MissingFlowDataDrawsWithoutFlows) {
  const std::size_t L = net.field("lnks").rows();
  // When data is missing, the map falls back to all links without bars. Efficient OD keeps its
  // single origin and destination. Without the UE volumes the link table has 11 columns; without
  // the origin tables it still has 13.
  const struct {
    const char* name;
    std::string mode;
    std::vector<const char*> dropped;
    bool plot;
    std::size_t links, origs, destis, lnkcols;
  } cases[] = {
      {"flows without UE volumes", mode("DETFLOW"), {"ue_volumes"}, true, L, 3, 3, 11},
      {"origin based without origin volumes",
       mode("DETOBASED"),
       {"ue_Origvolumes"},
       true,
       L,
       3,
       3,
       13},
      {"OD flows without factors", mode("DETOD"), {"ue_Origfactors"}, true, L, 3, 3, 13},
      {"efficient origin based without volumes",
       mode("EFFOBASED"),
       {"ue_Origvolumes"},
       false,
       L,
       3,
       3,
       0},
      {"efficient OD without factors", mode("EFFOD"), {"ue_Origfactors"}, false, L, 1, 1, 0},
      {"efficient OD, fields missing",
       mode("EFFOD"),
       {"ue_Origfactors", "BWlinks"},
       false,
       L,
       1,
       1,
       0},
  };
  // Each case removes fields from net, so the complete network is kept to start the next case
  // from.
  const Value full = net;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    net = full;
    for (const char* f : c.dropped) net = rt::rmfield(net, f);
    fresh();
    draw(c.mode);
    const Drawn d = drawn();
    EXPECT_EQ(d.plot, c.plot);
    EXPECT_EQ(d.links, c.links);
    EXPECT_EQ(d.origs, c.origs);
    EXPECT_EQ(d.destis, c.destis);
    if (c.plot) {
      EXPECT_EQ(d.lnkcols, c.lnkcols);
    }
    EXPECT_TRUE(d.barColours.empty());
  }
}

TEST_F(DisplayModesDrawing, NodeCostsOfTheSelectedOriginBecomeColumnFour) {
  const std::size_t n = net.field("nds").rows();
  Value cst = Value::zeros(n, 3);
  // The numbers run on through the whole table, so no two columns are alike and a wrong column
  // cannot pass unnoticed.
  for (std::size_t k = 0; k < 3 * n; ++k) cst.setNumAt0(k, double(k + 1));
  net.setField("ue_Origcst", cst);
  // The rows of the list count from 1 and the columns from 0: origin row 3 must give column 2.
  for (double o : {1.0, 3.0}) {
    SCOPED_TRACE(o);
    fresh(o, 1);
    draw(mode("DET"));
    const Drawn d = drawn();
    // Stops here if the costs were not added, because column 3 would then lie outside the table.
    ASSERT_EQ(d.nds.cols(), 4u);
    EXPECT_EQ(column(d.nds, 3), column(cst, std::size_t(o) - 1));
    EXPECT_EQ(column(d.nds, 0), column(net.field("nds"), 0));
  }
  // In "efficient" the network's own table is drawn.
  fresh(1, 1);
  draw(mode("EFF"));
  EXPECT_TRUE(drawn().lines);
}

TEST_F(DisplayModesDrawing, AnEmptyNodeTableDrawsNothingInTheDetailedModes) {
  net.setField("nds", Value());
  net.setField("lnks", Value());
  // Both the plain plot and the one with flows must cope with an empty table, leaving neither
  // objects in the axes nor a menu.
  for (const char* key : {"DET", "DETFLOW"}) {
    SCOPED_TRACE(key);
    fresh();
    draw(mode(key));
    EXPECT_TRUE(gfx::allChildren(ctx.hax).empty());
    EXPECT_TRUE(gfx::findByTag("PLOTMENU", fig, true).empty());
  }
}

TEST_F(DisplayModesDrawing, LargeNetworksKeepTheModeInThePopup) {
  fresh();
  const gfx::Handle popup = gfx::uicontrol(
      {Value("Parent"), Value(fig), Value("Style"), Value("popupmenu"), Value("String"),
       C.field("DISPMODE").field("str"), Value("Tag"), Value("displaymode")});
  // One node more than the limit of 100000, the smallest network that switches the mode.
  const std::size_t n = 100001;
  Value nds = Value::zeros(n, 3);
  // Spreads the nodes over a grid of 300 per row: k = 300 is node 301 at x 0 and y 1.
  for (std::size_t k = 0; k < n; ++k) {
    nds.setNumAt0(k, double(k + 1));
    nds.setNumAt0(n + k, double(k % 300));
    nds.setNumAt0(2 * n + k, double(k / 300));
  }
  // A single link is enough, since the number of nodes alone decides.
  net = assignedkit::network(nds, Value::matrix({{1, 1, 2, 0.1, 0, 1, 0, 2000, 1, 1, 1}}), Value(1),
                             Value(2), Value(5));
  rt::ConsoleCapture cap;
  draw(mode("DET"));
  showDisplayMode(ctx);
  EXPECT_TRUE(drawn().lines);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                             "==================", "Number of nodes exceeds 100000",
                             "Switching to efficient display mode", "=================="}));
  // The lines are drawn in the efficient way, yet the popup still shows its first entry, because
  // the chosen mode itself is left unchanged.
  EXPECT_EQ(gfx::get(popup, "Value").scalarValue(), 1);
}

TEST_F(DisplayModesDrawing, ThePopupShowsOnlyTheDetailedModes) {
  fresh();
  const gfx::Handle popup = gfx::uicontrol(
      {Value("Parent"), Value(fig), Value("Style"), Value("popupmenu"), Value("String"),
       C.field("DISPMODE").field("str"), Value("Tag"), Value("displaymode")});
  // The text must match as a whole: "network + flow" is one letter short of a real mode and
  // selects nothing. The cases share one popup, so EFF, coming after DETOD, also has to clear a
  // selection of 4.
  const struct {
    std::string mode;
    double value;  // 0: no selection
  } cases[] = {{mode("DET"), 1}, {mode("DETFLOW"), 2}, {mode("DETOBASED"), 3}, {mode("DETOD"), 4},
               {mode("EFF"), 0}, {mode("EFFOD"), 0},   {"network + flow", 0},  {"no such mode", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ctx.opt = Value::record({{"displaymode", Value(c.mode)}});
    showDisplayMode(ctx);
    const Value v = gfx::get(popup, "Value");
    if (c.value == 0)
      EXPECT_TRUE(v.isEmpty());
    else
      EXPECT_EQ(v.scalarValue(), c.value);
  }
}

class DisplayModesFlowMatrix : public mwtest::MainwindowTest {};

TEST_F(DisplayModesFlowMatrix, OneClassGivesOneColumnAndTheShownFlows) {
  const Value C = probeconstant();
  // Three road links far below capacity: all lowIC; the bars hold the shown flows.
  const Value lnks = Value::matrix({{1, 1, 2, 1, 0, 1, 0, 1000, 1, 1, 1},
                                    {2, 2, 3, 1, 0, 1, 0, 1000, 1, 1, 1},
                                    {3, 3, 1, 1, 0, 1, 0, 1000, 1, 1, 1}});
  const auto [fm, colr] = flwmat(C, Value::col({10, 20, 30}), Value::col({1, 2, 3}), lnks);
  // The matrix has a row per link and a column per class that occurs. The loads are 0.01 to 0.03
  // of capacity, all in lowIC, so one column is left.
  ASSERT_EQ(fm.rows(), 3u);
  ASSERT_EQ(fm.cols(), 1u);
  EXPECT_EQ(fm.toDoubles(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(colr.toDoubles(), C.field("lowIC").field("col").toDoubles());
  // The class follows the full volumes, not the shown ones: 900 of 1000 is midIC.
  const auto [fm2, colr2] = flwmat(C, Value::col({900, 900, 900}), Value::col({1, 2, 3}), lnks);
  EXPECT_EQ(colr2.toDoubles(), C.field("midIC").field("col").toDoubles());
  EXPECT_EQ(fm2.toDoubles(), (std::vector<double>{1, 2, 3}));
  // The boundaries: 0.6 of capacity is midIC, 1.0 is hiIC.
  const auto [fm3, colr3] = flwmat(C, Value::col({600, 1000, 599}), Value::col({1, 1, 1}), lnks);
  // The loads 0.6, 1.0 and 0.599 fall in three different classes, so there are three colours.
  ASSERT_EQ(colr3.rows(), 3u);
  // Read by column, in the order lowIC, midIC, hiIC: link 3 is in the first, link 1 in the second
  // and link 2 in the third. A link has zero in the classes it does not belong to.
  EXPECT_EQ(fm3.toDoubles(), (std::vector<double>{0, 0, 1, 1, 0, 0, 0, 1, 0}));
}

}  // namespace
