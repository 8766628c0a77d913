// Road density over generated grid networks: the whole-network search against the grid index,
// and the path-map kernel.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "bench/smoke.h"
#include "network/linkclass.h"
#include "network/netconst.h"
#include "network/sptas.h"
#include "network/spttree.h"
#include "runtime/random.h"

namespace {

// A k x k lattice of nodes 700 m apart, jittered by up to 200 m, with a link each way between
// horizontal and vertical neighbours: 4 k (k - 1) links.
struct Grid {
  rt::Value nds, lnks;
};

Grid grid(std::size_t k) {
  rt::UniformGenerator rnd(42);
  const std::size_t n = k * k;
  Grid g;
  g.nds = rt::Value::zeros(n, pelmora::NDSY);
  std::vector<double> x(n), y(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = 700.0 * static_cast<double>(i % k) + 400 * (rnd.next() - 0.5);
    y[i] = 700.0 * static_cast<double>(i / k) + 400 * (rnd.next() - 0.5);
    g.nds.setNumAt0(pelmora::colStart(pelmora::NDSID, n) + i, static_cast<double>(i + 1));
    g.nds.setNumAt0(pelmora::colStart(pelmora::NDSX, n) + i, x[i]);
    g.nds.setNumAt0(pelmora::colStart(pelmora::NDSY, n) + i, y[i]);
  }
  std::vector<std::array<double, 3>> l;
  const auto add = [&](std::size_t a, std::size_t b) {
    const double len = std::hypot(x[a] - x[b], y[a] - y[b]) / 1000;
    l.push_back({double(a + 1), double(b + 1), len});
    l.push_back({double(b + 1), double(a + 1), len});
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (i % k + 1 < k) add(i, i + 1);
    if (i / k + 1 < k) add(i, i + k);
  }
  const std::size_t m = l.size();
  g.lnks = rt::Value::zeros(m, 4);
  for (std::size_t e = 0; e < m; ++e) {
    g.lnks.setNumAt0(e, static_cast<double>(e + 1));
    for (std::size_t c = 0; c < 3; ++c) g.lnks.setNumAt0((c + 1) * m + e, l[e][c]);
  }
  return g;
}

void densityBench(benchmark::State& state, pelmora::DensitySearch how) {
  const Grid g = grid(static_cast<std::size_t>(state.range(0)));
  pelmora::set_network_threads(static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(pelmora::road_density(g.nds, g.lnks, how));
  state.counters["links"] = static_cast<double>(g.lnks.rows());
}

void BM_RoadDensityBruteForce(benchmark::State& state) {
  densityBench(state, pelmora::DensitySearch::BruteForce);
}
void BM_RoadDensityIndexed(benchmark::State& state) {
  densityBench(state, pelmora::DensitySearch::Indexed);
}

// Arguments: k (51: 10200 links; 113: 50624 links; 11 in the smoke pass), threads (0: one per
// hardware thread).
BENCHMARK(BM_RoadDensityBruteForce)
    ->Args({benchsmoke::size(51, 11), 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RoadDensityIndexed)
    ->ArgsProduct({{benchsmoke::size(51, 11), benchsmoke::size(113, 11)}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Shortest paths with the map from 20 origins to 20 destinations on the 10200-link grid.
void BM_SptasMap(benchmark::State& state) {
  const Grid g = grid(51);
  std::vector<double> o, d;
  for (int i = 0; i < 20; ++i) o.push_back(1 + 37 * i), d.push_back(2601 - 41 * i);
  const rt::Value origs = rt::Value::row(std::span<const double>(o));
  const rt::Value destis = rt::Value::row(std::span<const double>(d));
  for (auto _ : state) benchmark::DoNotOptimize(pelmora::sptas(origs, g.nds, g.lnks, destis));
}
BENCHMARK(BM_SptasMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
