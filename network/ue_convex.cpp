#include "network/ue_convex.h"

#include <Eigen/SVD>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <span>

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
// Origins refused earlier that a feasibility test looks at first.
constexpr std::size_t kMaxSuspects = 32;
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

// f += c x over n entries, which do not overlap.
void addScaled(double* __restrict f, const double* __restrict x, double c, std::size_t n) {
  for (std::size_t s = 0; s < n; ++s) f[s] += c * x[s];
}

std::string text(double x) {
  return rt::num2str(x);
}

// The benchmarks' totals of the exact feasibility tests.
std::atomic<long long> feasibilityTests{0};
std::atomic<long long> feasibilityNanoseconds{0};
std::atomic<long long> keepingNanoseconds{0};

void addSince(std::atomic<long long>& total, std::chrono::steady_clock::time_point start) {
  total.fetch_add(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count(),
      std::memory_order_relaxed);
}

}  // namespace

FeasibilityTestTotals feasibilityTestTotals() {
  return {feasibilityTests.load(), static_cast<double>(feasibilityNanoseconds.load()) * 1e-9,
          static_cast<double>(keepingNanoseconds.load()) * 1e-9};
}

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

namespace {

// One "convex" or "affine" step of combine_solutions, in its named parts: the table of trial
// vectors, the per-origin volumes of a combination, the feasibility test, the solve of the
// approximated minimum and its acceptance, and the line search over the auxiliary step that
// drives them.
class CombineStep {
 public:
  CombineStep(const std::string& method, const Eigen::MatrixXd& H, const Eigen::VectorXd& y, int N,
              double lastWeight, const SpeedFun& speedfun, const rt::Value& speeddat,
              const Eigen::MatrixXd* Hw, Eigen::Index yRow,
              const std::vector<std::uint64_t>* originHashes,
              const std::vector<OriginFlowsPtr>* originFlows, const CombineChecks* checks,
              std::vector<std::size_t>* suspects)
      : method_(method),
        H_(H),
        y_(y),
        speedfun_(speedfun),
        speeddat_(speeddat),
        Hw_(Hw),
        originHashes_(originHashes),
        originFlows_(originFlows),
        checks_(checks),
        k_(H.cols()),
        a_(Hw ? Hw->rows() : k_),
        yAt_(yRow >= 0 ? yRow : a_),
        lastWeight_(lastWeight < 0 ? kFirstWeight : lastWeight),
        bound_(1 / std::sqrt(static_cast<double>(N))),
        W_(std::min(bound_, lastWeight_)),
        newest_(H.col(H.cols() - 1)),
        O_(originHashes ? originHashes->size() / static_cast<std::size_t>(a_ + 1) : 0),
        suspects_(suspects ? suspects : &ownSuspects_) {
    if (originHashes_ && O_ * static_cast<std::size_t>(a_ + 1) != originHashes_->size())
      throw rt::Error("Matrix dimensions must agree.");
  }

  CombineResult run();

 private:
  // The minimum of the approximated objective over the table: the weights of the trial vectors
  // (summing to 1) and their combination; wellDetermined is false when the system's condition
  // is beyond working precision.
  struct Solve {
    std::vector<double> lambda;
    Eigen::VectorXd V;
    bool fullRank = false;
    bool wellDetermined = true;
  };

  // The weights over the all-or-nothing solutions of history column j, y's place appended.
  Eigen::VectorXd historyWeights(Eigen::Index j) const {
    Eigen::VectorXd w = Eigen::VectorXd::Zero(a_ + 1);
    if (Hw_)
      w.head(a_) = Hw_->col(j);
    else
      w[j] = 1;
    return w;
  }

  void buildTable(bool wholeHistory);
  void dropOldest();
  Eigen::VectorXd combine(const std::vector<double>& lambda) const;
  Eigen::VectorXd weightsOf(const std::vector<double>& lambda) const;
  std::shared_ptr<OriginFlows> originVolumes(const std::vector<double>& lambda,
                                             bool* negative = nullptr,
                                             std::shared_ptr<OriginFlows> reuse = nullptr);
  OriginFlowsPtr originVolumesFor(const std::vector<double>& lambda);
  bool producible(const std::vector<double>& lambda, const Eigen::VectorXd& w);
  Solve solve() const;
  bool accepted(const Solve& s, const Eigen::VectorXd& Vw);
  CombineResult finish(const std::vector<double>& lambda, Eigen::VectorXd V);

