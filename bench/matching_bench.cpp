// Map matching of about 20,000 simulated probe trips with each of the three detection methods on
// a generated assigned network, with the dense link-to-link map and with the bounded table side by
// side: a 52 x 52 grid of road nodes 500 m apart with links both ways and
// 100 zones with one access and one egress link each (10,808 links, under the default size
// limit of the dense link-to-link map, 12,000 links), assigned all-or-nothing at free-flow times;
// the OD matrix is scaled so that about 20,000 trips are seen in a call. Antennas every 3 km with
// three sectors and rings of 500 m. The time includes the preparation of each run (link times,
// link-to-link map, and for the sector methods the network-wide candidate points and cells).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench/point_matcher_run.h"
#include "bench/smoke.h"
#include "graphics/object.h"
#include "network/netconst.h"
#include "network/renumber.h"
#include "network/spttree.h"
#include "network/ttcompute.h"
#include "probesim/matching.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "runtime/console.h"
#include "runtime/random.h"
#include "testdata/assigned_national.h"
#include "testdata/assigned_network.h"

namespace {

using rt::Value;

// In the smoke pass a 12 x 12 grid with 10 zones and about 150 trips.
const int kSide = benchsmoke::size(52, 12), kZones = benchsmoke::size(100, 10);
constexpr double kSpacing = 500;

const Value& simulated() {
  static const Value net = [] {
    Value net = assignedkit::generatedGrid(kSide, kZones, kSpacing, benchsmoke::size(20000, 150));
    rt::Console::setSink([](std::string_view) {});
    rt::resetRandomGenerators();
    net.setField("simresult", pelmora::maketrips(net, pelmora::emptysiminput()));
    return net;
  }();
  return net;
}

Value antennas() {
  std::vector<std::vector<double>> rows;
  Value a = Value::zeros(81, 6);
  std::size_t k = 0;
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c, ++k) {
      const double row[6] = {1500.0 + 3000 * c, 1500.0 + 3000 * r, 3, 0, 500, 6};
      for (std::size_t j = 0; j < 6; ++j) a.setNumAt0(j * 81 + k, row[j]);
    }
  return a;
}

// Arguments: the method, and the form of the link-to-link map (0 dense, 1 bounded), forced.
void BM_Matchtrips(benchmark::State& state) {
  const char* methods[] = {"point_based", "area_based", "area_approx"};
  const pelmora::LinkMapForm previous = pelmora::link_map_form();
  pelmora::set_link_map_form(state.range(1) ? pelmora::LinkMapForm::Bounded
                                            : pelmora::LinkMapForm::Dense);
  const Value& net = simulated();
  Value opt = pelmora::emptysiminput();
  opt.setField("detectmethod", Value(methods[state.range(0)]));
  const Value ant = antennas();
  rt::Console::setSink([](std::string_view) {});
  double trips = 0, matched = 0, checksum = 0;
  for (auto _ : state) {
    const Value r = pelmora::matchtrips(net, opt, ant);
    trips = static_cast<double>(r.numel());
    matched = 0;
    checksum = 0;
    for (std::size_t t = 1; t <= r.numel(); ++t) {
      const Value xy = r.field("xy_match", t);
      matched += !xy.isEmpty();
      // A fingerprint of the results, equal for the two forms when their matches are.
      for (std::size_t i = 0; i < xy.numel(); ++i) checksum += xy.numAt0(i) * (1 + (i % 7));
      for (double l : r.field("R", t).toDoubles()) checksum += l;
    }
    benchmark::DoNotOptimize(r);
  }
  pelmora::set_link_map_form(previous);
  char fingerprint[48];
  std::snprintf(fingerprint, sizeof fingerprint, " fingerprint %.17g", checksum);
  state.SetLabel(std::string(methods[state.range(0)]) + (state.range(1) ? " bounded" : " dense") +
                 fingerprint);
  state.counters["checksum"] = checksum;
  state.counters["trips"] = trips;
  state.counters["matched"] = matched;
  state.counters["trips_per_s"] = benchmark::Counter(
      trips * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = pelmora::network_threads();
}
BENCHMARK(BM_Matchtrips)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The point matcher of one trip on one thread with the bounded table over the prepared network
// (renumbered tables, link times, the table at the default poll period; not timed): every trip
// whose reports spread at least `minrange` (argument 0), or the first 300 of them (a short run
// to count instructions with callgrind), with the reports matched per second and a fingerprint
// of the matches in the label (all digits, to compare two builds).
void BM_PointMatcherOneThread(benchmark::State& state) {
  const Value& net = simulated();
  rt::Console::setSink([](std::string_view) {});
  const std::size_t first = static_cast<std::size_t>(state.range(0));
  matchingbench::PointMatcherRun run(net, first ? first : static_cast<std::size_t>(-1));
  matchingbench::PointMatcherRun::Result r;
  for (auto _ : state) r = run.matchAll();
  run.count(state, r);
  char label[64];
  std::snprintf(label, sizeof label, "fingerprint %.17g", r.checksum);
  state.SetLabel(label);
}
BENCHMARK(BM_PointMatcherOneThread)
    ->Arg(0)
    ->Arg(300)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
