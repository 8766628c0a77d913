#include "probesim/estimation.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>

#include "graphics/object.h"
#include "network/spttree.h"
#include "probesim/estimation_batch.h"
#include "probesim/records.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

// A point of a trip: its place on the route (0-based) and its position along that link.
struct Point {
  std::size_t pos;
  double lambda;
};

// A matched probe trip over link IDs `route` with exact report times from the link times `tt`
// (by link ID): the reports and the matched points agree exactly.
Value trip(const std::vector<double>& route, const std::map<double, double>& tt,
           const std::vector<Point>& points) {
  Value t = pelmora::emptyteletrip();
  const std::size_t m = points.size();
  Value xy = Value::zeros(m, 4), rep = Value::zeros(m, 6);
  for (std::size_t j = 0; j < m; ++j) {
    double time = 0;
    for (std::size_t k = 0; k < points[j].pos; ++k) time += tt.at(route[k]);
    time += points[j].lambda * tt.at(route[points[j].pos]);
    xy.setNumAt0(2 * m + j, route[points[j].pos]);
    xy.setNumAt0(3 * m + j, points[j].lambda);
    rep.setNumAt0(j, time);
    rep.setNumAt0(3 * m + j, time);
  }
  t.setField("xy_match", xy);
  t.setField("reports", rep);
  t.setField("R", Value::col(route));
  return t;
}

// A chain of three links numbered 11, 12, 13 (rows 1, 2, 3), true times 2, 3 and 4 minutes.
Value chainNetwork(const std::vector<Value>& trips) {
  Value lnks = Value::zeros(3, 11);
  for (std::size_t i = 0; i < 3; ++i) lnks.setNumAt0(i, 11 + static_cast<double>(i));
  Value sr = pelmora::emptysimresult();
  Value tt = trips.empty() ? Value() : rt::horzcat(trips);
  sr.setField("teletrips", tt);
  return Value::record({{"lnks", lnks}, {"simresult", sr}});
}

const std::map<double, double> kTimes{{11, 2}, {12, 3}, {13, 4}};

std::vector<Value> straightTrips(std::size_t n) {
  std::vector<Value> out;
  for (std::size_t k = 0; k < n; ++k) {
    const double a = 0.1 + 0.8 * static_cast<double>(k % 7) / 7;
    const double b = 0.05 + 0.9 * static_cast<double>(k % 5) / 5;
    out.push_back(trip({11, 12, 13}, kTimes, {{0, a}, {1, b}, {2, a}, {2, 0.99}}));
  }
  return out;
}

TEST(EstimateflowTest, NoiseFreeTripsRecoverTheLinkTimes) {
  gfxkit::Session s;
  Value est = pelmora::estimateflow(chainNetwork(straightTrips(30)));
  ASSERT_EQ(est.dims().toString(), "3x2");
  EXPECT_EQ(est.numAt0(0), 30);  // every trip's route holds every link
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(est.numAt0(3 + i), 2.0 + static_cast<double>(i), 1e-3);
  EXPECT_FALSE(s.exists("Waitbar"));
}

// Adds noise to the report times of every trip, so that the estimate is a real compromise.
void addNoise(std::vector<Value>& trips, double size) {
  for (std::size_t k = 0; k < trips.size(); ++k) {
    Value rep = trips[k].field("reports");
    for (std::size_t j = 0; j < rep.rows(); ++j)
      rep.setNumAt0(j, rep.numAt0(j) + size * std::sin(static_cast<double>(7 * k + j)));
    trips[k].setField("reports", rep);
  }
}

// The estimate of a network by the sequential filter and by the batch update.
struct BothForms {
  std::vector<double> sequential, batch;
};
BothForms bothForms(const Value& net) {
  const std::size_t limit = pelmora::estimate_dense_limit();
  pelmora::set_estimate_dense_limit(100000);
  BothForms out;
  out.sequential = pelmora::estimateflow(net).toDoubles();
  pelmora::set_estimate_dense_limit(0);
  out.batch = pelmora::estimateflow(net).toDoubles();
  pelmora::set_estimate_dense_limit(limit);
  return out;
}

double relativeDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0, n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    d += (a[i] - b[i]) * (a[i] - b[i]);
    n += b[i] * b[i];
  }
  return n > 0 ? std::sqrt(d / n) : std::sqrt(d);
}

TEST(EstimateflowTest, SequentialAndBatchFormsAgree) {
  gfxkit::Session s;
  std::vector<Value> trips = straightTrips(12);
  addNoise(trips, 0.1);
  const BothForms f = bothForms(chainNetwork(trips));
  ASSERT_EQ(f.batch.size(), f.sequential.size());
  EXPECT_LT(relativeDifference(f.batch, f.sequential), 1e-10);
}