  const std::string& method_;
  const Eigen::MatrixXd& H_;
  const Eigen::VectorXd& y_;
  const SpeedFun& speedfun_;
  const rt::Value& speeddat_;
  const Eigen::MatrixXd* Hw_;
  const std::vector<std::uint64_t>* originHashes_;
  const std::vector<OriginFlowsPtr>* originFlows_;
  const CombineChecks* checks_;
  const Eigen::Index k_;    // history columns
  const Eigen::Index a_;    // all-or-nothing solutions the history's weights run over
  const Eigen::Index yAt_;  // y's place among the weights
  const double lastWeight_;
  const double bound_;  // the largest step, 1/sqrt(N)
  double W_;            // the step toward y of the auxiliary trial vector
  double lower_ = 0;    // the largest step found too short
  int searches_ = 1;
  int rejected_ = 0;
  int smallerSteps_ = 0;
  const Eigen::VectorXd newest_;
  const std::size_t O_;  // origins of the fingerprints

  // The table: trial flow vectors, the routing costs at each, their weights over the
  // all-or-nothing solutions and the history column of each (-1 for the auxiliary one).
  std::vector<Eigen::VectorXd> Q_, C_, Qw_;
  std::vector<int> Qsrc_;
  int builds_ = 0;  // counts the changes of the table

