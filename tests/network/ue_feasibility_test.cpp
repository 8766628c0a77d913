// The assignment returns flows the trip matrix can produce, whatever the method: the volumes
// balance at every node, the duality gap is not negative and the objective is not below the
// equilibrium's.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kit/console_hook.h"
#include "kit/scratch.h"
#include "network/netconst.h"
#include "network/ttcompute.h"
#include "network/ue_convex.h"
#include "runtime/console.h"
#include "vokutils/console_log.h"

namespace {

using pelmora::SpeedFun;
using rt::Value;

struct Road {
  double from, to, capacity, length, t0;
};

// A road network whose zones are road nodes, each link with a speed-flow class of its own that
// gives the travel time t0 (1 + 0.15 (v/c)^4) at the points v/c = 0, 0.1, ..., 8.
struct Net {
  Value nds, lnks, speeddat, origs, destis, OD;
  std::vector<Road> roads;
  std::vector<double> zones;  // node IDs of origins and destinations
  SpeedFun speedfun = [](const Value& v, const Value& d) { return pelmora::pelvo_ttfun(v, d); };

  Net(int nodes, std::vector<Road> r, std::vector<double> z, const std::vector<double>& trips)
      : roads(std::move(r)), zones(std::move(z)) {
    nds = Value::zeros(nodes, 3);
    for (int i = 0; i < nodes; ++i) nds.setNumAt0(i, i + 1);
    const std::size_t m = roads.size();
    lnks = Value::zeros(m, pelmora::LNKCOLS);
    std::vector<std::array<double, 3>> sf;
    for (std::size_t l = 0; l < m; ++l) {
      const Road& rd = roads[l];
      const double row[] = {double(l + 1), rd.from,     rd.to, rd.length, 0, double(l + 1),
                            rd.t0,         rd.capacity, 1,     1,         1};
      for (std::size_t k = 0; k < pelmora::LNKCOLS; ++k) lnks.setNumAt0(k * m + l, row[k]);
      for (int p = 0; p <= 80; ++p) {
        const double x = p / 10.0;
        sf.push_back({double(l + 1), x, 60 * rd.length / (rd.t0 * (1 + 0.15 * std::pow(x, 4)))});
      }
    }
    Value speedflow = Value::zeros(sf.size(), 3);
    for (std::size_t i = 0; i < sf.size(); ++i)
      for (std::size_t k = 0; k < 3; ++k) speedflow.setNumAt0(k * sf.size() + i, sf[i][k]);
    speeddat = Value::record({{"C", pelmora::tolvaconstantes()},
                              {"lnks", lnks},
                              {"speedflow", speedflow},
                              {"Speedfactvec", Value()},
                              {"Delayvec", Value()}});
    origs = Value::col(zones);
    destis = Value::col(zones);
    const std::size_t Z = zones.size();
    OD = Value::zeros(Z, Z);  // destinations by origins
    for (std::size_t i = 0; i < Z * Z; ++i) OD.setNumAt0(i, trips[i]);
  }

  pelmora::UeResult run(const char* method, double maxiter, double mindg, double maxdim = 10) {
    const Value option = Value::record(
        {{"method", Value(method)}, {"maxiter", maxiter}, {"mindg", mindg}, {"maxdim", maxdim}});
    rt::ConsoleCapture quiet;
    pelmora::dumpstr_clear();
    return pelmora::ue_convex(option, origs, nds, lnks, destis, OD, Value(), 0, speedfun, speeddat);
  }

  std::vector<double> times(const std::vector<double>& v) const {
    return pelmora::pelvo_ttfun(Value::col(v), speeddat)[1].toDoubles();
  }

  // Largest imbalance at a node: inflow minus outflow against trips in minus trips out.
  double imbalance(const Value& ue_solv) const {
    const std::vector<double> v = ue_solv.toDoubles();
    std::vector<double> net(nds.rows() + 1, 0.0);
    for (std::size_t l = 0; l < roads.size(); ++l) {
      net[std::size_t(roads[l].to)] += v[l];
      net[std::size_t(roads[l].from)] -= v[l];
    }
    const std::size_t Z = zones.size();
    for (std::size_t o = 0; o < Z; ++o)
      for (std::size_t d = 0; d < Z; ++d) {
        const double t = OD.numAt0(o * Z + d);
        net[std::size_t(zones[d])] -= t;
        net[std::size_t(zones[o])] += t;
      }
    double worst = 0;
    for (double x : net) worst = std::max(worst, std::abs(x));
    return worst;
  }

