// Convergence of the user-equilibrium assignment: time and iterations to relative gaps 1e-3 ...
// 1e-6 on generated lattice networks with a speed-flow table of 100,000 rows, methods "affine" and
// "convex", on one thread and on all, at two loads. The argument `rebuild` 0 gives the travel-time
// function as the assignment receives it (its model of the table kept between calls); 1 builds the
// model anew at every call, as before, for the share of the travel-time function side by side. The
// counters `refused` and `dim_cuts` count the combinations refused as no flow of the trips and
// the dimension cuts of the line search, `delay_ratio` the total travel time of the result over
// its total at free-flow times and `over_capacity` the share of links loaded beyond capacity;
// `feas_tests` and `feas_share` count the exact feasibility tests of the combinations and their
// share of the run's time, `feas_keep_share` the share of keeping the volumes per origin that they
// read, `peak_MB` the process's peak resident size (one case per process for
// a figure of its own); UE_BENCH_LOG names a file for the log of the last run, UE_BENCH_SEED
// another seed of the generated networks (4242 unless set), for the spread of the iteration counts
// over networks. ueTreeCall times one tree call of an iteration on one thread and on teams of
// workers.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/smoke.h"
#include "network/netconst.h"
#include "network/spttree.h"
#include "network/ttcompute.h"
#include "network/ue_convex.h"
#include "runtime/console.h"
#include "runtime/parallel.h"
#include "testdata/lcg.h"

namespace {

using rt::Value;

double peakMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct UeNet {
  Value nds, lnks, zones, OD, speeddat;
};

struct Lattice {
  std::vector<std::int32_t> from, to;
  std::vector<double> len;
};

// A side x side lattice of nodes joined by `links` / 2 two-way roads between neighbours: a random
// spanning tree, then random further neighbours, like a road network with many nodes of degree
// two and a few of degree four.
Lattice makeLattice(int side, std::size_t links, testdata::Lcg& lcg) {
  const std::size_t n = static_cast<std::size_t>(side) * side;
  std::vector<std::pair<int, int>> edges;
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const int u = r * side + c;
      if (c + 1 < side) edges.emplace_back(u, u + 1);
      if (r + 1 < side) edges.emplace_back(u, u + side);
    }
  for (std::size_t i = edges.size(); i > 1; --i)
    std::swap(edges[i - 1], edges[static_cast<std::size_t>(lcg.next53() * i)]);
  std::vector<int> parent(n);
  for (std::size_t i = 0; i < n; ++i) parent[i] = static_cast<int>(i);
  auto root = [&](int v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  std::vector<char> used(edges.size(), 0);
  std::size_t kept = 0;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    const int a = root(edges[e].first), b = root(edges[e].second);
    if (a == b) continue;
    parent[a] = b;
    used[e] = 1;
    ++kept;
  }
  for (std::size_t e = 0; e < edges.size() && 2 * kept < links; ++e)
    if (!used[e]) {
      used[e] = 1;
      ++kept;
    }
  Lattice g;
  auto& from = g.from;
  auto& to = g.to;
  auto& len = g.len;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    if (!used[e]) continue;
    const double l = 0.3 + lcg.next24();
    for (int dir = 0; dir < 2; ++dir) {
      from.push_back(dir ? edges[e].second : edges[e].first);
      to.push_back(dir ? edges[e].first : edges[e].second);
      len.push_back(l);
    }
  }
  return g;
}

