// Scenes of the print dialog and of the Graphs menu's windows: a travel-time comparison graph,
// the network plot of accepted and rejected links and a histogram, over a small made-up network
// held by a bare main window record.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "mainwindow/actions/graphs.h"
#include "network/register.h"
#include "network/shiftlnk.h"
#include "plotting/print2file.h"
#include "plotting/register.h"
#include "render/scenes/scene.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "runtime/value.h"
#include "testdata/layers.h"
#include "vokutils/undo.h"

using gfx::Handle;
using rt::Value;

namespace {

// A 6 x 4 grid of nodes 1 km apart with links both ways, a simulation result whose estimates
// scatter around the simulated times, and calls of the probe trips.
Value sceneNetwork() {
  // Nodes are numbered from 1 along each row, so r = 1, c = 2 gives node 1 * 6 + 2 + 1 = 9 at
  // (2000, 1000). The last node is 24.
  const int cols = 6, rows = 4;
  std::vector<std::vector<double>> nds, lnks;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      nds.push_back({double(r * cols + c + 1), 1000.0 * c, 1000.0 * r});
  // The id is taken before the row is added, so ids run from 1 without gaps and match the row
  // order. The last column cycles through 1 to 8: link 8 gets 8 and link 9 gets 1 again.
  auto addLink = [&](int a, int b) {
    const double id = double(lnks.size() + 1);
    lnks.push_back(
        {id, double(a), double(b), 1, 0, 1, 0.6, 2000, 1, 1, double(1 + lnks.size() % 8)});
  };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int n = r * cols + c + 1;
      // Each node links only to its right and upper neighbour, in both directions, so no pair is
      // added twice. That gives 20 pairs along the rows and 18 across them, 76 links in all.
      if (c + 1 < cols) addLink(n, n + 1), addLink(n + 1, n);
      if (r + 1 < rows) addLink(n, n + cols), addLink(n + cols, n);
    }
  const std::size_t m = lnks.size();
  // Matrices are filled by a zero-based, column-by-column index: column c of row k is at c * m +
  // k. With m = 76, the third column of the first link is element 152.
  Value L = Value::zeros(m, 11), N = Value::zeros(nds.size(), 3);
  for (std::size_t k = 0; k < m; ++k)
    for (int c = 0; c < 11; ++c) L.setNumAt0(c * m + k, lnks[k][c]);
  for (std::size_t k = 0; k < nds.size(); ++k)
    for (int c = 0; c < 3; ++c) N.setNumAt0(c * nds.size() + k, nds[k][c]);
  Value est = Value::zeros(m, 2);
  std::vector<double> simTT(m), flows(m);
  for (std::size_t k = 0; k < m; ++k) {
    simTT[k] = 0.6 + 0.4 * double(k % 9);
    flows[k] = 300 + 97.0 * double(k % 13);
    est.setNumAt0(k, double(3 + (k * 37) % 600));
    // The sine gives a scatter that is the same on every run. It stays within 0.45 * sqrt(T),
    // which is below T for the times used here (0.6 to 3.8), so no estimate turns negative.
    est.setNumAt0(m + k, simTT[k] + 0.45 * std::sin(double(k)) * std::sqrt(simTT[k]));
  }
  Value trips = Value::structArray(rt::Dims(1, 40), {"tripID", "busy", "reports"});
  for (std::size_t t = 0; t < 40; ++t) {
    // Trips have 1 to 4 calls in turn. Calls start 5 apart and last 0.5 to 4.2, so they never
    // overlap within a trip. For t = 1 the two calls run from 0 to 3.09 and from 5 to 9.2.
    const std::size_t calls = 1 + t % 4;
    Value busy = Value::zeros(calls, 2);
    for (std::size_t c = 0; c < calls; ++c) {
      busy.setNumAt0(c, 5.0 * c);
      busy.setNumAt0(calls + c, 5.0 * c + 0.5 + 0.37 * double((t * 7 + c * 3) % 11));
    }
    // Elements of the struct array count from 1, hence t + 1, while the loop counts from 0.
    trips.setField("tripID", Value(double(t + 1)), t + 1);
    trips.setField("busy", busy, t + 1);
  }
  return Value::record({{"nds", N},
                        {"lnks", L},
                        {"origs", Value::row({1, 24})},
                        {"destis", Value::col({1, 24})},
                        {"simresult", Value::record({{"simOD", Value(60)},
                                                     {"simFlows", Value::col(flows)},
                                                     {"simTT", Value::col(simTT)},
                                                     {"teletrips", trips},
                                                     {"estimate", est}})},
                        {"networkdens", Value()}});
}

