// The origin-tree kernels and one calibration iteration on the generated national-size assigned
// network (40,600 links, 500 zones).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/national_grid.h"
#include "graphics/object.h"
#include "graphics/waiting.h"
#include "network/netconst.h"
#include "network/odcost.h"
#include "network/spttree.h"
#include "network/ttcompute.h"
#include "probesim/calibration.h"
#include "probesim/origintree.h"
#include "runtime/console.h"
#include "testdata/assigned_national.h"

namespace {

using rt::Value;

// The national network's origin trees, with the link times and node costs the calibration reads.
struct Assigned {
  Value nds, lnks, origs, destis, OD, vols, factors, BW, ue, tt, cst;

  // The order matters: the link times need the tables read first, and the node costs need the link
  // times.
  Assigned() {
    const Value& net = benchsmoke::nationalGrid();
    nds = net.field("nds");
    lnks = net.field("lnks");
    origs = net.field("origs");
    destis = net.field("destis");
    OD = net.field("OD");
    vols = net.field("ue_Origvolumes");
    factors = net.field("ue_Origfactors");
    BW = net.field("BWlinks");
    ue = net.field("ue_volumes");
    const std::size_t L = lnks.rows();
    tt = pelmora::ttcompute(pelmora::tolvaconstantes(), lnks, net.field("speedflow"),
                            Value::zeros(L, 1))
             .at(0);
    // The computed times go into this table, which only spttree receives; the benchmarks pass
    // `lnks`.
    Value cost = lnks;
    double* c = cost.mutableData<double>();
    for (std::size_t l = 0; l < L; ++l)
      c[pelmora::colStart(pelmora::RTECOST, L) + l] = tt.numAt0(l);
    // Runs after the loop has filled the RTECOST column, so the costs rest on the same times as
    // `tt`; the second result is kept.
    cst = pelmora::spttree({origs, nds, cost}, 2).at(1);
  }
};

// Built at the first call and shared by the three benchmarks. Each calls it ahead of its timed
// loop, so the set-up is not measured.
Assigned& network() {
  static Assigned a;
  return a;
}

void BM_Hb2flows(benchmark::State& state) {
  Assigned& a = network();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        pelmora::hb2flows(a.origs, a.nds, a.lnks, a.destis, a.OD, a.factors, a.BW));
}

void BM_Normflows(benchmark::State& state) {
  Assigned& a = network();
  for (auto _ : state) benchmark::DoNotOptimize(pelmora::normflows(a.nds, a.lnks, a.vols));
}

// The graphics model is reset and the clock fixed once, before the loop, so iterations share that
// state. The console capture lasts until the function returns, and the fixed clock is removed
// after the loop.
void BM_CalibrationIteration(benchmark::State& state) {
  Assigned& a = network();
  gfx::resetModel();
  gfx::setClock(std::make_shared<gfx::FixedClock>());
  rt::ConsoleCapture quiet;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        pelmora::cmp_origflows(1, a.origs, a.nds, a.lnks, a.destis, a.OD, a.ue, a.tt, a.cst));
  gfx::setClock(nullptr);
}

// No iteration count is set here, so the library repeats each kernel until its timing is long
// enough.
BENCHMARK(BM_Hb2flows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Normflows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CalibrationIteration)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
