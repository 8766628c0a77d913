/*
 * Tests the trip simulation stage by stage and as a whole. A trip matrix is sampled and thinned to
 * the detected trips, each trip gets a route, link times, call periods and position reports, and
 * maketrips runs these steps in turn. Scripted random sources fix the numbers drawn and log each
 * reseed, so exact results and the order of draws can be checked; other tests use the real
 * generators and check invariants or statistics. The generators and the thread count are global
 * state, which the fixture restores after each test.
 */
#include "probesim/tripsim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "graphics/events.h"
#include "graphics/progress.h"
#include "graphics/waitbar.h"
#include "kit/error_text.h"
#include "network/spttree.h"
#include "network/ttcompute.h"
#include "probesim/origintree.h"
#include "probesim/records.h"
#include "runtime/random.h"
#include "testdata/assigned_network.h"
#include "testdata/gfx_session.h"

namespace {

using rt::RandomKind;
using rt::ScriptedRandomSource;
using rt::Value;

std::vector<double> vec(const Value& v) {
  return v.toDoubles();
}

// The source is shared so that a test can install it and still read afterwards how many numbers
// were served and which reseeds were asked for.
std::shared_ptr<ScriptedRandomSource> script(std::vector<double> v) {
  return std::make_shared<ScriptedRandomSource>(std::move(v));
}

std::vector<double> seeds(const ScriptedRandomSource& s) {
  std::vector<double> out;
  for (const auto& r : s.reseeds()) out.push_back(r.seed);
  return out;
}

// Exponential value with the given mean by inversion of the distribution: expo(0.5, 2) is about
// 1.386. It uses the portable logarithm because results are compared with the simulation's for
// exact equality, and another logarithm might differ in the last bit.
double expo(double u, double mean) {
  return -rt::portableLog(1 - u) * mean;
}

// Some tests change the thread count, so it is set back to 0 along with the generators, even when
// a test ends early on a failed assertion.
class TripSim : public ::testing::Test {
 protected:
  void SetUp() override { rt::resetRandomGenerators(); }
  void TearDown() override {
    rt::resetRandomGenerators();
    pelmora::set_network_threads(0);
  }
  gfxkit::Session session;
};

// Starts from the default record and overwrites just the named fields, so each test shows what it
// depends on.
Value input(std::initializer_list<std::pair<const char*, Value>> changes = {}) {
  Value s = pelmora::emptysiminput();
  for (const auto& [k, v] : changes) s.setField(k, v);
  return s;
}

// ---- records
// -------------------------------------------------------------------------------------

TEST_F(TripSim, RecordTemplatesHaveTheirFieldsInOrder) {
  const Value s = pelmora::emptysiminput();
  EXPECT_EQ(s.fieldNames(), pelmora::siminputFields());
  EXPECT_EQ(s.numFields(), 17u);
  EXPECT_EQ(s.field("detectmethod").toString(), "point_based");
  EXPECT_EQ(s.field("stdlocerr").scalarValue(), 300);
  EXPECT_EQ(s.field("maxrelspeed").scalarValue(), 1.3);
  EXPECT_EQ(pelmora::emptysimresult().fieldNames(),
            (std::vector<std::string>{"simOD", "simFlows", "simTT", "teletrips"}));
  EXPECT_EQ(
      pelmora::emptyteletrip().fieldNames(),
      (std::vector<std::string>{"tripID", "route", "cumTT", "busy", "reports", "xy_match", "R"}));
}

// ---- scripted draws
// ------------------------------------------------------------------------------

TEST_F(TripSim, MultinomWalksSortedNumbersThroughTheRunningSums) {
  struct Case {
    std::vector<double> p, u, counts;
  };
  // In the second case the running sums are 0.2, 0.6 and 1: 0.2 and 0.6 lie on bounds and go to
  // cells 1 and 2, and 0.61 goes to cell 3. In the last case the sums 2, 8, 10 become 0.2, 0.8, 1,
  // so 0.25 and 0.79 fall in cell 2.
  const std::vector<Case> cases{
      {{0.2, 0.4, 0.4}, {0.9, 0.1, 0.5}, {1, 1, 1}},
      {{0.2, 0.4, 0.4}, {0.2, 0.6, 0.61}, {1, 1, 1}},     // a bound goes to the lower cell
      {{0.5, 0, 0.5}, {0.5, 0.5000001, 0.7}, {1, 0, 2}},  // nothing in a zero cell
      {{2, 6, 2}, {0.25, 0.79, 0.81}, {0, 2, 1}},         // rescaled running sum
  };
  for (const auto& c : cases) {
    auto src = script(c.u);
    rt::ScopedRandomSource use(RandomKind::Uniform, src);
    EXPECT_EQ(vec(pelmora::multinom(3, Value::row(c.p))), c.counts);
    // One number is used per trip and none of them follows a reseed: multinom draws from the
    // current state, and seeding is left to its caller.
    EXPECT_EQ(src->served(), 3u);
    EXPECT_TRUE(src->reseeds().empty());
  }
}

TEST_F(TripSim, SampleodReseedsWithZeroAndDrawsTheTotalFromTheNormalState) {
  auto u = script({0.1, 0.7, 0.3, 0.95, 0.5});
  auto z = script({1.0});
  rt::ScopedRandomSource su(RandomKind::Uniform, u), sz(RandomKind::Normal, z);
  const Value od = Value::matrix({{1, 2}, {1, 0}});  // N = 4, cells in column order 1 1 2 0
  const Value out = pelmora::sampleod(od, 0.25);     // 4 + 1 * sqrt(1) = 5
  // The uniform generator is reseeded on each call but the normal one is not. The split is
  // therefore repeatable for a given total, while the total depends on the state the caller leaves
  // in the normal generator.
  EXPECT_EQ(seeds(*u), (std::vector<double>{0}));
  EXPECT_TRUE(z->reseeds().empty());
  EXPECT_EQ(z->served(), 1u);
  // sorted 0.1 0.3 0.5 0.7 0.95 against 0.25 0.5 1 1: cells 1 | 2 2 | 3 3 (0.5 on a bound)
  EXPECT_EQ(vec(out), (std::vector<double>{1, 2, 2, 0}));
}

TEST_F(TripSim, SampledTotalsFollowTheRules) {
  struct Case {
    double z, lambda, total;
  };
  // N = 10.4: lambda 0 rounds N; halves away from zero; negative totals give 0.
  const Value od = Value::matrix({{5.2, 5.2}});
  // At lambda 0 the z of 3 has no effect. A z of -9 gives 10.4 - 9 * sqrt(10.4), about -18.6,
  // which is cut to 0.
  for (const Case& c : std::vector<Case>{{3, 0, 10}, {0.5 / std::sqrt(10.4), 1, 11}, {-9, 1, 0}}) {
    rt::ScopedRandomSource sz(RandomKind::Normal, script({c.z}));
    const auto v = vec(pelmora::sampleod(od, c.lambda));
    // The uniform numbers are not scripted here, so the sum of the cells is checked and not how it
    // is split.
    EXPECT_EQ(v[0] + v[1], c.total) << c.z;
  }
  // A zero matrix has no total to scale its cells by, so it must give zeros and not NaN.
  rt::ScopedRandomSource sz(RandomKind::Normal, script({0.3}));
  EXPECT_EQ(vec(pelmora::sampleod(Value::zeros(2, 2), 1)), (std::vector<double>(4, 0.0)));
}

TEST_F(TripSim, BinomKeepsNumbersStrictlyBelowTheProbability) {
  auto u = script({0.5, 0.4, 0.2, 0.99, 0.7, 0.01, 0.3});
  rt::ScopedRandomSource su(RandomKind::Uniform, u);
  // cells: 2 trips p 0.5 (0.5 not kept, 0.4 kept); 0 trips (no number); 1 trip p 1.5 (kept);
  // 1 trip p NaN (never); 2 trips p 0 (none); 1 trip p 0.3 (0.3 not kept)
  const Value N = Value::row({2, 0, 1, 1, 2, 1});
  const Value P = Value::row({0.5, 0.9, 1.5, std::nan(""), 0, 0.3});
  EXPECT_EQ(vec(pelmora::binom(N, P)), (std::vector<double>{1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(seeds(*u), (std::vector<double>{1}));
  // The seven numbers equal the sum of N. Cells with probability 0 or NaN also use up their
  // numbers, so a cell's probability does not shift the numbers of the cells after it.
  EXPECT_EQ(u->served(), 7u);
}

TEST_F(TripSim, DetectionProbabilityOfAnIntrazonalCell) {
  // The expected chance is 0.8 * (1 - exp(-T/60) * 60/62), where 60 is the mean idle time and 2
  // the mean call time. At T = 0 this leaves the share of time spent in calls, 0.8 * 2/62 = 0.026;
  // at T = 30 it is about 0.330. Note that idle comes before call here, while applyteltraffic
  // takes call first.
  const auto p = vec(pelmora::probdetect(Value::row({0, 30}), 0.8, 60, 2));
  EXPECT_NEAR(p[0], 0.8 * 2 / 62, 1e-15);
  EXPECT_NEAR(p[1], 0.8 * (1 - std::exp(-0.5) * 60 / 62), 1e-15);
}

TEST_F(TripSim, RouteWalkFollowsTheDrawnNumbersOneStepEach) {
  const Value net = assignedkit::diamond(0.3);
  // The walk runs back from the destination. At node 4 the number 0.3 does not exceed the first
  // factor and takes link 3, then 0.9 takes link 1, the one way on. Trip 2 starts with 0.3000001,
  // just past the bound, and takes link 4 and then link 2.
  auto u = script({0.3, 0.9, 0.3000001, 0.1});
  rt::ScopedRandomSource su(RandomKind::Uniform, u);
  const Value trips =
      pelmora::buildtrajectory(net.field("origs"), net.field("nds"), net.field("lnks"),
                               net.field("destis"), Value(2), Value(), net.field("ue_Origfactors"));
  ASSERT_EQ(trips.numel(), 2u);
  EXPECT_EQ(vec(trips.field("route", 1)), (std::vector<double>{1, 3}));
  EXPECT_EQ(vec(trips.field("route", 2)), (std::vector<double>{2, 4}));
  EXPECT_EQ(trips.field("route", 1).cols(), 1u);
  EXPECT_EQ(trips.field("tripID", 2).scalarValue(), 2);
  EXPECT_TRUE(trips.field("cumTT", 1).isEmpty());
  // Each trip is reseeded with its own number. The second reseed comes after two numbers, one for
  // each link of the first route, even where there was no choice.
  EXPECT_EQ(seeds(*u), (std::vector<double>{1, 2}));
  EXPECT_EQ(u->reseeds()[1].servedBefore, 2u);
}

TEST_F(TripSim, RunningSumJustBelowTheNumberTakesTheLastPositiveLink) {
  Value net = assignedkit::diamond(0.3);
  // factors at node 4 that sum to 0.9999999999999999
  Value f = net.field("ue_Origfactors");
  // Rows 3 and 4 are the two links into node 4, where the walk makes its first choice.
  f.setNumAt0(2, 0.3);
  f.setNumAt0(3, 0.6999999999999999);
  // This is the largest double below 1, the worst number a generator for [0, 1) can return. The
  // running sum of the factors stays below it, so a plain search would end without a link; the
  // walk must fall back to link 4.
  const double u = 1 - std::ldexp(1.0, -53);
  ASSERT_LT(0.3 + 0.6999999999999999, u);
  rt::ScopedRandomSource su(RandomKind::Uniform, script({u, 0.5}));
  const Value trips =
      pelmora::buildtrajectory(net.field("origs"), net.field("nds"), net.field("lnks"),
                               net.field("destis"), Value(1), Value(), f);
  ASSERT_EQ(trips.numel(), 1u);
  EXPECT_EQ(vec(trips.field("route", 1)), (std::vector<double>{2, 4}));
}

TEST_F(TripSim, CallPeriodsFromAGivenDrawSequence) {
  const double pc = 2.0 / 62;
  // test 0.5 fails, idle 0.5 (41.6 > T) again; test 0.01 <= pc: a call at 0; duration 0.5;
  // idle 0.1; start inside: duration 0.9, cut at T = 10.
  const std::vector<double> draws{0.5, 0.5, 0.01, 0.5, 0.1, 0.9};
  // Makes sure that the first test number really fails; otherwise the script would be read in
  // another order than described.
  ASSERT_GT(0.5, pc);
  auto u = script(draws);
  rt::ScopedRandomSource su(RandomKind::Uniform, u);
  Value trips = pelmora::emptyteletrips(1);
  trips.setField("tripID", Value(1));
  trips.setField("route", Value(1));
  trips.setField("cumTT", Value(10));
  const Value out = pelmora::applyteltraffic(trips, 2, 60);
  // E1 is about 1.386 and S2 about 1.386 + 6.322 = 7.708. The second call would last 4.605 and end
  // near 12.3, so it is cut at the trip's end, 10. The expected list below is in column order:
  // both starts, then both ends.
  const double E1 = expo(0.5, 2), S2 = E1 + expo(0.1, 60);
  ASSERT_LT(S2, 10);
  EXPECT_EQ(vec(out.field("busy")), (std::vector<double>{0, S2, E1, 10}));
  // Draws stop as soon as a call reaches the end of the trip. The attempt without a call is
  // followed by a new one from the same stream, with no further reseed.
  EXPECT_EQ(u->served(), draws.size());
  EXPECT_EQ(seeds(*u), (std::vector<double>{1}));
}

TEST_F(TripSim, ReseedLogOfAWholeSimulation) {
  // Every uniform number from a real stream, every normal number 0 (so Nsample = N, all factors
  // 1 and no location error).
  rt::UniformGenerator g(7);
  // The list must be long enough for all draws of the run, since the script replaces the generator
  // altogether.
  std::vector<double> uv(100000);
  for (double& x : uv) x = g.next();
  auto u = script(uv);
  auto z = script(std::vector<double>(100000, 0.0));
  rt::ScopedRandomSource su(RandomKind::Uniform, u), sz(RandomKind::Normal, z);
  const Value net = assignedkit::grid3x3();
  const Value r = pelmora::maketrips(net, input({{"probGSM", Value(50)}}));
  ASSERT_FALSE(r.isEmpty());
  const Value trips = r.field("teletrips");
  const std::size_t K = trips.numel();
  const Value simOD = r.field("simOD");
  // The demand is 66 trips and the normal number 0 leaves that total as it is. No trip is lost at
  // detection with this probGSM, so the diagonal, the intrazonal trips, is all that is missing.
  EXPECT_EQ(K, 66 - simOD(1, 1) - simOD(2, 2) - simOD(3, 3));  // every other trip kept
  // The uniform generator is seeded with 0 for the sampled matrix and with 1 for the detection,
  // then once per trip for the routes and again per trip for the call periods. The normal
  // generator goes over the trips twice as well, for the travel times and for the location errors.
  std::vector<double> expectU{0, 1}, expectZ;
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t k = 1; k <= K; ++k) {
      expectU.push_back(static_cast<double>(k));
      expectZ.push_back(static_cast<double>(k));
    }
  EXPECT_EQ(seeds(*u), expectU);
  EXPECT_EQ(seeds(*z), expectZ);
  // The one normal draw before the first reseed is the sampled total.
  EXPECT_EQ(z->reseeds()[0].servedBefore, 1u);
  // Route walks take one number per link: trip 1's walk ends where its call periods begin.
  EXPECT_EQ(u->reseeds()[3].servedBefore - u->reseeds()[2].servedBefore,
            trips.field("route", 1).numel());
  // The travel times take one normal number per link, so the distance between the first two
  // reseeds is the link count of trip 1.
  EXPECT_EQ(z->reseeds()[1].servedBefore - z->reseeds()[0].servedBefore,
            trips.field("route", 1).numel());
}

// ---- invariants on real draws
// --------------------------------------------------------------------

void expectSoundTrips(const Value& net, const Value& r, double pollperiod) {
  // Checks each trip against the network and the link times of the same result. pollperiod must be
  // the value the simulation ran with, because the expected number of reports is computed from it.
  const Value lnks = net.field("lnks");
  const std::size_t L = lnks.rows();
  const Value trips = r.field("teletrips");
  const Value simTT = r.field("simTT");
  ASSERT_GT(trips.numel(), 0u);
  for (std::size_t k = 1; k <= trips.numel(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(trips.field("tripID", k).scalarValue(), static_cast<double>(k));
    const auto route = vec(trips.field("route", k));
    ASSERT_FALSE(route.empty());
    for (std::size_t j = 0; j + 1 < route.size(); ++j)
      EXPECT_EQ(lnks(route[j], 3), lnks(route[j + 1], 2));
    const auto cum = vec(trips.field("cumTT", k));
    ASSERT_EQ(cum.size(), route.size());
    double prev = 0;
    for (std::size_t j = 0; j < cum.size(); ++j) {
      // A link's drawn time may not fall below half of its mean time, however large the spread.
      // The times are recovered as differences of a running sum, hence the small allowance for
      // rounding.
      EXPECT_GE(cum[j] - prev, 0.5 * simTT(route[j]) * (1 - 1e-12));
      prev = cum[j];
    }
    const double T = cum.back();
    const Value busy = trips.field("busy", k);
    ASSERT_EQ(busy.cols(), 2u);
    std::size_t expectReports = 0;
    double lastEnd = 0;
    for (std::size_t i = 1; i <= busy.rows(); ++i) {
      const double S = busy(i, 1), E = busy(i, 2);
      EXPECT_LE(0, S);
      EXPECT_LE(S, E);
      EXPECT_LE(E, T);
      // Calls of one trip must be in time order and may not touch: each starts strictly after the
      // end of the one before.
      if (i > 1) {
        EXPECT_GT(S, lastEnd);
      }
      lastEnd = E;
      // Reports start at S and follow every pollperiod, and the end E gets its own if no step
      // lands on it. For S = 1, E = 3 and a period of 0.75 the steps are 1, 1.75 and 2.5, and the
      // end makes 4. With E = S there is a single report.
      std::size_t n = static_cast<std::size_t>(std::floor((E - S) / pollperiod)) + 1;
      if (S + static_cast<double>(n - 1) * pollperiod != E) ++n;
      expectReports += n;
    }
    const Value rep = trips.field("reports", k);
    ASSERT_EQ(rep.cols(), 6u);
    EXPECT_EQ(rep.rows(), expectReports);
    // Columns 1 to 3 hold the time and the true position, and 4 to 6 the time and the reported
    // position. The time carries no error, so both copies are equal.
    for (std::size_t i = 1; i <= rep.rows(); ++i) EXPECT_EQ(rep(i, 1), rep(i, 4));
    EXPECT_EQ(rep(rep.rows(), 1), busy(busy.rows(), 2));  // the end is reported
    // The simulation leaves this field empty.
    EXPECT_EQ(trips.field("xy_match", k).numel(), 0u);
  }
  (void)L;
}

TEST_F(TripSim, SimulationOnTheGridKeepsItsInvariants) {
  const Value net = assignedkit::grid3x3();
  // The large spread of 3 pushes many speed factors to extremes, which puts the lower limit on
  // link times to use.
  for (double sigma : {0.1, 3.0}) {
    const Value r = pelmora::maketrips(
        net,
        input({{"sigmaspeedfact", Value(sigma)}, {"mu_call", Value(5)}, {"mu_idle", Value(3)}}));
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r.fieldNames(), pelmora::simresultFields());
    // The 0.5 repeats the record's default poll period, which the input above does not change.
    expectSoundTrips(net, r, 0.5);
    // The flows and times belong to the sampled matrix.
    const Value simOD = r.field("simOD");
    // Recomputing the flows from simOD ties them to the matrix before detection, not to the
    // smaller set of trips that were simulated.
    EXPECT_TRUE(rt::isequal(r.field("simFlows"),
                            pelmora::hb2flows(net.field("origs"), net.field("nds"),
                                              net.field("lnks"), net.field("destis"), simOD,
                                              net.field("ue_Origfactors"), net.field("BWlinks"))));
    const auto tt = pelmora::ttcompute(pelmora::tolvaconstantes(), net.field("lnks"),
                                       net.field("speedflow"), r.field("simFlows"));
    EXPECT_TRUE(rt::isequal(r.field("simTT"), tt[1]));
    // Routes run from the origin zone node to the destination zone node.
    const Value trips = r.field("teletrips");
    const Value lnks = net.field("lnks");
    for (std::size_t k = 1; k <= trips.numel(); ++k) {
      const auto route = vec(trips.field("route", k));
      const double o = lnks(route.front(), 2), d = lnks(route.back(), 3);
      // In this grid the zone nodes have IDs above 900, so both ends must be zones. They differ
      // because trips within a zone are left out.
      EXPECT_GT(o, 900);
      EXPECT_GT(d, 900);
      EXPECT_NE(o, d);
    }
  }
}

TEST_F(TripSim, SampledMatrixSumsToTheTotalAndDetectionNeverExceedsIt) {
  const Value net = assignedkit::grid3x3();
  const Value od = net.field("OD");
  for (int s = 0; s < 5; ++s) {
    // sampleod does not reseed the normal generator, so the seed is set per round. With lambda 0
    // the total must stay 66 for each seed.
    rt::randnSeed(s);
    const Value simOD = pelmora::sampleod(od, 0);
    const auto v = vec(simOD);
    EXPECT_EQ(std::accumulate(v.begin(), v.end(), 0.0), 66);
    const auto c = vec(pelmora::sampleodcall(simOD, net.field("ue_ODcst"), 0.8, 60, 2));
    for (std::size_t i = 0; i < v.size(); ++i) {
      // Detection can remove trips from a cell but not add any, and it leaves whole trips.
      EXPECT_LE(c[i], v[i]);
      EXPECT_EQ(c[i], std::floor(c[i]));
    }
  }
}

TEST_F(TripSim, ZeroSigmaGivesTheRunningSumOfTheLinkTimes) {
  const Value net = assignedkit::grid3x3();
  const Value r = pelmora::maketrips(net, input({{"sigmaspeedfact", Value(0)}}));
  ASSERT_FALSE(r.isEmpty());
  const Value trips = r.field("teletrips");
  const Value simTT = r.field("simTT");
  for (std::size_t k = 1; k <= trips.numel(); ++k) {
    const auto route = vec(trips.field("route", k));
    double cum = 0;
    std::vector<double> expect;
    // The link times are added in route order, the same additions as in the simulation, so the
    // sums can be compared for exact equality.
    for (double l : route) expect.push_back(cum += simTT(l));
    EXPECT_EQ(vec(trips.field("cumTT", k)), expect);
  }
}

TEST_F(TripSim, ReportsLieOnTheRouteAndWithoutErrorEqualTheTruth) {
  const Value net = assignedkit::diamond(0.3);
  Value trips = pelmora::emptyteletrips(1);
  trips.setField("tripID", Value(1));
  // Links 1 and 3 lead from (0, 0) over (1000, 1000) to (2000, 0), and each takes 2 time units.
  trips.setField("route", Value::col({1, 3}));
  trips.setField("cumTT", Value::col({2, 4}));
  trips.setField("busy", Value::matrix({{0, 0}, {1, 3}, {4, 4}}));
  const Value out = pelmora::gen_messages(net.field("nds"), net.field("lnks"), trips, 0.75, 0);
  ASSERT_FALSE(out.isEmpty());
  const Value rep = out.field("reports");
  // [0 0] one report at the origin; [1 3] at 1, 1.75, 2.5, 3 (end added); [4 4] at node 4.
  EXPECT_EQ(vec(rep).size(), 36u);
  // Positions are interpolated linearly in time along each link. At 1.75, 0.875 of link 1 is done,
  // giving (875, 875); at 2.5, a quarter of the second link is done, giving (1250, 750).
  const std::vector<double> t{0, 1, 1.75, 2.5, 3, 4}, x{0, 500, 875, 1250, 1500, 2000},
      y{0, 500, 875, 750, 500, 0};
  for (std::size_t i = 1; i <= 6; ++i) {
    EXPECT_EQ(rep(i, 1), t[i - 1]);
    EXPECT_DOUBLE_EQ(rep(i, 2), x[i - 1]);
    EXPECT_DOUBLE_EQ(rep(i, 3), y[i - 1]);
    EXPECT_EQ(rep(i, 5), rep(i, 2));
    EXPECT_EQ(rep(i, 6), rep(i, 3));
  }
  // No positive poll period: an empty stage, and no hang.
  for (double pp : {0.0, -1.0, std::nan("")})
    EXPECT_TRUE(
        pelmora::gen_messages(net.field("nds"), net.field("lnks"), trips, pp, 300).isEmpty());
  // An empty result from the last stage empties the result of the whole simulation, although the
  // earlier stages succeeded.
  const Value r = pelmora::maketrips(net, input({{"pollperiod", Value(0)}}));
  EXPECT_TRUE(r.isEmpty());
}

TEST_F(TripSim, ZeroLengthCallGivesOneReportAndLocationErrorsScale) {
  const Value net = assignedkit::diamond(0.3);
  Value trips = pelmora::emptyteletrips(1);
  trips.setField("route", Value::col({1, 3}));
  trips.setField("cumTT", Value::col({2, 4}));
  trips.setField("busy", Value::matrix({{1.3, 1.3}}));
  // The first number goes to the x error and the second to y. Each axis has a standard deviation
  // of sqrt(0.5) * 300, about 212, so that the two axes together have a root mean square distance
  // of 300. The report is thus moved by about +424 in x and -212 in y.
  auto z = script({2, -1});
  rt::ScopedRandomSource sz(RandomKind::Normal, z);
  const Value rep =
      pelmora::gen_messages(net.field("nds"), net.field("lnks"), trips, 0.5, 300).field("reports");
  ASSERT_EQ(rep.rows(), 1u);
  EXPECT_DOUBLE_EQ(rep(1, 5), rep(1, 2) + std::sqrt(0.5) * 300 * 2);
  EXPECT_DOUBLE_EQ(rep(1, 6), rep(1, 3) - std::sqrt(0.5) * 300);
  EXPECT_EQ(seeds(*z), (std::vector<double>{1}));
}

TEST_F(TripSim, ZeroDemandGivesAnEmptyResultWithALine) {
  // No cell has demand, so the run ends before any trip exists and says so on the console in place
  // of raising an error.
  const Value net = assignedkit::grid3x3(Value::zeros(3, 3));
  const Value r = pelmora::maketrips(net, input());
  EXPECT_TRUE(r.isEmpty());
  EXPECT_EQ(session.lines().back(), "No probe trips to simulate");
  EXPECT_EQ(vec(pelmora::sampleod(net.field("OD"), 1)), std::vector<double>(9, 0.0));
}

TEST_F(TripSim, IntrazonalAndUnreachableTripsAreLeftOut) {
  // Only intrazonal demand: nothing to simulate, but said so.
  {
    // The diagonal holds 5 + 5 trips and the rest of the matrix is zero, so the 10 trips drawn are
    // all intrazonal.
    const Value net = assignedkit::grid3x3(Value::matrix({{5, 0, 0}, {0, 5, 0}, {0, 0, 0}}));
    const Value r =
        pelmora::maketrips(net, input({{"probGSM", Value(100)}, {"ODlambda", Value(0)}}));
    EXPECT_TRUE(r.isEmpty());
    const auto lines = session.lines();
    ASSERT_GE(lines.size(), 2u);
    // The count of trips left out is printed before the closing line, hence the last but one.
    EXPECT_EQ(lines[lines.size() - 2], "10 intrazonal trips not simulated");
  }
  // Default grid: the sampled intrazonal trips are dropped, the others simulated.
  session.clearConsole();
  {
    const Value net = assignedkit::grid3x3();
    const Value r =
        pelmora::maketrips(net, input({{"probGSM", Value(100)}, {"ODlambda", Value(0)}}));
    ASSERT_FALSE(r.isEmpty());
    const Value od = r.field("simOD");
    const double intra = od(1, 1) + od(2, 2) + od(3, 3);
    ASSERT_GT(intra, 0);
    EXPECT_EQ(r.field("teletrips").numel(), 66 - intra);
    // The console was cleared before this block, so the full list of lines can be compared. It
    // shows that nothing else was printed.
    EXPECT_EQ(session.lines(), (std::vector<std::string>{std::to_string(static_cast<int>(intra)) +
                                                         " intrazonal trips not simulated"}));
  }
  // A destination the origin's tree does not enter.
  session.clearConsole();
  {
    const Value nds = assignedkit::nodeTable(
        {{1, 0, 0}, {2, 1000, 1000}, {3, 1000, -1000}, {4, 2000, 0}, {5, 3000, 0}});
    const Value lnks = assignedkit::linkTable(nds, {{1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}});
    Value net = assignedkit::assign(
        assignedkit::network(nds, lnks, Value(1), Value::col({4, 5}), Value::col({50, 50})));
    // Zones 4 and 5 lie in a row. Links 1 to 4 carry 20 + 30 trips into node 4, and the volume 0
    // on link 5, from node 4 to node 5, keeps the origin's tree from entering node 5.
    net = assignedkit::withOrigVolumes(net, Value::col({20, 30, 20, 30, 0}));
    const Value r =
        pelmora::maketrips(net, input({{"probGSM", Value(100)}, {"ODlambda", Value(0)}}));
    ASSERT_FALSE(r.isEmpty());
    // Cell 2 is the demand to node 5. These trips are sampled like the others and dropped when no
    // route can be built, so simOD still counts them.
    const double lost = r.field("simOD")(2);
    EXPECT_EQ(r.field("teletrips").numel(), 100 - lost);
    EXPECT_EQ(session.lines(),
              (std::vector<std::string>{std::to_string(static_cast<int>(lost)) +
                                        " trips not simulated: their destination is not reached "
                                        "by their origin's tree"}));
  }
}

TEST_F(TripSim, TypedParametersOutsideWhatTheStagesCanUseAreRefusedBeforeAnyStage) {
  const Value net = assignedkit::grid3x3();
  const double inf = INFINITY, nan = std::nan("");
  const struct {
    const char* field;
    double value;
    const char* message;
  } refused[] = {
      {"ODlambda", -1, "The simulation parameter ODlambda (-1) must be a number from 0 to 100"},
      {"ODlambda", nan, "The simulation parameter ODlambda (NaN) must be a number from 0 to 100"},
      {"probGSM", 1e308,
       "The simulation parameter probGSM (1e+308) must be a number from 0 to 1e+06"},
      {"probGSM", -inf, "The simulation parameter probGSM (-Inf) must be a number from 0 to 1e+06"},
      {"mu_call", inf, "The simulation parameter mu_call (Inf) must be a number from 0 to 1440"},
      {"mu_idle", 1e9, "The simulation parameter mu_idle (1e+09) must be a number from 0 to 1440"},
      {"sigmaspeedfact", 1e308,
       "The simulation parameter sigmaspeedfact (1e+308) must be a number from 0 to 10"},
      {"sigmaspeedfact", 2147483648.0,
       "The simulation parameter sigmaspeedfact (2.14748e+09) must be a number from 0 to 10"},
      {"sigmaspeedfact", -0.5,
       "The simulation parameter sigmaspeedfact (-0.5) must be a number from 0 to 10"},
      {"pollperiod", -1,
       "The simulation parameter pollperiod (-1) must be a number from 0 to 1440"},
      {"pollperiod", nan,
       "The simulation parameter pollperiod (NaN) must be a number from 0 to 1440"},
      {"stdlocerr", nan,
       "The simulation parameter stdlocerr (NaN) must be a number from 0 to 100000"},
      {"stdlocerr", -300,
       "The simulation parameter stdlocerr (-300) must be a number from 0 to 100000"},
      {"simduration", 0,
       "The simulation parameter simduration (0) must be a number above 0 to 1440"},
      {"simduration", inf,
       "The simulation parameter simduration (Inf) must be a number above 0 to 1440"},
  };
  // Each case changes one field and leaves the defaults in the others, so the message can come
  // from that field alone. Numbers in the messages are cut to six significant digits, as in
  // 2.14748e+09 for 2147483648.
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
    // A script for each case proves by its empty window list that the check runs ahead of the
    // first stage.
    gfx::ProgressScript own;
    EXPECT_EQ(testkit::errorOf([&] {
                pelmora::maketrips(net, input({{c.field, Value(c.value)}}));
              }),
              c.message);
    EXPECT_TRUE(own.windows().empty());  // no stage started
  }
  // The bounds themselves are taken, and so is a poll period of 0, which the measurement stage
  // answers with no result.
  const struct {
    const char* field;
    double value;
  } taken[] = {{"ODlambda", 0},       {"ODlambda", 100},      {"probGSM", 0},
               {"probGSM", 1e6},      {"mu_call", 1440},      {"mu_idle", 0},
               {"sigmaspeedfact", 0}, {"sigmaspeedfact", 10}, {"pollperiod", 0},
               {"pollperiod", 1440},  {"stdlocerr", 0},       {"simduration", 1440}};
  for (const auto& c : taken) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
    // Just the record check is called here: it tests the bounds without the cost of a simulation
    // at extreme values.
    EXPECT_NO_THROW(pelmora::SimParameters::fromRecord(input({{c.field, Value(c.value)}})));
  }
}

TEST_F(TripSim, CallTimesThatCannotEndAreRejected) {
  const Value net = assignedkit::grid3x3();
  // With both means zero, neither calls nor pauses would use up time, and the call periods would
  // never reach the end of the trip. Negative and NaN means get this same message and not the
  // range message that infinity gets.
  for (auto [call, idle] :
       std::vector<std::pair<double, double>>{{0, 0}, {-1, 60}, {2, -1}, {std::nan(""), 60}}) {
    try {
      pelmora::maketrips(net, input({{"mu_call", Value(call)}, {"mu_idle", Value(idle)}}));
      ADD_FAILURE() << "no error for " << call << " " << idle;
    } catch (const rt::Error& e) {
      EXPECT_NE(std::string(e.what()).find("must not be negative and not both zero"),
                std::string::npos);
    }
  }
  // A trip of no time with no calls to start in: one call period [0 0].
  Value trips = pelmora::emptyteletrips(1);
  trips.setField("route", Value(1));
  trips.setField("cumTT", Value(0));
  // With a mean call time of 0 and a trip of length 0, repeating the draw until a call falls
  // inside the trip could go on forever. The stage must answer directly with one period of zero
  // length.
  EXPECT_EQ(vec(pelmora::applyteltraffic(trips, 0, 60).field("busy")), (std::vector<double>{0, 0}));
}

TEST_F(TripSim, ATripDependsOnlyOnItsOwnNumber) {
  const Value net = assignedkit::grid3x3();
  auto stages = [&](const Value& od) {
    Value t =
        pelmora::buildtrajectory(net.field("origs"), net.field("nds"), net.field("lnks"),
                                 net.field("destis"), od, Value(), net.field("ue_Origfactors"));
    // The 30 link times are all 1.5; the list must have an entry for each link that a route can
    // use.
    t = pelmora::evaltrajectory(Value::col(std::vector<double>(30, 1.5)), t, 0.2);
    t = pelmora::applyteltraffic(t, 2, 3);
    return pelmora::gen_messages(net.field("nds"), net.field("lnks"), t, 0.5, 300);
  };
  const Value a = stages(Value::matrix({{0, 4, 3}, {2, 0, 1}, {1, 1, 0}}));
  // Trips are numbered through the cells column by column, and row 2 of column 3 is the last cell
  // with demand. Raising it from 1 to 9 adds 8 trips at the end, and trips 1 to 12 keep their
  // numbers and zones. Those must be equal, because each stage reseeds with the trip number.
  const Value b = stages(Value::matrix({{0, 4, 3}, {2, 0, 9}, {1, 1, 0}}));
  ASSERT_EQ(a.numel(), 12u);
  ASSERT_EQ(b.numel(), 20u);
  for (std::size_t k = 1; k <= a.numel(); ++k) {
    EXPECT_TRUE(rt::isequal(a.field("route", k), b.field("route", k)));
    EXPECT_TRUE(rt::isequal(a.field("reports", k), b.field("reports", k)));
  }
}

TEST_F(TripSim, ResultsAndGeneratorStatesDoNotDependOnTheThreadCount) {
  const Value net = assignedkit::diamond(0.3, 3000);
  const Value in = input({{"probGSM", Value(100)}});
  Value first;
  rt::Xoshiro256::State u1, z1;
  for (int threads : {1, 2, 7}) {
    pelmora::set_network_threads(threads);
    // Each thread count starts from the same generator states, so any difference comes from the
    // way the work was divided.
    rt::resetRandomGenerators();
    const Value r = pelmora::maketrips(net, in);
    ASSERT_FALSE(r.isEmpty());
    if (threads == 1) {
      first = r;
      // The states after the run with one thread are the reference. A caller that goes on drawing
      // must get the same numbers whatever the thread count.
      u1 = rt::randomState(RandomKind::Uniform);
      z1 = rt::randomState(RandomKind::Normal);
      // Guards against a run too small to be divided between the threads.
      EXPECT_GT(r.field("teletrips").numel(), 1000u);
    } else {
      EXPECT_TRUE(rt::isequal(first, r)) << threads;
      EXPECT_EQ(rt::randomState(RandomKind::Uniform), u1);
      EXPECT_EQ(rt::randomState(RandomKind::Normal), z1);
    }
  }
  // The state left behind is that of a serial run: the normal generator after the last trip's
  // report errors.
  const Value trips = first.field("teletrips");
  const std::size_t K = trips.numel();
  rt::NormalGenerator g;
  g.reseed(K);
  // Each report takes two normal numbers, for x and y. Reseeding with K and drawing twice per
  // report of trip K therefore reaches the state in which a serial run ends.
  for (std::size_t i = 0; i < 2 * trips.field("reports", K).rows(); ++i) g.next();
  EXPECT_EQ(g.engine().state(), z1);
}

// ---- progress windows
// ----------------------------------------------------------------------------

// Records the progress windows at every drawnow and closes one on request.
struct BarWatcher : gfx::ModelListener {
  std::vector<std::string> texts;
  std::vector<double> fractions;
  std::string closeIn;
  // The bar goes from 0 to 1, so the default of 2 is out of reach and no window is closed unless a
  // test lowers it.
  double closeAt = 2;
  bool closed = false;
  // The listener is registered by its address, so the object must stay in place while it lives.
  // The destructor removes it before the address becomes invalid.
  BarWatcher() { gfx::addListener(this); }
  ~BarWatcher() override { gfx::removeListener(this); }
  void drawnow() override {
    for (gfx::Handle h : gfx::findByTag("Waitbar", 0, true)) {
      const gfx::Handle ax = gfx::findByTag("WaitbarAxes", h, true).at(0);
      const std::string text = gfx::get(gfx::get(ax, "Title").scalarValue(), "String").toString();
      // The bar runs from 0 to 100 in x, and the third corner of its patch lies on the moving
      // edge, so 25 there means a fraction of 0.25.
      const double x = gfx::get(gfx::waitbarPatch(h), "XData").numAt0(2) / 100;
      // A text is added when it changes or when the bar stands at 0, so that a second window with
      // the same text would be noticed. Redrawing a window at 0 also adds an entry.
      if (texts.empty() || texts.back() != text || x == 0) texts.push_back(text);
      fractions.push_back(x);
      // The flag limits this to one close request, even if the window is drawn again before the
      // stage reacts.
      if (!closed && text == closeIn && x >= closeAt) {
        closed = true;
        gfx::requestClose(h);
      }
    }
  }
};

TEST_F(TripSim, ThreeProgressWindowsInTurn) {
  BarWatcher w;
  const Value r = pelmora::maketrips(assignedkit::grid3x3(), input());
  ASSERT_FALSE(r.isEmpty());
  // Exactly three entries also mean that each window was drawn once at 0, since a second drawing
  // there would add its text again.
  EXPECT_EQ(w.texts, (std::vector<std::string>{"Sample routes", "Sample telecom traffic periods",
                                               "Sample telecom traffic measurements"}));
  // Fewer than 100 trips: the bars never move.
  for (double x : w.fractions) EXPECT_EQ(x, 0);
  EXPECT_TRUE(session.allByTag("Waitbar").empty());
}

TEST_F(TripSim, ClosingAProgressWindowEmptiesTheResult) {
  const Value net = assignedkit::diamond(0.3, 400);
  for (const char* stage :
       {"Sample routes", "Sample telecom traffic periods", "Sample telecom traffic measurements"}) {
    for (int threads : {1, 4}) {
      pelmora::set_network_threads(threads);
      BarWatcher w;
      w.closeIn = stage;
      // 150/400 is 0.375, which lies between the updates at 0.25 and 0.5, so the close request
      // comes at 0.5.
      w.closeAt = 150.0 / 400;  // the first update after 150 trips
      session.clearConsole();
      const Value r =
          pelmora::maketrips(net, input({{"probGSM", Value(100)}, {"ODlambda", Value(0)}}));
      EXPECT_TRUE(w.closed) << stage;
      EXPECT_TRUE(r.isEmpty()) << stage;
      EXPECT_TRUE(session.allByTag("Waitbar").empty());
      // Closing the first window leaves a console line, while the other two stages end without
      // one.
      if (std::string(stage) == "Sample routes")
        EXPECT_EQ(session.lines().back(), "The progress window has been closed.");
      else
        EXPECT_TRUE(session.lines().empty());
      // the bar moved at 100 and 200, then the closed window stopped the stage
      EXPECT_EQ(w.texts.back(), stage);
      EXPECT_EQ(w.fractions.back(), 0.5);
    }
  }
}

// ---- statistics with fixed seeds
// -----------------------------------------------------------------

TEST_F(TripSim, RouteSharesFollowTheOriginFactors) {
  const Value net = assignedkit::diamond(0.3);
  const double n = 20000;
  const Value trips =
      pelmora::buildtrajectory(net.field("origs"), net.field("nds"), net.field("lnks"),
                               net.field("destis"), Value(n), Value(), net.field("ue_Origfactors"));
  ASSERT_EQ(trips.numel(), 20000u);
  double upper = 0;
  // Link 1 leaves the origin on the upper branch, so the first link of a route tells which branch
  // was taken.
  for (std::size_t k = 1; k <= trips.numel(); ++k) upper += trips.field("route", k)(1) == 1;
  // The count is binomial with mean 6000 and a standard deviation of about 65, so four deviations
  // allow about 259 either way. The seeds are fixed, so the result is the same in each run.
  EXPECT_NEAR(upper, 0.3 * n, 4 * std::sqrt(n * 0.3 * 0.7));
}

TEST_F(TripSim, DetectionShareAndSampledTotals) {
  const double n = 20000, p = 0.37;
  // One cell of 20000 trips: the mean is 7400 and the standard deviation about 68.
  const double kept = pelmora::binom(Value(n), Value(p)).scalarValue();
  EXPECT_NEAR(kept, p * n, 4 * std::sqrt(n * p * (1 - p)));
  // Sampled totals over 400 states of the normal generator: mean N, variance lambda N.
  const Value od = Value::matrix({{400, 600}});
  for (double lambda : {1.0, 4.0}) {
    double s = 0, s2 = 0;
    const int runs = 400;
    for (int i = 0; i < runs; ++i) {
      // Each run needs its own seed for the normal generator, as sampleod itself draws from the
      // current state.
      rt::randnSeed(1000 + i);
      const auto v = vec(pelmora::sampleod(od, lambda));
      const double t = v[0] + v[1];
      s += t;
      s2 += t * t;
    }
    const double mean = s / runs, var = s2 / runs - mean * mean;
    // The mean of 400 totals has a standard deviation of sqrt(lambda * 1000 / 400), about 1.6 for
    // lambda 1, which allows a deviation of about 6.3.
    EXPECT_NEAR(mean, 1000, 4 * std::sqrt(lambda * 1000 / runs));
    // A variance estimated from 400 normal values has a relative standard deviation of
    // sqrt(2/400), about 0.07, so 0.3 is a little over four of them.
    EXPECT_NEAR(var / (lambda * 1000), 1, 0.3);
  }
}

TEST_F(TripSim, ExponentialMeansAndLocationErrorSpread) {
  rt::randSeed(3);
  double s = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) s += pelmora::randstart(60);
  // An exponential distribution has a standard deviation equal to its mean, so the mean of 20000
  // draws may be off by 4 * 60 / sqrt(20000), about 1.7.
  EXPECT_NEAR(s / n, 60, 4 * 60 / std::sqrt(n));

