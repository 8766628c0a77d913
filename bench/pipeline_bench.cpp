// The probe pipeline at national size, stage by stage, on a generated study area: a 221 x 221
// road grid 500 m apart (every row joined horizontally, every other column vertically; 146,080
// road links), 1,000 zones on random grid nodes with one feeder each (148,080 links, 49,841
// nodes), three speed-flow classes and a class of fixed times, a gravity trip matrix. The six
// text files and the control file are written to a temporary folder first (not timed).
//
// Stages: the text import; the assignment of five iterations with every derived result (origin
// volumes, factors, link orders, path lengths, OD costs); the trip simulation, its OD scaled so
// that about 20,000 trips are seen in a call; each matching method; the estimation and the
// indicators of one job (on noise-free matches built from the true routes, so that they do not
// depend on the matchers' choices); the estimation's batch
// update alone and the conjugate-gradient solve it replaced, on the same measurements. Each
// benchmark runs its stage once and reports the peak resident size during the stage (peak_MB)
// besides the time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/estimation_solvers.h"
#include "bench/point_matcher_run.h"
#include "bench/smoke.h"
#include "network/importdata.h"
#include "network/netconst.h"
#include "network/pelvooption.h"
#include "network/renumber.h"
#include "network/spttree.h"
#include "network/ttcompute.h"
#include "probesim/assign_network.h"
#include "probesim/estimation.h"
#include "probesim/indicators.h"
#include "probesim/matching.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "runtime/console.h"
#include "runtime/parallel.h"
#include "runtime/random.h"

