// The network editing utilities of the network editor and the node and link removal, driven
// through the main window's menus and buttons.
#include "mainwindow/actions/netedit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/events.h"
#include "graphics/object.h"
#include "kit/undo_history.h"
#include "mainwindow/display/mapview.h"
#include "mainwindow/viewer_fixture.h"
#include "network/netconst.h"
#include "network/workspace_store.h"
#include "probesim/records.h"
#include "runtime/console.h"
#include "testdata/assigned_network.h"
#include "vokutils/undo.h"

namespace {

using gfx::Handle;
using rt::Value;

// A main window of the network editor (or viewer) holding a network. The network drawing is
// replaced by a counter, and the refresh entries that run are recorded.
class NetworkWindow : public mwtest::ViewerTest {
 protected:
  void start(double edition) {
    hwin = startViewer(edition);
    // The callbacks hold a pointer to this test object, so they must be taken out again before it
    // is destroyed; TearDown does that first.
    pelmora::setRefreshPart("shownet", [this](pelmora::RefreshContext&) { ++drawings; });
    pelmora::setRefreshObserver([this](const std::string& part) { runs.push_back(part); });
  }
  void TearDown() override {
    pelmora::setRefreshObserver({});
    pelmora::setRefreshPart("shownet", {});
    ViewerTest::TearDown();
  }
  // Stores the network as an import would, then forgets what the refresh did so far.
  void load(const Value& net) {
    // The history length is noted after the store, so the load itself does not count among the new
    // steps. Clearing the records and the console makes later checks see just what the tested
    // action did.
    pelmora::store_workspace(hwin, {rt::Subscript::field("network")}, net, "load network");
    runs.clear();
    drawings = 0;
    s().clearConsole();
    before = history().numel();
  }
  Value network() { return workspace().field("network"); }
  Value history() { return testkit::undoHistory(mainRecord().field("ud")); }
  // Labels of the steps stored since `load`, and the groups of all steps.
  std::vector<std::string> newLabels() {
    return testkit::undoLabels(mainRecord().field("ud"), before);
  }
  std::vector<double> groups() { return testkit::undoGroups(mainRecord().field("ud")); }
  // Whether every step since `load` is in one group of its own.
  bool oneNewGroup() {
    // False when nothing was stored. With one step before, groups {1, 2, 2, 2} pass, while {1, 1,
    // 1} fails because the new steps joined the group of the load.
    const auto g = groups();
    if (g.size() <= before) return false;
    for (std::size_t i = before; i < g.size(); ++i)
      if (g[i] != g[before]) return false;
    return before == 0 || g[before - 1] != g[before];
  }
  void choose(const std::vector<std::string>& path) { s().choose(hwin, path); }
  void utility(const std::string& item) { choose({"Network", "Utilities", item}); }
  // A single call takes back a whole group of steps, so tests compare the network with its state
  // at load after one undo.
  void undo() { pelmora::vokundomenu(Value(), Value(), 1, "PROBEWINTAG"); }
  bool ran(const std::string& part) const {
    return std::find(runs.begin(), runs.end(), part) != runs.end();
  }
  std::vector<double> column(const Value& m, std::size_t c) {
    std::vector<double> out;
    for (std::size_t r = 1; r <= m.rows(); ++r) out.push_back(m(r, c));
    return out;
  }

