// The sample workspace that ships with the program: built again it equals the committed file,
// it opens through the Files menu with its network and its background map drawn, and the probe
// simulation runs on it.
#include "mainwindow/actions/sample_workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backgroundmap/map/topdata.h"
#include "backgroundmap/register.h"
#include "kit/scratch.h"
#include "mainwindow/viewer_fixture.h"
#include "mainwindow/workspace/workspacefiles.h"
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
std::string sampleFile(const std::string& name) {
  return std::string(PELMORA_TEST_DATA) + "/../../samples/" + name;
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
  EXPECT_EQ(built.field("dxf_config").toString(), kSampleMap);
}

// The background map beside the sample: one map display of two imported layers, each styled,
// over the study area (x 100000..107000, y 400000..407000), naming no folder of the machine
// that built it.
TEST(SampleWorkspaceFile, ItsBackgroundMapCoversTheStudyArea) {
  gfxkit::Session s;
  const Value t = read_top(sampleFile(kSampleMap));
  EXPECT_EQ(t.field("filename").toString(), kSampleMap);
  ASSERT_EQ(t.field("display").numel(), 1u);
  const Value layers = t.field("display").field("layer");
  ASSERT_EQ(layers.numel(), 2u);
  for (std::size_t k = 1; k <= 2; ++k) {
    SCOPED_TRACE(layers.field("label", k).toString());
    EXPECT_EQ(std::filesystem::path(layers.field("fname", k).toString()).parent_path(), "");
    EXPECT_TRUE(layers.field("props", k).field("FaceColor").isNumeric());
    const Value patches = layers.field("dxfdata", k).field("multipatch");
    ASSERT_TRUE(patches.isStruct());
    for (std::size_t g = 1; g <= patches.numel(); ++g) {
      const std::vector<double> x = patches.field("xdata", g).toDoubles();
      const std::vector<double> y = patches.field("ydata", g).toDoubles();
      for (double v : x) EXPECT_TRUE(v > 99000 && v < 108000) << v;
      for (double v : y) EXPECT_TRUE(v > 399000 && v < 408000) << v;
    }
    // Each layer's geometry is the converted drawing beside it.
    EXPECT_TRUE(rt::isequal(layers.field("dxfdata", k),
                            read_dxm(sampleFile(layers.field("fname", k).toString()))));
  }
}

// The viewer with every layer it reaches by name, the sample opened through "Open workspace".
class SampleWorkspace : public mwtest::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    useReal("zoomtool");
    useReal("dxfplot");
    hwin = startViewer(3);
    s().answer(gfx::DialogKind::FileOpen, Value(samplePath()));
    linesBeforeOpen = s().lines().size();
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
  std::size_t linesBeforeOpen = 0;
};

TEST_F(SampleWorkspace, OpensWithItsZonesAndNetworkDrawn) {
  // The title names the file without the detour of its path.
  EXPECT_EQ(gfx::get(hwin, "Name").toString(),
            "Pelmora - " + std::filesystem::path(samplePath()).lexically_normal().string());
  // The background map named by its bare name is found beside the workspace and drawn.
  EXPECT_EQ(workspace().field("dxf_config").toString(), kSampleMap);
  EXPECT_FALSE(gfx::getappdata(hwin, "topdata").isEmpty());
  EXPECT_FALSE(onMap("toppatch").empty());
  EXPECT_FALSE(onMap("topline").empty());
  const std::vector<std::string> lines = s().lines();
  for (std::size_t k = linesBeforeOpen; k < lines.size(); ++k)
    EXPECT_EQ(lines[k].find("Geography"), std::string::npos) << lines[k];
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
  setRefreshObserver([&](const std::string& part) { order.push_back(part); });
  for (const char* p : {"antenna:map", "antennaselect:map", "tripdetails:map"})
    setRefreshPart(p, [&order, p](RefreshContext&) { order.push_back(p); });
  s().choose(hwin, {"Simulation", "Simulate probe data"});
  setRefreshObserver({});
  EXPECT_EQ(order,
            (std::vector<std::string>{"triplist", "antennaselect", "tripdetails", "tripsegment",
                                      "origlist", "destislist", "shownet", "antenna:map",
                                      "antennaselect:map", "tripdetails:map", "nodeslist",
                                      "linkslist", "origmarker", "markdest", "contour"}));
}

}  // namespace

namespace {

// A bare file name that the workspace names is found beside the workspace file when it is not
// in the working folder; a name with a folder, or one found nowhere, stays as it is.
TEST(SampleWorkspaceFile, ABareNameIsLookedForBesideTheWorkspace) {
  gfxkit::Session s;
  namespace fs = std::filesystem;
  const testkit::ScratchFolder scratch("beside");
  const fs::path& dir = scratch.dir();
  { std::ofstream(dir / "map.top") << "x"; }
  const gfx::Handle fig = gfx::figure(
      {Value("UserData"), Value::record({{"currentfilename", Value((dir / "w.wrk").string())}})});
  EXPECT_EQ(besideworkspace(fig, "map.top"), (dir / "map.top").string());
  EXPECT_EQ(besideworkspace(fig, "sub/map.top"), "sub/map.top");
  EXPECT_EQ(besideworkspace(fig, "none.top"), "none.top");
  EXPECT_EQ(besideworkspace(0, "map.top"), "map.top");
}

}  // namespace
