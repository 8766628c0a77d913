#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "network/odcost.h"
#include "runtime/value.h"

namespace {

using rt::Value;

// The link order by comparison: key of the link's node ascending (negated for the backward
// order), NaN last, equal keys by link number.
std::vector<double> reference(const std::vector<double>& key, const std::vector<int>& node,
                              bool negate) {
  std::vector<int> order(node.size());
  std::iota(order.begin(), order.end(), 0);
  auto k = [&](int l) { return negate ? -key[node[l]] : key[node[l]]; };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const double x = k(a), y = k(b);
    if (std::isnan(x) != std::isnan(y)) return std::isnan(y);
    return !std::isnan(x) && x < y;
  });
  std::vector<double> out;
  for (int l : order) out.push_back(l + 1);
  return out;
}

// Keys with many ties, both zeros, infinities and NaN, node IDs that are not row numbers.
TEST(SortlinksTiesTest, SameOrdersAsSortingTheLinks) {
  std::mt19937 gen(5);
  const double inf = std::numeric_limits<double>::infinity();
  const double pool[] = {0.0, -0.0, 1.0, 2.0, 2.0, 3.5, inf, -inf, std::nan("")};
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = 2 + gen() % 30, m = 1 + gen() % 80, O = 1 + gen() % 4;
    std::vector<double> ids(n), nds(3 * n, 0.0), lnks(8 * m, 0.0), keys(n * O);
    for (std::size_t v = 0; v < n; ++v) nds[v] = ids[v] = double(1000 + 7 * v);
    std::vector<int> a(m), b(m);
    for (std::size_t l = 0; l < m; ++l) {
      a[l] = int(gen() % n);
      b[l] = int(gen() % n);
      lnks[l] = double(l + 1);
      lnks[m + l] = ids[a[l]];
      lnks[2 * m + l] = ids[b[l]];
    }
    for (double& k : keys) k = pool[gen() % 9];
    const auto r = pelmora::sortlinks(Value::matrix(n, 3, nds), Value::matrix(m, 8, lnks),
                                      Value::matrix(n, O, keys), 2);
    for (std::size_t o = 0; o < O; ++o) {
      const std::vector<double> key(keys.begin() + o * n, keys.begin() + (o + 1) * n);
      const std::vector<double> fw = r[0].toDoubles(), bw = r[1].toDoubles();
      EXPECT_EQ(std::vector<double>(fw.begin() + o * m, fw.begin() + (o + 1) * m),
                reference(key, a, false));
      EXPECT_EQ(std::vector<double>(bw.begin() + o * m, bw.begin() + (o + 1) * m),
                reference(key, b, true));
    }
  }
}

}  // namespace
