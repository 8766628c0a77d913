// The background map: reading a generated 100 MB DXF drawing, and choosing and building the
// visible objects of a national configuration for a full, a mid and a small view.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backgroundmap/map/dxf_reader.h"
#include "backgroundmap/map/dxfplot.h"
#include "backgroundmap/map/topdata.h"
#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "graphics/register.h"
#include "runtime/console.h"

namespace {

using rt::Value;

// A fixed linear congruential stream, so that every run sees the same drawing.
struct Stream {
  unsigned s;
  unsigned next() {
    s = s * 1103515245u + 12345u;
    return (s >> 8) & 0xFFFFFF;
  }
  double uniform() { return double(next()) / double(0x1000000); }
};

// A drawing of about `bytes` bytes with each group code on its own line and its value on the
// next: polygons and lines of 3 to 200 vertices over a 300 x 350 km country, one polyline in
// ten on a layer that is not read.
std::string makeDrawing(std::size_t bytes) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("pelmora_dxf_bench_" + std::to_string(::getpid()) + ".dxf"))
                               .string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("0\nSECTION\n2\nENTITIES\n", f);
  Stream r{7};
  const char* layers[] = {"SHP_PO_water", "SHP_PO_land", "SHP_LI_roads", "SHP_LI_rail",
                          "SHP_PO_bld",   "SHP_LI_x",    "SHP_PO_y",     "SHP_LI_z",
                          "SHP_PO_w",     "TEXT_labels"};
  while (std::ftell(f) < long(bytes)) {
    const char* layer = layers[r.next() % 10];
    const unsigned n = 3 + r.next() % 198;
    double x = 300000 * r.uniform(), y = 300000 + 350000 * r.uniform();
    std::fprintf(f, "0\nPOLYLINE\n8\n%s\n66\n1\n10\n0.0\n20\n0.0\n30\n0.0\n", layer);
    for (unsigned i = 0; i < n; ++i) {
      std::fprintf(f, "0\nVERTEX\n8\n%s\n10\n%.3f\n20\n%.3f\n30\n0.0\n", layer, x, y);
      x += 40 * r.uniform() - 20;
      y += 40 * r.uniform() - 20;
    }
    std::fprintf(f, "0\nSEQEND\n8\n%s\n", layer);
  }
  std::fputs("0\nENDSEC\n0\nEOF\n", f);
  std::fclose(f);
  return path;
}

double peakRssMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

double keptMB(const Value& dxfdata) {
  double b = 0;
  for (const char* kind : {"multiline", "multipatch"}) {
    const Value& g = dxfdata.field(kind);
    for (std::size_t k = 1; g.isStruct() && k <= g.numel(); ++k)
      b += 4.0 * double(2 * g.field("xdata", k).numel() + 4 * g.field("minx", k).numel());
  }
  return b / 1048576.0;
}

void BM_Dxf2mat(benchmark::State& state) {
  const std::string path = makeDrawing(std::size_t(state.range(0)) << 20);
  const auto size = std::filesystem::file_size(path);
  gfx::resetModel();
  gfx::registerGraphicsFunctions();
  const auto previous = rt::Console::setSink([](std::string_view) {});
  const double before = peakRssMB();
  double kept = 0;
  for (auto _ : state) {
    const pelmora::Dxf2matResult r = pelmora::dxf2mat(path, pelmora::NLstrings());
    if (!r.ok) state.SkipWithError("the drawing was not read");
    kept = keptMB(r.dxfdata);
    benchmark::DoNotOptimize(r);
  }
  rt::Console::setSink(previous);
  state.SetBytesProcessed(state.iterations() * long(size));
  state.counters["kept_MB"] = kept;
  state.counters["peak_rss_growth_MB"] = peakRssMB() - before;
  std::filesystem::remove(path);
}
BENCHMARK(BM_Dxf2mat)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);

// A layer of `vertices` vertices in polylines of 3 to 200 points of about `size` metres.
Value layer(Stream& r, std::size_t vertices, double size, double z) {
  std::vector<double> x, y;
  while (x.size() < vertices) {
    const unsigned n = 3 + r.next() % 198;
    double px = 300000 * r.uniform(), py = 300000 + 350000 * r.uniform();
    x.push_back(NAN);
    y.push_back(NAN);
    for (unsigned i = 0; i < n; ++i) {
      x.push_back(px);
      y.push_back(py);
      px += size * (r.uniform() - 0.5) / 10;
      py += size * (r.uniform() - 0.5) / 10;
    }
  }
  Value xy = Value::zeros(x.size(), 2);
  double* d = xy.mutableData<double>();
  std::copy(x.begin(), x.end(), d);
  std::copy(y.begin(), y.end(), d + x.size());
  Value l = pelmora::emptylayer(pelmora::NLstrings(), z, false);
  Value g = Value::structArray(rt::Dims(1, 1), {"multiline", "multipatch"});
  g.setField(z > 1 ? "multiline" : "multipatch", pelmora::get_multipatch(xy));
  g.setField(z > 1 ? "multipatch" : "multiline", Value());
  l.setField("dxfdata", g);
  return l;
}

// Three map displays (130,000, 5,000 and 500 km²) of two layers each, polygons and lines, with
// 150,000, 300,000 and 550,000 vertices: a million over all layers.
Value national() {
  Stream r{11};
  const double areas[] = {130000, 5000, 500};
  const std::size_t vertices[] = {75000, 150000, 275000};
  const double sizes[] = {8000, 2000, 500};
  Value displays = pelmora::emptydisplays();
  for (int k = 0; k < 3; ++k) {
    Value d = pelmora::emptydisplay(pelmora::NLstrings());
    d.setField("area", Value(areas[k]));
    Value layers = pelmora::emptylayers();
    for (int j = 0; j < 2; ++j)
      layers = rt::subsasgn(layers, {rt::Subscript::paren({double(j + 1)})},
                            layer(r, vertices[k], sizes[k], j + 1));
    d.setField("layer", layers);
    displays = rt::subsasgn(displays, {rt::Subscript::paren({double(k + 1)})}, d);
  }
  Value t = pelmora::emptytopdata(pelmora::NLstrings());
  t.setField("display", displays);
  return t;
}

void BM_DxfplotView(benchmark::State& state) {
  gfx::resetModel();
  gfx::registerGraphicsFunctions();
  static const Value topdata = national();
  const gfx::Handle ax = gfx::axes({Value("Parent"), Value(gfx::figure())});
  // Full country (105,000 km²), a 60 x 50 km region, a 15 x 20 km town.
  const double views[3][4] = {{0, 300000, 300000, 650000},
                              {120000, 180000, 450000, 500000},
                              {150000, 165000, 470000, 490000}};
  const double* v = views[state.range(0)];
  gfx::set(ax, "XLim", Value::row({v[0], v[1]}));
  gfx::set(ax, "YLim", Value::row({v[2], v[3]}));
  double drawnVertices = 0;
  for (auto _ : state) {
    pelmora::dxfplot(ax, topdata);
    state.PauseTiming();
    drawnVertices = 0;
    for (const char* tag : {"toppatch", "topline"})
      for (gfx::Handle h : gfx::findByTag(tag, ax, true))
        drawnVertices += double(gfx::get(h, "XData").numel());
    state.ResumeTiming();
  }
  state.counters["drawn_vertices"] = drawnVertices;
  gfx::resetModel();
}
BENCHMARK(BM_DxfplotView)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
