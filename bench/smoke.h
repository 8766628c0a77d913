// The size setting every benchmark honours. Benchmarks run at the sizes their figures are
// measured at; with PELMORA_BENCH_SMOKE set (to anything but "" or "0"), as scripts/test's smoke
// pass runs every benchmark program, they run their smallest case instead, so that a benchmark
// that no longer runs is found in seconds.
//
//   const std::size_t links = benchsmoke::size(100000, 1000);
//   BENCHMARK(BM_Read)->Arg(benchsmoke::size(200000, 2000));
#pragma once

#include <cstdlib>
#include <cstring>

namespace benchsmoke {

inline bool on() {
  static const bool smoke = [] {
    const char* v = std::getenv("PELMORA_BENCH_SMOKE");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return smoke;
}

// `full` normally, `small` in the smoke pass.
template <class T>
T size(T full, T small) {
  return on() ? small : full;
}

}  // namespace benchsmoke
