// Shortest-path trees with all-or-nothing loading and the user-equilibrium assignment on
// generated grid networks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "bench/smoke.h"
#include "network/netconst.h"
#include "network/spttree.h"
#include "network/ttcompute.h"
#include "network/ue_convex.h"
#include "runtime/console.h"
#include "testdata/lcg.h"

namespace {

// A side x side grid of two-way links with costs from a fixed linear congruential stream, and
// `zones` origins (= destinations) spread evenly over the nodes with a full trip matrix.
struct Grid {
  std::size_t n = 0;
  // Parallel arrays, one entry per directed link, holding 0-based node indices; `cost` below
  // shares the index.
  std::vector<std::int32_t> from, to;
  std::vector<double> cost;
  std::vector<std::int32_t> zones;
  std::vector<double> od;  // zones x zones

  // The costs and then the trips come from one stream, so a change in the number or order of draws
  // changes all the data after it.
  Grid(int side, std::size_t zoneCount) {
    n = static_cast<std::size_t>(side) * side;
    testdata::Lcg lcg(12345);
    auto next = [&] { return lcg.next24(); };
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c) {
        const int u = r * side + c;
        // Each direction of a road draws its own cost, so u to v and v to u usually differ.
        auto add = [&](int v) {
          from.push_back(u);
          to.push_back(v);
          cost.push_back(0.2 + next());
        };
        // The guards drop neighbours beyond the border, which leaves 4 * side * (side - 1) links:
        // 39,600 for side 100.
        if (c + 1 < side) add(u + 1);
        if (c > 0) add(u - 1);
        if (r + 1 < side) add(u + side);
        if (r > 0) add(u - side);
      }
    // The z % side term shifts the zones across the columns. With side 100 and 200 zones the plain
    // step is 50 nodes, which would use just two columns; with the shift zone 1 falls on node 51.
    // Zone 199 gives 9950 + 99 = 10049, which the modulo wraps to node 49.
    for (std::size_t z = 0; z < zoneCount; ++z)
      zones.push_back(static_cast<std::int32_t>((z * n) / zoneCount + (z % side)) %
                      static_cast<std::int32_t>(n));
    od.resize(zoneCount * zoneCount);
    for (auto& t : od) t = 1 + 10 * next();
  }
};

void sptLoading(benchmark::State& state, int side, std::size_t zones) {
  // Kept between calls, because the library calls this function again for each thread count and
  // while it settles the number of iterations. The key is node count and zone count, so in the
  // smoke pass the three captures share one grid.
  static std::vector<std::unique_ptr<Grid>> cache;
  Grid* g = nullptr;
  for (auto& c : cache)
    if (c->n == static_cast<std::size_t>(side) * side && c->zones.size() == zones) g = c.get();
  if (!g) {
    cache.push_back(std::make_unique<Grid>(side, zones));
    g = cache.back().get();
  }
  pelmora::SptNetwork net(g->n, g->from, g->to, g->cost);
  pelmora::SptTrips trips{g->od.data(), zones, g->zones};
  // One cost per node and origin and one flow per link, allocated before the timed loop and reused
  // by each iteration.
  std::vector<double> Cst(g->n * zones), Flows(g->from.size());
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    pelmora::SptOutputs out{nullptr, Cst.data(), Flows.data(), nullptr};
    pelmora::spttreefunc(net, g->zones, &trips, out, threads);
    benchmark::DoNotOptimize(Flows.data());
  }
  state.counters["nodes"] = static_cast<double>(g->n);
  state.counters["links"] = static_cast<double>(g->from.size());
  state.counters["origins"] = static_cast<double>(zones);
}

// Must stay above the registrations: they read it during static initialisation, which follows the
// order of definition in this file.
const int kAll = static_cast<int>(std::thread::hardware_concurrency());

// In the smoke pass every grid is 10 x 10 with 10 zones.
BENCHMARK_CAPTURE(sptLoading, grid100_zones200, benchsmoke::size(100, 10),
                  benchsmoke::size<std::size_t>(200, 10))
    ->Arg(1)
    ->Arg(kAll)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The largest case: 358,800 links, and a cost table of 90,000 x 1,000 doubles, about 720 MB.
BENCHMARK_CAPTURE(sptLoading, grid300_zones1000, benchsmoke::size(300, 10),
                  benchsmoke::size<std::size_t>(1000, 10))
    ->Arg(1)
    ->Arg(kAll)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// About the size of a regional model: 13,000 nodes, 1,800 zones.
BENCHMARK_CAPTURE(sptLoading, grid114_zones1800, benchsmoke::size(114, 10),
                  benchsmoke::size<std::size_t>(1800, 10))
    ->Arg(1)
    ->Arg(kAll)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Ten iterations of the assignment (method "affine") on the 100 x 100 grid with 200 zones,
// times from one speed-flow curve on every road link.
void ueTenIterations(benchmark::State& state) {
  Grid g(benchsmoke::size(100, 10), benchsmoke::size<std::size_t>(200, 10));
  const std::size_t m = g.from.size(), Z = g.zones.size();
  rt::Value nds = rt::Value::zeros(g.n, 3), lnks = rt::Value::zeros(m, 11);
  // Node IDs are 1-based here while Grid counts from 0, hence the + 1 on nodes, link ends and
  // zones.
  for (std::size_t i = 0; i < g.n; ++i) nds.setNumAt0(i, i + 1.0);
  for (std::size_t l = 0; l < m; ++l) {
    const double row[11] = {l + 1.0, g.from[l] + 1.0, g.to[l] + 1.0, g.cost[l], 0, 1, 0, 1500, 1, 1,
                            1};
    // Tables are stored column by column: column k of link l is at k * m + l, so with 39,600 links
    // the cost of the first link (k = 3) is at 118,800.
    for (std::size_t k = 0; k < 11; ++k) lnks.setNumAt0(k * m + l, row[k]);
  }
  rt::Value zones = rt::Value::zeros(Z, 1), OD = rt::Value::zeros(Z, Z);
  for (std::size_t z = 0; z < Z; ++z) zones.setNumAt0(z, g.zones[z] + 1.0);
  for (std::size_t k = 0; k < Z * Z; ++k) OD.setNumAt0(k, g.od[k]);
  rt::Value speedflow = rt::Value::matrix({{1, 0, 100}, {1, 1, 60}, {1, 2, 20}});
  rt::Value speeddat = rt::Value::record({{"C", pelmora::tolvaconstantes()},
                                          {"lnks", lnks},
                                          {"speedflow", speedflow},
                                          {"Speedfactvec", rt::Value()},
                                          {"Delayvec", rt::Value()}});
  rt::Value option = rt::Value::record(
      {{"method", rt::Value("affine")}, {"maxiter", 11}, {"mindg", 0}, {"maxdim", 10}});
  pelmora::SpeedFun f = [](const rt::Value& v, const rt::Value& d) {
    return pelmora::pelvo_ttfun(v, d);
  };
  // `quiet` holds the sink that was active before, not the silent one; it is put back after the
  // loop.
  auto quiet = rt::Console::setSink([](std::string_view) {});
  for (auto _ : state) {
    // `zones` is passed twice, as origins and as destinations.
    auto r = pelmora::ue_convex(option, zones, nds, lnks, zones, OD, rt::Value(), 0, f, speeddat);
    benchmark::DoNotOptimize(r.BestDG);
  }
  rt::Console::setSink(quiet);
}
// One fixed iteration, since each already covers a whole assignment. Real time is reported because
// CPU time by default counts the main thread alone.
BENCHMARK(ueTenIterations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