  std::vector<std::pair<std::uint64_t, double>> group_;
  std::vector<std::pair<const OriginFlows*, double>> terms_;
  // Origins whose volumes were negative in an earlier test (of this step, or of the caller's
  // earlier steps), the latest first.
  std::vector<std::size_t> ownSuspects_;
  std::vector<std::size_t>* suspects_;
  void suspect(std::size_t o) {
    auto at = std::find(suspects_->begin(), suspects_->end(), o);
    if (at != suspects_->end()) suspects_->erase(at);
    suspects_->insert(suspects_->begin(), o);
    if (suspects_->size() > kMaxSuspects) suspects_->pop_back();
  }
  std::vector<char> doneOrigins_;
  // The volumes per origin of the last tested combination serve its result.
  std::shared_ptr<OriginFlows> checkedOrigins_;
  std::vector<double> checkedLambda_;
  int checkedBuild_ = -1;
};

// The whole history (or its newest column) and the auxiliary vector W y + (1 - W) newest, with
// the routing costs at each.
void CombineStep::buildTable(bool wholeHistory) {
  dispdump(rt::format("Approximate travel time function at stepsize = %f", W_));
  Eigen::VectorXd aux(y_.size());
  for (Eigen::Index l = 0; l < y_.size(); ++l) aux[l] = W_ * y_[l] + (1 - W_) * newest_[l];
  Q_.clear();
  Qw_.clear();
  Qsrc_.clear();
  ++builds_;
  if (wholeHistory) {
    for (Eigen::Index j = 0; j < k_; ++j) {
      Q_.emplace_back(H_.col(j));
      Qw_.push_back(historyWeights(j));
      Qsrc_.push_back(static_cast<int>(j));
    }
  } else {
    Q_.push_back(newest_);
    Qw_.push_back(historyWeights(k_ - 1));
    Qsrc_.push_back(static_cast<int>(k_ - 1));
  }
  Q_.push_back(std::move(aux));
  Eigen::VectorXd auxw = (1 - W_) * historyWeights(k_ - 1);
  auxw[yAt_] += W_;
  Qw_.push_back(std::move(auxw));
  Qsrc_.push_back(-1);
  C_.assign(Q_.size(), Eigen::VectorXd());
  for (std::size_t j = 0; j < Q_.size(); ++j) speeds(speedfun_, Q_[j], speeddat_, &C_[j], nullptr);
}

// Limits the searched space: the oldest trial vector leaves the table.
void CombineStep::dropOldest() {
  Q_.erase(Q_.begin());
  C_.erase(C_.begin());
  Qw_.erase(Qw_.begin());
  Qsrc_.erase(Qsrc_.begin());
  ++builds_;
}

Eigen::VectorXd CombineStep::combine(const std::vector<double>& lambda) const {
  Eigen::VectorXd V = Eigen::VectorXd::Zero(y_.size());
  for (Eigen::Index l = 0; l < y_.size(); ++l) {
    double s = 0;
    for (std::size_t j = 0; j < Q_.size(); ++j) s += Q_[j][l] * lambda[j];
    V[l] = s;
  }
  return V;
}

Eigen::VectorXd CombineStep::weightsOf(const std::vector<double>& lambda) const {
  Eigen::VectorXd w = Eigen::VectorXd::Zero(a_ + 1);
  for (std::size_t j = 0; j < Qw_.size(); ++j) w += lambda[j] * Qw_[j];
  return w;
}

// The volumes per origin of a combination, when the history's are given. Each origin's run is
// summed on its own, term by term in the order of the trial vectors, so the volumes are the same
// on any number of threads; a term's run ends where its volumes end, as they are 0 beyond. With
// `negative`, the summing stops once an origin's volume is below the round-off allowed and
// *negative is set; the result is then incomplete.
std::shared_ptr<OriginFlows> CombineStep::originVolumes(const std::vector<double>& lambda,
                                                        bool* negative,
                                                        std::shared_ptr<OriginFlows> reuse) {
  const OriginFlows& last = *(*originFlows_)[static_cast<std::size_t>(k_ - 1)];
  terms_.clear();
  for (std::size_t j = 0; j < Qsrc_.size(); ++j) {
    if (lambda[j] == 0) continue;
    if (Qsrc_[j] >= 0) {
      terms_.emplace_back((*originFlows_)[static_cast<std::size_t>(Qsrc_[j])].get(), lambda[j]);
    } else {
      terms_.emplace_back(originFlows_->back().get(), lambda[j] * W_);
      terms_.emplace_back(&last, lambda[j] * (1 - W_));
    }
  }
  const std::size_t cols = last.origin.size();
  // The buffers of an earlier test's volumes (which nobody else holds) take the new ones.
  std::shared_ptr<OriginFlows> F = reuse && reuse->origin.size() == cols
                                       ? std::move(reuse)
                                       : std::make_shared<OriginFlows>(cols);
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::atomic<bool> below{false};
  std::atomic<std::size_t> belowAt{kNone};
  auto sum = [&](std::size_t o) {
    std::size_t n = 0;
    for (const auto& [X, c] : terms_) n = std::max(n, X->origin[o].size());
    std::vector<double>& out = F->origin[o];
    out.assign(n, 0.0);
    double* f = out.data();
    for (const auto& [X, c] : terms_) {
      const std::vector<double>& x = X->origin[o];
      addScaled(f, x.data(), c, x.size());
    }
    if (negative && n > 0 && *std::min_element(f, f + n) < -kFeasibleFlowTol) {
      below.store(true, std::memory_order_relaxed);
      std::size_t none = kNone;
      belowAt.compare_exchange_strong(none, o, std::memory_order_relaxed);
    }
  };
  // A test looks first at the origins whose volumes came out negative in the earlier tests of
  // this step: a combination the step refuses is usually refused for one of them again. Which
  // origin is found first changes the work, never the answer.
  std::vector<char>& done = doneOrigins_;
  done.assign(negative ? cols : 0, 0);
  if (negative)
    for (std::size_t o : *suspects_) {
      if (o >= cols || done[o]) continue;
      sum(o);
      done[o] = 1;
      if (below.load(std::memory_order_relaxed)) {
        *negative = true;
        suspect(o);
        return F;
      }
    }
  auto column = [&](std::size_t o, std::size_t) {
    if (negative && (done[o] || below.load(std::memory_order_relaxed))) return;
    sum(o);
  };
  std::size_t entries = 0;
  for (std::size_t o = 0; o < cols; ++o) entries += last.origin[o].size();
  if (entries < kSerialTreeWork) {
    for (std::size_t o = 0; o < cols; ++o) column(o, 0);
  } else {
    rt::parallelFor(cols, kOriginGrain, column);
  }
  if (negative) {
    *negative = below.load();
    if (*negative) suspect(belowAt.load());
  }
  return F;
}

OriginFlowsPtr CombineStep::originVolumesFor(const std::vector<double>& lambda) {
  if (checkedBuild_ == builds_ && checkedLambda_ == lambda) return std::move(checkedOrigins_);
  const auto start = std::chrono::steady_clock::now();
  OriginFlowsPtr F = originVolumes(lambda);
  addSince(keepingNanoseconds, start);
  return F;
}

// A combination is a flow of the trips when its weights over the all-or-nothing solutions are
// non-negative; weights beyond the bound come from a nearly singular system whose round-off no
// longer conserves the trips. Where the volumes per origin are kept the test is exact (each
// origin's volumes are not negative); else, with the fingerprints, the weights of the solutions
// that load an origin alike are summed per origin.
bool CombineStep::producible(const std::vector<double>& lambda, const Eigen::VectorXd& w) {
  for (double l : lambda)
    if (!(std::abs(l) <= kMaxCombineWeight)) return false;
  if (w.size() == 0 || w.minCoeff() >= -kFeasibleWeightTol) return true;
  if (originFlows_) {
    const auto start = std::chrono::steady_clock::now();
    bool negative = false;
    checkedOrigins_ = originVolumes(lambda, &negative, std::move(checkedOrigins_));
    feasibilityTests.fetch_add(1, std::memory_order_relaxed);
    addSince(feasibilityNanoseconds, start);
    checkedLambda_ = lambda;
    checkedBuild_ = negative ? -1 : builds_;
    return !negative;
  }
  if (!originHashes_) return false;
  for (std::size_t o = 0; o < O_; ++o) {
    group_.clear();
    for (Eigen::Index i = 0; i <= a_; ++i)
      if (w[i] != 0)
        group_.emplace_back((*originHashes_)[static_cast<std::size_t>(i) * O_ + o], w[i]);
    std::sort(group_.begin(), group_.end());
    for (std::size_t g = 0; g < group_.size();) {
      double sum = 0;
      std::size_t e = g;
      for (; e < group_.size() && group_[e].first == group_[g].first; ++e) sum += group_[e].second;
      if (sum < -kFeasibleWeightTol) return false;
      g = e;
    }
  }
  return true;
}

// Weights summing to 1 are a + B f with a = e_n and B = [I; -1 ... -1]; a singular system
// takes the maximum step, the auxiliary vector.
CombineStep::Solve CombineStep::solve() const {
  const std::size_t n = Q_.size();
  std::vector<Eigen::VectorXd> D(n - 1);
  for (std::size_t j = 0; j + 1 < n; ++j) D[j] = Q_[j] - Q_[n - 1];
  Eigen::MatrixXd G(n - 1, n);
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t k = 0; k < n; ++k) G(i, k) = dot(D[i], C_[k]);
  Eigen::MatrixXd K(n - 1, n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = 0; j + 1 < n; ++j) K(i, j) = G(i, j) - G(i, n - 1);
  Solve s;
  s.lambda.assign(n, 0.0);
  s.fullRank = rt::rank(K) == static_cast<long>(n - 1);
  if (s.fullRank) {
    const Eigen::VectorXd f = -(rt::inv(K) * G.col(n - 1));
    double sum = 0;
    for (std::size_t j = 0; j + 1 < n; ++j) {
      s.lambda[j] = f[j];
      sum += f[j];
    }
    s.lambda[n - 1] = 1 - sum;
    s.V = combine(s.lambda);
  } else {
    dispdump("Travel time remains constant in search direction, apply maximum step");
    s.lambda[n - 1] = 1;
    s.V = Q_[n - 1];
  }
  if (s.fullRank && n > 2) {
    const Eigen::VectorXd sv = Eigen::JacobiSVD<Eigen::MatrixXd>(K).singularValues();
    s.wellDetermined = sv(0) <= kMaxCondition * sv(sv.size() - 1);
  }
  return s;
}

