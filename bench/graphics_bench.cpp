// The graphics model at network scale: one line of 100,000 NaN-broken segments (the link
// line of a network plot), 10,000 separate line objects, a search by tag over them, and the
// property lookup by name that every get and set does.
#include <benchmark/benchmark.h>

#include <cmath>

#include "graphics/events.h"
#include "graphics/object.h"

namespace {

using rt::Value;

Value segmentData(std::size_t segments, double offset) {
  Value v = Value::zeros(1, 3 * segments);
  double* d = v.mutableData<double>();
  for (std::size_t k = 0; k < segments; ++k) {
    d[3 * k] = double(k % 1000) + offset;
    d[3 * k + 1] = double(k % 1000) + offset + 0.8;
    d[3 * k + 2] = std::nan("");
  }
  return v;
}

void BM_SegmentLine(benchmark::State& st) {
  const Value x = segmentData(100000, 0), y = segmentData(100000, 0.5);
  for (auto _ : st) {
    gfx::resetModel();
    const gfx::Handle f = gfx::figure({Value("Position"), Value::row({0, 0, 800, 600})});
    const gfx::Handle ax = gfx::axes();
    const gfx::Handle l =
        gfx::line({Value("XData"), x, Value("YData"), y, Value("Tag"), Value("NETWLINK")});
    benchmark::DoNotOptimize(gfx::get(ax, "XLim"));  // automatic limits over every point
    benchmark::DoNotOptimize(gfx::hitTarget(f, 400, 300));
    benchmark::DoNotOptimize(l);
  }
  st.SetItemsProcessed(st.iterations() * 100000);
}
BENCHMARK(BM_SegmentLine)->Unit(benchmark::kMillisecond);

void BM_ManyLinesAndFindobj(benchmark::State& st) {
  for (auto _ : st) {
    gfx::resetModel();
    gfx::figure();
    const gfx::Handle ax = gfx::axes();
    for (int i = 0; i < 10000; ++i)
      gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row({0, 1}), Value("YData"),
                 Value::row({double(i), double(i)}), Value("Tag"),
                 Value(i == 5000 ? "FOUND" : "LINK")});
    benchmark::DoNotOptimize(gfx::findByTag("FOUND"));
  }
  st.SetItemsProcessed(st.iterations() * 10000);
}
BENCHMARK(BM_ManyLinesAndFindobj)->Unit(benchmark::kMillisecond);

void BM_FindobjByTag(benchmark::State& st) {
  gfx::resetModel();
  gfx::figure();
  const gfx::Handle ax = gfx::axes();
  for (int i = 0; i < 10000; ++i)
    gfx::line({Value("Parent"), Value(ax), Value("Tag"), Value(i == 9999 ? "FOUND" : "LINK")});
  for (auto _ : st) {
    auto r = gfx::findobj({Value("Tag"), Value("FOUND")});
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(st.iterations() * 10000);
}
BENCHMARK(BM_FindobjByTag)->Unit(benchmark::kMicrosecond);

// get and set by property name on a control and a line: names in the case a caller writes them,
// one abbreviated, as the windows' refresh does them thousands of times.
void BM_PropertyByName(benchmark::State& st) {
  gfx::resetModel();
  const gfx::Handle f = gfx::figure();
  const gfx::Handle c = gfx::uicontrol({Value("Parent"), Value(f), Value("Style"), Value("edit")});
  gfx::axes();
  const gfx::Handle l = gfx::line();
  for (auto _ : st) {
    gfx::set(c, "String", Value("12"));
    benchmark::DoNotOptimize(gfx::get(c, "value"));
    benchmark::DoNotOptimize(gfx::get(c, "BackgroundColor"));
    gfx::set(c, "Enable", Value("on"));
    benchmark::DoNotOptimize(gfx::get(l, "Visible"));
    benchmark::DoNotOptimize(gfx::get(l, "UserData"));
    benchmark::DoNotOptimize(gfx::get(l, "Tag"));
    benchmark::DoNotOptimize(gfx::get(c, "Pos"));
  }
  st.SetItemsProcessed(st.iterations() * 8);
}
BENCHMARK(BM_PropertyByName)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
