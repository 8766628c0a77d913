// The extraction's computation (the polygon cut with its derived assignment, the link times and
// the flow-weighted OD costs) on the generated national-size assigned network (100 x 100 grid
// 500 m apart, 40,600 links, 500 zones) with a square contour around a tenth of its area.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "bench/national_grid.h"
#include "graphics/waiting.h"
#include "probesim/extract.h"
#include "testdata/assigned_national.h"

namespace {

using rt::Value;

void BM_ExtractTenth(benchmark::State& state) {
  // The generated network was never imported, so it has no import options to carry over.
  Value net = benchsmoke::nationalGrid();
  net.setField("Option", Value());
  // The grid spans 0..49,500 m both ways (9,500 m in the smoke pass); a centred square of a
  // tenth of that area.
  double extent = 0;
  const Value& nds = net.field("nds");
  for (std::size_t i = 0; i < nds.rows(); ++i)
    extent = std::max(extent, nds.numAt0(nds.rows() + i));
  const double side = extent * std::sqrt(0.1), x0 = (extent - side) / 2, x1 = x0 + side;
  const Value xdata = Value::col({x0, x1, x1, x0, x0}), ydata = Value::col({x0, x0, x1, x1, x0});
  // A clock that stands still keeps the cut's delayed progress window away.
  gfx::setClock(std::make_shared<gfx::FixedClock>());
  double links = 0, origins = 0;
  for (auto _ : state) {
    const Value cut = pelmora::extract_network(net, xdata, ydata);
    links = static_cast<double>(cut.field("lnks").rows());
    origins = static_cast<double>(cut.field("origs").numel());
    benchmark::DoNotOptimize(links);
  }
  gfx::setClock(nullptr);
  state.counters["links"] = links;
  state.counters["origins"] = origins;
}

}  // namespace

BENCHMARK(BM_ExtractTenth)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
