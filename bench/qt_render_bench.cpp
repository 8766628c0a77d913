// One frame of a network drawn as a NaN-broken line: the whole network in view and a zoomed
// view that culls most segments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/offscreen_app.h"
#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "graphics/qt/render.h"
#include "graphics/register.h"
#include "plotting/redisplay.h"
#include "plotting/shownet.h"
#include "testdata/lcg.h"
#include "testdata/netplot_window.h"

namespace {

using benchqt::app;

// A figure with n segments between points on a 1000 x 1000 grid, as x1 x2 NaN triples.
gfx::Handle network(std::size_t n, double view) {
  app();
  gfx::resetModel();
  gfx::registerGraphicsFunctions();
  std::vector<double> x(3 * n), y(3 * n);
  testdata::Lcg lcg(12345);
  auto rnd = [&] { return lcg.next53(); };
  for (std::size_t i = 0; i < n; ++i) {
    const double x0 = rnd() * 1000, y0 = rnd() * 1000;
    x[3 * i] = x0;
    y[3 * i] = y0;
    x[3 * i + 1] = x0 + (rnd() - 0.5) * 20;
    y[3 * i + 1] = y0 + (rnd() - 0.5) * 20;
    x[3 * i + 2] = y[3 * i + 2] = std::nan("");
  }
  using rt::Value;
  const gfx::Handle fig =
      gfx::figure({Value("Units"), Value("pixels"), Value("Position"), Value::row({1, 1, 800, 600}),
                   Value("Visible"), Value("off")});
  const gfx::Handle ax = gfx::axes({Value("Parent"), Value(fig), Value("XLim"),
                                    Value::row({0, view}), Value("YLim"), Value::row({0, view})});
  gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row(std::span<const double>(x)),
             Value("YData"), Value::row(std::span<const double>(y))});
  return fig;
}

void BM_RenderFrame(benchmark::State& state) {
  const gfx::Handle fig = network(std::size_t(state.range(0)), 1000);
  for (auto _ : state) benchmark::DoNotOptimize(gfx::qt::renderFigure(fig));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderFrame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RenderZoomedFrame(benchmark::State& state) {
  const gfx::Handle fig = network(std::size_t(state.range(0)), 100);
  for (auto _ : state) benchmark::DoNotOptimize(gfx::qt::renderFigure(fig));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderZoomedFrame)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// A generated network: nodes on a grid over 1000 x 1000, links between random grid neighbours,
// every tenth link with a loop number; the first `zones` nodes are origins and destinations.
struct Net {
  rt::Value nds, lnks, origs, destis;
};

Net generatedNetwork(std::size_t nodes, std::size_t links, std::size_t zones) {
  const std::size_t side = std::size_t(std::ceil(std::sqrt(double(nodes))));
  const double step = 1000.0 / double(side);
  Net net;
  net.nds = rt::Value::zeros(nodes, 3);
  double* nd = net.nds.mutableData<double>();
  for (std::size_t r = 0; r < nodes; ++r) {
    nd[r] = double(r + 1);
    nd[r + nodes] = double(r % side) * step;
    nd[r + 2 * nodes] = double(r / side) * step;
  }
  net.lnks = rt::Value::zeros(links, 5);
  double* ld = net.lnks.mutableData<double>();
  std::uint64_t s = 777;
  for (std::size_t k = 0; k < links; ++k) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    std::size_t a = std::size_t(s >> 33) % nodes;
    std::size_t b = (s >> 20) & 1 ? a + 1 : a + side;
    if (b >= nodes) b = a > 0 ? a - 1 : 1;
    ld[k] = double(k + 1);
    ld[k + links] = double(a + 1);
    ld[k + 2 * links] = double(b + 1);
    ld[k + 3 * links] = step / 1000;
    ld[k + 4 * links] = k % 10 == 0 ? double(k / 10 + 1) : 0;
  }
  std::vector<double> z(zones);
  for (std::size_t i = 0; i < zones; ++i) z[i] = double(i + 1);
  net.origs = rt::Value::col(z);
  net.destis = rt::Value::col(z);
  return net;
}

gfx::Handle mapFigure() {
  using rt::Value;
  return gfx::figure({Value("Units"), Value("pixels"), Value("Position"),
                      Value::row({1, 1, 800, 600}), Value("Visible"), Value("off")});
}

