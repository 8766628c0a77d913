// The network text import on a generated national-size set of files (50,000 road nodes,
// 150,000 link lines, 1,000 zones with one feeder each, 50 destinations per origin), and the
// import followed by five iterations of the user-equilibrium assignment.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/smoke.h"
#include "network/importdata.h"
#include "network/netconst.h"
#include "network/pelvooption.h"
#include "network/ttcompute.h"
#include "network/ue_convex.h"
#include "runtime/console.h"
#include "testdata/lcg.h"
#include "vokutils/console_log.h"

namespace {

namespace fs = std::filesystem;

// 50,000 road nodes; in the smoke pass 500, with 1,500 link lines and 120 zones.
const int kCols = benchsmoke::size(250, 25), kRows = benchsmoke::size(200, 20);
// kLinks is a ceiling on the link lines; writing also ends once the grid has no neighbours left.
const int kLinks = benchsmoke::size(150000, 1500), kZones = benchsmoke::size(1000, 120),
          kDestsPerOrigin = 50;

// Writes the six files and the control file once per run.
class NationalFiles {
 public:
  NationalFiles() {
    dir_ = fs::temp_directory_path() / ("pelmora_import_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The fixed seed repeats the same files in each run. Link lengths and matrix values draw from
    // one stream in turn, so an added or dropped draw changes everything written after it.
    testdata::Lcg lcg(2024);
    auto next = [&] { return lcg.next24(); };
    // Nodes are numbered row by row from 100000, clear of the zone numbers, which start at 1. With
    // 250 columns, row 1 column 0 is 100250.
    auto node = [](int r, int c) { return 100000 + r * kCols + c; };
    // Writes the one header line that HEADERLINES 1 in the control file accounts for; the caller
    // writes the data and closes the file.
    auto open = [&](const char* name, const char* header) {
      std::FILE* f = std::fopen((dir_ / name).c_str(), "w");
      std::fprintf(f, "%s\n", header);
      return f;
    };
    std::FILE* f = open("nodes.txt", "id\tx\ty");
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) std::fprintf(f, "%d\t%d\t%d\n", node(r, c), c * 500, r * 500);
    std::fclose(f);

    f = open("links.txt", "links");
    int written = 0;
    // Right, up and diagonal neighbours, every section two-way, until the count is reached.
    for (int pass = 0; pass < 3 && written < kLinks; ++pass)
      for (int r = 0; r < kRows && written < kLinks; ++r)
        for (int c = 0; c < kCols && written < kLinks; ++c) {
          // Pass 0 gives (dr, dc) = (0, 1), pass 1 gives (1, 0) and pass 2 gives (1, 1). A
          // neighbour beyond the edge is skipped without being counted.
          const int dr = pass == 0 ? 0 : 1, dc = pass == 1 ? 0 : 1;
          if (r + dr >= kRows || c + dc >= kCols) continue;
          // Node spacing is 500, so a straight section is about 0.5 long and a diagonal one 0.5 *
          // sqrt(2), about 0.707, before the random scaling.
          const double len = (dr && dc ? 0.707 : 0.5) * (0.9 + 0.2 * next());
          // Classes cycle through 1, 2 and 3, the ones speedflow.txt describes. The line repeats
          // the same class fields and 1500 + 500 * cls for both directions.
          const int cls = 1 + (written % 3);
          std::fprintf(f, "%d\t%d\t%.3f\t%d\t2\t%d\t0\t%d\t%d\t2\t%d\t0\t%d\tw\tw\tw\tw\tw\n",
                       node(r, c), node(r + dr, c + dc), len, cls, cls, 1500 + 500 * cls, cls, cls,
                       1500 + 500 * cls);
          ++written;
        }
    std::fclose(f);

    std::FILE* z = open("zones.txt", "zones");
    std::FILE* fd = open("feeders.txt", "feeders");
    for (int k = 0; k < kZones; ++k) {
      // Zones lie in rows of 40. Multiplying before dividing spreads them over the grid: at full
      // size zone index 999 gives r = 24 * 200 / 25 = 192 and c = 39 * 250 / 40 = 243, still
      // inside. In the smoke pass several zones share a node.
      const int r = (k / 40) * kRows / 25, c = (k % 40) * kCols / 40;
      std::fprintf(z, "%d\tzone%d\t%d\t%d\tA\t0\n", k + 1, k + 1, c * 500 + 100, r * 500 + 100);
      std::fprintf(fd, "%d\t%d\t0.2\t1\t1\n", k + 1, node(r, c));
    }
    std::fclose(z);
    std::fclose(fd);

    f = open("matrix.txt", "matrix");
    // Steps of 19 share no factor with 1000 or 120 zones, so an origin's 50 destinations are
    // distinct, and none is the origin itself. Origin 1 goes to 2, 21, 40 and so on; origin 1000
    // wraps round to 1.
    for (int o = 0; o < kZones; ++o)
      for (int j = 0; j < kDestsPerOrigin; ++j)
        std::fprintf(f, "%d\t%d\t%.2f\n", o + 1, (o + 1 + j * 19) % kZones + 1, 1 + 20 * next());
    std::fclose(f);

    // Each class gets three points with falling values: class 1 has 70, 40 and 10 at 0, 100 and
    // 150, class 3 has 110, 60 and 10.
    f = open("speedflow.txt", "speedflow");
    for (int cls = 1; cls <= 3; ++cls)
      std::fprintf(f, "%d\t0\t%d\n%d\t100\t%d\n%d\t150\t10\n", cls, 50 + 20 * cls, cls,
                   30 + 10 * cls, cls);
    std::fclose(f);

    // Opened directly because the control file has no header line. Its separator and header count
    // must match how the data files above are written, and MAXITER sets the five iterations of the
    // assignment benchmark.
    f = std::fopen((dir_ / "national.ctr").c_str(), "w");
    std::fprintf(f, "SEPARATOR_IN tab\nHEADERLINES 1\nMAXITER 5\nMETHOD convex\n");
    std::fclose(f);
  }
  ~NationalFiles() { fs::remove_all(dir_); }
  std::string ctr() const { return (dir_ / "national.ctr").string(); }
  std::string dir() const { return dir_.string() + "/"; }