// The lattice with `Z` zones at spread nodes and a full trip matrix, and 1,000 speed-flow classes
// of 100 points each (free speeds 40 to 120 km/h, speed falling as 1 / (1 + 0.15 (v/c)^4)).
// Capacities are `load` times the free-flow all-or-nothing volumes (at least 300): at 0.8 the
// equilibrium is congested everywhere the trips go (heavy), at 1.2 at most a few links in a
// thousand are loaded beyond capacity (moderate).
UeNet makeNet(int side, std::size_t Z, std::size_t links, double load) {
  const std::size_t n = static_cast<std::size_t>(side) * side;
  testdata::Lcg lcg(std::getenv("UE_BENCH_SEED") ? std::atoi(std::getenv("UE_BENCH_SEED")) : 4242);
  const Lattice g = makeLattice(side, links, lcg);
  const auto& from = g.from;
  const auto& len = g.len;
  const auto& to = g.to;
  const std::size_t m = from.size();
  const int classes = 1000, points = 100;
  std::vector<double> cls(m), ff(m);
  for (std::size_t l = 0; l < m; ++l) {
    cls[l] = 1 + static_cast<double>(l % classes);
    ff[l] = 60 * len[l] / (40 + 80.0 * (cls[l] - 1) / classes);
  }
  std::vector<std::int32_t> zoneRows(Z);
  for (std::size_t z = 0; z < Z; ++z)
    zoneRows[z] = static_cast<std::int32_t>(((z * n) / Z + (z % side)) % n);
  std::vector<double> od(Z * Z);
  for (auto& t : od) t = 2 + 8 * lcg.next24();
  pelmora::SptNetwork net(n, from, to, ff);
  pelmora::SptTrips trips{od.data(), Z, zoneRows};
  std::vector<double> aon(m);
  pelmora::spttreefunc(net, zoneRows, &trips, {nullptr, nullptr, aon.data(), nullptr});

  UeNet u;
  u.nds = Value::zeros(n, 3);
  for (std::size_t i = 0; i < n; ++i) u.nds.setNumAt0(i, i + 1.0);
  u.lnks = Value::zeros(m, 11);
  for (std::size_t l = 0; l < m; ++l) {
    const double row[11] = {l + 1.0,
                            from[l] + 1.0,
                            to[l] + 1.0,
                            len[l],
                            0,
                            cls[l],
                            0,
                            std::max(300.0, load * aon[l]),
                            1,
                            1,
                            1};
    for (std::size_t k = 0; k < 11; ++k) u.lnks.setNumAt0(k * m + l, row[k]);
  }
  u.zones = Value::zeros(Z, 1);
  for (std::size_t z = 0; z < Z; ++z) u.zones.setNumAt0(z, zoneRows[z] + 1.0);
  u.OD = Value::zeros(Z, Z);
  for (std::size_t k = 0; k < Z * Z; ++k) u.OD.setNumAt0(k, od[k]);
  const std::size_t rows = static_cast<std::size_t>(classes) * points;
  Value sf = Value::zeros(rows, 3);
  for (int c = 0; c < classes; ++c)
    for (int p = 0; p < points; ++p) {
      const std::size_t i = static_cast<std::size_t>(c) * points + p;
      const double x = p * 0.06, v0 = 40 + 80.0 * c / classes;
      sf.setNumAt0(i, c + 1.0);
      sf.setNumAt0(rows + i, x);
      sf.setNumAt0(2 * rows + i, v0 / (1 + 0.15 * x * x * x * x));
    }
  u.speeddat = Value::record({{"C", pelmora::tolvaconstantes()},
                              {"lnks", u.lnks},
                              {"speedflow", sf},
                              {"Speedfactvec", Value()},
                              {"Delayvec", Value()}});
  return u;
}

// which: 0 small, 1 large; load: 0 heavy, 1 moderate.
const UeNet& net(int which, int load) {
  // In the smoke pass both are a lattice of 100 nodes, 250 links and 20 zones.
  static const int side = benchsmoke::size(36, 10), zones = benchsmoke::size(390, 20),
                   links = benchsmoke::size(3700, 250), bigSide = benchsmoke::size(114, 10),
                   bigZones = benchsmoke::size(860, 20), bigLinks = benchsmoke::size(28000, 250);
  static const UeNet small = makeNet(side, zones, links, 0.8);           // 1,296 nodes, 3,700 links
  static const UeNet large = makeNet(bigSide, bigZones, bigLinks, 0.8);  // 12,996 nodes, 28,000
  static const UeNet smallModerate = makeNet(side, zones, links, 1.2);
  static const UeNet largeModerate = makeNet(bigSide, bigZones, bigLinks, 1.2);
  if (load) return which == 0 ? smallModerate : largeModerate;
  return which == 0 ? small : large;
}