  Handle hwin = 0;
  std::vector<std::string> runs;
  int drawings = 0;
  std::size_t before = 0;
};

// Three nodes with free IDs, links 7: 30 -> 10, 8: 10 -> 20, 9: 20 -> 30, origin 20 and
// destinations 10 and 30.
Value threeNodes(std::vector<double> ids = {10, 20, 30}) {
  Value nw = pelmora::emptynetwork();
  // Needs three IDs. The node rows follow their order, so after renumbering 10, 20 and 30 become
  // 1, 2 and 3, and link 7 from 30 to 10 runs from 3 to 1.
  nw.setField("nds", Value::matrix({{ids[0], 0, 0}, {ids[1], 1, 0}, {ids[2], 1, 1}}));
  nw.setField("lnks", Value::matrix({{7, ids[2], ids[0], 1.5, 0, 1, 1, 0, 1, 1, 5},
                                     {8, ids[0], ids[1], 1, 0, 1, 1, 0, 1, 1, 5},
                                     {9, ids[1], ids[2], 1, 0, 1, 1, 0, 1, 1, 5}}));
  nw.setField("origs", Value(ids[1]));
  nw.setField("destis", Value::col({ids[0], ids[2]}));
  nw.setField("OD", Value::col({4, 6}));
  return nw;
}

class NetworkEditing : public NetworkWindow {
 protected:
  void SetUp() override {
    NetworkWindow::SetUp();
    // The Utilities menu is tested in edition 1; the removal tests further down also run in
    // edition 2.
    start(1);
  }
};

TEST_F(NetworkEditing, RenumberNodesGivesRowNumbersInOneGroupOfFourSteps) {
  load(threeNodes());
  utility("Renumber nodes");
  const Value nw = network();
  EXPECT_EQ(column(nw.field("nds"), 1), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(column(nw.field("lnks"), 2), (std::vector<double>{3, 1, 2}));
  EXPECT_EQ(column(nw.field("lnks"), 3), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(nw.field("origs").toDoubles(), (std::vector<double>{2}));
  EXPECT_EQ(nw.field("destis").toDoubles(), (std::vector<double>{1, 3}));
  // The destinations must stay a column, so renumbering may change the values but not the shape.
  EXPECT_EQ(nw.field("destis").cols(), 1u);
  // One step each for nodes, links, origins and destinations. They share a group, and the map is
  // drawn once, not four times.
  EXPECT_EQ(newLabels(), std::vector<std::string>(4, "Renumber nodes"));
  EXPECT_TRUE(oneNewGroup());
  EXPECT_EQ(drawings, 1);
  EXPECT_TRUE(ran("nodeslist"));
  EXPECT_EQ(gfx::get(s().byTag("nodeslist"), "String").charRows(),
            (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(NetworkEditing, RenumberNodesAlreadyOneToNStillStoresFourStepsAndRedraws) {
  // The IDs already equal the row numbers, so the stored values are the same as before; the steps
  // and the redraw are not skipped for that.
  const Value net = threeNodes({1, 2, 3});
  load(net);
  utility("Renumber nodes");
  EXPECT_EQ(newLabels().size(), 4u);
  EXPECT_TRUE(oneNewGroup());
  EXPECT_EQ(drawings, 1);
  for (const char* f : {"nds", "lnks", "origs", "destis"})
    EXPECT_TRUE(rt::isequal(network().field(f), net.field(f))) << f;
}

TEST_F(NetworkEditing, RenumberLinksRightAfterIsUndoneWithTheNodes) {
  const Value net = threeNodes();
  load(net);
  utility("Renumber nodes");
  utility("Renumber links");
  EXPECT_EQ(column(network().field("lnks"), 1), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(newLabels().back(), "Renumber links");
  // Two menu commands one after the other land in one group: four steps for the nodes and one for
  // the links. A single undo therefore restores the original IDs of both.
  EXPECT_TRUE(oneNewGroup());
  undo();
  for (const char* f : {"nds", "lnks", "origs", "destis"})
    EXPECT_TRUE(rt::isequal(network().field(f), net.field(f))) << f;
  EXPECT_EQ(history().numel(), before + 5);  // kept for redo
}

TEST_F(NetworkEditing, RenumberLinksCarriesTheMatchedTripsAlong) {
  Value net = threeNodes();
  // Trip 1 matched to links 9 and 7; trip 2 names link 42, which the table does not hold.
  Value trips = pelmora::emptyteletrips(2);
  trips.setField("tripID", Value(1), 1);
  trips.setField("R", Value::row({9, 7}), 1);
  trips.setField("xy_match", Value::matrix({{0, 0, 9, 0.5}, {1, 0, 9, 0.9}, {1, 1, 7, 0.2}}), 1);
  trips.setField("tripID", Value(2), 2);
  trips.setField("R", Value::row({8, 42}), 2);
  Value sim = pelmora::emptysimresult();
  sim.setField("teletrips", trips);
  net.setField("simresult", sim);
  load(net);
  utility("Renumber nodes");
  utility("Renumber links");
  const Value t = network().field("simresult").field("teletrips");
  // A link's new number is its row in the table: 9 is in row 3 and 7 in row 1, so {9, 7} becomes
  // {3, 1}. Link 42 has no row and becomes 0, while 8 becomes 2.
  EXPECT_EQ(t.field("R", 1).toDoubles(), (std::vector<double>{3, 1}));
  // Column 3 of the match table holds link numbers and is translated the same way; the other
  // values, like those in column 4, stay as they are.
  EXPECT_EQ(column(t.field("xy_match", 1), 3), (std::vector<double>{3, 3, 1}));
  EXPECT_EQ(column(t.field("xy_match", 1), 4), (std::vector<double>{0.5, 0.9, 0.2}));
  EXPECT_EQ(t.field("R", 2).toDoubles(), (std::vector<double>{2, 0}));
  EXPECT_TRUE(t.field("xy_match", 2).isEmpty());
  // With trips present the link command stores two steps instead of one, the second for the trips.
  // Both join the group of the node renumbering.
  EXPECT_EQ(newLabels(),
            (std::vector<std::string>{"Renumber nodes", "Renumber nodes", "Renumber nodes",
                                      "Renumber nodes", "Renumber links", "Renumber links"}));
  EXPECT_TRUE(oneNewGroup());
  undo();
  EXPECT_TRUE(rt::isequal(network(), net));
}

TEST_F(NetworkEditing, RenumberLinksWithoutTripsIsOneStep) {
  load(threeNodes());
  utility("Renumber links");
  EXPECT_EQ(newLabels(), (std::vector<std::string>{"Renumber links"}));
}

// Four nodes: 2 lies 5 units from 1, 3 on the same point as 2, 4 on 1's point; the links are
// twice their straight length in km, and two of them have coincident ends.
Value scaleNetwork() {
  Value nw = threeNodes();
  // Links 1, 2 and 4 have length 10 over a straight distance of 5, a ratio of 2. Links 3 and 5
  // join coincident points and have no usable ratio; their lengths 7 and 0.3 would spoil the mean
  // if they counted.
  nw.setField("nds", Value::matrix({{1, 0, 0}, {2, 3, 4}, {3, 3, 4}, {4, 0, 0}}));
  nw.setField(
      "lnks",
      Value::matrix({{1, 1, 2, 10}, {2, 2, 1, 10}, {3, 2, 3, 7}, {4, 4, 3, 10}, {5, 1, 4, 0.3}}));
  nw.setField("origs", Value(1));
  nw.setField("destis", Value(4));
  return nw;
}

TEST_F(NetworkEditing, ScaleForKilometresMultipliesByTwoThousand) {
  const Value net = scaleNetwork();
  load(net);
  utility("Scale xy coordinates for linklength=kilometers");
  // The kilometre choice multiplies by 1000: 10 * 1000 / 5 = 2000. The point (3, 4) therefore
  // moves to (6000, 8000), and nodes at the origin stay there.
  EXPECT_EQ(s().lines(),
            (std::vector<std::string>{
                "mean factor reported length/L2 length (all links): 2000.000000",
                "mean factor reported length/L2 length (10-90 percentile): 2000.000000"}));
  const Value nds = network().field("nds");
  EXPECT_EQ(column(nds, 1), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(column(nds, 2), (std::vector<double>{0, 6000, 6000, 0}));
  EXPECT_EQ(column(nds, 3), (std::vector<double>{0, 8000, 8000, 0}));
  EXPECT_EQ(newLabels(),
            (std::vector<std::string>{"Scale xy coordinates for linklength=kilometers"}));
  EXPECT_TRUE(oneNewGroup());
  EXPECT_EQ(drawings, 1);
  undo();
  EXPECT_TRUE(rt::isequal(network().field("nds"), net.field("nds")));
}

TEST_F(NetworkEditing, ScaleForMetresTakesTheLengthsAsTheyAre) {
  load(scaleNetwork());
  utility("Scale xy coordinates for linklength=meters");
  EXPECT_EQ(s().lines().back(),
            "mean factor reported length/L2 length (10-90 percentile): 2.000000");
  // No conversion here, so the factor is the plain ratio 2 and x = 3 becomes 6.
  EXPECT_EQ(column(network().field("nds"), 2), (std::vector<double>{0, 6, 6, 0}));
  EXPECT_EQ(newLabels(), (std::vector<std::string>{"Scale xy coordinates for linklength=meters"}));
}

TEST_F(NetworkEditing, ScaleWithoutAnyStraightLengthStoresNothing) {
  Value net = scaleNetwork();
  // Two links join coincident points and the third ends at node 99, which is not in the table, so
  // no ratio is left to average. The command must then stop before storing or refreshing anything.
  net.setField("lnks", Value::matrix({{1, 2, 3, 7}, {2, 1, 4, 3}, {3, 1, 99, 3}}));
  load(net);
  utility("Scale xy coordinates for linklength=kilometers");
  EXPECT_EQ(s().lines(),
            (std::vector<std::string>{
                "No link with a straight length other than 0: coordinates not scaled"}));
  EXPECT_TRUE(newLabels().empty());
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(rt::isequal(network(), net));
}

TEST(NetworkEditingScale, TheMeanOverTheMiddleEightyPerCent) {
  const struct {
    const char* name;
    std::vector<double> lengths;  // each link 1 unit straight, so the ratio is its length
    double all, middle;
  } cases[] = {
      {"one ratio", {4}, 4, 4},
      {"three ratios: from the first", {6, 1, 2}, 3, 3},
      {"twenty ratios: positions 2 to 18", {}, 10.5, 10},
  };
  // A copy, because the twenty lengths of the last case are filled in below.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    if (c.lengths.empty())
      for (int k = 20; k >= 1; --k) c.lengths.push_back(k);
    Value lnks = Value::zeros(c.lengths.size(), 4);
    for (std::size_t l = 0; l < c.lengths.size(); ++l) {
      const std::size_t n = c.lengths.size();
      // The columns are link ID, from node 5, to node 6 and length, each of them n values long.
      lnks.setNumAt0(l, static_cast<double>(l + 1));
      lnks.setNumAt0(n + l, 5);
      lnks.setNumAt0(2 * n + l, 6);
      lnks.setNumAt0(3 * n + l, c.lengths[l]);
    }
    rt::ConsoleCapture out;
    const Value nds = pelmora::NW_scale2(Value::matrix({{5, 0, 2}, {6, 1, 2}}), lnks, 1);
    EXPECT_EQ(
        out.lines(),
        (std::vector<std::string>{
            rt::format("mean factor reported length/L2 length (all links): %f", c.all),
            rt::format("mean factor reported length/L2 length (10-90 percentile): %f", c.middle)}));
    // Column by column: the IDs unchanged, then x and y times the factor. It is the middle mean
    // that scales the coordinates; the mean over all links is just printed.
    EXPECT_EQ(nds.toDoubles(),
              (std::vector<double>{5, 6, 0, c.middle, 2 * c.middle, 2 * c.middle}));
  }
}

TEST_F(NetworkEditing, ExcludeSelectedNodesDeletesThem) {
  load(threeNodes());
  // List row 2 is node 20, the only origin. Links 8 and 9 touch it and go with it, leaving link 7
  // and no origins.
  gfx::set(s().byTag("nodeslist"), "Value", Value(2));
  utility("Exclude selected nodes");
  EXPECT_EQ(column(network().field("nds"), 1), (std::vector<double>{10, 30}));
  EXPECT_EQ(column(network().field("lnks"), 1), (std::vector<double>{7}));
  EXPECT_TRUE(network().field("origs").isEmpty());
  EXPECT_EQ(newLabels(), (std::vector<std::string>{"delete selected nodes"}));
}

// The window "Prune OD" and its controls.
Handle pruneWindow() {
  const auto hs = gfx::findall({Value("Type"), Value("figure"), Value("Name"), Value("Prune OD")});
  return hs.empty() ? 0 : hs.front();
}
Handle pruneButton(const char* label) {
  const auto hs =
      gfx::findall({Value("Parent"), Value(pruneWindow()), Value("String"), Value(label)});
  return hs.empty() ? 0 : hs.back();
}

TEST_F(NetworkEditing, SelectOdPairsCancelledStoresAndRedrawsNothing) {
  const Value net = assignedkit::grid3x3();
  load(net);
  // Set before the menu item is chosen, so that the click falls on the window which that choice
  // opens. By the time the checks run, the window must be closed again.
  s().onWindow("", [] { gfx::click(pruneButton("Cancel")); });
  utility("Select OD pairs");
  EXPECT_EQ(pruneWindow(), 0);
  EXPECT_TRUE(newLabels().empty());
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(drawings, 0);
  EXPECT_TRUE(rt::isequal(network(), net));
}

TEST_F(NetworkEditing, SelectOdPairsAppliedIsOneStep) {
  load(assignedkit::grid3x3());
  s().onWindow("", [] {
    const auto lists =
        gfx::findall({Value("Parent"), Value(pruneWindow()), Value("Style"), Value("listbox")});
    // Children are listed newest first: origins, then destinations.
    gfx::selectRows(lists.at(1), {2});
    gfx::selectRows(lists.at(0), {1, 3});
    gfx::click(pruneButton("Apply"));
  });
  utility("Select OD pairs");
  const Value nw = network();
  EXPECT_EQ(nw.field("origs").toDoubles(), (std::vector<double>{905}));
  EXPECT_EQ(nw.field("destis").toDoubles(), (std::vector<double>{901, 909}));
  EXPECT_EQ(nw.field("OD").toDoubles(), (std::vector<double>{10, 10}));
  EXPECT_TRUE(nw.field("ue_volumes").isEmpty());
  EXPECT_EQ(newLabels(), (std::vector<std::string>{"select OD pairs"}));
  EXPECT_EQ(drawings, 1);
}

// The removal of the nodes and links selected in the lists, in the editor and the viewer.
class NodeLinkRemoval : public NetworkWindow, public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
    NetworkWindow::SetUp();
    start(GetParam());
  }
  void select(const char* list, std::vector<double> rows) {
    // No rows means an empty value, which is how a list without a selection looks.
    gfx::set(s().byTag(list), "Value", rows.empty() ? Value() : Value::row(rows));
  }
  void removeNodes() { gfx::click(button("Remove sel. nodes")); }
  void removeLinks() { gfx::click(button("remove sel. links")); }
  Handle button(const char* label) {
    const auto hs =
        gfx::findall({Value("Style"), Value("pushbutton"), Value("String"), Value(label)});
    // A missing button marks the test as failed but lets it go on with handle 0.
    if (hs.empty()) ADD_FAILURE() << "no button " << label;
    return hs.empty() ? 0 : hs.front();
  }
  // The grid with a simulation result and a network density beside its assignment.
  Value assignedGrid() {
    // The result fields are filled on purpose, so that the tests can tell emptied fields from ones
    // that held nothing. The density gets one value per link: 1, 2, 3 and so on.
    Value net = assignedkit::grid3x3();
    Value sim = pelmora::emptysimresult();
    sim.setField("simTT", Value::col({1, 2}));
    net.setField("simresult", sim);
    net.setField("ue_ODdst", Value::matrix({{0, 2, 3}, {2, 0, 2}, {3, 2, 0}}));
    Value dens = Value::zeros(net.field("lnks").rows(), 1);
    for (std::size_t k = 0; k < dens.numel(); ++k) dens.setNumAt0(k, 1.0 + k);
    net.setField("networkdens", dens);
    return net;
  }
};

TEST_P(NodeLinkRemoval, NodesGoWithTheirLinksAndZones) {
  const Value net = assignedGrid();
  load(net);
  // Rows 1 and 4: zone 901 (origin and destination) and node 11, joined by its access link.
  select("nodeslist", {1, 4});
  removeNodes();
  EXPECT_EQ(
      s().lines(),
      (std::vector<std::string>{
          "=========", "The following nodes will be deleted:", "901", "11",
          "=========", "Delete   2 nodes", "Delete   4 links (based on A nodes)",
          "Delete   2 links (based on B nodes)", "Delete   1 origins", "Delete   1 destinations",
          "Assignment results, simulation result and network density emptied: they no "
          "longer match the network"}));
  const Value nw = network();
  EXPECT_EQ(nw.field("nds").rows(), net.field("nds").rows() - 2);
  EXPECT_EQ(nw.field("lnks").rows(), net.field("lnks").rows() - 6);
  EXPECT_EQ(nw.field("origs").toDoubles(), (std::vector<double>{905, 909}));
  // The origins remain a row after the removal, as they were in the grid.
  EXPECT_EQ(nw.field("origs").rows(), 1u);
  EXPECT_EQ(nw.field("destis").toDoubles(), (std::vector<double>{905, 909}));
  EXPECT_EQ(nw.field("OD").rows(), 2u);
  EXPECT_EQ(nw.field("OD").cols(), 2u);
  EXPECT_EQ(nw.field("OD").toDoubles(), (std::vector<double>{2, 10, 10, 2}));
  for (const char* f : {"ue_volumes", "ue_Origvolumes", "ue_Origfactors", "FWlinks", "BWlinks",
                        "ue_ODdst", "ue_ODcst", "simresult", "networkdens"}) {
    // Checks that the field held something at first; otherwise its being empty afterwards would
    // prove nothing.
    EXPECT_FALSE(net.field(f).isEmpty()) << f;
    EXPECT_TRUE(nw.field(f).isEmpty()) << f;
  }
  EXPECT_EQ(newLabels(), (std::vector<std::string>{"delete selected nodes"}));
  EXPECT_EQ(drawings, 1);
  // The old selection is dropped, since its row numbers would now point at other nodes.
  EXPECT_TRUE(gfx::get(s().byTag("nodeslist"), "Value").isEmpty());
  undo();
  EXPECT_TRUE(rt::isequal(network(), net));
}

TEST_P(NodeLinkRemoval, NodesWithNothingSelectedStoreOneUnchangedStep) {
  const Value net = assignedGrid();
  load(net);
  select("nodeslist", {});
  removeNodes();
  EXPECT_EQ(
      s().lines(),
      (std::vector<std::string>{
          "=========", "The following nodes will be deleted:", "=========", "Delete   0 nodes",
          "Delete   0 links (based on A nodes)", "Delete   0 links (based on B nodes)",
          "Delete   0 origins", "Delete   0 destinations"}));
  // The node button stores a step even when nothing is selected, and since the network stays as it
  // is, no results are emptied and no message about them appears.
  EXPECT_EQ(newLabels(), (std::vector<std::string>{"delete selected nodes"}));
  EXPECT_TRUE(rt::isequal(network(), net));
}

TEST_P(NodeLinkRemoval, LinksWithNothingSelectedChangeNothing) {
  const Value net = assignedGrid();
  load(net);
  select("linkslist", {});
  removeLinks();
  // Unlike the node button, the link button stops at once on an empty selection: no text, no undo
  // step and no refresh.
  EXPECT_TRUE(s().lines().empty());
  EXPECT_TRUE(newLabels().empty());
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(rt::isequal(network(), net));
}

TEST_P(NodeLinkRemoval, LinksKeepTheirPerLinkTablesAligned) {
  const Value net = assignedGrid();
  load(net);
  const std::size_t n = net.field("lnks").rows();
  select("linkslist", {2, 5});
  removeLinks();
  const Value lnks = net.field("lnks");
  EXPECT_EQ(s().lines(),
            (std::vector<std::string>{
                "=========", "The following links will be deleted:", rt::num2str(lnks(2, 1)),
                rt::num2str(lnks(5, 1)), "=========",
                "Origin trees, simulation result and network density emptied: they no longer "
                "match the links"}));
  const Value nw = network();
  ASSERT_EQ(nw.field("lnks").rows(), n - 2);
  for (const char* f : {"lnks", "ue_volumes", "ue_Origvolumes", "ue_Origfactors"}) {
    SCOPED_TRACE(f);
    const Value was = net.field(f), now = nw.field(f);
    ASSERT_EQ(was.rows(), n);
    ASSERT_EQ(now.rows(), n - 2);
    for (std::size_t c = 1; c <= was.cols(); ++c) {
      // Without rows 2 and 5, old rows 1, 3, 4, 6 become 1, 2, 3, 4. Checking new rows 4, 1 and 2
      // in each column shows that the volume tables lost the same rows as the link table, so a row
      // still describes one link.
      EXPECT_EQ(now(4, c), was(6, c));
      EXPECT_EQ(now(1, c), was(1, c));
      EXPECT_EQ(now(2, c), was(3, c));
    }
  }
  // These fields are emptied, not cut. The node, zone and trip fields below do not depend on the
  // links and must be untouched.
  for (const char* f : {"FWlinks", "BWlinks", "simresult", "networkdens"})
    EXPECT_TRUE(nw.field(f).isEmpty()) << f;
  for (const char* f : {"nds", "origs", "destis", "OD", "ue_ODdst"})
    EXPECT_TRUE(rt::isequal(nw.field(f), net.field(f))) << f;
  const auto labels = newLabels();
  EXPECT_EQ(labels, std::vector<std::string>(labels.size(), "delete selected links"));
  // Four tables are cut and four fields emptied, each as a step of its own. They share one group,
  // so a single undo brings back the whole network.
  EXPECT_EQ(labels.size(), 8u);
  EXPECT_TRUE(oneNewGroup());
  EXPECT_EQ(drawings, 1);
  undo();
  EXPECT_TRUE(rt::isequal(network(), net));
}

TEST_P(NodeLinkRemoval, LinksOfANetworkNeverAssigned) {
  const Value net = threeNodes();
  load(net);
  // Rows 1 and 3 are links 7 and 9, so link 8 is left.
  select("linkslist", {1, 3});
  removeLinks();
  EXPECT_EQ(s().lines(),
            (std::vector<std::string>{"=========", "The following links will be deleted:", "7", "9",
                                      "========="}));
  EXPECT_EQ(network().field("lnks").toDoubles().front(), 8);
  EXPECT_EQ(network().field("lnks").rows(), 1u);
  // With no volumes or results there is nothing else to cut or empty, so the message about emptied
  // fields is missing and one step is enough, against eight for the assigned grid.
  EXPECT_EQ(newLabels(), (std::vector<std::string>{"delete selected links"}));
}

INSTANTIATE_TEST_SUITE_P(NodeLinkRemovalInEditions, NodeLinkRemoval, ::testing::Values(1.0, 2.0),
                         [](const auto& info) {
                           // The cast gives "edition1"; converting the double itself would put a
                           // decimal point into the name, which test names may not contain.
                           return "edition" + std::to_string(static_cast<int>(info.param));
                         });

}  // namespace
