// The contour editor with a contour of 20,000 points: the full redraw (point list, contour line,
// markers, fields), one pointer motion of the rubber band, and the import of a 20,000-line
// point file through the toolbar action (read, check, two undo steps and one redraw).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "backgroundmap/contours/linedit.h"
#include "backgroundmap/contours/linedit_files.h"
#include "backgroundmap/contours/linedit_panels.h"
#include "backgroundmap/register.h"
#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/events.h"
#include "graphics/register.h"
#include "runtime/console.h"
#include "runtime/prefs.h"
#include "runtime/registry.h"
#include "testdata/layers.h"
#include "vokutils/buttonimages.h"
#include "vokutils/frames.h"
#include "vokutils/register.h"

namespace {

namespace fs = std::filesystem;
using gfx::Handle;
using rt::Value;
using rt::ValueList;
namespace ce = pelmora::contour_editor;

// A contour winding round a study area of some 60 km across, in map metres.
Value contourPoints(std::size_t n) {
  Value xy = Value::zeros(n, 2);
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double r = 30000 + 2000 * std::sin(17 * a);
    xy.setNumAt0(i, 155000.25 + r * std::cos(a));
    xy.setNumAt0(n + i, 463000.75 + r * std::sin(a));
  }
  return xy;
}

// The file dialog answers every request with one file.
class OneFile : public gfx::DialogProvider {
 public:
  explicit OneFile(std::string path) : path_(std::move(path)) {}
  Value ask(const gfx::DialogRequest&) override { return Value(path_); }

 private:
  std::string path_;
};

// A map window with the editor open on it, everything on a quiet console and in a scratch
// folder.
struct Editor {
  Editor()
      : dir(fs::temp_directory_path() / ("pelmora_linedit_bench_" + std::to_string(::getpid()))) {
    quiet = rt::Console::setSink([](std::string_view) {});
    fs::create_directories(dir);
    rt::setPrefDir(dir.string());
    for (const auto& d : pelmora::buttonImageDirs())
      for (const auto& e : fs::directory_iterator(d))
        if (e.path().extension() == ".bmp")
          fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::skip_existing);
    pelmora::setButtonImageDirs({dir.string()});
    gfx::resetModel();
    testkit::registerLayersUpTo<testkit::Layer::Backgroundmap>();
    // The main window's placement is not part of the benchmark: the window fills the rectangle.
    rt::Registry::add("windowpos", -1, 1,
                      [](const ValueList& a, int) -> ValueList { return {a.at(0)}; });
    host = gfx::figure({"Units", "pixels", "Position", Value::row({20, 20, 800, 600})});
    ax = gfx::axes({"Parent", host, "Units", "pixels", "Position", Value::row({40, 40, 720, 520}),
                    "XLim", Value::row({120000, 190000}), "YLim", Value::row({430000, 500000}),
                    "XLimMode", "manual", "YLimMode", "manual"});
  }
  ~Editor() {
    gfx::resetModel();
    gfx::setDialogProvider(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
    rt::Console::setSink(std::move(quiet));
  }
  fs::path dir;
  rt::Console::Sink quiet;
  Handle host = 0, ax = 0;
};

void BM_LineditDisplay(benchmark::State& state) {
  Editor e;
  const auto n = static_cast<std::size_t>(state.range(0));
  const ce::Takeover t = ce::openEditor(
      e.ax, Value::record({{"name", Value("studiegebied")}, {"xy", contourPoints(n)}}));
  const Value ud = gfx::get(t.hwin, "UserData").field("data");
  for (auto _ : state) ce::display(ud);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
  ce::closeEditor(t);
}
BENCHMARK(BM_LineditDisplay)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LineditRubberBandMotion(benchmark::State& state) {
  Editor e;
  const auto n = static_cast<std::size_t>(state.range(0));
  const ce::Takeover t = ce::openEditor(e.ax, Value::record({{"xy", contourPoints(n)}}));
  double k = 0;
  for (auto _ : state) {
    k = k > 300 ? 0 : k + 1;
    gfx::moveMouse(e.host, 100 + k, 200 + k / 2);
  }
  ce::closeEditor(t);
}
BENCHMARK(BM_LineditRubberBandMotion)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_LineditImport(benchmark::State& state) {
  Editor e;
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string file = (e.dir / "contour.txt").string();
  {
    std::ofstream out(file, std::ios::binary);
    out << "x y\r\n";
    for (const std::string& line : ce::writexy(contourPoints(n))) out << line << "\r\n";
  }
  gfx::setDialogProvider(std::make_shared<OneFile>(file));
  const ce::Takeover t = ce::openEditor(e.ax, Value());
  const Value C = ce::legendaconstantes(), D = ce::dutch();
  for (auto _ : state) ce::load_xy(C, D, t.hwin);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
  ce::closeEditor(t);
}
BENCHMARK(BM_LineditImport)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