// A network of `links` links numbered 101, 102, ... with true times between 0.5 and 3 minutes,
// and random matched trips over random routes: routes that drive a link twice, trips of one or
// two points (no or one measurement row), consecutive points at one place (a row of zeros).
struct RandomCase {
  std::size_t links, trips;
  double noise;
  unsigned seed;
};

Value randomNetwork(const RandomCase& c) {
  std::mt19937 gen(c.seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::map<double, double> tt;
  for (std::size_t i = 0; i < c.links; ++i) tt[101 + static_cast<double>(i)] = 0.5 + 2.5 * u(gen);
  std::vector<Value> trips;
  for (std::size_t k = 0; k < c.trips; ++k) {
    const std::size_t len = 1 + gen() % 8;
    std::vector<double> route;
    for (std::size_t i = 0; i < len; ++i)
      route.push_back(101 + static_cast<double>(gen() % c.links));
    if (k % 5 == 0 && len > 2) route.push_back(route[1]);  // the route drives a link again
    const std::size_t m = k % 7 == 0 ? 1 + k % 2 : 2 + gen() % 6;
    std::vector<Point> points;
    for (std::size_t j = 0; j < m; ++j) points.push_back({gen() % route.size(), u(gen)});
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
      return a.pos != b.pos ? a.pos < b.pos : a.lambda < b.lambda;
    });
    if (k % 6 == 0 && m > 2) points[1] = points[0];  // two reports at one place
    trips.push_back(trip(route, tt, points));
  }
  addNoise(trips, c.noise);
  Value lnks = Value::zeros(c.links, 11);
  for (std::size_t i = 0; i < c.links; ++i) lnks.setNumAt0(i, 101 + static_cast<double>(i));
  Value sr = pelmora::emptysimresult();
  sr.setField("teletrips", rt::horzcat(trips));
  return Value::record({{"lnks", lnks}, {"simresult", sr}});
}

// Two references for the estimate of stacked measurements, in long double: the sequential filter
// trip by trip (with the prior 0, 1e5 I) and the solution of the information form
// (I/1e5 + H'R^-1 H) mu = H'R^-1 z. In double precision the sequential filter itself loses about
// 1e-9 relative on such trips (the covariance update subtracts nearly equal terms of size 1e5).
struct References {
  Eigen::Matrix<long double, -1, 1> sequential, information;
};
References longDoubleReferences(const pelmora::StackedMeasurements& m) {
  using M = Eigen::Matrix<long double, -1, -1>;
  using V = Eigen::Matrix<long double, -1, 1>;
  const long s = static_cast<long>(m.links);
  const long double p = 1e5L;
  V mu = V::Zero(s);
  M sigma = p * M::Identity(s, s), A = M::Identity(s, s) / p;
  V b = V::Zero(s);
  for (std::size_t t = 0; t < m.trips(); ++t) {
    const long r0 = static_cast<long>(m.tripStart[t]);
    const long q = static_cast<long>(m.tripStart[t + 1]) - r0;
    if (q == 0) continue;
    M H = M::Zero(q, s), R = M::Zero(q, q);
    V z(q);
    for (long r = 0; r < q; ++r) {
      z(r) = m.z[static_cast<std::size_t>(r0 + r)];
      for (std::size_t k = m.rowStart[static_cast<std::size_t>(r0 + r)];
           k < m.rowStart[static_cast<std::size_t>(r0 + r + 1)]; ++k)
        H(r, static_cast<long>(m.col[k])) += m.val[k];
      R(r, r) = 2;
      if (r > 0) R(r, r - 1) = R(r - 1, r) = -1;
    }
    const M HS = H * sigma;
    const M K = (sigma * H.transpose()) * (HS * H.transpose() + R).inverse();
    mu += K * (z - H * mu);
    sigma -= K * HS;
    const M RinvH = R.ldlt().solve(H);
    A += H.transpose() * RinvH;
    b += RinvH.transpose() * z;
  }
  return {mu, A.ldlt().solve(b)};
}

template <class A, class B>
double relativeTo(const A& x, const B& ref) {
  return static_cast<double>((x.template cast<long double>() - ref).norm() / ref.norm());
}

