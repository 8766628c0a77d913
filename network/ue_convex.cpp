#include "network/ue_convex.h"

#include <Eigen/SVD>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "network/netconst.h"
#include "network/renumber.h"
#include "network/spttree.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/linalg.h"
#include "runtime/parallel.h"
#include "runtime/registry.h"
#include "vokutils/console_log.h"

namespace pelmora {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A relative gap (as a fraction) this far below zero is no round-off.
constexpr double kNegativeGapTol = 1e-9;
// Node imbalance of a combination allowed, relative to the demand, and the relative round-off
// allowed below the cost bound of an earlier iterate.
constexpr double kBalanceTol = 1e-7;
constexpr double kBoundTol = 1e-6;
// Links times origins below which the tree searches of one iteration run on one thread.
constexpr std::size_t kSerialTreeWork = 15000;
// Origins per chunk when the volumes per origin of a combination are summed in parallel.
constexpr std::size_t kOriginGrain = 8;
// Most bytes for the volumes per origin of the history.
constexpr double kOriginFlowBudget = 256.0 * 1024 * 1024;

rt::Value columnValue(const Eigen::VectorXd& v) {
  return rt::Value::col(std::span<const double>(v.data(), static_cast<std::size_t>(v.size())));
}

// Calls the travel-time function and returns its first (routing cost) and second (travel time)
// output as vectors of m values.
void speeds(const SpeedFun& f, const Eigen::VectorXd& volumes, const rt::Value& speeddat,
            Eigen::VectorXd* tt, Eigen::VectorXd* ttsec) {
  rt::ValueList r = f(columnValue(volumes), speeddat);
  auto take = [&](std::size_t k, Eigen::VectorXd* out) {
    if (!out) return;
    if (r.size() <= k) throw rt::Error("Too many output arguments.");
    const std::vector<double> d = r[k].toDoubles();
    if (d.size() != static_cast<std::size_t>(volumes.size()))
      throw rt::Error("Matrix dimensions must agree.");
    *out = Eigen::Map<const Eigen::VectorXd>(d.data(), static_cast<Eigen::Index>(d.size()));
  };
  take(0, tt);
  take(1, ttsec);
}

// The line search's tuning. A step that the approximation rejects for a negative auxiliary
// weight is halved and then averaged 2 : 1 with the lower bound (the largest step found too
// short), so that the search stays above that bound; a step whose weight comes out at 1 or more
// grows by half, up to 1/sqrt(N), so that late iterations keep small steps.
constexpr double kFirstWeight = 0.001;  // the step of a search without a usable last weight
constexpr double kShrink = 2;           // a rejected step is divided by this ...
constexpr double kTowardsLower = 2;     // ... then averaged with the lower bound 2 : 1
constexpr double kGrow = 1.5;           // a step at the upper end grows by this factor
constexpr int kMaxLargerSteps = 10;     // larger-step repetitions before an MSA step
constexpr double kFlowPrecision = 0.1;  // trial vectors this close (max abs.) are equal
constexpr double kFullStepBoost = 2;    // the next weight after a step of weight 1 or more
// The dimension of the searched space grows by this after an accepted iteration and shrinks by
// more after one whose approximation needed fewer past solutions, so that it settles where the
// approximation holds; it starts at kStartDimension (at most maxdim).
constexpr double kDimensionGain = 0.2;
constexpr double kDimensionLoss = 0.3;
constexpr double kStartDimension = 3;
// A line-search system whose condition (largest over smallest singular value) exceeds this is
// singular but for round-off: trial vectors on one line (an all-or-nothing solution met again
// next to an iterate that is a combination of it) give weights of thousands that cancel, and a
// step far beyond the largest step toward y.
constexpr double kMaxCondition = 1e10;

// The products of the line search in a fixed summation order (link 1 first), which Eigen's
// vectorised dot does not promise: the weights, and with them every volume, must be the same
// on every machine and build.
double dot(const Eigen::VectorXd& a, const Eigen::VectorXd& b) {
  double s = 0;
  for (Eigen::Index l = 0; l < a.size(); ++l) s += a[l] * b[l];
  return s;
}

// A 64-bit fingerprint of the exact values of a volume vector.
std::uint64_t fingerprint(const Eigen::VectorXd& v) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(v.size());
  for (Eigen::Index i = 0; i < v.size(); ++i) {
    std::uint64_t x;
    const double d = v[i] == 0 ? 0.0 : v[i];  // -0 and 0 alike
    std::memcpy(&x, &d, sizeof x);
    h ^= x + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
  }
  return h;
}

