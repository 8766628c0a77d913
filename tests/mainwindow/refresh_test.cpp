// The update trees and the refresh dispatch of the main window.
#include "mainwindow/display/refresh.h"

#include <gtest/gtest.h>

#include <set>

#include "mainwindow/viewer_fixture.h"
#include "mainwindow/workspace/workspace.h"
#include "runtime/errors.h"
#include "runtime/substruct.h"
#include "vokutils/kvst.h"
#include "vokutils/undo.h"

namespace {

using namespace pelmora;
using rt::Value;
using Names = std::set<std::string>;

rt::Chain path(const std::vector<std::string>& fields) {
  rt::Chain c;
  for (const auto& f : fields) c.push_back(rt::Subscript::field(f));
  return c;
}

// Gathers the names of the fields that are true into a set, so comparisons ignore field order and
// a record with nothing raised gives an empty set.
Names raised(const Value& upd) {
  Names out;
  for (const std::string& n : upd.fieldNames())
    if (upd.field(n).isTrue()) out.insert(n);
  return out;
}

class RefreshTrees : public mwtest::ViewerTest {};

// Each row names one changed field and the full set of flags it must raise. An extra flag fails as
// surely as a missing one, and an unknown field such as nosuchfield must raise none.
TEST_F(RefreshTrees, ClosedListsDecideTheFlags) {
  const Value data = data2probe();
  const Value opts = settings2probe();
  const Names network = {"antennaselect", "destislist", "linkslist",  "markdest",
                         "nodeslist",     "option",     "origlist",   "shownet",
                         "tripdetails",   "triplist",   "tripsegment"};
  const struct {
    bool workspace;
    std::vector<std::string> p;
    Names flags;
  } cases[] = {
      {true, {"timeofchange"}, {}},
      {true, {"nosuchfield"}, {}},
      {true, {"network"}, network},
      {true, {"network", "lnks"}, network},
      {true,
       {"network", "Option"},
       {"antennaselect", "destislist", "linkslist", "markdest", "nodeslist", "option", "origlist",
        "shownet"}},
      {true,
       {"network", "simresult"},
       {"antennaselect", "destislist", "linkslist", "markdest", "nodeslist", "origlist", "shownet",
        "tripdetails", "triplist", "tripsegment"}},
      {true, {"siminput", "stdlocerr"}, {"detectmethod", "siminput", "tripdetails"}},
      {true, {"siminput", "detectmethod"}, {"detectmethod", "siminput", "tripdetails"}},
      {true, {"cntr"}, {"contour"}},
      {true, {"dxf_config"}, {"dxfdata"}},
      {true, {"antennadata"}, {"antenna"}},
      {true, {"locked"}, {"locked"}},
      {false, {"displaymode"}, {"displaymode", "shownet"}},
      {false, {"showlinkattrib"}, {"selectpanels"}},
      {false, {"showcontrols"}, {"selectpanels"}},
      {false, {"enableedit"}, {"selectpanels"}},
      {false, {"geoshow"}, {"dxfdatavis"}},
      {false, {"antennashow"}, {"antenna", "antennabutton", "antennaselect"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p.back());
    // The tree that holds the change goes first and the other second, so the order of data and
    // opts tells the function which of the two was edited.
    const Value upd = c.workspace ? kvst_dependencies({path(c.p)}, data, opts)
                                  : kvst_dependencies({path(c.p)}, opts, data);
    EXPECT_EQ(raised(upd), c.flags);
    // The record carries its 21 fields whether or not they are raised. Together the rows above
    // name 21 different flags, so a new flag needs both a row and a higher count.
    EXPECT_EQ(upd.fieldNames().size(), 21u);
  }
  EXPECT_EQ(raised(kvst_dependencies("all", data, opts)).size(), 21u);
}

class RefreshDispatch : public mwtest::ViewerTest {
 protected:
  // The observer goes in after the viewer has started and calls is cleared last, so the tests
  // count only what they trigger themselves.
  void SetUp() override {
    ViewerTest::SetUp();
    hwin = startViewer(3);
    setRefreshObserver([this](const std::string& part) { runs.push_back(part); });
    record("vokresize");
    calls.clear();
  }
  // Some replacement bodies capture a local vector of their test by reference. Setting the parts
  // to empty functions here keeps a later refresh from calling them after that vector is gone.
  void TearDown() override {
    for (const char* p :
         {"triplist", "antenna:map", "antennaselect:map", "tripdetails:map", "shownet"})
      setRefreshPart(p, {});
    ViewerTest::TearDown();
  }
  gfx::Handle hwin = 0;
  std::vector<std::string> runs;
};

using Parts = std::vector<std::string>;

TEST_F(RefreshDispatch, ListRequestsRunOnlyTheirBlocks) {
  updateview(Value(), Value(), {"nodeslist"});
  EXPECT_EQ(runs, Parts{"nodeslist"});
  EXPECT_TRUE(calls["vokresize"].empty());
  EXPECT_TRUE(calls["dxfplot"].empty());
  runs.clear();
  // A click request pulls in a second block: click_destis is followed by markdest, although only
  // the first was asked for.
  updateview(Value(), Value(), {"click_destis"});
  EXPECT_EQ(runs, (Parts{"click_destis", "markdest"}));
}

// The edit raises the flags that the siminput rows of the table list, but the blocks run in
// dispatch order, with tripdetails first. One edit causes one resize, however many blocks run.
TEST_F(RefreshDispatch, AnEditOfAParameterRunsItsThreeBlocks) {
  Value u = gfx::get(hwin, "UserData");
  Value store = voksubsasgn(u.field("ud"), path({"siminput", "stdlocerr"}), Value(250),
                            {Value("menustring"), Value("edit"), Value("drawnow"), Value(1)});
  EXPECT_EQ(runs, (Parts{"tripdetails", "siminput", "detectmethod"}));
  EXPECT_EQ(calls["vokresize"].size(), 1u);
}

TEST_F(RefreshDispatch, AllRunsEveryEntryOnceInOrderThenResizesAndDrawsTheMap) {
  std::vector<std::string> order;
  // The replaced bodies write to order, while the observer still reports shownet in runs. The map
  // overlays never appear in runs, so their place after shownet can only be checked here.
  setRefreshPart("shownet", [&](RefreshContext&) { order.push_back("shownet"); });
  setRefreshPart("antenna:map", [&](RefreshContext&) { order.push_back("antenna:map"); });
  setRefreshPart("antennaselect:map",
                 [&](RefreshContext&) { order.push_back("antennaselect:map"); });
  setRefreshPart("tripdetails:map", [&](RefreshContext&) { order.push_back("tripdetails:map"); });
  probeshow(workspace(), Value("all"));
  // Every entry but the click on a destination, which needs its own request.
  EXPECT_EQ(runs,
            (Parts{"locked",       "triplist",    "antennabutton", "antenna",    "antennaselect",
                   "tripdetails",  "tripsegment", "origlist",      "option",     "siminput",
                   "detectmethod", "destislist",  "dxfdata",       "dxfdatavis", "shownet",
                   "nodeslist",    "linkslist",   "displaymode",   "origmarker", "markdest",
                   "contour",      "selectpanels"}));
  EXPECT_EQ(order, (std::vector<std::string>{"shownet", "antenna:map", "antennaselect:map",
                                             "tripdetails:map"}));
  EXPECT_EQ(calls["vokresize"].size(), 1u);
  ASSERT_EQ(calls["dxfplot"].size(), 1u);
  // The third argument of dxfplot is the axes to draw in, which must be the ones tagged KAART.
  EXPECT_EQ(calls["dxfplot"][0][2].scalarValue(), s().byTag("KAART"));
}

TEST_F(RefreshDispatch, EditionTwoSkipsTheLockAndParameterBlocks) {
  for (gfx::Handle h : s().allByTag("PROBEWINTAG")) gfx::deleteObject(h);
  // The window from SetUp is deleted first so that only the new one is found. The observer is
  // still set, so runs is cleared of what this start reported.
  startViewer(2);
  runs.clear();
  probeshow(workspace(), Value("all"));
  for (const char* p : {"locked", "siminput", "detectmethod", "click_destis"})
    EXPECT_EQ(std::count(runs.begin(), runs.end(), p), 0) << p;
  // A full refresh runs 22 entries in the test above; without locked, siminput and detectmethod,
  // 22 - 3 = 19 remain.
  EXPECT_EQ(runs.size(), 19u);
}

TEST_F(RefreshDispatch, ABodyThatRaisesStopsTheRest) {
  setRefreshPart("triplist", [](RefreshContext&) { throw rt::Error("drawing failed"); });
  EXPECT_THROW(updateview(Value(), Value(), {"triplist", "nodeslist", "selectpanels"}), rt::Error);
  // triplist is listed although its body threw, so the observer is told before the body runs. The
  // two later parts and the closing resize are skipped.
  EXPECT_EQ(runs, Parts{"triplist"});
  EXPECT_TRUE(calls["vokresize"].empty());
}

TEST_F(RefreshDispatch, NoWindowDrawsNothing) {
  gfx::deleteObject(hwin);
  runs.clear();
  // Three entry points are tried in turn, for changed data, for changed settings and for a direct
  // request. Without a window each must return without running a block.
  probechangedata(emptyud(0), Value("all"), constants(3));
  probechangesettings(Value(), Value("all"));
  updateview(Value(), Value(), {"nodeslist"});
  EXPECT_TRUE(runs.empty());
}

TEST_F(RefreshDispatch, GuiOptionChangesReachTheirBlocks) {
  // The click goes through the control's own callback, so this covers the whole way from the
  // option to the block that the table gives for showcontrols.
  gfx::click(s().byTag("showcontrols"));
  EXPECT_EQ(runs, Parts{"selectpanels"});
}

TEST_F(RefreshDispatch, ShowgeotopFollowsTheOption) {
  const gfx::Handle hax = s().byTag("KAART");
  gfx::setappdata(hwin, "topdata", Value("topdata"));
  showgeotop(Value(), Value(), hax);
  ASSERT_EQ(calls["dxfplot"].size(), 1u);
  EXPECT_EQ(calls["dxfplot"][0][3].toString(), "topdata");
  // An explicit 0 does not suppress the call. dxfplot still runs, but with an empty fourth
  // argument in place of the stored topdata.
  showgeotop(Value(), Value(), hax, Value(0));
  EXPECT_TRUE(calls["dxfplot"][1][3].isEmpty());
}

}  // namespace
