// Membership of a column of IDs in a table of IDs: two sorts and one merge pass.
#include <benchmark/benchmark.h>

#include <vector>

#include "testdata/lcg.h"
#include "vokutils/lists.h"

namespace {

std::vector<double> ids(std::size_t n, std::uint64_t seed) {
  std::vector<double> out(n);
  testdata::Lcg lcg(seed);
  // Whole numbers from 0 to 2n - 1 (0 to 1999 for n = 1000), so repeats can occur within a column
  // and doubles hold each ID exactly.
  for (auto& v : out) v = static_cast<double>((lcg.bits() >> 33) % (2 * n));
  return out;
}

void BM_IsIn(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto g = ids(n, 1), h = ids(n, 2);
  for (auto _ : state) benchmark::DoNotOptimize(pelmora::is_in(g, h));
  // Counts the n IDs looked up, not the n in the table as well.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_IsIn)->Arg(1000)->Arg(100000)->Arg(1000000);

void BM_RowIsIn(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  // Column-major: the first n values fill column 1, the rest column 2. IDs here run to 4n - 1, so
  // whole rows rarely match.
  const auto a = ids(2 * n, 3), b = ids(2 * n, 4);
  const rt::Value g = rt::Value::matrix(n, 2, a), h = rt::Value::matrix(n, 2, b);
  for (auto _ : state) benchmark::DoNotOptimize(pelmora::row_is_in(g, h));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_RowIsIn)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