TEST(EstimateflowTest, BatchUpdateIsTheSequentialFilterOnRandomTrips) {
  gfxkit::Session s;
  const RandomCase cases[] = {
      {3, 4, 0.0, 1},    {5, 40, 0.05, 2},   {20, 15, 0.2, 3},  // fewer measurements than links
      {60, 200, 0.1, 4}, {150, 120, 0.3, 5}, {500, 120, 0.1, 6},
  };
  for (const RandomCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.links << " links, " << c.trips << " trips, seed " << c.seed);
    const Value net = randomNetwork(c);
    std::vector<std::size_t> measured;
    const pelmora::StackedMeasurements m = pelmora::estimation_measurements(net, &measured);
    ASSERT_LE(measured.size(), 400u);
    ASSERT_GT(m.rows(), 0u);

    pelmora::BatchUpdateReport rep;
    const Eigen::VectorXd batch = pelmora::batch_kalman_update(m, 1e5, &rep);
    const References ref = longDoubleReferences(m);
    EXPECT_LT(relativeTo(ref.sequential, ref.information), 1e-10);
    EXPECT_LT(relativeTo(batch, ref.sequential), 1e-10);
    EXPECT_LT(relativeTo(batch, ref.information), 1e-12);
    EXPECT_LE(rep.residual, 1e-12);

    // estimateflow: the batch update and the sequential filter in double precision agree to the
    // filter's rounding; the counts are the same; links that no row measures keep 0.
    const BothForms f = bothForms(net);
    ASSERT_EQ(f.batch.size(), 2 * c.links);
    EXPECT_LT(relativeDifference(f.batch, f.sequential), 1e-6);
    for (std::size_t i = 0; i < measured.size(); ++i)
      EXPECT_EQ(f.batch[c.links + measured[i]], batch(static_cast<long>(i)));
    for (std::size_t i = 0; i < c.links; ++i) {
      EXPECT_EQ(f.batch[i], f.sequential[i]);
      if (!std::binary_search(measured.begin(), measured.end(), i)) {
        EXPECT_EQ(f.batch[c.links + i], 0.0);
      }
    }
  }
}

TEST(BatchUpdateTest, AgreesWithConvergedConjugateGradients) {
  gfxkit::Session s;
  // Every link on many random routes: well conditioned, so that conjugate gradients converge.
  const Value net = randomNetwork({500, 2500, 0.1, 11});
  std::vector<std::size_t> measured;
  const pelmora::StackedMeasurements m = pelmora::estimation_measurements(net, &measured);
  ASSERT_GT(measured.size(), 400u);
  pelmora::BatchUpdateReport rep;
  const Eigen::VectorXd exact = pelmora::batch_kalman_update(m, 1e5, &rep);
  EXPECT_LE(rep.residual, 1e-12);
  EXPECT_EQ(rep.rows, m.rows());
  EXPECT_GT(rep.nnzL, 0);
  std::size_t iterations = 0;
  const Eigen::VectorXd cg = pelmora::cg_information_estimate(m, 1e5, 100000, &iterations);
  ASSERT_LE(pelmora::information_residual(m, 1e5, cg), 1e-11) << iterations << " iterations";
  EXPECT_LT((cg - exact).norm() / exact.norm(), 1e-8);
  // estimateflow returns the batch update at the measured links.
  const auto e = pelmora::estimateflow(net).toDoubles();
  const std::size_t n = 500;
  for (std::size_t i = 0; i < measured.size(); ++i)
    EXPECT_EQ(e[n + measured[i]], exact(static_cast<long>(i))) << i;
}

TEST(BatchUpdateTest, SameBitsForAnyThreadCountAndASerialBlas) {
  gfxkit::Session s;
  EXPECT_TRUE(pelmora::estimation_blas_is_serial());
  const Value net = randomNetwork({600, 1500, 0.2, 12});
  pelmora::set_network_threads(1);
  const auto one = pelmora::estimateflow(net).toDoubles();
  pelmora::set_network_threads(7);
  const auto seven = pelmora::estimateflow(net).toDoubles();
  pelmora::set_network_threads(0);
  EXPECT_EQ(one, seven);
}

