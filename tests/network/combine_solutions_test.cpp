#include <gtest/gtest.h>

#include <algorithm>

#include "network/net_test_util.h"
#include "network/ue_convex.h"
#include "runtime/console.h"

namespace {

using pelmora::combine_solutions;
using pelmora::SpeedFun;
using rt::Value;

// Two links whose cost equals their volume.
const SpeedFun kLinear = [](const Value& v, const Value&) { return rt::ValueList{v, v}; };
// Costs that do not change with the volumes.
const SpeedFun kConstant = [](const Value& v, const Value&) {
  Value one = Value::zeros(v.numel(), 1);
  for (std::size_t i = 0; i < v.numel(); ++i) one.setNumAt0(i, 1);
  return rt::ValueList{one, one};
};

Eigen::MatrixXd cols(std::initializer_list<std::array<double, 2>> c) {
  Eigen::MatrixXd m(2, c.size());
  Eigen::Index j = 0;
  for (const auto& v : c) m.col(j++) << v[0], v[1];
  return m;
}
Eigen::VectorXd vec(double a, double b) {
  return (Eigen::VectorXd(2) << a, b).finished();
}

std::size_t count(const std::vector<std::string>& lines, const std::string& l) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), l));
}

TEST(CombineSolutionsTest, ConvexInteriorOptimumReturnsAtOnce) {
  rt::ConsoleCapture cap;
  auto r = combine_solutions("convex", cols({{8, 2}}), vec(0, 10), 4, 1, kLinear, Value());
  EXPECT_NEAR(r.V[0], 5, 1e-12);
  EXPECT_NEAR(r.V[1], 5, 1e-12);
  EXPECT_EQ(r.rejected, 0);
  EXPECT_NEAR(r.lastWeight, 0.375, 1e-12);
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{"Approximate travel time function at stepsize = 0.500000",
                                      "Weight of last auxiliary solution: 0.375000"}));
}

TEST(CombineSolutionsTest, NegativeLastWeightLimitsTheStep) {
  rt::ConsoleCapture cap;
  combine_solutions("affine", cols({{8, 2}}), vec(0, 10), 4, -0.2, kLinear, Value());
  EXPECT_EQ(cap.lines().at(0), "Approximate travel time function at stepsize = 0.001000");
}

TEST(CombineSolutionsTest, ConstantTimesWidenToTheBoundThenTakeTheAuxiliarySolution) {
  rt::ConsoleCapture cap;
  // Two iterates and the auxiliary solution: the oldest is dropped first (rejection), then the
  // two-point search widens 0.5 to 0.75, which the bound 1/sqrt(4) cuts back to 0.5 with the
  // searches at their limit.
  auto r =
      combine_solutions("convex", cols({{3, 7}, {8, 2}}), vec(0, 10), 4, 1, kConstant, Value());
  auto lines = cap.lines();
  EXPECT_EQ(count(lines, "Travel time remains constant in search direction, apply maximum step"),
            3u);
  EXPECT_EQ(count(lines, "Limit dimension of searched space to 2 for current iteration"), 1u);
  EXPECT_EQ(count(lines, "Weight of auxiliary solution larger then 1  (0.500000)"), 2u);
  EXPECT_EQ(count(lines, "Repeat current iteration with larger stepsize"), 1u);
  EXPECT_EQ(count(lines, "Approximate travel time function at stepsize = 0.500000"), 2u);
  EXPECT_EQ(count(lines, "Maximum number of repititions within current iteration reached"), 1u);
  EXPECT_EQ(lines.back(), "Weight of last auxiliary solution: 0.500000");
  EXPECT_EQ(r.rejected, 1);
  EXPECT_EQ(r.lastWeight, 1);
  EXPECT_EQ(r.V[0], 4);  // 0.5 y + 0.5 newest
  EXPECT_EQ(r.V[1], 6);
}

