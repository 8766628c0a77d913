#include "network/linkclass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "graphics/progress.h"
#include "kit/scratch.h"
#include "network/net_test_util.h"
#include "network/spttree.h"
#include "runtime/random.h"

namespace {

using pelmora::DensitySearch;
using pelmora::getlinktype;
using pelmora::road_density;
using rt::Value;

// Link table of eleven columns with the given road types (column 11).
Value typedLinks(const std::vector<double>& types) {
  Value l = Value::zeros(types.size(), 11);
  for (std::size_t k = 0; k < types.size(); ++k) {
    l.setNumAt0(k, static_cast<double>(k + 1));
    l.setNumAt0(10 * types.size() + k, types[k]);
  }
  return l;
}

std::vector<double> ids(const Value& v) {
  return v.isEmpty() ? std::vector<double>{} : v.toDoubles();
}

void expectPartition(const pelmora::LinkTypes& t, std::size_t m) {
  std::vector<double> all;
  for (const Value* v : {&t.f_motor, &t.f_main, &t.f_sec, &t.f_other})
    for (double d : ids(*v)) all.push_back(d);
  std::sort(all.begin(), all.end());
  std::vector<double> expected(m);
  for (std::size_t k = 0; k < m; ++k) expected[k] = static_cast<double>(k + 1);
  EXPECT_EQ(all, expected);
  EXPECT_EQ(ids(t.f_all), expected);
}

TEST(GetLinkType, ClassesFromRoadTypes) {
  const Value lnks = typedLinks({4, 3, -1, 1, 5, 6, 7, 8, 2, 9});
  const auto t = getlinktype(lnks);
  EXPECT_EQ(ids(t.f_motor), (std::vector<double>{1, 4, 9}));
  EXPECT_EQ(ids(t.f_main), (std::vector<double>{5}));
  EXPECT_EQ(ids(t.f_sec), (std::vector<double>{6, 7}));
  EXPECT_EQ(ids(t.f_other), (std::vector<double>{2, 3, 8, 10}));
  expectPartition(t, 10);
}

TEST(GetLinkType, FlowsKeepOnlyBusyMotorwaysAndMainRoads) {
  const Value lnks = typedLinks({1, 1, 5, 5, 6, 8});
  const auto t = getlinktype(lnks, Value::col({1500, 1500.5, 500, 501, 0, 1e6}));
  EXPECT_EQ(ids(t.f_motor), (std::vector<double>{2}));
  EXPECT_EQ(ids(t.f_main), (std::vector<double>{4}));
  EXPECT_EQ(ids(t.f_sec), (std::vector<double>{5}));
  EXPECT_EQ(ids(t.f_other), (std::vector<double>{1, 3, 6}));
  expectPartition(t, 6);
}

// The updates of the road density's progress windows, through the scripted progress service.
int steps(const gfx::ProgressScript& script) {
  int n = 0;
  for (const auto& w : script.windows()) {
    EXPECT_EQ(w.message, "Compute road density");
    n += static_cast<int>(w.updates.size());
  }
  return n;
}

TEST(RoadDensity, TwoNodesOneKilometreApart) {
  gfx::ProgressScript rec;
  const Value nds = Value::matrix({{7, 0, 0}, {9, 1000, 0}});
  const Value lnks = Value::matrix({{1, 7, 9, 1}, {2, 9, 7, 1}});
  for (auto how : {DensitySearch::Indexed, DensitySearch::BruteForce}) {
    const Value d = road_density(nds, lnks, how);
    ASSERT_EQ(d.dims(), rt::Dims(2, 1));
    EXPECT_DOUBLE_EQ(d(1), 0.1);
    EXPECT_DOUBLE_EQ(d(2), 0.1);
  }
  EXPECT_EQ(steps(rec), 0);  // fewer than 50 links: no progress step
}

TEST(RoadDensity, LinkCrossedAtItsMidpointCountsHalf) {
  // The contour of link 1 reaches x = 3000, the midpoint of link 2 (2000 -> 4000, 2 km).
  const Value nds = Value::matrix({{1, 0, 0}, {2, 1000, 0}, {3, 2000, 0}, {4, 4000, 0}});
  const Value lnks = Value::matrix({{1, 1, 2, 1}, {2, 3, 4, 2}});
  const Value d = road_density(nds, lnks);
  EXPECT_DOUBLE_EQ(d(1), (1 + 2 * 0.5) / 20);
}

TEST(RoadDensity, NoLinksGiveAnEmptyColumn) {
  const Value d = road_density(Value::matrix({{1, 0, 0}}), Value::zeros(0, 11));
  EXPECT_EQ(d.dims(), rt::Dims(0, 1));
}

// A random planar network: nodes on a 500 m lattice (many exact contacts with contours and
// cells), links to near neighbours both ways, a few long links, free node IDs.
void randomNetwork(std::size_t nodes, std::uint32_t seed, Value& nds, Value& lnks) {
  rt::UniformGenerator rnd(seed);
  std::vector<double> x(nodes), y(nodes);
  for (std::size_t i = 0; i < nodes; ++i) {
    x[i] = std::floor(rnd.next() * 60) * 500;
    y[i] = std::floor(rnd.next() * 60) * 500;
  }
  std::vector<std::array<double, 3>> links;
  for (std::size_t i = 0; i < nodes; ++i)
    for (std::size_t j = i + 1; j < nodes; ++j) {
      const double d = std::hypot(x[i] - x[j], y[i] - y[j]);
      if (d <= 1500 && rnd.next() < 0.5) {
        links.push_back({double(i), double(j), d / 1000});
        links.push_back({double(j), double(i), d / 1000});
      }
    }
  for (int k = 0; k < 5; ++k) {
    const auto i = static_cast<std::size_t>(rnd.next() * nodes);
    const auto j = static_cast<std::size_t>(rnd.next() * nodes);
    links.push_back({double(i), double(j), std::hypot(x[i] - x[j], y[i] - y[j]) / 1000});
  }
  nds = Value::zeros(nodes, 3);
  for (std::size_t i = 0; i < nodes; ++i) {
    nds.setNumAt0(i, 1000 + 3 * static_cast<double>(i));
    nds.setNumAt0(nodes + i, x[i]);
    nds.setNumAt0(2 * nodes + i, y[i]);
  }
  const std::size_t m = links.size();
  lnks = Value::zeros(m, 4);
  for (std::size_t k = 0; k < m; ++k) {
    lnks.setNumAt0(k, static_cast<double>(k + 1));
    lnks.setNumAt0(m + k, 1000 + 3 * links[k][0]);
    lnks.setNumAt0(2 * m + k, 1000 + 3 * links[k][1]);
    lnks.setNumAt0(3 * m + k, links[k][2]);
  }
}

TEST(RoadDensity, IndexedEqualsBruteForceOnARandomNetwork) {
  Value nds, lnks;
  randomNetwork(600, 7, nds, lnks);
  ASSERT_GT(lnks.rows(), 200u);
  const Value a = road_density(nds, lnks, DensitySearch::Indexed);
  const Value b = road_density(nds, lnks, DensitySearch::BruteForce);
  EXPECT_TRUE(nettest::same(a, b));
  for (double d : a.toDoubles()) EXPECT_GT(d, 0);
}

TEST(RoadDensity, SameResultForAnyNumberOfThreads) {
  Value nds, lnks;
  randomNetwork(900, 11, nds, lnks);
  testkit::ScopedThreads threads(1);
  const Value one = road_density(nds, lnks);
  threads.set(5);
  const Value five = road_density(nds, lnks);
  EXPECT_TRUE(nettest::same(one, five));
}

TEST(RoadDensity, ClosedProgressWindowStopsWithItsError) {
  Value nds, lnks;
  randomNetwork(200, 3, nds, lnks);
  ASSERT_GE(lnks.rows(), 50u);
  gfx::ProgressScript rec;
  rec.closeAt("Compute road density", 0);  // closed before its first step
  EXPECT_EQ(nettest::errorOf([&] { road_density(nds, lnks); }), gfx::kProgressClosed);
  ASSERT_EQ(rec.windows().size(), 1u);
  EXPECT_TRUE(rec.windows()[0].closedByUser);
  EXPECT_EQ(steps(rec), 0);
  EXPECT_TRUE(rec.windows()[0].closed);
}

TEST(RoadDensity, ProgressStepsEveryFiftyLinksAndCloses) {
  Value nds, lnks;
  randomNetwork(200, 3, nds, lnks);
  gfx::ProgressScript rec;
  road_density(nds, lnks);
  EXPECT_EQ(steps(rec), static_cast<int>(lnks.rows() / 50));
  ASSERT_EQ(rec.windows().size(), 1u);
  EXPECT_TRUE(rec.windows()[0].closed);
}

}  // namespace
