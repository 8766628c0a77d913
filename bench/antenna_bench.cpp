// The sector overlay of the main window's antenna display on the national grid (100 x 100 road
// nodes 500 m apart, 40,600 links) with 500 antennas: the selected ring sector reaches over the
// whole network, so every link gives candidate points up to the 500,000-point budget and each
// point is assigned its nearest antenna, ring and sector.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "backgroundmap/antennas/antenna_geometry.h"
#include "bench/national_grid.h"
#include "graphics/object.h"
#include "graphics/register.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/panels/antennas.h"
#include "probesim/matching.h"
#include "probesim/records.h"
#include "runtime/console.h"
#include "testdata/assigned_national.h"
#include "testdata/lcg.h"

namespace {

using rt::Value;

// 500 antennas: a 25 x 20 lattice over the 50 x 50 km grid with three sectors, rings of 500 m,
// ten of them; the first, in the middle, has one ring of 36 km that covers all.
Value antennas() {
  std::vector<double> d(500 * 6);
  auto set = [&](int k, std::initializer_list<double> row) {
    int c = 0;
    for (double v : row) d[c++ * 500 + k] = v;
  };
  int k = 0;
  for (int i = 0; i < 25; ++i)
    for (int j = 0; j < 20; ++j, ++k)
      set(k, {1000.0 + 2000 * i, 1250.0 + 2500 * j, 3, 30.0 * ((i + j) % 4), 500, 10});
  set(0, {24750, 24750, 3, 0, 36000, 1});
  return Value::matrix(500, 6, d);
}

struct Scene {
  pelmora::RefreshContext c;
  double candidates = 0;  // the points of every link, all of which touch the ring's square
};

Scene& scene() {
  static Scene s = [] {
    Scene sc;
    gfx::resetModel();
    gfx::registerGraphicsFunctions();
    const gfx::Handle fig = gfx::figure({Value("Tag"), Value("PROBEWINTAG")});
    const gfx::Handle ax = gfx::axes({Value("Parent"), Value(fig), Value("Tag"), Value("KAART")});
    const gfx::Handle list =
        gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("listbox"), Value("Max"),
                        Value(1), Value("Tag"), Value("sectorantenna")});
    // Ring 1, sector 1 of the first antenna.
    gfx::set(list, "UserData", Value::row({1, 1, 1}));
    gfx::set(list, "String", Value::cellstr({"TID= 1 SECTOR= 1"}));
    gfx::set(list, "Value", Value(1.0));
    Value si = pelmora::emptysiminput();
    si.setField("maxgap", Value(40.0));
    sc.c.HWIN = fig;
    sc.c.hax = ax;
    sc.c.opt = Value::record({{"antennashow", Value(1.0)}});
    sc.c.upd = Value::record({});
    sc.c.udnew = Value::record(
        {{"network", benchsmoke::nationalGrid()}, {"siminput", si}, {"antennadata", antennas()}});
    const Value& net = benchsmoke::nationalGrid();
    const Value lnks = net.field("lnks");
    std::vector<double> len(lnks.rows());
    for (std::size_t k = 0; k < len.size(); ++k) len[k] = 1000 * lnks.numAt0(3 * len.size() + k);
    const auto previous = rt::Console::setSink([](std::string_view) {});
    sc.candidates = double(pelmora::derive_pnts(net.field("nds"), lnks, Value::col(len),
                                                Value::col(len), 40, Value(), INFINITY, 500000)
                               .rows());
    rt::Console::setSink(previous);
    return sc;
  }();
  return s;
}