// The tests a solved minimum must pass, each reported when it fails: a well-determined system,
// the method's sign rule, a flow of the trips, and the checks.
bool CombineStep::accepted(const Solve& s, const Eigen::VectorXd& Vw) {
  if (!s.fullRank) return false;
  if (!s.wellDetermined) {
    dispdump(
        "Minimum of 2nd order approximated objective function is ill-determined: the trial "
        "flow vectors are dependent (condition beyond working precision).");
    return false;
  }
  if (method_ == "convex") {
    if (*std::min_element(s.lambda.begin(), s.lambda.end()) < 0) {
      dispdump("Minimum of 2nd order approximated objective function implies negative weights.");
      return false;
    }
  } else if (s.V.size() > 0 && s.V.minCoeff() < 0) {
    dispdump("Minimum of 2nd order approximated objective function implies negative link flows.");
    return false;
  }
  if (!producible(s.lambda, Vw)) {
    dispdump(
        "Minimum of 2nd order approximated objective function is not a flow of the trip "
        "matrix (negative or unbounded weights of all-or-nothing solutions).");
    return false;
  }
  if (checks_ && !meetsFlowChecks(*checks_, s.V)) {
    dispdump(
        "Minimum of 2nd order approximated objective function is not a flow of the trip "
        "matrix (node balance, or cost below the bound of an earlier iterate).");
    return false;
  }
  return true;
}

