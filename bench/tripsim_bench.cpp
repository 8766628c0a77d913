// The probe trip simulation on a generated national-size assigned network: a 100 x 100 grid of
// road nodes 500 m apart with links both ways (39,600 links) and 500 zones, each with one access
// and one egress link (40,600 links in all), assigned all-or-nothing at free-flow times; the OD
// matrix is scaled so that about 20,000 trips are detected.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/national_grid.h"
#include "network/spttree.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "runtime/random.h"
#include "testdata/assigned_national.h"
#include "testdata/assigned_network.h"

namespace {

using rt::Value;

void BM_Maketrips(benchmark::State& state) {
  const Value& net = benchsmoke::nationalGrid();
  const Value in = pelmora::emptysiminput();
  pelmora::set_network_threads(static_cast<int>(state.range(0)));
  double trips = 0;
  for (auto _ : state) {
    rt::resetRandomGenerators();
    const Value r = pelmora::maketrips(net, in);
    trips = static_cast<double>(r.field("teletrips").numel());
    benchmark::DoNotOptimize(r);
  }
  state.counters["trips"] = trips;
  state.counters["trips_per_s"] = benchmark::Counter(
      trips * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = pelmora::network_threads();
  pelmora::set_network_threads(0);
}
BENCHMARK(BM_Maketrips)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