  const Value net = assignedkit::diamond(0.3, 2000);
  // A long mean call time gives many reports per trip, which the spread estimate below needs.
  const Value r = pelmora::maketrips(net, input({{"probGSM", Value(100)}, {"mu_call", Value(30)}}));
  ASSERT_FALSE(r.isEmpty());
  const Value trips = r.field("teletrips");
  double sx = 0, sy = 0;
  std::size_t m = 0;
  for (std::size_t k = 1; k <= trips.numel(); ++k) {
    const Value rep = trips.field("reports", k);
    for (std::size_t i = 1; i <= rep.rows(); ++i) {
      // Reported minus true position leaves the location error alone, whatever the route. The
      // errors have mean zero, so the root of the mean square estimates their standard deviation.
      sx += std::pow(rep(i, 5) - rep(i, 2), 2);
      sy += std::pow(rep(i, 6) - rep(i, 3), 2);
      ++m;
    }
  }
  ASSERT_GT(m, 5000u);
  const double sd = std::sqrt(0.5) * 300;
  // With more than 5000 reports the estimate has a relative standard deviation of about 0.01 or
  // less, well inside the 5 percent allowed.
  EXPECT_NEAR(std::sqrt(sx / m), sd, 0.05 * sd);
  EXPECT_NEAR(std::sqrt(sy / m), sd, 0.05 * sd);
}

}  // namespace
