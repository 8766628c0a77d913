// The main window's map at the size it must handle: a 160 x 160 node grid with 100,000 links,
// UE volumes and 50 zones, opened as a workspace in a 1600 x 1000 main window in "network",
// the link separation on. Frames are the zoom tool's action with its scale command
// (func_shiftlnk) and its shift command (showgeotop), then one offscreen render of the window.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "backgroundmap/register.h"
#include "bench/offscreen_app.h"
#include "graphics/events.h"
#include "graphics/object.h"
#include "graphics/qt/render.h"
#include "graphics/register.h"
#include "mainwindow/display/mapview.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/panels/lists.h"
#include "mainwindow/register.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/viewer.h"
#include "mainwindow/workspace/workspace.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "network/netconst.h"
#include "network/register.h"
#include "plotting/register.h"
#include "probesim/register.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/prefs.h"
#include "runtime/registry.h"
#include "runtime/substruct.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "testdata/map_grid.h"
#include "vokutils/picking.h"
#include "vokutils/register.h"
#include "vokutils/undo.h"

namespace {

using gfx::Handle;
using rt::Value;
namespace fs = std::filesystem;

constexpr int kSide = 160;
constexpr std::size_t kLinks = 100000, kZones = 50;

using benchqt::app;

// The workspace: grid links both ways between neighbours (the first 100,000), class 1 with
// capacity 2000, volumes from 0 to 2990 so that every load class occurs.
Value gridWorkspace() {
  const auto ends = testdata::gridLinkEnds(kSide, kLinks);
  std::vector<double> lk(11 * kLinks, 0), vol(kLinks);
  for (std::size_t k = 0; k < kLinks; ++k) {
    const double row[11] = {
        double(k + 1), ends[k].first, ends[k].second, 0.1, 0, 1, 0.06, 2000, 1, 1, 2};
    for (std::size_t c = 0; c < 11; ++c) lk[c * kLinks + k] = row[c];
    vol[k] = double((k * 37) % 300) * 10;
  }
  std::vector<double> zones(kZones);
  for (std::size_t z = 0; z < kZones; ++z) zones[z] = double(z * 500 + 1);
  Value network = pelmora::emptynetwork();
  network.setField("nds", testdata::gridNodes(kSide));
  network.setField("lnks", Value::matrix(kLinks, 11, lk));
  network.setField("origs", Value::col(zones));
  network.setField("destis", Value::col(zones));
  network.setField("OD", Value::zeros(kZones, kZones));
  network.setField("speedflow", Value::matrix({{1, 0, 100}, {1, 1, 50}, {1, 2, 10}}));
  network.setField("ue_volumes", Value::col(vol));
  Value ud = pelmora::emptyud(1);
  ud.setField("network", network);
  ud.setField("dxf_config", Value());
  return ud;
}

// The viewer in a directory of its own with every layer it reaches by name, the workspace
// file written once.
struct MainMap {
  MainMap() {
    app();
    before = fs::current_path();
    dir = fs::temp_directory_path() / ("pelmora_bench_mainmap_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    rt::setPrefDir(dir.string());
    session = std::make_unique<gfxkit::Session>();
    testkit::registerLayersUpTo<testkit::Layer::Mainwindow>();
    pelmora::viewer(pelmora::probeconstant());
    hwin = session->byTag("PROBEWINTAG");
    gfx::set(hwin, "Units", Value("pixels"));
    gfx::set(hwin, "Position", Value::row({1, 1, 1600, 1000}));
    hax = session->byTag("KAART");
    file = (dir / "grid.wrk").string();
    rt::saveMat(file, {{"ud", gridWorkspace()}});
  }
  ~MainMap() {
    session.reset();
    fs::current_path(before);
    fs::remove_all(dir);
  }
  void open() {
    session->answer(gfx::DialogKind::FileOpen, Value(file));
    pelmora::load_data(1);
    session->clearConsole();
  }
  // Opened, in "network" with the links drawn apart.
  void openSeparated() {
    open();
    gfx::figure(hwin);
    rt::Registry::feval("redisplay", {Value("SEPARATION"), Value("on")}, 0);
  }
  void setMode(const std::string& m) {
    Value store = gfx::getappdata(hwin, "undodata");
    store = pelmora::voksubsasgn(store, {rt::Subscript::field("displaymode")}, Value(m),
                                 {Value("menustring"), Value("mode"), Value("drawnow"), Value(0)});
    gfx::setappdata(hwin, "undodata", store);
  }
  // The middle of the grid cell at the middle of the map, in figure pixels: no node or link
  // is under it.
  void centre(double& x, double& y) {
    const Value xl = gfx::get(hax, "XLim"), yl = gfx::get(hax, "YLim");
    const double cx = std::floor((xl.numAt0(0) + xl.numAt0(1)) / 200) * 100 + 50;
    const double cy = std::floor((yl.numAt0(0) + yl.numAt0(1)) / 200) * 100 + 50;
    gfx::dataToFigurePixels(hax, cx, cy, x, y);
  }

  fs::path before, dir;
  std::string file;
  std::unique_ptr<gfxkit::Session> session;
  Handle hwin = 0, hax = 0;
};

MainMap& mainMap() {
  static MainMap m;
  return m;
}

// With MAINMAP_BENCH_FRAMES set to a folder, the frame before the first action and the frame
// after it are written there as PNG files, so that two builds' drawings can be compared pixel
// by pixel.
void keepFrame(const QImage& frame, const std::string& name) {
  if (const char* dir = std::getenv("MAINMAP_BENCH_FRAMES"))
    frame.save(QString::fromStdString((fs::path(dir) / (name + ".png")).string()), "png");
}

// File → Open workspace with the "all" refresh in "network": the network plot of 100,000
// links, the node and link lists, the zone lists and the reset of the view.
void BM_OpenWorkspaceNetwork(benchmark::State& st) {
  MainMap& m = mainMap();
  m.setMode("network");
  for (auto _ : st) m.open();
}
BENCHMARK(BM_OpenWorkspaceNetwork)->Unit(benchmark::kMillisecond)->Iterations(3);

// A pan with the right button: the outline drag, the new limits, showgeotop; then a frame.
void BM_PanFrame(benchmark::State& st) {
  MainMap& m = mainMap();
  m.setMode("network");
  m.openSeparated();
  double x = 0, y = 0;
  m.centre(x, y);
  double dx = 120;
  // The first frame loads the fonts and fills the glyph caches: not part of a frame after it.
  keepFrame(gfx::qt::renderFigure(m.hwin), "pan-0");
  bool first = true;
  for (auto _ : st) {
    m.session->atNextEvent("", [&] {
      gfx::moveMouse(m.hwin, x + dx, y);
      gfx::releaseMouse(m.hwin, x + dx, y);
    });
    gfx::pressMouse(m.hwin, x, y, "alt");
    const QImage frame = gfx::qt::renderFigure(m.hwin);
    benchmark::DoNotOptimize(frame);
    if (first) keepFrame(frame, "pan-1");
    first = false;
    dx = -dx;
  }
}
BENCHMARK(BM_PanFrame)->Unit(benchmark::kMillisecond);

// "Zoom out (20%)" of the map's zoom tool: new limits, func_shiftlnk over every link,
// showgeotop; then a frame.
void BM_ZoomFrame(benchmark::State& st) {
  MainMap& m = mainMap();
  m.setMode("network");
  m.openSeparated();
  const Handle item = gfx::findMenu(m.hwin, {"Zoom", "Zoom out (20%)"});
  const Handle back = gfx::findMenu(m.hwin, {"Zoom", "Back"});
  bool out = true;
  keepFrame(gfx::qt::renderFigure(m.hwin), "zoom-0");
  bool first = true;
  for (auto _ : st) {
    gfx::chooseMenu(out ? item : back);
    const QImage frame = gfx::qt::renderFigure(m.hwin);
    benchmark::DoNotOptimize(frame);
    if (first) keepFrame(frame, "zoom-1");
    first = false;
    out = !out;
  }
}
BENCHMARK(BM_ZoomFrame)->Unit(benchmark::kMillisecond);

// The network drawing in "efficient" (four lines) and one frame.
void BM_EfficientDrawing(benchmark::State& st) {
  MainMap& m = mainMap();
  m.setMode("network");
  m.open();
  m.setMode("efficient");
  pelmora::RefreshContext ctx;
  const Value u = gfx::get(m.hwin, "UserData");
  ctx.udnew = u.field("ud").field("data");
  ctx.opt = gfx::getappdata(m.hwin, "undodata").field("data");
  ctx.upd = Value::record({{"contour", Value(0)}});
  ctx.C = rt::Globals::get("ApplicConstantes");
  ctx.HWIN = m.hwin;
  ctx.hax = m.hax;
  ctx.origlist = m.session->byTag("origlist");
  ctx.destislist = m.session->byTag("destislist");
  for (auto _ : st) {
    pelmora::drawNetworkOnMap(ctx);
    benchmark::DoNotOptimize(gfx::qt::renderFigure(m.hwin));
  }
}
BENCHMARK(BM_EfficientDrawing)->Unit(benchmark::kMillisecond);

// The link list of 100,000 rows with one selected link: the list strings, the marker, its
// labels.
void BM_LinkList(benchmark::State& st) {
  MainMap& m = mainMap();
  m.setMode("network");
  m.open();
  gfx::set(m.session->byTag("linkslist"), "Value", Value(5000));
  for (auto _ : st) pelmora::updateview(Value(), Value(), {"linkslist"});
}
BENCHMARK(BM_LinkList)->Unit(benchmark::kMillisecond);

// The pick of the clicked segment on each grouped link line of the network plot (100,000
// segments in all), and the whole click: the pick, the list selection and the link list block.
void BM_LinkPick(benchmark::State& st) {
  MainMap& m = mainMap();
  m.setMode("network");
  m.openSeparated();
  double x = 0, y = 0;
  m.centre(x, y);
  gfx::moveMouse(m.hwin, x + 3, y + 3);
  // The grouped lines that hold links (a group may be empty).
  std::vector<Handle> lines;
  std::size_t segments = 0;
  for (Handle h : gfx::findByTag("NETWLINK", m.hax, true)) {
    if (gfx::get(h, "XData").isEmpty()) continue;
    lines.push_back(h);
    segments += gfx::get(h, "UserData").numel();
  }
  st.counters["segments"] = double(segments);
  for (auto _ : st)
    for (Handle h : lines) benchmark::DoNotOptimize(pelmora::selectlinesegment(h));
}
BENCHMARK(BM_LinkPick)->Unit(benchmark::kMillisecond);

void BM_LinkClick(benchmark::State& st) {
  MainMap& m = mainMap();
  m.setMode("network");
  m.openSeparated();
  Handle line = 0;
  for (Handle h : gfx::findByTag("NETWLINK", m.hax, true))
    if (!gfx::get(h, "XData").isEmpty()) line = h;
  double x = 0, y = 0;
  m.centre(x, y);
  gfx::moveMouse(m.hwin, x + 3, y + 3);
  for (auto _ : st) pelmora::linkselect(Value(line), Value());
}
BENCHMARK(BM_LinkClick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
