// The network plot at the size the main map must handle: plot_net of a 100,000-link grid
// drawn as a few link lines (vectorizelink 1) with three flow columns of stacked bars, and one
// zoom-out of that plot, whose scale command func_shiftlnk moves every link sideways.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/events.h"
#include "graphics/object.h"
#include "graphics/register.h"
#include "network/register.h"
#include "network/shiftlnk.h"
#include "plotting/plot_net.h"
#include "plotting/register.h"
#include "runtime/console.h"
#include "runtime/registry.h"
#include "testdata/layers.h"
#include "testdata/map_grid.h"

namespace {

using gfx::Handle;
using rt::Value;

constexpr int kSide = 160;  // 160 by 160 nodes: 101,760 links each way, the first 100,000 kept
constexpr std::size_t kLinks = 100000;

struct Grid {
  Value nds, lnks, flows, colours;
};

const Grid& grid() {
  static const Grid g = [] {
    const auto ends = testdata::gridLinkEnds(kSide, kLinks);
    std::vector<double> lk(5 * kLinks, 0), fl(3 * kLinks);
    for (std::size_t k = 0; k < kLinks; ++k) {
      lk[k] = double(k + 1);
      lk[kLinks + k] = ends[k].first;
      lk[2 * kLinks + k] = ends[k].second;
      lk[3 * kLinks + k] = 0.1;
      for (std::size_t c = 0; c < 3; ++c) fl[c * kLinks + k] = double((k * (c + 3)) % 7);
    }
    return Grid{testdata::gridNodes(kSide), Value::matrix(kLinks, 5, lk),
                Value::matrix(kLinks, 3, fl), Value::matrix({{1, 0, 0}, {0, 0.6, 0}, {0, 0, 1}})};
  }();
  return g;
}

// The plotting names and the network's scale command of the plot windows.
void registerNames() {
  testkit::registerLayersUpTo<testkit::Layer::Plotting>();
}

void plot() {
  const Grid& g = grid();
  gfx::figure({Value("Units"), Value("pixels"), Value("Position"), Value::row({0, 0, 1200, 900})});
  pelmora::plot_net(
      {g.nds, g.lnks, g.flows, g.colours, Value::record({{"vectorizelink", Value(1)}})});
}

void BM_PlotNetGrid(benchmark::State& st) {
  rt::ConsoleCapture quiet;
  grid();
  for (auto _ : st) {
    st.PauseTiming();
    gfx::resetModel();
    registerNames();
    st.ResumeTiming();
    plot();
  }
  st.SetItemsProcessed(st.iterations() * kLinks);
}
BENCHMARK(BM_PlotNetGrid)->Unit(benchmark::kMillisecond);

void BM_ZoomOutWithLinkShift(benchmark::State& st) {
  rt::ConsoleCapture quiet;
  gfx::resetModel();
  registerNames();
  plot();
  const Handle item = gfx::findMenu(gfx::gcf(), {"View", "Zoom out (20%)"});
  for (auto _ : st) gfx::chooseMenu(item);
  st.SetItemsProcessed(st.iterations() * kLinks);
}
BENCHMARK(BM_ZoomOutWithLinkShift)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