namespace {

using rt::Value;

// In the smoke pass a 21 x 21 grid with 20 zones and 1,500 trips.
const int kSide = benchsmoke::size(221, 21), kZones = benchsmoke::size(1000, 20);
constexpr double kSpacing = 500;

// CPU time of the whole process (every thread), in seconds.
double processSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Peak resident size since the last reset, in MB (Linux: VmHWM, reset through clear_refs).
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
double peakMB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

std::string folder() {
  static const std::string dir = [] {
    const std::string d =
        (std::filesystem::temp_directory_path() /
         (benchsmoke::on() ? "pelmora_pipeline_bench_smoke" : "pelmora_pipeline_bench"))
            .string();
    std::filesystem::create_directories(d);
    rt::UniformGenerator g(17);
    auto id = [](int r, int c) { return 100000 + r * 1000 + c; };
    std::ofstream f(d + "/zones.txt");
    std::ofstream fd(d + "/feeders.txt");
    f << "zoneID\tname\tx\ty\tflag\tcode\n";
    fd << "zoneID\tnodeID\tlength\ttimeFW\ttimeBW\n";
    for (int z = 1; z <= kZones; ++z) {
      const int r = static_cast<int>(g.next() * kSide), c = static_cast<int>(g.next() * kSide);
      f << z << "\tz" << z << "\t" << c * kSpacing + 150 << "\t" << r * kSpacing + 150
        << "\tz\t0\n";
      fd << z << "\t" << id(r, c) << "\t0.212\t1\t1\n";
    }
    std::ofstream n(d + "/nodes.txt");
    n << "ID\tx\ty\n";
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c)
        n << id(r, c) << "\t" << c * kSpacing << "\t" << r * kSpacing << "\n";
    std::ofstream l(d + "/links.txt");
    l << "ID1\tID2\tlength\ttypeFW\tlanesFW\tcapindFW\ttimeFW\tcapFW\ttypeBW\tlanesBW\tcapindBW"
         "\ttimeBW\tcapBW\tw1\tw2\tw3\tw4\tw5\n";
    auto section = [&](int a, int b, int type, int cls, int cap) {
      const double t = cls == 9 ? 0.75 : 0;
      l << a << "\t" << b << "\t0.5\t" << type << "\t1\t" << cls << "\t" << t << "\t" << cap << "\t"
        << type << "\t1\t" << cls << "\t" << t << "\t" << cap << "\tr\tg\tn\tx\ty\n";
    };
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) {
        const bool motorway = r % 40 == 20, main = c % 40 == 10;
        if (c + 1 < kSide)
          section(id(r, c), id(r, c + 1), motorway ? 1 : (r % 7 == 0 ? 8 : 6),
                  motorway ? 1 : (r % 7 == 0 ? 9 : 3), motorway ? 4000 : 1200);
        if (r + 1 < kSide && c % 2 == 0)
          section(id(r, c), id(r + 1, c), main ? 5 : 7, main ? 2 : 3, main ? 2000 : 1200);
      }
    // Gravity matrix: exp(-d / 20 km) between zone positions, scaled to 150,000 trips.
    std::vector<double> zx, zy;
    {
      rt::UniformGenerator h(17);
      for (int z = 0; z < kZones; ++z) {
        const int r = static_cast<int>(h.next() * kSide), c = static_cast<int>(h.next() * kSide);
        zx.push_back(c * kSpacing);
        zy.push_back(r * kSpacing);
      }
    }
    double sum = 0;
    for (int o = 0; o < kZones; ++o)
      for (int k = 0; k < kZones; ++k)
        if (o != k) sum += std::exp(-std::hypot(zx[o] - zx[k], zy[o] - zy[k]) / 20000);
    std::ofstream m(d + "/matrix.txt");
    m << "zoneID1\tzoneID2\ttrips\n";
    for (int o = 0; o < kZones; ++o)
      for (int k = 0; k < kZones; ++k)
        if (o != k)
          m << o + 1 << "\t" << k + 1 << "\t"
            << benchsmoke::size(150000, 1500) *
                   std::exp(-std::hypot(zx[o] - zx[k], zy[o] - zy[k]) / 20000) / sum
            << "\n";
    std::ofstream s(d + "/speedflow.txt");
    s << "classID\tIC\tspeed\n1\t0\t120\n1\t100\t60\n1\t150\t20\n2\t0\t80\n2\t100\t40\n2\t150\t15\n"
         "3\t0\t50\n3\t100\t30\n3\t150\t10\n";
    std::ofstream ctr(d + "/national.ctr");
    ctr << "separator_in tab\nheaderlines 1\ninputpelvo\nmethod affine\nmaxiter 5\nmindg 0\n"
           "maxboomiter 5\n";
    return d;
  }();
  return dir;
}

Value importNational() {
  const Value Option = pelmora::pelvooption(folder() + "/national.ctr");
  const pelmora::ImportResult r = pelmora::importdata(Option, folder());
  Value net = pelmora::emptynetwork();
  for (const std::string& f : r.S.fieldNames()) net.setField(f, r.S.field(f));
  net.setField("Option", Option);
  return net;
}

const Value& imported() {
  static const Value net = importNational();
  return net;
}

const Value& assigned() {
  static const Value net = pelmora::assignNetwork(imported());
  return net;
}

// The assigned network with its OD scaled so that about 20,000 trips are seen in a call.
const Value& scaled() {
  static const Value net = [] {
    Value n = assigned();
    Value od = n.field("OD");
    const Value p = pelmora::probdetect(n.field("ue_ODcst"), 0.8, 60, 2);
    double* d = od.mutableData<double>();
    double expected = 0;
    for (std::size_t i = 0; i < od.numel(); ++i) expected += d[i] * p.numAt0(i);
    const double detected = benchsmoke::size(20000, 200);
    for (std::size_t i = 0; i < od.numel(); ++i) d[i] *= detected / expected;
    n.setField("OD", od);
    return n;
  }();
  return net;
}

const Value& simulated() {
  static const Value net = [] {
    Value n = scaled();
    rt::resetRandomGenerators();
    n.setField("simresult", pelmora::maketrips(n, pelmora::emptysiminput()));
    return n;
  }();
  return net;
}

