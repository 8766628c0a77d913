#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kit/scratch.h"
#include "network/spttree.h"
#include "probesim/calibration.h"
#include "runtime/value.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

// A 6 x 6 grid, links both ways with times 1-3 (many equal node costs), six zones on grid nodes,
// node costs of the trees at those times and target volumes off the first loading: the
// calibration's origin-based flows are the same bit for bit for any number of threads.
TEST(CalibrationThreadsTest, SameFlowsForAnyNumberOfThreads) {
  std::mt19937 gen(31);
  const int side = 6;
  const std::size_t n = side * side;
  std::vector<std::int32_t> from, to;
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const int v = r * side + c;
      if (c + 1 < side) from.insert(from.end(), {v, v + 1}), to.insert(to.end(), {v + 1, v});
      if (r + 1 < side) from.insert(from.end(), {v, v + side}), to.insert(to.end(), {v + side, v});
    }
  const std::size_t m = from.size(), O = 6;
  std::vector<double> tt(m), ue(m), nds(3 * n, 0.0), lnks(11 * m, 0.0);
  for (std::size_t l = 0; l < m; ++l) {
    tt[l] = double(1 + gen() % 3);
    ue[l] = double(gen() % 200);
    lnks[l] = double(l + 1);
    lnks[m + l] = from[l] + 1;
    lnks[2 * m + l] = to[l] + 1;
  }
  for (std::size_t v = 0; v < n; ++v) nds[v] = double(v + 1);
  std::vector<std::int32_t> zones;
  std::vector<double> zoneIds;
  for (std::size_t o = 0; o < O; ++o) {
    zones.push_back(std::int32_t(gen() % n));
    zoneIds.push_back(zones.back() + 1);
  }
  std::vector<double> od(O * O), cst(n * O);
  for (double& x : od) x = double(gen() % 50);
  const pelmora::SptNetwork net(n, from, to, tt);
  pelmora::SptOutputs out;
  out.Cst = cst.data();
  pelmora::spttreefunc(net, zones, nullptr, out, 1);

  auto run = [&] {
    return pelmora::cmp_origflows(12, Value::row(zoneIds), Value::matrix(n, 3, nds),
                                  Value::matrix(m, 11, lnks), Value::col(zoneIds),
                                  Value::matrix(O, O, od), Value::col(ue), Value::col(tt),
                                  Value::matrix(n, O, cst))
        .OBflows;
  };
  gfxkit::Session s;
  testkit::ScopedThreads threads(1);
  const Value one = run();
  double total = 0;
  for (double x : one.toDoubles()) total += x;
  EXPECT_GT(total, 0);
  for (int t : {2, 5}) {
    threads.set(t);
    EXPECT_EQ(run().toDoubles(), one.toDoubles()) << t << " threads";
  }
}

}  // namespace