std::string text(double x) {
  return rt::num2str(x);
}

}  // namespace

bool meetsFlowChecks(const CombineChecks& checks, const Eigen::VectorXd& V) {
  const Eigen::Index nodes = checks.balance.size();
  if (nodes > 0) {
    const std::size_t m = static_cast<std::size_t>(V.size());
    if (checks.from.size() != m || checks.to.size() != m)
      throw rt::Error("Matrix dimensions must agree.");
    Eigen::VectorXd net = -checks.balance;
    for (std::size_t l = 0; l < m; ++l) {
      net[checks.to[l]] += V[static_cast<Eigen::Index>(l)];
      net[checks.from[l]] -= V[static_cast<Eigen::Index>(l)];
    }
    if (!(net.cwiseAbs().maxCoeff() <= checks.balanceTol)) return false;
  }
  for (const CombineChecks::Bound& b : checks.bounds)
    if (!(dot(b.cost, V) >= b.least - checks.boundTol * std::abs(b.least))) return false;
  return true;
}

void tolvaicon(const std::string& hname) {
  try {
    rt::Registry::feval("icon", {rt::Value(101), rt::Value(hname), rt::Value("rafo.ico")}, 0);
  } catch (const rt::Error&) {
    rt::Console::line("File rafo.ico niet gevonden");
  }
}

