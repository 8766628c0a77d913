// The node and link lists of the main window and their markers on the map.
#include "mainwindow/panels/lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/object.h"
#include "graphics/register.h"
#include "mainwindow/shell/constants.h"
#include "runtime/console.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "vokutils/register.h"

namespace {

using namespace pelmora;
using rt::Value;

// Calls the list functions directly on a hand-filled RefreshContext, without starting the viewer.
// They read the network from ctx.udnew and the selection from the list controls, and the tests
// inspect the controls and markers afterwards.
class NodeLinkLists : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::registerLayersUpTo<testkit::Layer::Vokutils>();
    fig = gfx::figure(
        {Value("Units"), Value("pixels"), Value("Position"), Value::row({0, 0, 500, 400})});
    ctx.HWIN = fig;
    ctx.hax = gfx::axes({Value("Parent"), Value(fig), Value("Tag"), Value("KAART")});
    auto list = [this](const char* tag) {
      // The node and link lists get a Max of 2 because the tests select several rows in them; the
      // zone lists further down use 1.
      return gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("listbox"),
                             Value("Max"), Value(2), Value("Tag"), Value(tag)});
    };
    ctx.nodeslist = list("nodeslist");
    ctx.linkslist = list("linkslist");
    ctx.C = probeconstant();
    // Link 7 names node 99, which is not in the table.
    Value nw = Value::record(
        {{"nds", Value::matrix({{10, 0, 0}, {20, 100, 0}, {300, 100, 100}})},
         {"lnks", Value::matrix({{5, 10, 20, 1}, {6, 20, 300, 1}, {7, 300, 99, 1}})}});
    // The trip's R names links 5 and 6, so of the links selected in the trip test only link 6 has
    // a match.
    Value trip = Value::record({{"tripID", Value(42)}, {"R", Value::row({5, 6})}});
    nw.setField("simresult", Value::record({{"teletrips", trip}}));
    ctx.udnew = Value::record({{"network", nw}});
  }
  // Markers and their arrow labels share one tag, so the object type is needed to tell them apart.
  std::vector<gfx::Handle> tagged(const char* tag, gfx::Type type) {
    std::vector<gfx::Handle> out;
    for (gfx::Handle h : gfx::findByTag(tag, fig, true))
      if (gfx::typeOf(h) == type) out.push_back(h);
    return out;
  }

  // Declared first, so the graphics session exists before SetUp creates the figure and outlives
  // the other members.
  gfxkit::Session s;
  gfx::Handle fig = 0;
  RefreshContext ctx;
};

// The numbers are padded on the left to the widest one: 300 takes three characters, so 10 becomes
// " 10".
TEST_F(NodeLinkLists, RowsAndOneMarkerPerSelectedNode) {
  gfx::set(ctx.nodeslist, "Value", Value::row({1, 3}));
  showNodesList(ctx);
  EXPECT_EQ(gfx::get(ctx.nodeslist, "String").charRows(),
            (std::vector<std::string>{" 10", " 20", "300"}));
  const auto m = tagged("nodeindic", gfx::Type::Line);
  ASSERT_EQ(m.size(), 2u);
  // Drawn again, the markers replace the earlier ones.
  showNodesList(ctx);
  // Still two and not four, so a repeated refresh does not pile up markers.
  EXPECT_EQ(tagged("nodeindic", gfx::Type::Line).size(), 2u);
}

// Rows 2 and 3 are link 6, with both nodes known, and link 7, whose end node 99 is missing. Both
// get a line object, but only link 6 gets an arrow and a trip message.
TEST_F(NodeLinkLists, LinkMarkersArrowsAndMatchedTrips) {
  gfx::set(ctx.linkslist, "Value", Value::row({2, 3}));
  // The capture has to exist before the call whose output it collects.
  rt::ConsoleCapture cap;
  showLinksList(ctx);
  const auto m = tagged("linkindic", gfx::Type::Line);
  ASSERT_EQ(m.size(), 2u);
  // The link whose node is missing gets a marker without points.
  std::size_t empty = 0;
  for (gfx::Handle h : m) empty += gfx::get(h, "XData").isEmpty() ? 1 : 0;
  EXPECT_EQ(empty, 1u);
  const auto arrows = tagged("linkindic", gfx::Type::Text);
  ASSERT_EQ(arrows.size(), 1u);
  EXPECT_EQ(gfx::get(arrows[0], "String").toString(), "6 \\rightarrow");
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{" ", "Trip ID 42 is matched to link 6", " ", " ", " "}));
}