CombineResult CombineStep::finish(const std::vector<double>& lambda, Eigen::VectorXd V) {
  const double last = lambda.back();
  double w = W_ * last;
  dispdump(rt::format("Weight of last auxiliary solution: %f", w));
  if (last >= 1) w *= kFullStepBoost;
  CombineResult res{std::move(V), rejected_, w, weightsOf(lambda), {}};
  if (originFlows_) res.originFlows = originVolumesFor(lambda);
  return res;
}

// The line search: an accepted minimum ends the step; a rejected one first shrinks the table to
// the newest column and the auxiliary vector, then moves the auxiliary step by the sign and
// size of its weight.
CombineResult CombineStep::run() {
  buildTable(true);
  for (;;) {
    Solve s = solve();
    const std::size_t n = s.lambda.size();
    const Eigen::VectorXd Vw = weightsOf(s.lambda);
    const bool solveFeasible = accepted(s, Vw);
    if (solveFeasible) return finish(s.lambda, std::move(s.V));
    if (n > 2) {
      dropOldest();
      rejected_ = 1;
      dispdump(rt::format("Limit dimension of searched space to %d for current iteration", n - 1));
      continue;
    }
    const double l2 = s.lambda[1];
    if (l2 < 0) {
      dispdump(rt::format("Negative weight of auxiliary solution (%f)", W_ * l2));
      dispdump("Repeat current iteration with smaller stepsize");
      W_ = W_ / kShrink;
      W_ = (kTowardsLower * lower_ + W_) / (kTowardsLower + 1);
      buildTable(false);
      ++smallerSteps_;
      // W tends to 0.8 times a positive lower limit and need not get within precision, so the
      // repetitions are also counted.
      if ((Q_[0] - Q_[1]).cwiseAbs().maxCoeff() < kFlowPrecision ||
          smallerSteps_ >= kMaxSmallerSteps) {
        dispdump("Flow vector determined within working precision (max 0.1 abs. difference)");
        // The solve extrapolated away from y; unless its flow is still one of the trips, the
        // step is a zero step from the newest iterate.
        if (solveFeasible ||
            (producible(s.lambda, Vw) && (!checks_ || meetsFlowChecks(*checks_, s.V)))) {
          CombineResult res{std::move(s.V), rejected_, lastWeight_, Vw, {}};
          if (originFlows_) res.originFlows = originVolumesFor(s.lambda);
          return res;
        }
        CombineResult res{newest_, rejected_, lastWeight_, historyWeights(k_ - 1), {}};
        if (originFlows_) res.originFlows = (*originFlows_)[static_cast<std::size_t>(k_ - 1)];
        return res;
      }
      continue;
    }
    if (l2 >= 1) {
      dispdump(rt::format("Weight of auxiliary solution larger then 1  (%f)", W_ * l2));
      if (searches_ > kMaxLargerSteps) {
        dispdump("Maximum number of repititions within current iteration reached");
        const std::vector<double> aux = {0, 1};
        return finish(aux, combine(aux));
      }
      dispdump("Repeat current iteration with larger stepsize");
      lower_ = W_;
      W_ = kGrow * W_;
      if (W_ > bound_) {
        W_ = bound_;
        searches_ = kMaxLargerSteps;
      }
      buildTable(false);
      ++searches_;
      continue;
    }
    dispdump("WARNING ROUNDOFF ERRORS, DO MSA STEP");
    const std::vector<double> aux = {0, 1};
    return finish(aux, combine(aux));
  }
}

}  // namespace