// Puts the network where the graph calls can reach it without arguments: in the undo record of a
// hidden figure's UserData, with that figure's handle in a global. The scenes call this first, as
// they pass empty lists to the SIM functions.
void holdWorkspace() {
  testkit::registerLayersUpTo<testkit::Layer::Plotting>();
  const Handle main =
      gfx::figure({Value("Tag"), Value("PROBEWINTAG"), Value("Visible"), Value("off")});
  const Value ws = Value::record({{"timeofchange", Value(0)},
                                  {"locked", Value(0)},
                                  {"network", sceneNetwork()},
                                  {"siminput", Value()},
                                  {"cntr", Value()},
                                  {"dxf_config", Value()},
                                  {"antennadata", Value()}});
  gfx::set(main, "UserData",
           Value::record({{"currentfilename", Value("")}, {"ud", pelmora::vokundoobj(ws)}}));
  rt::Globals::set("HPROBEMAINWIN", Value(main));
}

// Returns the first figure with this name, or 0 when there is none. The scenes need it because
// they do not get the figure's handle from the SIM calls.
Handle named(const char* name) {
  const auto f = gfx::findall({Value("Type"), Value("figure"), Value("Name"), Value(name)});
  return f.empty() ? 0 : f.front();
}

// Units are set before Position so that the four numbers are read as pixels.
void sized(Handle fig) {
  gfx::set(fig, "Units", Value("pixels"));
  gfx::set(fig, "Position", Value::row({80, 80, 640, 480}));
}

// The settings file goes to a directory of its own.
struct InScratchDir {
  // The old folder is recorded before the change, for the destructor to return to. The new folder
  // is left in place afterwards, so a settings file from an earlier use is deleted first; deleting
  // an absent file is no error.
  InScratchDir() : before(std::filesystem::current_path()) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pelmora_graphs_scene_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir / "print2file.stt");
    std::filesystem::current_path(dir);
  }
  ~InScratchDir() { std::filesystem::current_path(before); }
  std::filesystem::path before;
};

}  // namespace

PELMORA_SCENE("print-dialog") {
  // Declared first so that the dialog is built inside the scratch folder; the old folder comes
  // back once the return value has been made.
  InScratchDir scratch;
  testkit::registerLayersUpTo<testkit::Layer::Plotting>();
  const Handle fig = gfx::figure({Value("Name"), Value("Graph")});
  gfx::axes({Value("Parent"), Value(fig)});
  return {pelmora::print2file({Value(fig)})};
}

PELMORA_SCENE("graph-traveltime") {
  holdWorkspace();
  pelmora::SIM_showlink({}, {}, 0, 0);
  const Handle fig = named("estimated versus observed travel time");
  sized(fig);
  return {fig};
}

PELMORA_SCENE("network-plot-accepted") {
  holdWorkspace();
  pelmora::SIM_shownet({}, {});
  const Handle fig = named("Network plot");
  sized(fig);
  return {fig};
}

PELMORA_SCENE("histogram") {
  holdWorkspace();
  pelmora::SIM_hist({}, {}, 2, 0);
  // The lookup uses the title exactly as written, without a space between the first two words.
  const Handle fig = named("HistogramCall duration");
  sized(fig);
  return {fig};
}