// state: network (0 small, 1 large), load (0 heavy, 1 moderate), method (0 affine, 1 convex),
// threads, model (0 kept, 1 new).
void ueConvergence(benchmark::State& state) {
  const UeNet& u = net(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const char* method = state.range(2) == 0 ? "affine" : "convex";
  const int threads = static_cast<int>(state.range(3));
  const bool rebuild = state.range(4) != 0;
  const double maxiter = benchsmoke::size(state.range(0) == 0 ? 400 : 100, 5);
  const Value option = Value::record(
      {{"method", Value(method)}, {"maxiter", maxiter}, {"mindg", 1e-4}, {"maxdim", 10}});
  double inSpeed = 0;
  pelmora::SpeedFun f = [&](const Value& v, const Value& d) {
    const auto t0 = std::chrono::steady_clock::now();
    rt::ValueList r = rebuild ? pelmora::ttcompute(d.field("C"), d.field("lnks"),
                                                   d.field("speedflow"), v, Value(), Value())
                              : pelmora::pelvo_ttfun(v, d);
    inSpeed += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
  };
  // The status lines carry the elapsed time and the relative gap of every iteration.
  const double targets[4] = {1e-3, 1e-4, 1e-5, 1e-6};
  double at[4], iters[4];
  int iteration = 1, refused = 0, reductions = 0;
  // UE_BENCH_LOG names a file for the assignment's log of the last run.
  std::FILE* log =
      std::getenv("UE_BENCH_LOG") ? std::fopen(std::getenv("UE_BENCH_LOG"), "w") : nullptr;
  auto sink = [&](std::string_view line) {
    double t = 0, rdg = 0;
    const std::string s(line);
    if (log) std::fprintf(log, "%s\n", s.c_str());
    if (s.find("is not a flow of the trip matrix") != std::string::npos) ++refused;
    if (s.rfind("Limit dimension of searched space", 0) == 0) ++reductions;
    if (s.rfind(" Time: ", 0) != 0) return;
    ++iteration;
    const auto p = s.find("Current RDG: ");
    if (std::sscanf(s.c_str(), " Time: %lf", &t) != 1 || p == std::string::npos) return;
    if (std::sscanf(s.c_str() + p + 13, "%lf", &rdg) != 1) return;
    for (int k = 0; k < 4; ++k)
      if (rdg / 100 <= targets[k] && at[k] < 0) {
        at[k] = t;
        iters[k] = iteration;
      }
  };
  const int before = rt::threadSetting();
  rt::setThreadCount(threads);
  auto previous = rt::Console::setSink(sink);
  double total = 0;
  pelmora::FeasibilityTestTotals feasibility;  // of the last run
  Value solv;                                  // the volumes of the last run
  for (auto _ : state) {
    for (int k = 0; k < 4; ++k) at[k] = iters[k] = -1;
    inSpeed = 0;
    iteration = 1;
    refused = reductions = 0;
    const pelmora::FeasibilityTestTotals tests0 = pelmora::feasibilityTestTotals();
    const auto t0 = std::chrono::steady_clock::now();
    auto r = pelmora::ue_convex(option, u.zones, u.nds, u.lnks, u.zones, u.OD, Value(), 0, f,
                                u.speeddat);
    total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const pelmora::FeasibilityTestTotals tests1 = pelmora::feasibilityTestTotals();
    feasibility = {tests1.tests - tests0.tests, tests1.seconds - tests0.seconds,
                   tests1.keepingSeconds - tests0.keepingSeconds};
    benchmark::DoNotOptimize(r.BestDG);
    state.counters["N"] = r.N;
    state.counters["best_rdg"] = r.BestRDG / 100;
    solv = std::move(r.ue_solv);
  }
  rt::Console::setSink(previous);
  if (log) std::fclose(log);
  rt::setThreadCount(before);
  const char* names[4] = {"1e-3", "1e-4", "1e-5", "1e-6"};
  for (int k = 0; k < 4; ++k) {
    state.counters[std::string("s_") + names[k]] = at[k];
    state.counters[std::string("it_") + names[k]] = iters[k];
  }
  state.counters["ttfun_share"] = total > 0 ? inSpeed / total : 0;
  state.counters["links"] = static_cast<double>(u.lnks.rows());
  state.counters["refused"] = refused;
  state.counters["dim_cuts"] = reductions;
  // The exact feasibility tests of the combinations: how many and their share of the run's time.
  state.counters["feas_tests"] = static_cast<double>(feasibility.tests);
  state.counters["feas_share"] = total > 0 ? feasibility.seconds / total : 0;
  // The keeping of the volumes per origin that the tests read, beside them.
  state.counters["feas_keep_share"] = total > 0 ? feasibility.keepingSeconds / total : 0;
  // The process's peak resident size so far (a run of its own when filtered to one case).
  state.counters["peak_MB"] = peakMB();
  // The load of the result, outside the timed loop.
  const std::vector<double> v = solv.toDoubles();
  const std::vector<double> tv = pelmora::pelvo_ttfun(solv, u.speeddat)[1].toDoubles();
  const std::vector<double> tf =
      pelmora::pelvo_ttfun(Value::zeros(v.size(), 1), u.speeddat)[1].toDoubles();
  double loaded = 0, free = 0, over = 0;
  for (std::size_t l = 0; l < v.size(); ++l) {
    loaded += tv[l] * v[l];
    free += tf[l] * v[l];
    if (tv[l] > 1.15 * tf[l]) ++over;  // t0 (1 + 0.15 (v/c)^4) beyond v = c
  }
  state.counters["delay_ratio"] = loaded / free;
  state.counters["over_capacity"] = over / static_cast<double>(v.size());
}

const int kAll = static_cast<int>(std::thread::hardware_concurrency());

void args(benchmark::internal::Benchmark* b) {
  for (int netw : {0, 1})
    for (int load : {0, 1})
      for (int method : {0, 1})
        for (int threads : {1, kAll})
          for (int rebuild : {0, 1}) {
            // The model built at every call only beside the default on all cores, heavy load.
            if (rebuild && (threads == 1 || method == 1 || load == 1)) continue;
            b->Args({netw, load, method, threads, rebuild});
          }
}

// One tree call of an assignment iteration (node costs, total and per-origin volumes and their
// fingerprints) on a side x side lattice of 2.85 links per node with `zones` origins: the size
// below which one thread beats a team. state: side, zones, threads.
void ueTreeCall(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::size_t Z = static_cast<std::size_t>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const std::size_t n = static_cast<std::size_t>(side) * side;
  testdata::Lcg lcg(77);
  const Lattice g = makeLattice(side, n * 57 / 20, lcg);
  const std::size_t m = g.from.size();
  std::vector<double> cost(m);
  for (std::size_t l = 0; l < m; ++l) cost[l] = g.len[l];
  pelmora::SptNetwork net(n, g.from, g.to, cost);
  std::vector<std::int32_t> zones(Z);
  for (std::size_t z = 0; z < Z; ++z) zones[z] = static_cast<std::int32_t>((z * n) / Z);
  std::vector<double> od(Z * Z, 5.0);
  pelmora::SptTrips trips{od.data(), Z, zones};
  std::vector<double> cst(n * Z), flows(m), orig(m * Z);
  std::vector<std::uint64_t> hash(Z);
  for (auto _ : state)
    pelmora::spttreefunc(net, zones, &trips,
                         {nullptr, cst.data(), flows.data(), orig.data(), hash.data()}, threads);
  state.counters["links_x_origins"] = static_cast<double>(m * Z);
}

void treeArgs(benchmark::internal::Benchmark* b) {
  for (auto [side, zones] : {std::pair{8, 10},
                             {12, 24},
                             {16, 40},
                             {22, 60},
                             {30, 100},
                             {36, 150},
                             {36, 390},
                             {60, 400}}) {
    for (int threads : {1, 2, 4, kAll}) b->Args({side, zones, threads});
    if (benchsmoke::on()) return;  // the smallest lattice only
  }
}

BENCHMARK(ueTreeCall)->Apply(treeArgs)->ArgNames({"side", "zones", "threads"})->UseRealTime();

BENCHMARK(ueConvergence)
    ->Apply(args)
    ->ArgNames({"net", "load", "convex", "threads", "rebuild"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