CombineResult combine_solutions(const std::string& method, const Eigen::MatrixXd& H,
                                const Eigen::VectorXd& y, int N, double lastWeight,
                                const SpeedFun& speedfun, const rt::Value& speeddat,
                                const Eigen::MatrixXd* Hw, Eigen::Index yRow,
                                const std::vector<std::uint64_t>* originHashes,
                                const std::vector<OriginFlowsPtr>* originFlows,
                                const CombineChecks* checks, std::vector<std::size_t>* suspects) {
  if (originFlows && originFlows->size() != static_cast<std::size_t>(H.cols()) + 1)
    throw rt::Error("Matrix dimensions must agree.");
  if (originFlows)
    for (const OriginFlowsPtr& f : *originFlows)
      if (!f || f->origin.size() != originFlows->front()->origin.size())
        throw rt::Error("Matrix dimensions must agree.");
  if (H.cols() < 1) throw rt::Error("Index exceeds matrix dimensions.");
  if (Hw && Hw->cols() != H.cols()) throw rt::Error("Matrix dimensions must agree.");
  const Eigen::Index a = Hw ? Hw->rows() : H.cols();
  if (yRow >= a) throw rt::Error("Index exceeds matrix dimensions.");
  return CombineStep(method, H, y, N, lastWeight, speedfun, speeddat, Hw, yRow, originHashes,
                     originFlows, checks, suspects)
      .run();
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
  // Each origin's volumes of y are kept along its support as the tree search loads them.
  OriginSupports supports(keepOrigins ? m : 0, keepOrigins ? O : 0);
  std::shared_ptr<OriginFlows> yFlows;
  const std::function<void(std::size_t, std::span<const std::int32_t>, std::span<const double>)>
      keepLoading =
          [&](std::size_t o, std::span<const std::int32_t> links, std::span<const double> volumes) {
            const auto start = std::chrono::steady_clock::now();
            supports.load(o, links, volumes, yFlows->origin[o]);
            addSince(keepingNanoseconds, start);
          };
  auto treeOutputs = [&](double* cst, double* flows) {
    SptOutputs out{nullptr, cst, flows, nullptr, yOrigins.data()};
    if (keepOrigins) {
      yFlows = std::make_shared<OriginFlows>(O);
      out.OrigLoads = &keepLoading;
    }
    return out;
  };
  spttreefunc(prob.net, prob.origins, &trips, treeOutputs(ff.mutableData<double>(), cur.data()),
              threads);
  std::vector<OriginFlowsPtr> historyOrigins, bestOrigins;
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
  CombineChecks::Bound bestBound;     // the cut proven at the best iterate
  std::vector<std::size_t> suspects;  // origins the exact tests refused lately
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
                treeOutputs(scratch.mutableData<double>(), y.data()), threads);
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
      // y's volumes per origin join the history for the step.
      if (keepOrigins) historyOrigins.push_back(yFlows);
      // The bounds of this iteration and of the best iterate.
      checks.bounds.clear();
      checks.bounds.push_back({tt, dot(tt, y)});
      if (bestBound.cost.size() > 0 && bestBound.cost != tt) checks.bounds.push_back(bestBound);
      CombineResult c = combine_solutions(
          method, history, y, N, lastWeight, speedfun, speeddat, &historyWeights, yRow,
          &originHashes, keepOrigins ? &historyOrigins : nullptr, &checks, &suspects);
      if (keepOrigins) {
        historyOrigins.pop_back();
        yFlows.reset();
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