// shownet of 300,000 links, 100,000 nodes and 1,000 zones, then one frame.
void BM_ShownetAndFrame(benchmark::State& state) {
  app();
  gfx::resetModel();
  gfx::registerGraphicsFunctions();
  const Net net = generatedNetwork(100000, std::size_t(state.range(0)), 1000);
  const gfx::Handle fig = mapFigure();
  gfx::axes({rt::Value("Parent"), rt::Value(fig), rt::Value("XLim"), rt::Value::row({0, 1000}),
             rt::Value("YLim"), rt::Value::row({0, 1000})});
  for (auto _ : state) {
    pelmora::shownet(net.nds, net.lnks, net.origs, net.destis);
    benchmark::DoNotOptimize(gfx::qt::renderFigure(fig));
  }
}
BENCHMARK(BM_ShownetAndFrame)->Arg(300000)->Unit(benchmark::kMillisecond);

// The two halves apart: building the four objects, and the frame of what they draw.
void BM_ShownetOnly(benchmark::State& state) {
  app();
  gfx::resetModel();
  gfx::registerGraphicsFunctions();
  const Net net = generatedNetwork(100000, std::size_t(state.range(0)), 1000);
  const gfx::Handle fig = mapFigure();
  gfx::axes({rt::Value("Parent"), rt::Value(fig), rt::Value("XLim"), rt::Value::row({0, 1000}),
             rt::Value("YLim"), rt::Value::row({0, 1000})});
  for (auto _ : state) pelmora::shownet(net.nds, net.lnks, net.origs, net.destis);
}
BENCHMARK(BM_ShownetOnly)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_ShownetFrameOnly(benchmark::State& state) {
  app();
  gfx::resetModel();
  gfx::registerGraphicsFunctions();
  const Net net = generatedNetwork(100000, std::size_t(state.range(0)), 1000);
  const gfx::Handle fig = mapFigure();
  gfx::axes({rt::Value("Parent"), rt::Value(fig), rt::Value("XLim"), rt::Value::row({0, 1000}),
             rt::Value("YLim"), rt::Value::row({0, 1000})});
  pelmora::shownet(net.nds, net.lnks, net.origs, net.destis);
  for (auto _ : state) benchmark::DoNotOptimize(gfx::qt::renderFigure(fig));
}
BENCHMARK(BM_ShownetFrameOnly)->Arg(300000)->Unit(benchmark::kMillisecond);

// The pass over the whole "Map" menu of a network plot window over a generated network.
void BM_RedisplayMapCurrent(benchmark::State& state) {
  app();
  gfx::resetModel();
  gfx::registerGraphicsFunctions();
  const std::size_t links = std::size_t(state.range(0));
  const bool grouped = state.range(1) != 0;
  const Net net = generatedNetwork(links / 3, links, 100);
  netplot::Options o;
  o.bars = false;
  o.vectorizelink = grouped ? 1 : 0;
  const netplot::Window w = netplot::build(o);
  rt::Value rec = w.record();
  rt::Value X = rt::Value::zeros(2, links), Y = rt::Value::zeros(2, links),
            N = rt::Value::zeros(2, links);
  const double* nd = net.nds.data<double>();
  const double* ld = net.lnks.data<double>();
  const std::size_t n = net.nds.rows();
  for (std::size_t k = 0; k < links; ++k) {
    const std::size_t a = std::size_t(ld[k + links]) - 1, b = std::size_t(ld[k + 2 * links]) - 1;
    X.setNumAt0(2 * k, nd[a + n]);
    X.setNumAt0(2 * k + 1, nd[b + n]);
    Y.setNumAt0(2 * k, nd[a + 2 * n]);
    Y.setNumAt0(2 * k + 1, nd[b + 2 * n]);
    const double dx = nd[b + n] - nd[a + n], dy = nd[b + 2 * n] - nd[a + 2 * n];
    const double len = std::hypot(dx, dy);
    N.setNumAt0(2 * k, dy / len);
    N.setNumAt0(2 * k + 1, -dx / len);
  }
  for (const char* f : {"nds", "lnks", "origs", "destis"}) rec.setField(f, rt::Value());
  rec.setField("nds", net.nds);
  rec.setField("lnks", net.lnks);
  rec.setField("origs", net.origs);
  rec.setField("destis", net.destis);
  rec.setField("Xcoord", X);
  rec.setField("Ycoord", Y);
  rec.setField("normals", N);
  rec.setField("maxdist", rt::Value(1414));
  w.setRecord(rec);
  gfx::set(w.ax, "XLim", rt::Value::row({0, 1000}));
  gfx::set(w.ax, "YLim", rt::Value::row({0, 1000}));
  for (auto _ : state) netplot::drawAll(w);
}
BENCHMARK(BM_RedisplayMapCurrent)
    ->Args({300000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
