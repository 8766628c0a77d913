// The sample workspace that ships with the program: built again it equals the committed file,
// it opens through the Files menu with its network drawn, and the probe simulation runs on it.
#include "mainwindow/sample_workspace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backgroundmap/register.h"
#include "mainwindow/viewer_fixture.h"
#include "network/register.h"
#include "plotting/register.h"
#include "probesim/register.h"
#include "runtime/console.h"
#include "runtime/matfile.h"

namespace {

using namespace pelmora;
using rt::Value;

std::string samplePath() {
  return std::string(PELMORA_TEST_DATA) + "/../../samples/studyarea.wrk";
}

TEST(SampleWorkspaceFile, BuildingItAgainGivesTheCommittedContent) {
  gfxkit::Session s;
  const Value built = makesampleworkspace(std::string(PELMORA_TEST_DATA) + "/pipeline");
  const rt::NamedValues stored = rt::loadMat(samplePath());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].first, "ud");
  EXPECT_TRUE(rt::isequal(built, stored[0].second))
      << "samples/studyarea.wrk is out of date: run scripts/make_sample_workspace";
  EXPECT_EQ(built.field("timeofchange").scalarValue(), sampleWorkspaceStamp());
  EXPECT_EQ(built.field("antennadata").rows(), 12u);
  EXPECT_FALSE(built.field("network").field("ue_volumes").isEmpty());
  EXPECT_FALSE(built.field("network").field("ue_Origfactors").isEmpty());
}

// The viewer with every layer it reaches by name, the sample opened through "Open workspace".
class SampleWorkspace : public mwtest::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    registerNetworkFunctions();
    registerProbesimFunctions();
    registerPlottingFunctions();
    registerBackgroundmapFunctions();
    hwin = startViewer(3);
    s().answer(gfx::DialogKind::FileOpen, Value(samplePath()));
    s().choose(hwin, {"Files", "Open workspace"});
  }
  void TearDown() override {
    for (const char* p : {"antenna:map", "antennaselect:map", "tripdetails:map"})
      setRefreshPart(p, {});
    ViewerTest::TearDown();
  }
  std::vector<gfx::Handle> onMap(const char* tag) {
    std::vector<gfx::Handle> out;
    for (gfx::Handle h : gfx::findByTag(tag, s().byTag("KAART"), true)) out.push_back(h);
    return out;
  }
  gfx::Handle hwin = 0;
};

TEST_F(SampleWorkspace, OpensWithItsZonesAndNetworkDrawn) {
  EXPECT_EQ(gfx::get(hwin, "Name").toString(), "Pelmora - " + samplePath());
  // No background map comes with the sample, and none is looked for.
  EXPECT_TRUE(workspace().field("dxf_config").isEmpty());
  EXPECT_EQ(gfx::get(s().byTag("origlist"), "String").charRows().size(), 4u);
  EXPECT_EQ(gfx::get(s().byTag("listantenna"), "String").charRows().size(), 12u);
  const Value nw = workspace().field("network");
  EXPECT_EQ(gfx::get(s().byTag("linkslist"), "String").charRows().size(), nw.field("lnks").rows());
  // The display mode "network": the links as grouped lines of the network plot.
  EXPECT_FALSE(onMap("NETWLINK").empty());
  EXPECT_FALSE(s().allByTag("PLOTMENU").empty());
}

TEST_F(SampleWorkspace, SimulateProbeDataStoresTrips) {
  ASSERT_TRUE(workspace().field("network").field("simresult").isEmpty());
  s().choose(hwin, {"Simulation", "Simulate probe data"});
  const Value sr = workspace().field("network").field("simresult");
  ASSERT_TRUE(sr.isStruct());
  EXPECT_GT(sr.field("teletrips").numel(), 0u);
}

// Storing a simulation result redraws the trip parts, the lists and the network with the
// overlays that the network drawing cleared, each once, in refresh order.
TEST_F(SampleWorkspace, StoringASimulationResultRunsEachPartOnce) {
  std::vector<std::string> order;
  setRefreshObserver([&](int k) { order.push_back(std::to_string(k)); });
  setRefreshPart("antenna:map", [&](RefreshContext&) { order.push_back("4 map"); });
  setRefreshPart("antennaselect:map", [&](RefreshContext&) { order.push_back("5 map"); });
  setRefreshPart("tripdetails:map", [&](RefreshContext&) { order.push_back("6 map"); });
  s().choose(hwin, {"Simulation", "Simulate probe data"});
  setRefreshObserver({});
  EXPECT_EQ(order, (std::vector<std::string>{"2", "5", "6", "7", "8", "12", "16", "4 map", "5 map",
                                             "6 map", "17", "18", "20", "21", "22"}));
}

}  // namespace
