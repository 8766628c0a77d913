// Opening and saving a workspace of national size through the main window: the file, the
// upgrade, the main window record, the undo store and the (empty) refresh included. The network
// has 40,000 nodes, 100,000 links, 200 zones, UE volumes and 20,000 simulated trips; a second
// workspace adds the origin-based tables of 200 origins.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "backgroundmap/register.h"
#include "bench/smoke.h"
#include "graphics/dialogs.h"
#include "graphics/object.h"
#include "graphics/register.h"
#include "graphics/waiting.h"
#include "mainwindow/register.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/viewer.h"
#include "mainwindow/workspace/workspace.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "network/register.h"
#include "plotting/register.h"
#include "probesim/records.h"
#include "probesim/register.h"
#include "runtime/console.h"
#include "runtime/matfile.h"
#include "runtime/prefs.h"
#include "testdata/layers.h"
#include "vokutils/register.h"

namespace {

using rt::Value;
namespace fs = std::filesystem;

Value column(std::size_t n, double (*f)(std::size_t)) {
  Value v = Value::zeros(n, 1);
  for (std::size_t k = 0; k < n; ++k) v.setNumAt0(k, f(k));
  return v;
}

// A workspace with a 200 x 200 node grid: zones first, 100,000 directed links (in the smoke pass
// a 20 x 20 grid with 1,000 links, 20 zones and 200 trips). The map draws the UE volumes as flow
// bars, which reads the speed-flow table.
Value bigWorkspace(bool originTables) {
  const std::size_t side = benchsmoke::size(200, 20), nodes = side * side,
                    zones = benchsmoke::size(200, 20), links = benchsmoke::size(100000, 1000),
                    trips = benchsmoke::size(20000, 200);
  Value nds = Value::zeros(nodes, 3);
  for (std::size_t k = 0; k < nodes; ++k) {
    nds.setNumAt0(k, static_cast<double>(k + 1));
    nds.setNumAt0(nodes + k, 100.0 * static_cast<double>(k % side));
    nds.setNumAt0(2 * nodes + k, 100.0 * static_cast<double>(k / side));
  }
  Value lnks = Value::zeros(links, 11);
  for (std::size_t l = 0; l < links; ++l) {
    const std::size_t a = (l / 2) % nodes, b = (a + (l % 2 ? side : 1)) % nodes;
    const double row[11] = {
        double(l + 1), double(a + 1), double(b + 1), 0.1, 0, 1, 0.1, 2000, 1, 1, 2};
    for (std::size_t c = 0; c < 11; ++c) lnks.setNumAt0(c * links + l, row[c]);
  }
  Value zoneIds = Value::zeros(zones, 1);
  for (std::size_t z = 0; z < zones; ++z) zoneIds.setNumAt0(z, static_cast<double>(z + 1));
  Value teletrips = pelmora::emptyteletrips(trips);
  for (std::size_t t = 1; t <= trips; ++t) {
    Value route = Value::zeros(1, 40);
    Value cum = Value::zeros(1, 40);
    for (std::size_t k = 0; k < 40; ++k) {
      route.setNumAt0(k, static_cast<double>((t * 37 + k) % links + 1));
      cum.setNumAt0(k, 0.1 * static_cast<double>(k));
    }
    teletrips.setField("tripID", Value(static_cast<double>(t)), t);
    teletrips.setField("route", route, t);
    teletrips.setField("cumTT", cum, t);
    teletrips.setField("reports", Value::zeros(12, pelmora::REPCOLS), t);
  }
  Value simresult = pelmora::emptysimresult();
  simresult.setField("teletrips", teletrips);
  Value network = Value::record(
      {{"nds", nds},
       {"lnks", lnks},
       {"origs", zoneIds},
       {"destis", zoneIds},
       {"OD", Value::zeros(zones, zones)},
       {"simresult", simresult},
       {"speedflow", Value::matrix({{1, 0, 100}, {1, 1, 50}, {1, 2, 10}})},
       {"networkdens", Value()},
       {"ue_volumes", column(links, [](std::size_t k) { return double(k % 1000); })}});
  if (originTables) {
    Value V = Value::zeros(links, zones);
    for (std::size_t k = 0; k < links * zones; k += 7) V.setNumAt0(k, double(k % 97));
    network.setField("ue_Origvolumes", V);
    network.setField("ue_Origfactors", V);
  }
  Value ud = pelmora::emptyud(1);
  ud.setField("network", network);
  return ud;
}

// The viewer's main window in a directory of its own, with scripted dialogs and every layer
// the refresh reaches by name.
struct Viewer {
  Viewer() {
    before = fs::current_path();
    dir = fs::temp_directory_path() / ("pelmora_bench_mw_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    rt::setPrefDir(dir.string());
    gfx::resetModel();
    dialogs = std::make_shared<gfx::ScriptedDialogs>();
    gfx::setDialogProvider(dialogs);
    gfx::setEventLoop(std::make_shared<gfx::ScriptedEventLoop>());
    testkit::registerLayersUpTo<testkit::Layer::Mainwindow>();
    pelmora::viewer(pelmora::probeconstant());
  }
  ~Viewer() {
    gfx::resetModel();
    gfx::setDialogProvider(nullptr);
    gfx::setEventLoop(nullptr);
    fs::current_path(before);
    fs::remove_all(dir);
  }
  fs::path before, dir;
  std::shared_ptr<gfx::ScriptedDialogs> dialogs;
  rt::ConsoleCapture console;
};

void BM_LoadWorkspace(benchmark::State& state) {
  Viewer v;
  const std::string file = (v.dir / "big.wrk").string();
  rt::saveMat(file, {{"ud", bigWorkspace(state.range(0) != 0)}});
  state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
  for (auto _ : state) {
    v.dialogs->push(gfx::DialogKind::FileOpen, Value(file));
    pelmora::load_data(1);
  }
}

void BM_SaveWorkspace(benchmark::State& state) {
  Viewer v;
  const std::string file = (v.dir / "big.wrk").string();
  rt::saveMat(file, {{"ud", bigWorkspace(state.range(0) != 0)}});
  v.dialogs->push(gfx::DialogKind::FileOpen, Value(file));
  pelmora::load_data(1);
  const std::string out = (v.dir / "out.wrk").string();
  for (auto _ : state) {
    v.dialogs->push(gfx::DialogKind::FileSave, Value(out));
    pelmora::save_data();
  }
}

}  // namespace

BENCHMARK(BM_LoadWorkspace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveWorkspace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