// The number of threads of the process now.
std::size_t processThreads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// CHOLMOD's OpenMP regions ask for a team of fixed size whatever the process's setting: they run
// on the calling thread for every thread setting and CPU set (narrowed after the start here), the
// same result comes out, and no OpenMP thread is left after the solve.
TEST(BatchUpdateTest, CholmodRunsOnTheCallingThreadForAnySettingAndCpuSet) {
  gfxkit::Session s;
  const Value net = randomNetwork({500, 2500, 0.1, 11});
  const pelmora::StackedMeasurements m = pelmora::estimation_measurements(net);
  pelmora::BatchUpdateReport rep;
  const std::size_t threads = processThreads();
  const Eigen::VectorXd reference = pelmora::batch_kalman_update(m, 1e5, &rep);
  EXPECT_EQ(processThreads(), threads);
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) cpus.push_back(c);
  const std::size_t team = pelmora::cholmod_thread_team();
  struct Case {
    std::size_t cpus;  // 0: the whole set
    int setting;
  };
  const Case cases[] = {{1, 0}, {team, 0}, {0, 0}, {0, 2}, {1, 8}};
  for (const Case& c : cases) {
    const std::size_t n = c.cpus ? c.cpus : cpus.size();
    if (n > cpus.size()) continue;
    SCOPED_TRACE(::testing::Message() << n << " processors, setting " << c.setting);
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t k = 0; k < n; ++k) CPU_SET(cpus[k], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    pelmora::set_network_threads(c.setting);
    const Eigen::VectorXd mu = pelmora::batch_kalman_update(m, 1e5, &rep);
    EXPECT_EQ(processThreads(), threads);
    EXPECT_EQ(rep.cholmodThreads, 1u);
    EXPECT_EQ(mu, reference);
    pelmora::set_network_threads(0);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  }
}

TEST(BatchUpdateTest, NothingToSolve) {
  // No rows, and rows whose times are all zero: the prior mean.
  pelmora::StackedMeasurements none;
  none.links = 2;
  EXPECT_EQ(pelmora::batch_kalman_update(none, 1e5), Eigen::VectorXd::Zero(2));
  pelmora::StackedMeasurements still;
  still.links = 1;
  still.col = {0};
  still.val = {1};
  still.rowStart = {0, 1};
  still.z = {0};
  still.tripStart = {0, 1};
  EXPECT_EQ(pelmora::batch_kalman_update(still, 1e5), Eigen::VectorXd::Zero(1));
  EXPECT_EQ(pelmora::information_residual(still, 1e5, Eigen::VectorXd::Zero(1)), 0.0);
}

TEST(EstimateflowTest, CountsAndDegenerateTrips) {
  gfxkit::Session s;
  std::vector<Value> trips;
  // A route over link 12 twice counts it once; a one-point trip counts and measures nothing; an
  // unmatched trip neither counts nor measures.
  trips.push_back(trip({11, 12, 13, 12}, kTimes, {{0, 0.5}, {3, 0.5}}));
  trips.push_back(trip({11}, kTimes, {{0, 0.3}}));
  Value unmatched = pelmora::emptyteletrip();
  trips.push_back(unmatched);
  Value est = pelmora::estimateflow(chainNetwork(trips));
  EXPECT_EQ(est.toDoubles().size(), 6u);
  EXPECT_EQ(est.numAt0(0), 2);
  EXPECT_EQ(est.numAt0(1), 1);
  EXPECT_EQ(est.numAt0(2), 1);
  // Nothing matched at all: zeros in both columns.
  Value none = pelmora::estimateflow(chainNetwork({unmatched, unmatched}));
  EXPECT_EQ(none.toDoubles(), std::vector<double>(6, 0.0));
}

TEST(EstimateflowTest, RoutesThatRevisitALinkChargeEachInterval) {
  gfxkit::Session s;
  // 11 -> 12 -> 11 -> 13: the third point lies on the second visit of link 11.
  std::vector<Value> trips;
  for (std::size_t k = 0; k < 20; ++k) {
    const double a = 0.1 + 0.04 * static_cast<double>(k);
    trips.push_back(trip({11, 12, 11, 13}, kTimes, {{0, a}, {1, 0.5}, {2, 1 - a}, {3, 0.9}}));
  }
  Value est = pelmora::estimateflow(chainNetwork(trips));
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(est.numAt0(3 + i), 2.0 + static_cast<double>(i), 1e-3);
}

TEST(EstimateflowTest, NothingToEstimateAndErrors) {
  gfxkit::Session s;
  Value noSim = Value::record({{"lnks", Value::zeros(3, 11)}, {"simresult", Value()}});
  s.answer(gfx::DialogKind::Warning, Value());
  EXPECT_TRUE(pelmora::estimateflow(noSim).isEmpty());
  ASSERT_EQ(s.dialogsAsked().size(), 1u);
  EXPECT_EQ(s.dialogsAsked()[0].title, "Compute network statistics");
  EXPECT_EQ(s.dialogsAsked()[0].text,
            std::vector<std::string>{"Simulation and Map matching not yet complete"});
  // A route link that the table lacks ends the estimation with its message and an empty result.
  s.clearConsole();
  Value bad = chainNetwork({trip({11, 99}, {{11, 2}, {99, 1}}, {{0, 0.5}, {1, 0.5}})});
  EXPECT_TRUE(pelmora::estimateflow(bad).isEmpty());
  ASSERT_EQ(s.lines().size(), 1u);
  EXPECT_NE(s.lines()[0].find("99"), std::string::npos);
}

