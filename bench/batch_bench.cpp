// The batch job manager's file work on the generated national-size assigned network (40,600
// links, 500 zones, with the origin-based assignment results): the job list display over ten
// job files, which reads only each file's stage record, against reading the whole files; and
// one job file written and read. Each benchmark reports the peak resident size (peak_MB) of its
// runs besides the time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/batchwindow.h"
#include "batch/jobfile.h"
#include "bench/national_grid.h"
#include "probesim/records.h"
#include "runtime/console.h"
#include "testdata/assigned_national.h"

namespace {

using rt::Value;

void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
double peakMB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

Value workspace() {
  static const Value ud = Value::record({{"timeofchange", Value(0)},
                                         {"locked", Value(1)},
                                         {"network", benchsmoke::nationalGrid()},
                                         {"siminput", pelmora::emptysiminput()},
                                         {"cntr", Value()},
                                         {"dxf_config", Value("nl.top")},
                                         {"antennadata", Value()}});
  return ud;
}

std::string folder() {
  static const std::string d = [] {
    const std::string dir =
        (std::filesystem::temp_directory_path() / "pelmora_batch_bench").string();
    std::filesystem::create_directories(dir);
    return dir;
  }();
  return d;
}

// Ten job files of the national network, written once.
const Value& joblist() {
  static const Value list = [] {
    rt::ValueList files;
    for (int k = 1; k <= 10; ++k) {
      const std::string f = folder() + "/national" + std::to_string(k) + ".bjb";
      if (!std::filesystem::exists(f))
        pelmora::writeJob(f, workspace(), pelmora::makeBatchcommand(1, 1, 1, 731900 + k));
      files.emplace_back(f);
    }
    Value l = pelmora::emptybatch();
    l.setField("jobfiles", Value::cellRow(files));
    return l;
  }();
  return list;
}

template <class Prepare, class Run>
void measure(benchmark::State& state, Prepare prepare, Run run) {
  rt::Console::setSink([](std::string_view) {});
  prepare();
  resetPeak();
  for (auto _ : state) run();
  state.counters["peak_MB"] = peakMB();
}

void BM_ListRefresh(benchmark::State& state) {
  measure(
      state, [] { joblist(); },
      [] { benchmark::DoNotOptimize(pelmora::batchlistRows(joblist())); });
}

// The same ten files read whole, as a display that loaded each job would.
void BM_ListRefreshReadingWholeJobs(benchmark::State& state) {
  measure(
      state, [] { joblist(); },
      [] {
        for (const std::string& f : pelmora::jobfileNames(joblist()))
          benchmark::DoNotOptimize(pelmora::readJob(f));
      });
}

void BM_JobFileWrite(benchmark::State& state) {
  const std::string f = folder() + "/write.bjb";
  measure(
      state, [] { workspace(); },
      [&] { pelmora::writeJob(f, workspace(), pelmora::makeBatchcommand(4, 4, 4, 731900)); });
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(f)) / 1e6;
}

void BM_JobFileRead(benchmark::State& state) {
  measure(
      state, [] { joblist(); },
      [] { benchmark::DoNotOptimize(pelmora::readJob(pelmora::jobfileNames(joblist())[0])); });
}

BENCHMARK(BM_ListRefresh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListRefreshReadingWholeJobs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JobFileWrite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JobFileRead)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