TEST(CombineSolutionsTest, SmallerStepsEndWithinWorkingPrecision) {
  rt::ConsoleCapture cap;
  // Beyond the optimum: every step toward y is worse.
  auto r = combine_solutions("convex", cols({{6, 4}}), vec(10, 0), 4, 1, kLinear, Value());
  auto lines = cap.lines();
  EXPECT_EQ(count(lines, "Repeat current iteration with smaller stepsize"), 2u);
  EXPECT_EQ(lines.back(),
            "Flow vector determined within working precision (max 0.1 abs. difference)");
  EXPECT_EQ(count(lines,
                  "Minimum of 2nd order approximated objective function implies "
                  "negative weights."),
            2u);
  // The last solve put a negative weight on y (5, 5 lies beyond the newest iterate, away from
  // y): no flow of the trips, so the step is a zero step from the newest iterate.
  EXPECT_EQ(r.V[0], 6);
  EXPECT_EQ(r.V[1], 4);
  EXPECT_EQ(r.weights, Eigen::Vector2d(1, 0));
  EXPECT_EQ(r.rejected, 0);
  EXPECT_EQ(r.lastWeight, 1);
}

TEST(CombineSolutionsTest, SmallerStepsAboveAPositiveLowerLimitAreCapped) {
  // Constant times at the first table (a widening sets the lower limit), then times equal to
  // the volumes with y far beyond the optimum: W tends to 0.8 times the lower limit and the two
  // trial vectors never come within 0.1 of each other.
  int calls = 0;
  SpeedFun f = [&](const Value& v, const Value& d) {
    return ++calls <= 2 ? kConstant(v, d) : kLinear(v, d);
  };
  rt::ConsoleCapture cap;
  auto r = combine_solutions("convex", cols({{6, 4}}), vec(1000, 0), 16, 1, f, Value());
  auto lines = cap.lines();
  EXPECT_EQ(count(lines, "Repeat current iteration with larger stepsize"), 1u);
  EXPECT_EQ(count(lines, "Repeat current iteration with smaller stepsize"),
            static_cast<std::size_t>(pelmora::kMaxSmallerSteps));
  EXPECT_EQ(lines.back(),
            "Flow vector determined within working precision (max 0.1 abs. difference)");
  EXPECT_EQ(r.lastWeight, 1);
}

}  // namespace