 private:
  fs::path dir_;
};

const NationalFiles& files() {
  // The files are written on the first call, shared by both benchmarks and removed when the
  // program exits.
  static NationalFiles f;
  return f;
}

// Discards console output while it lives and then puts the earlier sink back, so printing does not
// weigh on the timings.
struct QuietConsole {
  QuietConsole() : previous(rt::Console::setSink([](std::string_view) {})) {}
  ~QuietConsole() { rt::Console::setSink(std::move(previous)); }
  rt::Console::Sink previous;
};

void BM_ImportNational(benchmark::State& state) {
  // This first use of files() also writes them, which keeps both that and reading the options out
  // of the timed loop.
  const rt::Value Option = pelmora::pelvooption(files().ctr());
  QuietConsole quiet;
  for (auto _ : state) {
    pelmora::dumpstr_clear();
    const pelmora::ImportResult r = pelmora::importdata(Option, files().dir());
    benchmark::DoNotOptimize(r.S);
    state.counters["links"] = static_cast<double>(r.S.field("lnks").rows());
  }
}
BENCHMARK(BM_ImportNational)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportAndAssignFiveIterations(benchmark::State& state) {
  const rt::Value Option = pelmora::pelvooption(files().ctr());
  QuietConsole quiet;
  for (auto _ : state) {
    pelmora::dumpstr_clear();
    const pelmora::ImportResult r = pelmora::importdata(Option, files().dir());
    const rt::Value& S = r.S;
    // The data handed to pelvo_ttfun through ue_convex; its links are the same table that the
    // assignment itself receives.
    const rt::Value speeddat = rt::Value::record({{"C", pelmora::tolvaconstantes()},
                                                  {"lnks", S.field("lnks")},
                                                  {"speedflow", S.field("speedflow")},
                                                  {"Speedfactvec", rt::Value()},
                                                  {"Delayvec", rt::Value()}});
    const pelmora::UeResult ue = pelmora::ue_convex(
        Option, S.field("origs"), S.field("nds"), S.field("lnks"), S.field("destis"), S.field("OD"),
        rt::Value(), 0, &pelmora::pelvo_ttfun, speeddat);
    benchmark::DoNotOptimize(ue.ue_solv);
    state.counters["iterations"] = ue.N;
  }
}
BENCHMARK(BM_ImportAndAssignFiveIterations)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