  double demand() const {
    double s = 0;
    for (double t : OD.toDoubles()) s += t;
    return s;
  }

  double totalTime(const Value& ue_solv) const {
    const std::vector<double> v = ue_solv.toDoubles(), t = times(v);
    double s = 0;
    for (std::size_t l = 0; l < v.size(); ++l) s += v[l] * t[l];
    return s;
  }

  // The sum over links of the integral of the travel time from 0 to the volume (Simpson).
  double objective(const Value& ue_solv) const {
    const std::vector<double> v = ue_solv.toDoubles();
    const int steps = 200;
    std::vector<double> sum(v.size(), 0.0), at(v.size());
    for (int s = 0; s <= steps; ++s) {
      for (std::size_t l = 0; l < v.size(); ++l) at[l] = v[l] * s / steps;
      const std::vector<double> t = times(at);
      const double w = (s == 0 || s == steps) ? 1 : (s % 2 ? 4 : 2);
      for (std::size_t l = 0; l < v.size(); ++l) sum[l] += w * t[l];
    }
    double total = 0;
    for (std::size_t l = 0; l < v.size(); ++l) total += v[l] * sum[l] / (3.0 * steps);
    return total;
  }
};

// Four nodes in a square, both directions of each edge, zones at nodes 1 and 2.
Net twoByTwo() {
  return Net(4,
             {{1, 2, 2000, 2, 2},
              {2, 1, 500, 5, 5},
              {1, 3, 2000, 3, 3},
              {3, 1, 2000, 4, 4},
              {2, 4, 500, 5, 5},
              {4, 2, 500, 5, 5},
              {3, 4, 1000, 4, 4},
              {4, 3, 500, 5, 5}},
             {1, 2}, {0, 1000, 3000, 0});  // OD(dest, orig): 1 -> 2: 1000, 2 -> 1: 3000
}

TEST(UeFeasibilityTest, AffineOnTheSquareReachesTheEquilibrium) {
  Net net = twoByTwo();
  const auto convex = net.run("convex", 3000, 1e-9);
  const auto affine = net.run("affine", 3000, 1e-9);
  for (const auto* r : {&convex, &affine}) {
    EXPECT_LE(net.imbalance(r->ue_solv), 1e-6 * net.demand());
    EXPECT_GE(r->BestRDG, -1e-9);  // round-off only
  }
  const double tc = net.totalTime(convex.ue_solv), ta = net.totalTime(affine.ue_solv);
  EXPECT_NEAR(ta / tc, 1.0, 1e-6);
}

// Random grid number g (2 x 2 to 4 x 4, 2 to 4 zones, loads up to several times capacity).
Net randomGrid(std::mt19937& rng, int g) {
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<>(a, b)(rng); };
  const int rows = 2 + g % 3, cols = 2 + (g / 3) % 3;
  const int nodes = rows * cols;
  std::vector<Road> roads;
  auto id = [&](int r, int c) { return double(r * cols + c + 1); };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      auto add = [&](int r2, int c2) {
        const double len = uniform(1, 5);
        roads.push_back(
            {id(r, c), id(r2, c2), std::round(uniform(300, 2000)), len, len * uniform(0.8, 1.5)});
      };
      if (c + 1 < cols) add(r, c + 1);
      if (c > 0) add(r, c - 1);
      if (r + 1 < rows) add(r + 1, c);
      if (r > 0) add(r - 1, c);
    }
  std::vector<int> perm(nodes);
  for (int i = 0; i < nodes; ++i) perm[i] = i + 1;
  std::shuffle(perm.begin(), perm.end(), rng);
  const int Z = std::min(nodes, 2 + g % 3);
  std::vector<double> zones(perm.begin(), perm.begin() + Z);
  std::vector<double> trips(std::size_t(Z * Z), 0.0);
  for (int o = 0; o < Z; ++o)
    for (int d = 0; d < Z; ++d)
      if (o != d) trips[std::size_t(o * Z + d)] = std::round(uniform(0, 4000));
  return Net(nodes, roads, zones, trips);
}

