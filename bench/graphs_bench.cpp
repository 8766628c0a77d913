// The comparison graphs at full size, each opening its window with every point as an object of
// its own with its click label: the route graph of a 300-zone grid (90,000 origin-destination
// pairs, one shortest-path tree per origin) and the link travel-time graph of 60,000 links.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/smoke.h"
#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "graphics/register.h"
#include "mainwindow/actions/graphs.h"
#include "plotting/register.h"
#include "runtime/console.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "testdata/layers.h"
#include "vokutils/undo.h"

namespace {

using rt::Value;

// A side x side grid of road nodes 500 m apart with links both ways (length km, time, road type
// by position), and `zones` zone nodes joined to evenly spread road nodes.
Value gridNetwork(int side, int zones, std::size_t maxLinks) {
  // Zone nodes fill the first rows of nd and road nodes follow, so row z belongs to zone z when
  // the feeders are made. Road ids start at 1 and zone ids at 100000, so the two ranges stay apart
  // for the grid sizes used here.
  std::vector<std::vector<double>> nd, ln;
  for (int z = 0; z < zones; ++z) nd.push_back({double(100000 + z), 0, 0});
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) nd.push_back({double(j * side + i + 1), 500.0 * i, 500.0 * j});
  // The arguments are worked out before the push, so the id is the 1-based row number and the last
  // column cycles through 1 to 8: the first link gets 1, the ninth gets 1 again. The length also
  // serves as the travel time in column 7.
  auto add = [&](double a, double b, double len, double kind) {
    ln.push_back(
        {double(ln.size() + 1), a, b, len, 0, 1, len, 2000, kind, 1, double(1 + ln.size() % 8)});
  };
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const double n = j * side + i + 1;
      if (i + 1 < side) add(n, n + 1, 0.5, 1), add(n + 1, n, 0.5, 2);
      if (j + 1 < side) add(n, n + side, 0.5, 1), add(n + side, n, 0.5, 2);
    }
  // The cut comes before the feeders are added, so a zone keeps its links to the grid however
  // small maxLinks is. The result has at most maxLinks + 2 * zones links, still numbered without
  // gaps.
  if (ln.size() > maxLinks) ln.resize(maxLinks);
  for (int z = 0; z < zones; ++z) {
    // The stride 7919 shares no factor with 3600, the node count of a 60 x 60 grid, so 300 zones
    // land on 300 different nodes: zone 0 on node 1, zone 1 on node 720.
    const double at = 1 + double((std::size_t(z) * 7919) % std::size_t(side * side));
    nd[z][1] = 0;
    add(100000 + z, at, 0.1, 3);
    add(at, 100000 + z, 0.1, 4);
  }
  const std::size_t n = nd.size(), m = ln.size();
  // Matrices are stored by column, so row r of column c is at c * rows + r; both fill loops rely
  // on this.
  Value N = Value::zeros(n, 3), L = Value::zeros(m, 11), est = Value::zeros(m, 2);
  std::vector<double> tt(m), flows(m, 600);
  for (std::size_t r = 0; r < n; ++r)
    for (int c = 0; c < 3; ++c) N.setNumAt0(c * n + r, nd[r][c]);
  for (std::size_t r = 0; r < m; ++r) {
    for (int c = 0; c < 11; ++c) L.setNumAt0(c * m + r, ln[r][c]);
    tt[r] = ln[r][6];
    est.setNumAt0(r, double(3 + r % 500));
    // The second column holds the estimated time, within 10 percent of the simulated one, which
    // scatters the graph's points around equality.
    est.setNumAt0(m + r, tt[r] * (1 + 0.1 * std::sin(double(r))));
  }
  std::vector<double> zs;
  for (int z = 0; z < zones; ++z) zs.push_back(100000 + z);
  return Value::record({{"nds", N},
                        {"lnks", L},
                        {"origs", Value::row(zs)},
                        {"destis", Value::col(zs)},
                        {"simresult", Value::record({{"simOD", Value(0)},
                                                     {"simFlows", Value::col(flows)},
                                                     {"simTT", Value::col(tt)},
                                                     {"teletrips", Value()},
                                                     {"estimate", est}})},
                        {"networkdens", Value()}});
}

// The actions are called without a network, so it is placed where they can reach it: in an undo
// object in the main figure's UserData, with the figure's handle in a global. The model is reset
// first, so the figure has to be made afterwards.
void holdWorkspace(const Value& network) {
  gfx::resetModel();
  testkit::registerLayersUpTo<testkit::Layer::Plotting>();
  const gfx::Handle main = gfx::figure({Value("Tag"), Value("PROBEWINTAG")});
  const Value ws = Value::record({{"timeofchange", Value(0)},
                                  {"locked", Value(0)},
                                  {"network", network},
                                  {"siminput", Value()},
                                  {"cntr", Value()},
                                  {"dxf_config", Value()},
                                  {"antennadata", Value()}});
  gfx::set(main, "UserData",
           Value::record({{"currentfilename", Value("")}, {"ud", pelmora::vokundoobj(ws)}}));
  rt::Globals::set("HPROBEMAINWIN", Value(main));
}

void BM_ShowRoute300Zones(benchmark::State& state) {
  // Building the network stays outside the timed loop. The link limit of 1 << 30 is far above the
  // 14,160 grid links, so nothing is cut.
  static const Value net =
      gridNetwork(benchsmoke::size(60, 10), benchsmoke::size(300, 10), 1u << 30);
  holdWorkspace(net);
  for (auto _ : state) pelmora::SIM_showroute({}, {});
  state.counters["pairs"] = 90000;
}
BENCHMARK(BM_ShowRoute300Zones)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ShowLink60000(benchmark::State& state) {
  // A grid of side 124 has 4 * 124 * 123 = 61,008 links; the cut to 59,998 leaves room for the
  // single zone's two feeders, which makes 60,000.
  static const Value net =
      gridNetwork(benchsmoke::size(124, 12), 1, benchsmoke::size(60000 - 2, 200));
  holdWorkspace(net);
  rt::ConsoleCapture quiet;
  for (auto _ : state) pelmora::SIM_showlink({}, {}, 0, 0);
  state.counters["links"] = double(net.field("lnks").rows());
}
BENCHMARK(BM_ShowLink60000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
BENCHMARK_MAIN();
