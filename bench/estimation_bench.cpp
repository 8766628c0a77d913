// Link travel-time estimation and the flow estimate on the trips of the generated national-size
// network (40,600 links, about 20,000 probe trips), matched perfectly: the whole estimateflow,
// its batch update alone with the times of its steps, and the conjugate-gradient solve of the
// same system that the estimation used before, with its error against the batch update.
#include <benchmark/benchmark.h>

#include "bench/estimation_solvers.h"
#include "bench/national_grid.h"
#include "graphics/object.h"
#include "graphics/waiting.h"
#include "probesim/estimation.h"
#include "probesim/records.h"
#include "runtime/console.h"
#include "testdata/assigned_national.h"
#include "testdata/perfect_match.h"

namespace {

using rt::Value;
namespace eb = estimationbench;

const Value& matched() {
  static const Value net = [] {
    gfx::resetModel();
    return assignedkit::matchedNetwork(benchsmoke::nationalGrid(), pelmora::emptysiminput());
  }();
  return net;
}

std::vector<std::size_t> gLinks;
const pelmora::StackedMeasurements& measurements() {
  static const pelmora::StackedMeasurements m =
      pelmora::estimation_measurements(matched(), &gLinks);
  return m;
}

const Eigen::VectorXd& exact() {
  static const Eigen::VectorXd mu = pelmora::batch_kalman_update(measurements(), eb::kPrior);
  return mu;
}

void BM_Estimateflow(benchmark::State& state) {
  const Value& net = matched();
  measurements();
  gfx::resetModel();
  Value e;
  eb::resetPeak();
  for (auto _ : state) {
    e = pelmora::estimateflow(net);
    benchmark::DoNotOptimize(e);
  }
  state.counters["peak_MB"] = eb::peakMB();
  state.counters["links"] = static_cast<double>(e.rows());
  state.counters["measured_links"] = static_cast<double>(gLinks.size());
  state.counters["trips"] = static_cast<double>(net.field("simresult").field("teletrips").numel());
  state.counters["residual"] =
      pelmora::information_residual(measurements(), eb::kPrior, eb::stateOf(e, gLinks));
}

// Argument: the processors the CPU set is narrowed to after the start (0: left as it is).
void BM_BatchUpdate(benchmark::State& state) {
  const pelmora::StackedMeasurements& m = measurements();
  pelmora::BatchUpdateReport r;
  const eb::NarrowedCpuSet cpus(state.range(0) ? static_cast<std::size_t>(state.range(0))
                                               : CPU_SETSIZE);
  eb::resetPeak();
  for (auto _ : state) benchmark::DoNotOptimize(pelmora::batch_kalman_update(m, eb::kPrior, &r));
  state.counters["peak_MB"] = eb::peakMB();
  eb::batchCounters(state, r);
}

void BM_ConjugateGradients(benchmark::State& state) {
  eb::conjugateGradients(state, measurements(), exact());
}

void BM_Correctflow(benchmark::State& state) {
  const Value& net = matched();
  const Value in = pelmora::emptysiminput();
  for (auto _ : state) benchmark::DoNotOptimize(pelmora::correctflow(net, in));
}

BENCHMARK(BM_Estimateflow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchUpdate)
    ->ArgName("cpus")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ConjugateGradients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Correctflow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