// Noise-free matches: each report on the true link of its time, at its true position; the
// matched route is the true route.
const Value& matchedPerfectly() {
  static const Value net = [] {
    Value n = simulated();
    Value sr = n.field("simresult");
    Value trips = sr.field("teletrips");
    const Value lnks = n.field("lnks");
    for (std::size_t k = 1; k <= trips.numel(); ++k) {
      const Value rep = trips.field("reports", k), route = trips.field("route", k);
      const std::size_t m = rep.rows();
      std::vector<double> t(m);
      for (std::size_t i = 0; i < m; ++i)
        t[i] = rep.numAt0(pelmora::colStart(pelmora::REPTIME, m) + i);
      const std::vector<double> link = pelmora::time2route(route, trips.field("cumTT", k), t);
      Value xy = Value::zeros(m, pelmora::XYMCOLS);
      double* x = xy.mutableData<double>();
      for (std::size_t i = 0; i < m; ++i) {
        x[pelmora::colStart(pelmora::XYMX, m) + i] =
            rep.numAt0(pelmora::colStart(pelmora::REPTRUEX, m) + i);
        x[pelmora::colStart(pelmora::XYMY, m) + i] =
            rep.numAt0(pelmora::colStart(pelmora::REPTRUEY, m) + i);
        x[pelmora::colStart(pelmora::XYMLINK, m) + i] =
            lnks.numAt0(static_cast<std::size_t>(link[i]) - 1);
        x[pelmora::colStart(pelmora::XYMLAMBDA, m) + i] = 0.5;
      }
      std::vector<double> R;
      for (double row : route.toDoubles())
        R.push_back(lnks.numAt0(static_cast<std::size_t>(row) - 1));
      trips.setField("xy_match", xy, k);
      trips.setField("R", Value::col(R), k);
    }
    sr.setField("teletrips", trips);
    n.setField("simresult", sr);
    return n;
  }();
  return net;
}

const Value& estimated() {
  static const Value net = [] {
    Value n = matchedPerfectly();
    Value sr = n.field("simresult");
    sr.setField("estimate", pelmora::estimateflow(n));
    n.setField("simresult", sr);
    return n;
  }();
  return net;
}

// Runs a stage once per iteration after its inputs are ready, with the peak resident size.
template <class Prepare, class Stage>
void runStage(benchmark::State& state, Prepare prepare, Stage stage) {
  rt::Console::setSink([](std::string_view) {});
  prepare();
  resetPeak();
  for (auto _ : state) stage(state);
  state.counters["peak_MB"] = peakMB();
}

void BM_Import(benchmark::State& state) {
  runStage(
      state, [] { folder(); },
      [](benchmark::State& s) {
        const Value n = importNational();
        s.counters["links"] = static_cast<double>(n.field("lnks").rows());
        s.counters["nodes"] = static_cast<double>(n.field("nds").rows());
      });
}