// The selection still names row 3 when the table has shrunk to two rows. Row 3 must vanish from
// the control itself, while row 1 stays selected and keeps its marker.
TEST_F(NodeLinkLists, ASelectionBeyondAShortenedTableIsDropped) {
  gfx::set(ctx.linkslist, "Value", Value::row({1, 3}));
  Value nw = ctx.udnew.field("network");
  nw.setField("lnks", Value::matrix({{5, 10, 20, 1}, {6, 20, 300, 1}}));
  // This also runs showLinksList on a network that has no simresult field at all.
  nw.removeField("simresult");
  ctx.udnew.setField("network", nw);
  showLinksList(ctx);
  EXPECT_EQ(gfx::get(ctx.linkslist, "Value").toDoubles(), (std::vector<double>{1}));
  EXPECT_EQ(tagged("linkindic", gfx::Type::Line).size(), 1u);
}

class ZoneLists : public NodeLinkLists {
 protected:
  void SetUp() override {
    // The base SetUp comes first because the new lists need its figure as parent.
    NodeLinkLists::SetUp();
    auto list = [this](const char* tag) {
      return gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("listbox"),
                             Value("Max"), Value(1), Value("Tag"), Value(tag)});
    };
    ctx.origlist = list("origlist");
    ctx.destislist = list("destislist");
  }
  // Sets two origins and three destinations. A fitting OD therefore has three rows, one per
  // destination, and two columns, one per origin.
  void setZones(const Value& OD) {
    Value nw = ctx.udnew.field("network");
    nw.setField("origs", Value::row({10, 20}));
    nw.setField("destis", Value::row({20, 300, 10}));
    nw.setField("OD", OD);
    ctx.udnew.setField("network", nw);
  }
  std::vector<std::string> destRows() { return gfx::get(ctx.destislist, "String").charRows(); }
};

// Origin 1 reads the first column, 5, 120 and 0, padded to three characters; origin 2 reads 1, 0
// and 7, which need only one.
TEST_F(ZoneLists, CountsOfTheSelectedOriginLineUp) {
  setZones(Value::matrix({{5, 1}, {120, 0}, {0, 7}}));
  showOriginList(ctx);
  gfx::set(ctx.origlist, "Value", Value(1));
  showDestinationList(ctx);
  gfx::set(ctx.destislist, "Value", Value(2));
  EXPECT_EQ(destRows(), (std::vector<std::string>{" 20 (  5)", "300 (120)", " 10 (  0)"}));
  gfx::set(ctx.origlist, "Value", Value(2));
  // The counts belong to the selected origin, so the destination list must be shown again after
  // that selection changes. Its own selection, row 2, has to survive the new rows.
  showDestinationList(ctx);
  EXPECT_EQ(destRows(), (std::vector<std::string>{" 20 (1)", "300 (0)", " 10 (7)"}));
  EXPECT_EQ(gfx::get(ctx.destislist, "Value").scalarValue(), 2);
}

// The 2 x 2 matrix has a column for each origin but lacks the row of the third destination. The
// counts are then left out for all rows, not just for the missing one.
TEST_F(ZoneLists, BareIdsWithoutAFittingTripMatrix) {
  const struct {
    const char* name;
    Value OD;
  } cases[] = {{"empty", Value()}, {"too small", Value::matrix({{1, 2}, {3, 4}})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setZones(c.OD);
    showOriginList(ctx);
    showDestinationList(ctx);
    EXPECT_EQ(destRows(), (std::vector<std::string>{" 20", "300", " 10"}));
  }
}

}  // namespace