CombineResult combine_solutions(const std::string& method, const Eigen::MatrixXd& H,
                                const Eigen::VectorXd& y, int N, double lastWeight,
                                const SpeedFun& speedfun, const rt::Value& speeddat,
                                const Eigen::MatrixXd* Hw, Eigen::Index yRow,
                                const std::vector<std::uint64_t>* originHashes,
                                const std::vector<Eigen::MatrixXd>* originFlows,
                                const CombineChecks* checks) {
  if (originFlows && originFlows->size() != static_cast<std::size_t>(H.cols()) + 1)
    throw rt::Error("Matrix dimensions must agree.");
  if (H.cols() < 1) throw rt::Error("Index exceeds matrix dimensions.");
  if (Hw && Hw->cols() != H.cols()) throw rt::Error("Matrix dimensions must agree.");
  // The history's weights over the all-or-nothing solutions, y appended as the last of them.
  const Eigen::Index k = H.cols();
  const Eigen::Index a = Hw ? Hw->rows() : k;
  if (yRow >= a) throw rt::Error("Index exceeds matrix dimensions.");
  const Eigen::Index yAt = yRow >= 0 ? yRow : a;  // y's place among the weights
  auto historyWeights = [&](Eigen::Index j) {
    Eigen::VectorXd w = Eigen::VectorXd::Zero(a + 1);
    if (Hw)
      w.head(a) = Hw->col(j);
    else
      w[j] = 1;
    return w;
  };
  if (lastWeight < 0) lastWeight = kFirstWeight;
  const double bound = 1 / std::sqrt(static_cast<double>(N));
  double W = std::min(bound, lastWeight);
  double lower = 0;
  int searches = 1;
  int rejected = 0;
  int smallerSteps = 0;
  const Eigen::VectorXd newest = H.col(H.cols() - 1);

  // The table: trial flow vectors and the routing costs at each.
  std::vector<Eigen::VectorXd> Q, C, Qw;
  std::vector<int> Qsrc;  // the history column of each trial vector, -1 for the auxiliary one
  int builds = 0;         // counts the changes of the table
  auto build = [&](bool wholeHistory) {
    dispdump(rt::format("Approximate travel time function at stepsize = %f", W));
    Eigen::VectorXd aux(y.size());
    for (Eigen::Index l = 0; l < y.size(); ++l) aux[l] = W * y[l] + (1 - W) * newest[l];
    Q.clear();
    Qw.clear();
    Qsrc.clear();
    ++builds;
    if (wholeHistory) {
      for (Eigen::Index j = 0; j < k; ++j) {
        Q.emplace_back(H.col(j));
        Qw.push_back(historyWeights(j));
        Qsrc.push_back(static_cast<int>(j));
      }
    } else {
      Q.push_back(newest);
      Qw.push_back(historyWeights(k - 1));
      Qsrc.push_back(static_cast<int>(k - 1));
    }
    Q.push_back(std::move(aux));
    Eigen::VectorXd auxw = (1 - W) * historyWeights(k - 1);
    auxw[yAt] += W;
    Qw.push_back(std::move(auxw));
    Qsrc.push_back(-1);
    C.assign(Q.size(), Eigen::VectorXd());
    for (std::size_t j = 0; j < Q.size(); ++j) speeds(speedfun, Q[j], speeddat, &C[j], nullptr);
  };
  auto combine = [&](const std::vector<double>& lambda) {
    Eigen::VectorXd V = Eigen::VectorXd::Zero(y.size());
    for (Eigen::Index l = 0; l < y.size(); ++l) {
      double s = 0;
      for (std::size_t j = 0; j < Q.size(); ++j) s += Q[j][l] * lambda[j];
      V[l] = s;
    }
    return V;
  };
  auto weightsOf = [&](const std::vector<double>& lambda) {
    Eigen::VectorXd w = Eigen::VectorXd::Zero(a + 1);
    for (std::size_t j = 0; j < Qw.size(); ++j) w += lambda[j] * Qw[j];
    return w;
  };
  // A combination is a flow of the trips when its weights over the all-or-nothing solutions
  // are non-negative; weights beyond the bound come from a nearly singular system whose
  // round-off no longer conserves the trips.
  const std::size_t O = originHashes ? originHashes->size() / static_cast<std::size_t>(a + 1) : 0;
  if (originHashes && O * static_cast<std::size_t>(a + 1) != originHashes->size())
    throw rt::Error("Matrix dimensions must agree.");
  std::vector<std::pair<std::uint64_t, double>> group;
  // The volumes per origin of a combination, when the history's are given.
  // Each origin's column is summed on its own, term by term in the order of the trial vectors, so
  // the volumes are the same on any number of threads.
  std::vector<std::pair<const Eigen::MatrixXd*, double>> terms;
  // With `negative`, the summing stops once an origin's volume is below the round-off allowed
  // and *negative is set; F is then incomplete.
  auto originsOf = [&](const std::vector<double>& lambda, bool* negative = nullptr) {
    const Eigen::MatrixXd& last = (*originFlows)[static_cast<std::size_t>(k - 1)];
    terms.clear();
    for (std::size_t j = 0; j < Qsrc.size(); ++j) {
      if (lambda[j] == 0) continue;
      if (Qsrc[j] >= 0) {
        terms.emplace_back(&(*originFlows)[static_cast<std::size_t>(Qsrc[j])], lambda[j]);
      } else {
        terms.emplace_back(&originFlows->back(), lambda[j] * W);
        terms.emplace_back(&last, lambda[j] * (1 - W));
      }
    }
    Eigen::MatrixXd F(last.rows(), last.cols());
    const std::size_t rows = static_cast<std::size_t>(last.rows());
    const std::size_t cols = static_cast<std::size_t>(last.cols());
    std::atomic<bool> below{false};
    auto column = [&](std::size_t o, std::size_t) {
      if (negative && below.load(std::memory_order_relaxed)) return;
      double* f = F.data() + o * rows;
      std::fill(f, f + rows, 0.0);
      for (const auto& [X, c] : terms) {
        const double* x = X->data() + o * rows;
        for (std::size_t l = 0; l < rows; ++l) f[l] += c * x[l];
      }
      if (negative && rows > 0 && *std::min_element(f, f + rows) < -kFeasibleFlowTol)
        below.store(true, std::memory_order_relaxed);
    };
    if (rows * cols < kSerialTreeWork) {
      for (std::size_t o = 0; o < cols; ++o) column(o, 0);
    } else {
      rt::parallelFor(cols, kOriginGrain, column);
    }
    if (negative) *negative = below.load();
    return F;
  };
  Eigen::MatrixXd checkedOrigins;
  std::vector<double> checkedLambda;
  int checkedBuild = -1;
  // The volumes per origin of the last tested combination serve its result.
  auto originsFor = [&](const std::vector<double>& lambda) {
    if (checkedBuild == builds && checkedLambda == lambda) return std::move(checkedOrigins);
    return originsOf(lambda);
  };
  auto producible = [&](const std::vector<double>& lambda, const Eigen::VectorXd& w) {
    for (double l : lambda)
      if (!(std::abs(l) <= kMaxCombineWeight)) return false;
    if (w.size() == 0 || w.minCoeff() >= -kFeasibleWeightTol) return true;
    // Exact where the volumes per origin are kept: each origin's volumes are not negative.
    if (originFlows) {
      bool negative = false;
      checkedOrigins = originsOf(lambda, &negative);
      checkedLambda = lambda;
      checkedBuild = negative ? -1 : builds;
      return !negative;
    }
    if (!originHashes) return false;
    // Per origin: the weights of the solutions that load it alike, summed.
    for (std::size_t o = 0; o < O; ++o) {
      group.clear();
      for (Eigen::Index i = 0; i <= a; ++i)
        if (w[i] != 0)
          group.emplace_back((*originHashes)[static_cast<std::size_t>(i) * O + o], w[i]);
      std::sort(group.begin(), group.end());
      for (std::size_t g = 0; g < group.size();) {
        double sum = 0;
        std::size_t e = g;
        for (; e < group.size() && group[e].first == group[g].first; ++e) sum += group[e].second;
        if (sum < -kFeasibleWeightTol) return false;
        g = e;
      }
    }
    return true;
  };
  auto finish = [&](const std::vector<double>& lambda, Eigen::VectorXd V) {
    const double last = lambda.back();
    double w = W * last;
    dispdump(rt::format("Weight of last auxiliary solution: %f", w));
    if (last >= 1) w *= kFullStepBoost;
    CombineResult res{std::move(V), rejected, w, weightsOf(lambda), {}};
    if (originFlows) res.originFlows = originsFor(lambda);
    return res;
  };

  build(true);
  for (;;) {
    // Weights summing to 1 are a + B f with a = e_n and B = [I; -1 ... -1].
    const std::size_t n = Q.size();
    std::vector<Eigen::VectorXd> D(n - 1);
    for (std::size_t j = 0; j + 1 < n; ++j) D[j] = Q[j] - Q[n - 1];
    Eigen::MatrixXd G(n - 1, n);
    for (std::size_t i = 0; i + 1 < n; ++i)
      for (std::size_t k = 0; k < n; ++k) G(i, k) = dot(D[i], C[k]);
    Eigen::MatrixXd K(n - 1, n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
      for (std::size_t j = 0; j + 1 < n; ++j) K(i, j) = G(i, j) - G(i, n - 1);
    std::vector<double> lambda(n, 0.0);
    Eigen::VectorXd V;
    bool fullRank = rt::rank(K) == static_cast<long>(n - 1);
    if (fullRank) {
      const Eigen::VectorXd f = -(rt::inv(K) * G.col(n - 1));
      double sum = 0;
      for (std::size_t j = 0; j + 1 < n; ++j) {
        lambda[j] = f[j];
        sum += f[j];
      }
      lambda[n - 1] = 1 - sum;
      V = combine(lambda);
    } else {
      dispdump("Travel time remains constant in search direction, apply maximum step");
      lambda[n - 1] = 1;
      V = Q[n - 1];
    }
    bool feasible = true;
    if (fullRank && n > 2) {
      const Eigen::VectorXd sv = Eigen::JacobiSVD<Eigen::MatrixXd>(K).singularValues();
      if (!(sv(0) <= kMaxCondition * sv(sv.size() - 1))) {
        dispdump(
            "Minimum of 2nd order approximated objective function is ill-determined: the trial "
            "flow vectors are dependent (condition beyond working precision).");
        feasible = false;
      }
    }
    if (fullRank && feasible) {
      if (method == "convex") {
        if (*std::min_element(lambda.begin(), lambda.end()) < 0) {
          dispdump(
              "Minimum of 2nd order approximated objective function implies negative weights.");
          feasible = false;
        }
      } else if (V.size() > 0 && V.minCoeff() < 0) {
        dispdump(
            "Minimum of 2nd order approximated objective function implies negative link flows.");
        feasible = false;
      }
    }
    const Eigen::VectorXd Vw = weightsOf(lambda);
    if (fullRank && feasible && !producible(lambda, Vw)) {
      dispdump(
          "Minimum of 2nd order approximated objective function is not a flow of the trip "
          "matrix (negative or unbounded weights of all-or-nothing solutions).");
      feasible = false;
    }
    if (fullRank && feasible && checks && !meetsFlowChecks(*checks, V)) {
      dispdump(
          "Minimum of 2nd order approximated objective function is not a flow of the trip "
          "matrix (node balance, or cost below the bound of an earlier iterate).");
      feasible = false;
    }
    const bool solveFeasible = fullRank && feasible;
    if (solveFeasible) return finish(lambda, std::move(V));
    if (n > 2) {
      Q.erase(Q.begin());
      C.erase(C.begin());
      Qw.erase(Qw.begin());
      Qsrc.erase(Qsrc.begin());
      ++builds;
      rejected = 1;
      dispdump(rt::format("Limit dimension of searched space to %d for current iteration", n - 1));
      continue;
    }
    const double l2 = lambda[1];
    if (l2 < 0) {
      dispdump(rt::format("Negative weight of auxiliary solution (%f)", W * l2));
      dispdump("Repeat current iteration with smaller stepsize");
      W = W / kShrink;
      W = (kTowardsLower * lower + W) / (kTowardsLower + 1);
      build(false);
      ++smallerSteps;
      // W tends to 0.8 times a positive lower limit and need not get within precision, so the
      // repetitions are also counted.
      if ((Q[0] - Q[1]).cwiseAbs().maxCoeff() < kFlowPrecision ||
          smallerSteps >= kMaxSmallerSteps) {
        dispdump("Flow vector determined within working precision (max 0.1 abs. difference)");
        // The solve extrapolated away from y; unless its flow is still one of the trips, the
        // step is a zero step from the newest iterate.
        if (solveFeasible || (producible(lambda, Vw) && (!checks || meetsFlowChecks(*checks, V)))) {
          CombineResult res{std::move(V), rejected, lastWeight, Vw, {}};
          if (originFlows) res.originFlows = originsFor(lambda);
          return res;
        }
        CombineResult res{newest, rejected, lastWeight, historyWeights(k - 1), {}};
        if (originFlows) res.originFlows = (*originFlows)[static_cast<std::size_t>(k - 1)];
        return res;
      }
      continue;
    }
    if (l2 >= 1) {
      dispdump(rt::format("Weight of auxiliary solution larger then 1  (%f)", W * l2));
      if (searches > kMaxLargerSteps) {
        dispdump("Maximum number of repititions within current iteration reached");
        const std::vector<double> aux = {0, 1};
        return finish(aux, combine(aux));
      }
      dispdump("Repeat current iteration with larger stepsize");
      lower = W;
      W = kGrow * W;
      if (W > bound) {
        W = bound;
        searches = kMaxLargerSteps;
      }
      build(false);
      ++searches;
      continue;
    }
    dispdump("WARNING ROUNDOFF ERRORS, DO MSA STEP");
    const std::vector<double> aux = {0, 1};
    return finish(aux, combine(aux));
  }
}

UeResult ue_convex(const rt::Value& Option, const rt::Value& origsIn, const rt::Value& ndsIn,
                   const rt::Value& lnksIn, const rt::Value& destisIn, const rt::Value& OD,
                   const rt::Value& /*initflow*/, double PLOT, const SpeedFun& speedfun,
                   const rt::Value& speeddat, gfx::Progress* progress, bool freeFlowCosts) {
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const std::string method = Option.field("method").toString();
  const double maxiter = Option.field("maxiter").scalarValue();
  const double mindg = Option.field("mindg").scalarValue();
  const double maxdim = Option.field("maxdim").scalarValue();

  const Renumbered r = renumber(ndsIn, lnksIn, origsIn, destisIn);
  const rt::Value lnks = r.lnks.isDouble() ? r.lnks : r.lnks.as(rt::ClassId::Double);
  const std::size_t m = lnks.rows(), n = r.nds.rows();
  // The routing table: the first columns of the link table, the routing cost in RTECOST.
  rt::Value routing = rt::Value::zeros(m, RTECOST);
  if (m) {
    if (lnks.cols() < RTECOST) throw rt::Error("The links table should at least have 4 columns");
    std::copy(lnks.data<double>(), lnks.data<double>() + colStart(RTECOST + 1, m),
              routing.mutableData<double>());
  }
  double lastWeight = 1;
  double dim = std::min(kStartDimension, maxdim);

  dispdump(" ");
  dispdump(" ");
  dispdump(rt::format("Start iteration %d(%d) (AON assignment based on free flows)", 1, maxiter));
  Eigen::VectorXd tt, t;
  speeds(speedfun, Eigen::VectorXd::Zero(static_cast<Eigen::Index>(m)), speeddat, &tt, nullptr);
  std::copy(tt.data(), tt.data() + m, routing.mutableData<double>() + colStart(RTECOST, m));
  SptProblem prob = sptprepare({r.origs, r.nds, routing, r.destis, OD}, true);
  const SptTrips trips = prob.trips();
  const std::size_t O = prob.origins.size();

  // Node costs: free flow, best and the current iteration's, written in place in the result
  // values and swapped rather than copied.
  rt::Value ff = rt::Value::zeros(n, O), scratch = rt::Value::zeros(n, O);
  bool bestIsFreeFlow = true;
  Eigen::VectorXd cur(static_cast<Eigen::Index>(m)), y(static_cast<Eigen::Index>(m));
  std::vector<std::uint64_t> yOrigins(O);  // fingerprints of the newest loading per origin
  // Small networks search on the calling thread: starting workers costs more than their trees.
  const int threads = m * O < kSerialTreeWork ? 1 : 0;
  // Where memory allows, the volumes per origin of the history make the feasibility test of a
  // combination exact.
  const bool combining = method == "convex" || method == "affine";
  const bool keepOrigins = combining && static_cast<double>(m) * static_cast<double>(O) *
                                                (std::max(maxdim, 1.0) + 3) * sizeof(double) <=
                                            kOriginFlowBudget;
  Eigen::MatrixXd yFlows(keepOrigins ? static_cast<Eigen::Index>(m) : 0,
                         keepOrigins ? static_cast<Eigen::Index>(O) : 0);
  double* yFlowsOut = keepOrigins && m * O > 0 ? yFlows.data() : nullptr;
  spttreefunc(prob.net, prob.origins, &trips,
              {nullptr, ff.mutableData<double>(), cur.data(), yFlowsOut, yOrigins.data()}, threads);
  std::vector<Eigen::MatrixXd> historyOrigins, bestOrigins;
  if (keepOrigins) historyOrigins.push_back(yFlows);
  bestOrigins = historyOrigins;
  rt::Value best = ff;  // shares the free-flow costs until an iterate improves on them
  Eigen::VectorXd ue_solv = cur;
  Eigen::MatrixXd history = cur;
  // Each history column's weights over the all-or-nothing solutions met so far (one row each),
  // and those of the best iterate: the proof that an iterate is a flow of the trip matrix.
  Eigen::MatrixXd historyWeights = Eigen::MatrixXd::Ones(1, 1);
  Eigen::VectorXd bestWeights = Eigen::VectorXd::Ones(1);
  // A fingerprint of each of those solutions: one met again takes the same row, so that its
  // weights add up.
  std::vector<std::uint64_t> aonHashes{fingerprint(cur)};
  std::vector<std::uint64_t> originHashes = yOrigins;  // per solution row, then per origin
  // Every flow of the trips balances at each node as the first all-or-nothing solution does.
  CombineChecks checks;
  if (combining) {
    checks.from = prob.net.from();
    checks.to.assign(m, 0);
    const auto& entryLink = prob.net.entryLink();
    for (std::size_t e = 0; e < entryLink.size(); ++e)
      checks.to[static_cast<std::size_t>(entryLink[e])] = prob.net.entryTo()[e];
    checks.balance = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(n));
    for (std::size_t l = 0; l < m; ++l) {
      checks.balance[checks.to[l]] += cur[static_cast<Eigen::Index>(l)];
      checks.balance[checks.from[l]] -= cur[static_cast<Eigen::Index>(l)];
    }
    double demand = 0;
    for (double x : OD.toDoubles()) demand += std::abs(x);
    checks.balanceTol = kBalanceTol * std::max(demand, 1.0);
    checks.boundTol = kBoundTol;
  }
  CombineChecks::Bound bestBound;  // the cut proven at the best iterate
  dispdump(rt::format("Initialization done (%.2f sec)", elapsed()));

  int N = 2;
  if (PLOT != 1) progress = nullptr;
  if (progress) progress->update(0);
  double BestDG = kInf, BestRDG = kInf;
  std::vector<double> DG{kNaN}, DGrel{kNaN};
  bool reachedMax = true;

  while (N <= maxiter) {
    speeds(speedfun, cur, speeddat, &tt, &t);
    prob.net.setCosts(std::span<const double>(tt.data(), m));
    spttreefunc(prob.net, prob.origins, &trips,
                {nullptr, scratch.mutableData<double>(), y.data(), yFlowsOut, yOrigins.data()},
                threads);
    const std::uint64_t yHash = fingerprint(y);
    Eigen::Index yRow = -1;
    for (std::size_t i = 0; i < aonHashes.size() && yRow < 0; ++i)
      if (aonHashes[i] == yHash) yRow = static_cast<Eigen::Index>(i);
    const double tv = dot(t, cur), ty = dot(t, y);
    DG.push_back(tv - ty);
    DGrel.push_back(100 * DG.back() / ty);
    const double dg = DG.back(), rdg = DGrel.back();
    // A gap below zero beyond round-off means an iterate that is not a flow of the trips: it is
    // neither kept nor taken as converged, and the search goes on from the best iterate.
    const bool infeasible = rdg / 100 < -kNegativeGapTol;
    if (!infeasible && dg < BestDG) {
      dispdump("Current iteration improves best Duality Gap and is stored as output vector ");
      if (combining) bestBound = {tt, dot(tt, y)};
      BestDG = dg;
      BestRDG = rdg;
      ue_solv = cur;
      if (history.cols() > 0) bestWeights = historyWeights.col(historyWeights.cols() - 1);
      if (keepOrigins) bestOrigins = {historyOrigins.back()};
      if (bestIsFreeFlow) {
        best = std::move(scratch);
        // Every search writes its whole cost matrix, so the free-flow costs' buffer can take
        // the next ones when nobody reads them.
        if (freeFlowCosts)
          scratch = rt::Value::zeros(n, O);
        else
          scratch = std::move(ff);
        bestIsFreeFlow = false;
      } else {
        std::swap(best, scratch);
      }
    }
    const std::string line = rt::format(
        " Time: %.2f Current DG: %.0f min  Current RDG: %s%c Best RDG: %s%c(stop at %s%c)",
        elapsed(), dg, text(rdg), "%", text(BestRDG), "%", text(mindg), "%");
    const std::string upper = rt::format("Current DG: %.0f min  Best DG: %.0f min", dg, BestDG);
    const std::string lowerTitle = rt::format("Current RDG: %s%c Best RDG: %s%c (stop at %s%c)",
                                              text(rdg), "%", text(BestRDG), "%", text(mindg), "%");
    dispdump(line);
    if (infeasible) {
      dispdump(
          "Negative duality gap: the current flows are not a solution of the trip matrix, "
          "continue from the best iterate");
      cur = ue_solv;
      history = cur;
      historyWeights = bestWeights;
      aonHashes.resize(static_cast<std::size_t>(bestWeights.size()));
      originHashes.resize(aonHashes.size() * O);
      historyOrigins = bestOrigins;
      lastWeight = 1;
    } else if (!(rdg > mindg)) {
      dispdump("Convergence reached");
      reachedMax = false;
      break;
    }
    if (!infeasible) {
      dispdump(" ");
      dispdump(rt::format("Start iteration %d(stop at %d)", N, maxiter));
    }
    if (infeasible) {
      // No step: the next iteration starts from the best iterate.
    } else if (method == "convex" || method == "affine") {
      originHashes.insert(originHashes.end(), yOrigins.begin(), yOrigins.end());
      // y's volumes per origin join the history for the step and return to their buffer, which
      // the next tree call fills again.
      if (keepOrigins) historyOrigins.push_back(std::move(yFlows));
      // The bounds of this iteration and of the best iterate.
      checks.bounds.clear();
      checks.bounds.push_back({tt, dot(tt, y)});
      if (bestBound.cost.size() > 0 && bestBound.cost != tt) checks.bounds.push_back(bestBound);
      CombineResult c =
          combine_solutions(method, history, y, N, lastWeight, speedfun, speeddat, &historyWeights,
                            yRow, &originHashes, keepOrigins ? &historyOrigins : nullptr, &checks);
      if (keepOrigins) {
        yFlows = std::move(historyOrigins.back());
        historyOrigins.pop_back();
        if (yFlowsOut) yFlowsOut = yFlows.data();
      }
      cur = std::move(c.V);
      lastWeight = c.lastWeight;
      if (lastWeight == 0) {
        dispdump("Convergence reached");
        reachedMax = false;
        break;
      }
      const long before = std::lround(dim);
      dim += c.rejected ? -kDimensionLoss : kDimensionGain;
      dim = std::min(dim, maxdim);
      dim = std::max(dim, 1.0);
      const long after = std::lround(dim);
      const std::string bar(65, '=');
      if (after != before) {
        rt::Console::line(bar);
        dispdump(rt::format(after > before ? "Search dimension increased to %d iterations"
                                           : "Search dimension decreased to %d iterations",
                            after));
        rt::Console::line(bar);
      }
      Eigen::Index keep = history.cols();
      Eigen::Index first = 0;
      while (keep - first >= 1 && keep - first >= after - 1) ++first;
      Eigen::MatrixXd next(static_cast<Eigen::Index>(m), keep - first + 1);
      next.leftCols(keep - first) = history.rightCols(keep - first);
      next.col(keep - first) = cur;
      history = std::move(next);
      if (keepOrigins) {
        historyOrigins.erase(historyOrigins.begin(), historyOrigins.begin() + first);
        historyOrigins.push_back(std::move(c.originFlows));
      }
      // A new y gains a row, with weight 0 in the kept columns.
      const Eigen::Index a = historyWeights.rows(), rows = yRow >= 0 ? a : a + 1;
      Eigen::MatrixXd w = Eigen::MatrixXd::Zero(rows, keep - first + 1);
      w.topLeftCorner(a, keep - first) = historyWeights.rightCols(keep - first);
      w.col(keep - first) = c.weights.head(rows);
      historyWeights = std::move(w);
      if (yRow < 0)
        aonHashes.push_back(yHash);
      else
        originHashes.resize(originHashes.size() - O);
    } else if (method == "msa") {
      const double Nd = N;
      for (std::size_t l = 0; l < m; ++l) cur[l] = y[l] / Nd + (Nd - 1) / Nd * cur[l];
    } else {
      eprintf("Method %s: invalid option", method);
    }
    if (progress && progress->stopped()) {
      dispdump("Current value accepted by user");
      dispdump("Computation of UE-assignment terminated");
      reachedMax = false;
      break;
    }
    if (progress) {
      progress->update(std::min(1.0, N / maxiter));
      progress->showCurves({{DG, upper}, {DGrel, lowerTitle}});
    }
    ++N;
  }
  if (reachedMax) dispdump("Maximum number of iterations reached");
  if (progress) progress->close();

  UeResult res;
  res.ue_solv = columnValue(ue_solv);
  scratch = rt::Value();
  res.ue_NdsCst = std::move(best);
  if (freeFlowCosts) res.ff_NdsCst = std::move(ff);
  res.BestDG = BestDG;
  res.BestRDG = BestRDG;
  res.N = N;
  return res;
}

}  // namespace pelmora