TEST(UeFeasibilityTest, RandomGridsGiveFlowsOfTheTrips) {
  std::mt19937 rng(33);
  int checked = 0;
  for (int g = 0; g < 50; ++g) {
    const int rows = 2 + g % 3, cols = 2 + (g / 3) % 3;
    const int Z = std::min(rows * cols, 2 + g % 3);
    Net net = randomGrid(rng, g);
    SCOPED_TRACE("grid " + std::to_string(g) + ": " + std::to_string(rows) + " x " +
                 std::to_string(cols) + ", " + std::to_string(Z) + " zones");
    const auto convex = net.run("convex", 200, 1e-6);
    const double reference = net.objective(convex.ue_solv);
    for (const char* method : {"convex", "affine", "msa"}) {
      SCOPED_TRACE(method);
      for (double maxdim : {10.0, 3.0}) {
        if (std::string(method) == "msa" && maxdim != 10) continue;
        const auto r = net.run(method, 200, 1e-6, maxdim);
        EXPECT_LE(net.imbalance(r.ue_solv), 1e-6 * net.demand());
        EXPECT_GE(r.BestRDG, -1e-7);
        const std::vector<double> v = r.ue_solv.toDoubles();
        EXPECT_GE(*std::min_element(v.begin(), v.end()), -1e-6);
        // The convex run's objective exceeds the minimum by at most its gap.
        EXPECT_GE(net.objective(r.ue_solv), reference - convex.BestDG - 1e-6 * reference);
      }
    }
    ++checked;
  }
  EXPECT_EQ(checked, 50);
}

// Long "affine" runs, where the round-off of large weights would otherwise pile up: the volumes
// returned keep the trips within 1e-7 of the demand at every node, with a gap that is not
// negative.
TEST(UeFeasibilityTest, LongAffineRunsKeepTheTrips) {
  std::mt19937 rng(33);
  for (int g = 0; g < 12; ++g) {
    Net net = randomGrid(rng, g);
    SCOPED_TRACE("grid " + std::to_string(g));
    for (double maxdim : {10.0, 3.0}) {
      SCOPED_TRACE(maxdim);
      const auto r = net.run("affine", 1000, 1e-9, maxdim);
      EXPECT_LE(net.imbalance(r.ue_solv), 1e-7 * net.demand());
      EXPECT_GE(r.BestRDG, -1e-7);
    }
  }
}

// A grid large enough for the tree searches to run on a team of workers gives the same
// iterates, log and results on any number of threads.
TEST(UeFeasibilityTest, ResultsDoNotDependOnTheThreadCount) {
  const int side = 10;
  std::vector<Road> roads;
  std::mt19937 rng(7);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<>(a, b)(rng); };
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const double u = r * side + c + 1;
      auto add = [&](double v) {
        const double len = uniform(1, 3);
        roads.push_back({u, v, 900, len, len});
        roads.push_back({v, u, 900, len, len});
      };
      if (c + 1 < side) add(u + 1);
      if (r + 1 < side) add(u + side);
    }
  std::vector<double> zones;
  for (int z = 0; z < 50; ++z) zones.push_back(2 * z + 1);
  std::vector<double> trips(zones.size() * zones.size());
  for (double& t : trips) t = std::round(uniform(0, 40));
  Net net(side * side, roads, zones, trips);
  ASSERT_GE(roads.size() * zones.size(), 15000u);  // searched on a team
  for (const char* method : {"affine", "convex"}) {
    SCOPED_TRACE(method);
    testkit::ScopedThreads threads(1);
    const auto one = net.run(method, 40, 1e-9);
    const auto oneLog = pelmora::dumpstr_lines();
    for (int t : {2, 5, 0}) {
      SCOPED_TRACE(t);
      threads.set(t);
      const auto r = net.run(method, 40, 1e-9);
      EXPECT_EQ(r.ue_solv.toDoubles(), one.ue_solv.toDoubles());
      EXPECT_EQ(r.ue_NdsCst.toDoubles(), one.ue_NdsCst.toDoubles());
      EXPECT_EQ(r.BestDG, one.BestDG);
      EXPECT_EQ(r.N, one.N);
      // The log lines but the elapsed times.
      const auto log = pelmora::dumpstr_lines();
      ASSERT_EQ(log.size(), oneLog.size());
      for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].find(u"Time:") == std::u16string::npos &&
            log[i].find(u"sec)") == std::u16string::npos) {
          EXPECT_TRUE(log[i] == oneLog[i]) << i;
        }
      }
    }
  }
}

}  // namespace