// FNV-1a over the stored bytes of a field, so that runs of two versions can be compared for
// bit-identical results.
std::string fieldHash(const Value& net, const char* name) {
  const Value v = net.field(name);
  std::uint64_t h = 1469598103934665603ull;
  const void* d =
      v.classId() == rt::ClassId::UInt16   ? static_cast<const void*>(v.data<std::uint16_t>())
      : v.classId() == rt::ClassId::UInt32 ? static_cast<const void*>(v.data<std::uint32_t>())
                                           : static_cast<const void*>(v.data<double>());
  const auto* b = static_cast<const unsigned char*>(d);
  for (std::size_t i = 0, n = v.numel() * rt::elementSize(v.classId()); i < n; ++i) {
    h ^= b[i];
    h *= 1099511628211ull;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s=%016llx", name, static_cast<unsigned long long>(h));
  return text;
}

void BM_Assignment5Iterations(benchmark::State& state) {
  Value net;
  runStage(
      state, [] { imported(); },
      [&](benchmark::State&) { net = pelmora::assignNetwork(imported()); });
  std::string label;
  for (const char* f : {"ue_Origvolumes", "ue_Origfactors", "FWlinks", "BWlinks"})
    label += (label.empty() ? "" : " ") + fieldHash(net, f);
  state.SetLabel(label);
}

void BM_Simulation(benchmark::State& state) {
  runStage(
      state, [] { scaled(); },
      [](benchmark::State& s) {
        rt::resetRandomGenerators();
        const Value r = pelmora::maketrips(scaled(), pelmora::emptysiminput());
        s.counters["trips"] = static_cast<double>(r.field("teletrips").numel());
      });
}

// Antennas every 2 km over the study area, three sectors, rings of 400 m up to 12 (as in the
// study area of the end-to-end test).
Value nationalAntennas() {
  std::vector<std::array<double, 6>> rows;
  const double side = (kSide - 1) * kSpacing;
  for (double y = 1000; y < side; y += 2000)
    for (double x = 1000; x < side; x += 2000) rows.push_back({x, y, 3, 0, 400, 12});
  Value a = Value::zeros(rows.size(), 6);
  for (std::size_t k = 0; k < rows.size(); ++k)
    for (std::size_t j = 0; j < 6; ++j) a.setNumAt0(j * rows.size() + k, rows[k][j]);
  return a;
}

// Arguments: the number of threads (0: the default, one per hardware thread). The label holds a
// fingerprint of every trip's xy_match and R and an FNV-1a hash of the console text, all digits,
// to compare two builds and two thread counts.
void BM_Matching(benchmark::State& state, const char* method) {
  const int previous = rt::threadSetting();
  pelmora::set_network_threads(static_cast<int>(state.range(0)));
  runStage(
      state, [] { simulated(); },
      [method](benchmark::State& s) {
        Value in = pelmora::emptysiminput();
        in.setField("detectmethod", Value::str(method));
        std::string said;
        std::uint64_t said_hash = 1469598103934665603ull;
        rt::Console::setSink([&](std::string_view t) {
          if (said.size() < 200) said.append(t);
          for (unsigned char c : t) said_hash = (said_hash ^ c) * 1099511628211ull;
        });
        const double cpu0 = processSeconds();
        const Value trips = pelmora::matchtrips(simulated(), in, nationalAntennas());
        s.counters["process_cpu_s"] = processSeconds() - cpu0;
        rt::Console::setSink([](std::string_view) {});
        double matched = 0, checksum = 0;
        for (std::size_t k = 1; k <= trips.numel(); ++k) {
          const Value xy = trips.field("xy_match", k);
          matched += !xy.isEmpty();
          for (std::size_t i = 0; i < xy.numel(); ++i) checksum += xy.numAt0(i) * (1 + (i % 7));
          for (double l : trips.field("R", k).toDoubles()) checksum += l;
        }
        s.counters["trips"] = static_cast<double>(trips.numel());
        s.counters["matched_trips"] = matched;
        s.counters["threads"] = pelmora::network_threads();
        char label[96];
        std::snprintf(label, sizeof label, "fingerprint %.17g console %016llx", checksum,
                      static_cast<unsigned long long>(said_hash));
        s.SetLabel(trips.isEmpty() ? said.substr(0, said.find('\n')) : std::string(label));
      });
  pelmora::set_network_threads(previous);
}

// The point matcher of one trip on one thread over the prepared network (renumbered tables, link
// times, the bounded table at the default poll period; not timed): the first 2,000 trips whose
// reports spread at least `minrange`, with the reports matched per second.
void BM_PointMatcherOneThread(benchmark::State& state) {
  rt::Console::setSink([](std::string_view) {});
  matchingbench::PointMatcherRun run(simulated(), benchsmoke::size(2000, 20));
  matchingbench::PointMatcherRun::Result r;
  for (auto _ : state) r = run.matchAll();
  run.count(state, r);
  const pelmora::MatchNetwork& mn = run.network();
  state.counters["table_MB"] = static_cast<double>(mn.bounded->bytes()) / 1e6;
  state.counters["entries_per_link"] =
      static_cast<double>(mn.bounded->entryCount()) / static_cast<double>(mn.L);
  char label[64];
  std::snprintf(label, sizeof label, "fingerprint %.17g", r.checksum);
  state.SetLabel(label);
}

// The stacked measurements of the perfect matches over the links they measure, and the batch
// update's estimate of them (the reference for the conjugate-gradient solve).
std::vector<std::size_t> gMeasuredLinks;
const pelmora::StackedMeasurements& measurements() {
  static const pelmora::StackedMeasurements m =
      pelmora::estimation_measurements(matchedPerfectly(), &gMeasuredLinks);
  return m;
}

void BM_Estimation(benchmark::State& state) {
  Value e;
  runStage(
      state, [] { matchedPerfectly(); },
      [&](benchmark::State&) {
        e = pelmora::estimateflow(matchedPerfectly());
        benchmark::DoNotOptimize(e);
      });
  state.counters["measured_links"] = static_cast<double>(measurements().links);
  state.counters["residual"] = pelmora::information_residual(
      measurements(), estimationbench::kPrior, estimationbench::stateOf(e, gMeasuredLinks));
}

// The batch update alone on the stacked measurements, with the times of its steps; argument: the
// processors the CPU set is narrowed to after the start (0: left as it is).
void BM_EstimationBatchUpdate(benchmark::State& state) {
  pelmora::BatchUpdateReport r;
  measurements();
  const estimationbench::NarrowedCpuSet cpus(
      state.range(0) ? static_cast<std::size_t>(state.range(0)) : CPU_SETSIZE);
  runStage(
      state, [] { measurements(); },
      [&](benchmark::State&) {
        benchmark::DoNotOptimize(
            pelmora::batch_kalman_update(measurements(), estimationbench::kPrior, &r));
      });
  estimationbench::batchCounters(state, r);
}

// The conjugate-gradient solve that the estimation used before, against the batch update.
void BM_EstimationConjugateGradients(benchmark::State& state) {
  const Eigen::VectorXd exact =
      pelmora::batch_kalman_update(measurements(), estimationbench::kPrior);
  rt::Console::setSink([](std::string_view) {});
  resetPeak();
  estimationbench::conjugateGradients(state, measurements(), exact);
  state.counters["peak_MB"] = peakMB();
}

// The label holds an FNV-1a hash of the report's console text, to compare two builds;
// `held_MB` is the resident size before the stage (the earlier stages' records).
void BM_Indicators(benchmark::State& state) {
  double held = 0;
  runStage(
      state,
      [&] {
        estimated();
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
          if (line.rfind("VmRSS:", 0) == 0) held = std::stod(line.substr(6)) / 1024;
      },
      [](benchmark::State& s) {
        Value in = pelmora::emptysiminput();
        const Value rec = pelmora::performance1(estimated(), "national", in, 0);
        std::uint64_t said = 1469598103934665603ull;
        rt::Console::setSink([&](std::string_view t) {
          for (unsigned char c : t) said = (said ^ c) * 1099511628211ull;
        });
        pelmora::structurepresent(rec);
        rt::Console::setSink([](std::string_view) {});
        char label[48];
        std::snprintf(label, sizeof label, "report %016llx", static_cast<unsigned long long>(said));
        s.SetLabel(label);
      });
  state.counters["held_MB"] = held;
}

BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Assignment5Iterations)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Simulation)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Matching, point_based, "point_based")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Matching, area_based, "area_based")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Matching, area_approx, "area_approx")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PointMatcherOneThread)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Estimation)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EstimationBatchUpdate)
    ->ArgName("cpus")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_EstimationConjugateGradients)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Indicators)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