namespace {

// The two links run in parallel from node 0 to node 1, which receives 10 trips.
pelmora::CombineChecks parallelLinks() {
  pelmora::CombineChecks c;
  c.from = {0, 0};
  c.to = {1, 1};
  c.balance = vec(-10, 10);
  c.balanceTol = 1e-6;
  c.boundTol = 1e-9;
  return c;
}

TEST(CombineSolutionsTest, FlowChecksTestBalanceAndBounds) {
  struct Case {
    const char* name;
    Eigen::VectorXd v;
    double least;  // of the bound at costs (1, 3)
    bool meets;
  };
  const Case cases[] = {{"a flow of the trips", vec(7, 3), 10, true},
                        {"round-off within the tolerance", vec(7 + 4e-7, 3), 10, true},
                        {"a trip lost", vec(7, 2), 10, false},
                        {"a trip too many", vec(7, 4), 10, false},
                        {"cost at the bound", vec(10, 0), 10, true},
                        {"cost below the bound", vec(7, 3), 16.1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pelmora::CombineChecks checks = parallelLinks();
    checks.bounds.push_back({vec(1, 3), c.least});
    EXPECT_EQ(pelmora::meetsFlowChecks(checks, c.v), c.meets);
  }
}

TEST(CombineSolutionsTest, FlowChecksLeaveAFeasibleStepAlone) {
  const pelmora::CombineChecks checks = parallelLinks();
  rt::ConsoleCapture plain;
  const auto a = combine_solutions("affine", cols({{8, 2}}), vec(0, 10), 4, 1, kLinear, Value());
  const std::vector<std::string> lines = plain.lines();
  plain.clear();
  const auto b = combine_solutions("affine", cols({{8, 2}}), vec(0, 10), 4, 1, kLinear, Value(),
                                   nullptr, -1, nullptr, nullptr, &checks);
  EXPECT_EQ(a.V, b.V);
  EXPECT_EQ(a.lastWeight, b.lastWeight);
  EXPECT_EQ(plain.lines(), lines);
}

TEST(CombineSolutionsTest, AStepFailingTheFlowChecksTakesTheInfeasiblePath) {
  // The history's iterate carries half the trips: every combination with it is refused.
  const pelmora::CombineChecks checks = parallelLinks();
  rt::ConsoleCapture cap;
  const auto r = combine_solutions("affine", cols({{4, 1}}), vec(0, 10), 4, 1, kLinear, Value(),
                                   nullptr, -1, nullptr, nullptr, &checks);
  EXPECT_GE(count(cap.lines(),
                  "Minimum of 2nd order approximated objective function is not a flow of the trip "
                  "matrix (node balance, or cost below the bound of an earlier iterate)."),
            1u);
  // The two-point solve is refused, so the step falls back on the auxiliary solution.
  EXPECT_EQ(count(cap.lines(), "WARNING ROUNDOFF ERRORS, DO MSA STEP"), 1u);
  EXPECT_NEAR(r.V[0], 2, 1e-12);
  EXPECT_NEAR(r.V[1], 5.5, 1e-12);
}

}  // namespace

TEST(CombineSolutionsTest, DependentTrialVectorsTakeTheInfeasiblePath) {
  // y is the all-or-nothing solution of the last step met again: the oldest iterate, the newest
  // (a small step from it toward y) and the auxiliary solution lie on one line, so the line
  // search's system is singular but for round-off. Its weights of thousands must not move the
  // step beyond the largest step toward y.
  const int m = 5000;
  Eigen::VectorXd a(m), y(m);
  for (int l = 0; l < m; ++l) {
    a[l] = l % 3 == 1 ? 0 : 100.0 + (37 * l) % 211 + 0.1 * l;
    y[l] = l % 3 == 0 ? 0 : 80.0 + (23 * l) % 173 + 0.03 * l;
  }
  const double w = 0.000162;
  Eigen::MatrixXd H(m, 2);
  H.col(0) = a;
  H.col(1) = (1 - w) * a + w * y;
  Eigen::MatrixXd Hw(2, 2);
  Hw << 1, 1 - w, 0, w;
  const SpeedFun quartic = [](const Value& v, const Value&) {
    Value c = Value::zeros(v.numel(), 1);
    for (std::size_t i = 0; i < v.numel(); ++i) {
      const double x = v.numAt0(i) / 150;
      c.setNumAt0(i, (1 + i % 3) * (1 + 0.15 * x * x * x * x));
    }
    return rt::ValueList{c, c};
  };
  rt::ConsoleCapture cap;
  auto r = combine_solutions("affine", H, y, 3, w, quartic, Value(), &Hw, 1);
  // The search goes on from the newest iterate alone, as a history of that one column does.
  const Eigen::MatrixXd newest = H.rightCols(1), newestW = Hw.rightCols(1);
  auto alone = combine_solutions("affine", newest, y, 3, w, quartic, Value(), &newestW, 1);
  EXPECT_EQ(r.rejected, 1);
  EXPECT_LE((r.V - alone.V).cwiseAbs().maxCoeff(), 1e-9);
  EXPECT_EQ(r.lastWeight, alone.lastWeight);
  EXPECT_GE(r.weights.minCoeff(), -1e-9);
}

namespace {

// Volumes per origin of the two parallel links, one {link 0, link 1} pair per origin, kept along
// the supports as the tree search hands them over (the links it loads, each with its volume).
pelmora::OriginFlowsPtr perOrigin(pelmora::OriginSupports& supports,
                                  std::initializer_list<std::array<double, 2>> origins) {
  auto f = std::make_shared<pelmora::OriginFlows>(origins.size());
  std::size_t o = 0;
  for (const auto& v : origins) {
    std::vector<std::int32_t> links;
    std::vector<double> volumes;
    for (std::int32_t l = 0; l < 2; ++l)
      if (v[static_cast<std::size_t>(l)] > 0) {
        links.push_back(l);
        volumes.push_back(v[static_cast<std::size_t>(l)]);
      }
    supports.load(o, links, volumes, f->origin[o]);
    ++o;
  }
  return f;
}

TEST(OriginFlowsTest, AnOriginsVolumesRunAlongTheLinksInTheOrderItFirstLoadedThem) {
  pelmora::OriginSupports supports(4, 1);
  pelmora::OriginFlows a(1), b(1);
  supports.load(0, std::vector<std::int32_t>{2, 0}, std::vector<double>{5, 7}, a.origin[0]);
  supports.load(0, std::vector<std::int32_t>{1, 2}, std::vector<double>{3, 4}, b.origin[0]);
  EXPECT_EQ(supports.support(0), (std::vector<std::int32_t>{2, 0, 1}));
  EXPECT_EQ(a.origin[0], (std::vector<double>{5, 7}));
  EXPECT_EQ(b.origin[0], (std::vector<double>{4, 0, 3}));
  // The earlier vector's run ends before the link loaded later: its volume there is 0.
  EXPECT_EQ(a.dense(supports), (Eigen::MatrixXd(4, 1) << 7, 0, 5, 0).finished());
  EXPECT_EQ(b.dense(supports), (Eigen::MatrixXd(4, 1) << 0, 3, 4, 0).finished());
}

// An "affine" step from the iterate (6, 4) toward y = (10, 0) with the link costs equal to the
// volumes: the approximated minimum (5, 5) gives y the weight -0.25, which only the volumes per
// origin can accept. Origins of 6 and 4 trips.
TEST(CombineSolutionsTest, ANegativeWeightOfYIsAcceptedWhereEveryOriginsVolumesStayPositive) {
  struct Case {
    const char* name;
    std::array<double, 2> historyA, historyB, yA, yB;
    bool accepted;
    Eigen::MatrixXd volumes;  // links x origins of the result
  };
  const Case cases[] = {
      {"every origin can carry it",
       {3, 3},
       {3, 1},
       {6, 0},
       {4, 0},
       true,
       (Eigen::MatrixXd(2, 2) << 2.25, 2.75, 3.75, 1.25).finished()},
      // Origin B would carry -1 on link 0: the step shrinks to the zero step from the iterate.
      {"origin B cannot carry it",
       {6, 0},
       {0, 4},
       {6, 0},
       {4, 0},
       false,
       (Eigen::MatrixXd(2, 2) << 6, 0, 0, 4).finished()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pelmora::OriginSupports supports(2, 2);
    const std::vector<pelmora::OriginFlowsPtr> flows = {
        perOrigin(supports, {c.historyA, c.historyB}), perOrigin(supports, {c.yA, c.yB})};
    rt::ConsoleCapture cap;
    const auto r = combine_solutions("affine", cols({{6, 4}}), vec(10, 0), 4, 1, kLinear, Value(),
                                     nullptr, -1, nullptr, &flows);
    const std::size_t refusals =
        count(cap.lines(),
              "Minimum of 2nd order approximated objective function is not a flow of the trip "
              "matrix (negative or unbounded weights of all-or-nothing solutions).");
    ASSERT_TRUE(r.originFlows);
    const Eigen::MatrixXd got = r.originFlows->dense(supports);
    EXPECT_LE((got - c.volumes).cwiseAbs().maxCoeff(), 1e-12);
    // The volumes per origin are those of the weights over the history and y, and add up to V.
    const Eigen::MatrixXd byWeights =
        r.weights[0] * flows[0]->dense(supports) + r.weights[1] * flows[1]->dense(supports);
    EXPECT_LE((got - byWeights).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LE((got.rowwise().sum() - r.V).cwiseAbs().maxCoeff(), 1e-12);
    if (c.accepted) {
      EXPECT_EQ(refusals, 0u);
      EXPECT_NEAR(r.weights[1], -0.25, 1e-12);
    } else {
      EXPECT_GE(refusals, 1u);
      // The zero step shares the iterate's volumes per origin.
      EXPECT_EQ(r.originFlows.get(), flows[0].get());
    }
  }
}

TEST(CombineSolutionsTest, VolumesPerOriginOfOtherOriginsAreRefused) {
  pelmora::OriginSupports supports(2, 2);
  const auto two = perOrigin(supports, {{3, 3}, {3, 1}});
  const std::vector<pelmora::OriginFlowsPtr> cases[] = {
      {two, std::make_shared<pelmora::OriginFlows>(1)}, {two, nullptr}};
  for (const auto& flows : cases) {
    try {
      combine_solutions("affine", cols({{6, 4}}), vec(10, 0), 4, 1, kLinear, Value(), nullptr, -1,
                        nullptr, &flows);
      ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) {
      EXPECT_STREQ(e.what(), "Matrix dimensions must agree.");
    }
  }
}

}  // namespace
