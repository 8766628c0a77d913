// The extraction of the network inside a contour, on the assigned study area of
// tests/data/pipeline held by the main-window stand-in.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "network/netconst.h"
#include "network/ttcompute.h"
#include "network/workspace_fixture.h"
#include "probesim/extract.h"
#include "probesim/origintree.h"
#include "probesim/polycut.h"
#include "probesim/register.h"
#include "runtime/matfile.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "vokutils/undo.h"

namespace {

using gfx::Handle;
using nettest::MainWindowStub;
using rt::Value;
using V = std::vector<double>;

// The study area as the assignment leaves it (the pipeline test's golden network), with a
// simulation result and a density that an extraction must not carry over.
Value assignedArea() {
  // Read from disk once per test program; later calls return the same value, so a test can call
  // this again to get the network it started from.
  static const Value net = [] {
    Value n =
        rt::loadMat(std::string(PELMORA_TEST_DATA) + "/pipeline/golden/assigned.mat").at(0).second;
    n.setField("simresult", Value::record({{"teletrips", Value(7)}}));
    n.setField("networkdens", Value::col({1, 2, 3}));
    return n;
  }();
  return net;
}

// A closed square contour.
struct Square {
  // The corners run (x0, y0), (x1, y0), (x1, y1), (x0, y1), and the fifth point repeats the first
  // to close the ring.
  double x0, y0, x1, y1;
  Value xdata() const { return Value::col({x0, x1, x1, x0, x0}); }
  Value ydata() const { return Value::col({y0, y0, y1, y1, y0}); }
  // Edges count as inside, but no grid node lies on an edge of kCentre: its sides run halfway
  // between nodes, so 102000 to 105000 is in and 101000 and 106000 are out.
  bool inside(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};
// The grid's nodes lie 1 km apart on 100000..107000 x 400000..407000; its four zones outside.
const Square kCentre{101500, 401500, 105500, 405500};
// At least 10 km wider than the node square on each side, to take in the zones as well.
const Square kEverything{90000, 390000, 120000, 420000};

// Holds a main window and the list box from which the extraction reads the selected contour. A
// test may replace the window with start(), then adds contours with contours() and runs extract().
class NwExtract2Test : public ::testing::Test {
 protected:
  void start(const Value& network) {
    // The old window goes before the new one is made; the assignment alone would build the second
    // while the first still existed.
    mw.reset();
    mw = std::make_unique<MainWindowStub>(network);
    // The list belongs to the new figure, so contours set before start() have to be set again.
    hlist = gfx::uicontrol({"Parent", mw->fig, "Style", "listbox", "Tag", "listcontour"});
  }
  void SetUp() override { start(assignedArea()); }
  void TearDown() override { mw.reset(); }

  // Puts contours into the workspace (as a step of their own) and selects `selected`.
  void contours(const std::vector<std::pair<Value, Value>>& xy, const Value& selected) {
    Value cntr = Value::structArray(rt::Dims(1, xy.size()), {"linedata", "name", "ID"});
    for (std::size_t k = 0; k < xy.size(); ++k) {
      cntr.setField(
          "linedata",
          Value::record(
              {{"Color", Value("black")}, {"xdata", xy[k].first}, {"ydata", xy[k].second}}),
          k + 1);
      cntr.setField("name", Value("c" + std::to_string(k + 1)), k + 1);
      cntr.setField("ID", Value(static_cast<double>(k + 1)), k + 1);
    }
    Value rec = gfx::get(mw->fig, "UserData");
    // Going through voksubsasgn with a label makes this an undo step. Tests therefore count their
    // steps after calling contours(), not before.
    rec.setField("ud", pelmora::voksubsasgn(rec.field("ud"), {rt::Subscript::field("cntr")}, cntr,
                                            {Value("menustring"), Value("contours")}));
    // rec was changed outside the figure; this puts the new workspace back into it.
    gfx::set(mw->fig, "UserData", rec);
    gfx::set(hlist, "String", Value::cellstr(std::vector<std::string>(xy.size(), "c")));
    gfx::set(hlist, "Value", selected);
  }
  // The arguments follow the order of a callback: the control, the event data, then the bound
  // argument, which is the list again.
  void extract() { pelmora::nw_extract2(Value(hlist), Value(), Value(hlist)); }

