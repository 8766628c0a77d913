// The sample workspace's three stages (simulate, map-match, estimate; samples/studyarea.wrk)
// as the viewer runs them from its Simulation menu, with the main window, its map and the
// progress window drawn by the Qt realisation (offscreen), against the batch engine running
// the same stages of a job of the same workspace with only the batch program's windows.
// Each stage's wall time is a counter of its own (seconds per run); the batch runs come first,
// before the viewer's main window exists.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "batch/batchwindow.h"
#include "batch/engine.h"
#include "batch/jobfile.h"
#include "bench/offscreen_app.h"
#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/events.h"
#include "graphics/object.h"
#include "graphics/qt/realisation.h"
#include "graphics/register.h"
#include "mainwindow/workspace/workspace.h"
#include "programs/viewer/program.h"
#include "runtime/console.h"
#include "runtime/prefs.h"
#include "runtime/program.h"
#include "vokutils/files.h"

#ifndef PELMORA_SAMPLES
#define PELMORA_SAMPLES "samples"
#endif

namespace {

namespace fs = std::filesystem;
using gfx::Handle;
using rt::Value;

const fs::path& workDir() {
  static const fs::path d = [] {
    fs::path p =
        fs::temp_directory_path() / ("pelmora_viewer_stages_" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return d;
}

// The Qt realisation and every name of the viewer, once for the program.
void program() {
  static bool done = [] {
    benchqt::app();
    fs::current_path(workDir());
    rt::setPrefDir(workDir().string());
    fs::copy_file(PELMORA_SAMPLES "/studyarea.wrk", workDir() / "studyarea.wrk",
                  fs::copy_options::overwrite_existing);
    gfx::qt::install();
    gfx::registerGraphicsFunctions();
    rt::initialiseProgram(pelmora::viewerProgramTable());
    return true;
  }();
  (void)done;
}

double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

Handle menuItem(Handle fig, const std::string& label) {
  for (Handle h : gfx::findall({Value(fig), Value("Type"), Value("uimenu")}))
    if (gfx::get(h, "Label").toString() == label) return h;
  throw std::runtime_error("no menu item " + label);
}

Handle mainWindow() {
  const auto hs = gfx::findByTag("PROBEWINTAG", 0, true);
  return hs.empty() ? 0 : hs.front();
}

// The viewer's main window with the sample workspace opened through Files > Open workspace.
Handle viewerWithSample() {
  if (Handle h = mainWindow()) return h;
  pelmora::viewer_top({}, 0);
  auto d = std::make_shared<gfx::ScriptedDialogs>();
  d->push(gfx::DialogKind::FileOpen, Value((workDir() / "studyarea.wrk").string()));
  gfx::setDialogProvider(d);
  gfx::chooseMenu(menuItem(mainWindow(), "Open workspace"));
  gfx::qt::syncWindows();
  return mainWindow();
}

void report(benchmark::State& state, const double (&t)[3], int runs) {
  state.counters["simulate_s"] = t[0] / runs;
  state.counters["match_s"] = t[1] / runs;
  state.counters["estimate_s"] = t[2] / runs;
  state.counters["stages_s"] = (t[0] + t[1] + t[2]) / runs;
}

void BM_BatchEngineStages(benchmark::State& state) {
  program();
  rt::ConsoleCapture quiet;
  const std::string job = (workDir() / "study.bjb").string();
  const Value ud = pelmora::validate(pelmora::load_cmp(PELMORA_SAMPLES "/studyarea.wrk", "ud"));
  // The batch program's own window, as batchrun shows it.
  const Handle batchWindow = pelmora::batchrun();
  pelmora::BatchEngine engine;
  engine.stages = pelmora::realStages();
  double t[3] = {0, 0, 0};
  int runs = 0;
  for (auto _ : state) {
    pelmora::writeJob(job, ud, pelmora::makeBatchcommand(1, 0, 0, 739000));
    t[0] += seconds([&] { pelmora::execbatch_run({job}, engine); });
    for (int s = 1; s < 3; ++s) {
      const pelmora::Job j = pelmora::readJob(job);
      pelmora::writeJob(job, j.ud, pelmora::makeBatchcommand(0, s == 1, s == 2, 739000));
      t[s] += seconds([&] { pelmora::execbatch_run({job}, engine); });
    }
    ++runs;
  }
  gfx::deleteObject(batchWindow);
  gfx::qt::syncWindows();
  report(state, t, runs);
}

void BM_ViewerMenuStages(benchmark::State& state) {
  program();
  rt::ConsoleCapture quiet;
  const Handle main = viewerWithSample();
  const char* items[] = {"Simulate probe data", "Map-match probe data", "Estimate speed and flow"};
  double t[3] = {0, 0, 0};
  int runs = 0;
  for (auto _ : state) {
    for (int s = 0; s < 3; ++s)
      t[s] += seconds([&] {
        gfx::chooseMenu(menuItem(main, items[s]));
        gfx::qt::syncWindows();
      });
    ++runs;
  }
  report(state, t, runs);
  state.counters["map_repaints"] = gfx::qt::sceneRepaints(main);
}

BENCHMARK(BM_BatchEngineStages)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ViewerMenuStages)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