void BM_AntennaSectorOverlay(benchmark::State& state) {
  Scene& s = scene();
  const auto previous = rt::Console::setSink([](std::string_view) {});
  double marked = 0;
  for (auto _ : state) {
    pelmora::drawAntennaSector(s.c);
    state.PauseTiming();
    marked = 0;
    for (gfx::Handle h : gfx::findByTag("ant_indic", s.c.HWIN, true))
      if (gfx::get(h, "Marker").toString() == "x") marked = double(gfx::get(h, "XData").numel());
    state.ResumeTiming();
  }
  rt::Console::setSink(previous);
  state.counters["candidate_points"] = s.candidates;
  state.counters["marked_points"] = marked;
}
BENCHMARK(BM_AntennaSectorOverlay)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The antenna refresh block (lists and map) with N antennas at random over the national grid's
// 50 x 50 km (the block reads the antenna table only), three sectors each, rings of 500 m, ten of
// them, in a 1600 x 1000 window whose map shows the whole grid: every antenna is visible, so the
// map holds N markers, 10 N rings and 3 N sector boundaries.
void BM_AntennaRefresh(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  gfx::resetModel();
  gfx::registerGraphicsFunctions();
  const gfx::Handle fig =
      gfx::figure({Value("Tag"), Value("PROBEWINTAG"), Value("Units"), Value("pixels"),
                   Value("Position"), Value::row({0, 0, 1600, 1000})});
  const gfx::Handle ax =
      gfx::axes({Value("Parent"), Value(fig), Value("Tag"), Value("KAART"), Value("XLim"),
                 Value::row({0, 50000}), Value("YLim"), Value::row({0, 50000})});
  const gfx::Handle list =
      gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("listbox"), Value("Max"),
                      Value(2), Value("Tag"), Value("listantenna")});
  gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("listbox"), Value("Max"),
                  Value(1), Value("Tag"), Value("sectorantenna")});
  gfx::set(list, "Value", Value(1.0));
  testdata::Lcg r(11);
  std::vector<double> d(static_cast<std::size_t>(N) * 6);
  for (int k = 0; k < N; ++k) {
    const double row[6] = {50000 * r.next53(), 50000 * r.next53(), 3, 30.0 * (k % 4), 500, 10};
    for (int c = 0; c < 6; ++c) d[static_cast<std::size_t>(c) * N + k] = row[c];
  }
  pelmora::RefreshContext c;
  c.HWIN = fig;
  c.hax = ax;
  c.opt = Value::record({{"antennashow", Value(1.0)}});
  c.upd = Value::record({{"antenna", Value(1.0)}});
  c.udnew = Value::record(
      {{"siminput", pelmora::emptysiminput()}, {"antennadata", Value::matrix(N, 6, d)}});
  const auto previous = rt::Console::setSink([](std::string_view) {});
  const pelmora::RefreshBody block = [] {
    for (const auto& e : pelmora::refreshTable())
      if (e.part == "antenna") return e.body;
    return pelmora::RefreshBody();
  }();
  double objects = 0, vertices = 0;
  for (auto _ : state) {
    block(c);
    state.PauseTiming();
    const auto drawn = gfx::findByTag("antenna", fig, true);
    objects = double(drawn.size());
    vertices = 0;
    for (gfx::Handle h : drawn)
      if (gfx::typeOf(h) == gfx::Type::Line) vertices += double(gfx::get(h, "XData").numel());
    state.ResumeTiming();
  }
  rt::Console::setSink(previous);
  state.counters["objects"] = objects;
  state.counters["line_vertices"] = vertices;
}
BENCHMARK(BM_AntennaRefresh)
    ->Arg(1000)
    ->Apply([](benchmark::internal::Benchmark* b) {
      if (!benchsmoke::on()) b->Arg(20000)->Arg(100000);
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The nearest-antenna cells alone: 500,000 positions over the grid, 500 or 2,000 antennas,
// through the grid of antennas and by the scan of every antenna.
template <bool scan>
void BM_Xy2antenna(benchmark::State& state) {
  const int A = static_cast<int>(state.range(0));
  testdata::Lcg r(7);
  Eigen::MatrixXd xy(500000, 2), ant(A, 6);
  for (Eigen::Index i = 0; i < xy.rows(); ++i)
    xy(i, 0) = 50000 * r.next53(), xy(i, 1) = 50000 * r.next53();
  for (int k = 0; k < A; ++k) ant.row(k) << 50000 * r.next53(), 50000 * r.next53(), 3, 0, 500, 10;
  for (auto _ : state)
    benchmark::DoNotOptimize(scan ? pelmora::xy2antennaScan(xy, ant)
                                  : pelmora::xy2antenna(xy, ant));
}
BENCHMARK(BM_Xy2antenna<false>)
    ->Name("BM_Xy2antenna")
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xy2antenna<true>)
    ->Name("BM_Xy2antennaScan")
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