  gfxkit::Session s;
  std::unique_ptr<MainWindowStub> mw;
  Handle hlist = 0;
};

TEST_F(NwExtract2Test, WithoutAnAssignmentItWarnsAndChangesNothing) {
  Value emptyFactors = assignedArea();
  emptyFactors.setField("ue_Origfactors", Value());
  // The second network has every other assignment result, so an empty ue_Origfactors alone must be
  // enough for the warning.
  for (const Value& net : {pelmora::emptynetwork(), emptyFactors}) {
    start(net);
    // The pass without a selection has to come first, since contours() leaves its contour in the
    // window. Both passes expect the same text: the missing assignment is reported before a
    // missing selection.
    for (bool selection : {false, true}) {
      SCOPED_TRACE(selection ? "with a selection" : "without a selection");
      if (selection) contours({{kCentre.xdata(), kCentre.ydata()}}, Value(1));
      const std::size_t steps = mw->labels().size(), asked = s.dialogsAsked().size();
      s.answer(gfx::DialogKind::Warning, Value());  // the box stays open: nothing waits for it
      extract();
      ASSERT_EQ(s.dialogsAsked().size(), asked + 1);
      const auto& w = s.dialogsAsked().back();
      EXPECT_EQ(w.kind, gfx::DialogKind::Warning);
      EXPECT_EQ(w.title, "Extract subnetwork");
      EXPECT_EQ(
          w.text,
          (std::vector<std::string>{"Extraction can not be made. Perform UE-assignment first"}));
      EXPECT_EQ(mw->labels().size(), steps);
      EXPECT_TRUE(rt::isequal(mw->network(), net));
    }
  }
}

TEST_F(NwExtract2Test, WithoutASelectedContourItWarnsAndChangesNothing) {
  const struct {
    const char* name;
    bool withContour;
    Value selected;
  } cases[] = {{"no contours", false, Value()},
               {"nothing selected", true, Value()},
               {"beyond the contours", true, Value(2)},
               {"not a line number", true, Value(0.5)}};
  // The window is kept from case to case, so "no contours" must stay first; the later cases each
  // put in one contour, for which 2 is beyond the end and 0.5 is no index.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.withContour) contours({{kCentre.xdata(), kCentre.ydata()}}, c.selected);
    const std::size_t steps = mw->labels().size();
    s.answer(gfx::DialogKind::Warning, Value());
    extract();
    const auto& w = s.dialogsAsked().back();
    EXPECT_EQ(w.title, "Extract subnetwork");
    EXPECT_EQ(w.text,
              (std::vector<std::string>{"Extraction can not be made. No contour selected"}));
    EXPECT_EQ(mw->labels().size(), steps);
    EXPECT_TRUE(rt::isequal(mw->network(), assignedArea()));
  }
}

TEST_F(NwExtract2Test, TheCentreOfTheGridBecomesTheWorkspaceNetworkAsOneStep) {
  // The second contour is selected on purpose: an extraction that took the first would keep all
  // links and fail the check on L below.
  contours({{kEverything.xdata(), kEverything.ydata()}, {kCentre.xdata(), kCentre.ydata()}},
           Value(2));
  const std::size_t steps = mw->labels().size();
  extract();
  const Value net = mw->network();
  // The order of the names counts too. ue_ODdst, which an assignment stores, is not among them.
  EXPECT_EQ(net.fieldNames(),
            (std::vector<std::string>{"nds", "lnks", "origs", "destis", "simresult", "networkdens",
                                      "ue_Origvolumes", "OD", "ue_volumes", "ue_Origfactors",
                                      "FWlinks", "BWlinks", "Option", "speedflow", "ue_ODcst"}));
  EXPECT_TRUE(net.field("simresult").isEmpty());
  EXPECT_TRUE(net.field("networkdens").isEmpty());
  const Value full = assignedArea();
  EXPECT_TRUE(rt::isequal(net.field("Option"), full.field("Option")));
  EXPECT_TRUE(rt::isequal(net.field("speedflow"), full.field("speedflow")));

  // The kept links keep their numbers, so rows and numbers part.
  const Value lnks = net.field("lnks"), nds = net.field("nds");
  const std::size_t L = lnks.rows();
  ASSERT_GT(L, 0u);
  ASSERT_LT(L, full.field("lnks").rows());
  // At least one kept link must have a number other than its row, or code that mixed up the two
  // could still pass the cost check below.
  bool differ = false;
  for (std::size_t r = 0; r < L; ++r) differ |= lnks.numAt0(r) != static_cast<double>(r + 1);
  EXPECT_TRUE(differ);
  // No zone lies inside: every origin is an entry node and every destination an exit node,
  // outside the contour at the end of a kept link into or out of it.
  std::map<double, std::pair<double, double>> xy;
  for (std::size_t i = 0; i < nds.rows(); ++i)
    xy[nds.numAt0(i)] = {nds.numAt0(nds.rows() + i), nds.numAt0(2 * nds.rows() + i)};
  // at() throws for an ID without a row in nds, so this also checks that the entry and exit nodes
  // were kept in the node table.
  auto outside = [&](double id) { return !kCentre.inside(xy.at(id).first, xy.at(id).second); };
  // col counts from 0: 1 is the from-node, which an origin must be, and 2 the to-node, which a
  // destination must be.
  auto endsLink = [&](double id, int col) {
    for (std::size_t r = 0; r < L; ++r)
      if (lnks.numAt0(col * L + r) == id) return true;
    return false;
  };
  // Without this the loop over the origins would pass on an empty list.
  ASSERT_GT(net.field("origs").numel(), 0u);
  for (double o : net.field("origs").toDoubles()) {
    EXPECT_TRUE(outside(o)) << o;
    EXPECT_TRUE(endsLink(o, 1)) << o;
  }
  for (double d : net.field("destis").toDoubles()) {
    EXPECT_TRUE(outside(d)) << d;
    EXPECT_TRUE(endsLink(d, 2)) << d;
  }
  // The OD costs: flow-weighted travel times over the cut at its volumes, without the access
  // surcharge.
  const Value ttsec = pelmora::ttcompute(pelmora::tolvaconstantes(), lnks, net.field("speedflow"),
                                         net.field("ue_volumes"))
                          .at(1);
  // The expected costs come from the extracted tables themselves, so the stored factors and
  // FWlinks must already fit the smaller link table.
  const Value want = pelmora::route2tt(net.field("origs"), nds, lnks, net.field("destis"),
                                       net.field("ue_Origfactors"), net.field("FWlinks"), ttsec)
                         .odtravtms;
  EXPECT_TRUE(rt::isequal(net.field("ue_ODcst"), want));
  EXPECT_EQ(net.field("ue_ODcst").rows(), net.field("destis").numel());
  EXPECT_EQ(net.field("ue_ODcst").cols(), net.field("origs").numel());

  // One step, the commit mark (the first change since the save) in its group; one undo gives
  // the full network back.
  const auto labels = mw->labels();
  // Stops the test before labels is indexed at steps and steps + 1.
  ASSERT_EQ(labels.size(), steps + 2);
  EXPECT_EQ(labels[steps], "Import network from ASCII");
  EXPECT_EQ(labels[steps + 1], "");
  EXPECT_EQ(mw->groups()[steps], mw->groups()[steps + 1]);
  EXPECT_EQ(MainWindowStub::shownFields(mw->lastShown).front(), "network");
  mw->undo();
  EXPECT_TRUE(rt::isequal(mw->network(), full));
}

TEST_F(NwExtract2Test, AContourAroundEverythingKeepsEveryLinkAndZone) {
  contours({{kEverything.xdata(), kEverything.ydata()}}, Value(1));
  extract();
  const Value net = mw->network(), full = assignedArea();
  EXPECT_TRUE(rt::isequal(net.field("lnks"), full.field("lnks")));
  EXPECT_EQ(net.field("origs").toDoubles(), full.field("origs").toDoubles());
  EXPECT_EQ(net.field("destis").toDoubles(), full.field("destis").toDoubles());
  EXPECT_FALSE(net.field("ue_Origfactors").isEmpty());
  // Even when nothing is cut away the result differs from the input: ue_ODdst is dropped and
  // simresult emptied.
  EXPECT_FALSE(net.isField("ue_ODdst"));
  EXPECT_TRUE(net.field("simresult").isEmpty());
}

// The first two contours fail on their number of points. The third is a proper closed square, but
// it lies far from all nodes and so fails in the cut.
TEST_F(NwExtract2Test, AContourThatBoundsNoAreaOrKeepsNoOriginStoresNothing) {
  const struct {
    const char* name;
    Value x, y;
    const char* message;  // empty: the cut's own error
  } cases[] = {
      {"no points", Value::zeros(0, 1), Value::zeros(0, 1),
       "Contour of 0 points: no area to extract"},
      {"two points", Value::col({100000, 107000}), Value::col({400000, 407000}),
       "Contour of 2 points: no area to extract"},
      {"far away", Value::col({0, 10, 10, 0, 0}), Value::col({0, 0, 10, 10, 0}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    contours({{c.x, c.y}}, Value(1));
    const std::size_t steps = mw->labels().size();
    try {
      extract();
      // ADD_FAILURE records the failure and goes on, so the checks after the catch still run.
      ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) {
      if (*c.message) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
    // The error must come before anything is stored: neither a step nor a changed network may
    // remain.
    EXPECT_EQ(mw->labels().size(), steps);
    EXPECT_TRUE(rt::isequal(mw->network(), assignedArea()));
  }
}

TEST_F(NwExtract2Test, IsCalledByNameWithTheList) {
  testkit::registerLayersUpTo<testkit::Layer::Probesim>();
  contours({{kCentre.xdata(), kCentre.ydata()}}, Value(1));
  // Only the list is bound here; runCallback supplies the control and the event data in front of
  // it, which gives the same call as extract().
  gfx::set(hlist, "Callback", rt::functionRef("nw_extract2", {Value(hlist)}));
  gfx::runCallback(hlist, gfx::get(hlist, "Callback"));
  // Label 0 is the step made by contours(), so the extraction is at 1.
  EXPECT_EQ(mw->labels().at(1), "Import network from ASCII");
  rt::Registry::remove("nw_extract2");
}

}  // namespace