// Records the texts a progress window shows.
struct MessageRecorder : gfx::ModelListener {
  std::vector<std::string> texts;
  void changed(gfx::Handle h, const std::string& prop) override {
    if (prop == "String" && gfx::ishandle(h) && gfx::typeOf(h) == gfx::Type::Text)
      for (const auto& l : gfx::textLines(gfx::get(h, "String"))) texts.push_back(l);
  }
};

TEST(EstimateflowTest, ProgressEveryTenthTripAndClosingStops) {
  gfxkit::Session s;
  MessageRecorder rec;
  gfx::addListener(&rec);
  pelmora::estimateflow(chainNetwork(straightTrips(25)));
  gfx::removeListener(&rec);
  EXPECT_NE(
      std::find(rec.texts.begin(), rec.texts.end(), "Interprete match results for trip 10 (of 25)"),
      rec.texts.end());
  EXPECT_NE(
      std::find(rec.texts.begin(), rec.texts.end(), "Interprete match results for trip 20 (of 25)"),
      rec.texts.end());

  // The user closes the window once it shows trip 10; the update at trip 20 then fails.
  struct Closer : gfx::ModelListener {
    gfxkit::Session& s;
    explicit Closer(gfxkit::Session& ss) : s(ss) {}
    void changed(gfx::Handle h, const std::string& prop) override {
      if (prop != "String" || !gfx::ishandle(h) || gfx::typeOf(h) != gfx::Type::Text) return;
      const auto t = gfx::textLines(gfx::get(h, "String"));
      if (!t.empty() && t[0] == "Interprete match results for trip 10 (of 25)")
        s.atNextEvent("Waitbar", [this] { s.close("Waitbar"); });
    }
  } closer(s);
  gfx::addListener(&closer);
  s.clearConsole();
  EXPECT_TRUE(pelmora::estimateflow(chainNetwork(straightTrips(25))).isEmpty());
  gfx::removeListener(&closer);
  ASSERT_EQ(s.lines().size(), 2u);
  EXPECT_EQ(s.lines()[1], "process stopped by user");
}

TEST(KalmanTest, MeasurementCovarianceAndSingularInnovation) {
  EXPECT_EQ(pelmora::Rmatrix(3),
            (Eigen::MatrixXd(3, 3) << 2, -1, 0, -1, 2, -1, 0, -1, 2).finished());
  // S = 0: the pseudo-inverse keeps the state.
  Eigen::VectorXd x(2);
  x << 1, 2;
  auto r = pelmora::kalman(x, Eigen::MatrixXd::Zero(2, 2), Eigen::VectorXd::Ones(1),
                           Eigen::MatrixXd::Ones(1, 2), Eigen::MatrixXd::Zero(1, 1));
  EXPECT_EQ(r.x, x);
}

// The flow estimate of a network whose trips are all matched, with simulated link times 0 and 1.
Value flowNetwork(std::size_t matched, std::size_t total) {
  std::vector<Value> trips;
  for (std::size_t k = 0; k < total; ++k) {
    Value t = pelmora::emptyteletrip();
    if (k < matched) t.setField("xy_match", Value::zeros(1, 4));
    trips.push_back(t);
  }
  Value sr = pelmora::emptysimresult();
  sr.setField("teletrips", total ? rt::horzcat(trips) : Value());
  sr.setField("simTT", Value::col({0, 1}));
  sr.setField("estimate", Value::matrix({{3, 0}, {1, 0}}));
  return Value::record({{"simresult", sr}});
}

TEST(CorrectflowTest, ScalesCountsByDetectionAndMatchedShare) {
  Value si = pelmora::emptysiminput();
  auto f = pelmora::correctflow(flowNetwork(4, 4), si).toDoubles();
  EXPECT_NEAR(f[0], 116.25, 1e-9);
  EXPECT_NEAR(f[1], 25.9049, 1e-4);
  si.setField("simduration", 30);
  auto half = pelmora::correctflow(flowNetwork(2, 4), si).toDoubles();
  EXPECT_NEAR(half[0], 4 * 116.25, 1e-9);
  auto none = pelmora::correctflow(flowNetwork(0, 0), si).toDoubles();
  EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1]));
}

}  // namespace
