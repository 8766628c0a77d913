#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "network/spttree.h"

namespace {

using pelmora::SptNetwork;
using pelmora::SptSearch;

// A search over the allowed links of the whole network settles, labels and loads exactly as a
// search on a network built of those links alone (in row order), on random networks with many
// equal costs and repeated destinations.
TEST(SptSearchMaskTest, SameTreeAndLoadsAsTheSubNetwork) {
  std::mt19937 gen(23);
  SptSearch masked, plain;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = 3 + gen() % 40, m = n + gen() % (4 * n);
    std::vector<std::int32_t> from(m), to(m);
    std::vector<double> cost(m);
    std::vector<std::uint64_t> allowed((m + 63) / 64, 0);
    std::vector<std::int32_t> rows, subFrom, subTo;
    std::vector<double> subCost;
    for (std::size_t l = 0; l < m; ++l) {
      from[l] = std::int32_t(gen() % n);
      to[l] = std::int32_t(gen() % n);
      cost[l] = double(gen() % 3);
      if (gen() % 3 != 0) {
        allowed[l >> 6] |= std::uint64_t{1} << (l & 63);
        rows.push_back(std::int32_t(l));
        subFrom.push_back(from[l]);
        subTo.push_back(to[l]);
        subCost.push_back(cost[l]);
      }
    }
    const SptNetwork net(n, from, to, cost), sub(n, subFrom, subTo, subCost);
    const std::size_t D = 1 + gen() % 6;
    std::vector<std::int32_t> dest(D);
    std::vector<double> od(2 * D);
    for (std::size_t d = 0; d < D; ++d) {
      dest[d] = std::int32_t(gen() % n);
      od[d] = double(1 + gen() % 5);
      od[D + d] = double(gen() % 4);
    }
    const pelmora::SptTrips trips{od.data(), D, dest};
    const std::int32_t origin = std::int32_t(gen() % n);
    masked.run(net, origin, allowed.data());
    plain.run(sub, origin);
    for (std::int32_t v = 0; v < std::int32_t(n); ++v) {
      ASSERT_EQ(masked.settled(v), plain.settled(v)) << v;
      EXPECT_EQ(masked.label(v), plain.label(v)) << v;
      const std::int32_t p = plain.pred(v);
      EXPECT_EQ(masked.pred(v), p < 0 ? -1 : rows[static_cast<std::size_t>(p)]) << v;
    }
    for (std::size_t column = 0; column < 2; ++column) {
      std::vector<std::int32_t> ml, pl;
      std::vector<double> mv, pv;
      masked.load(net, trips, column, ml, mv);
      plain.load(sub, trips, column, pl, pv);
      ASSERT_EQ(ml.size(), pl.size());
      for (std::size_t k = 0; k < ml.size(); ++k) {
        EXPECT_EQ(ml[k], rows[static_cast<std::size_t>(pl[k])]);
        EXPECT_EQ(mv[k], pv[k]);
        EXPECT_GT(mv[k], 0);
      }
    }
  }
}

}  // namespace
