/*
 * Estimates a travel time per link from matched probe trips and scales the trip counts per link to
 * flows. estimateflow has measure write each trip's time differences as weighted sums of link
 * times, then numbers the links that occur in them as the state. The size of that state decides
 * between the sequential filter and the batch update. correctflow reads the counts from
 * simresult.estimate, so the estimate must be stored there first.
 */
#include "probesim/estimation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "graphics/dialogs.h"
#include "graphics/object.h"
#include "graphics/progress.h"
#include "network/netconst.h"
#include "probesim/estimation_batch.h"
#include "probesim/kernel_util.h"
#include "probesim/records.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/linalg.h"
#include "vokutils/windows.h"

namespace pelmora {

namespace {

// Largest state that still goes to the sequential filter, whose dense covariance grows with the
// square of the number of links.
std::atomic<std::size_t> gDenseLimit{400};

// Starting variance of each link time around a mean of zero. It is huge next to the variance of 2
// in Rmatrix, so the prior hardly pulls on well measured links; both solvers need the same value
// to agree.
constexpr double kPriorVariance = 100000;

// The measurements of one matched trip: one sparse row of link coefficients per pair of
// consecutive matched points (0-based link rows), the time differences, and the distinct rows of
// its route.
struct TripMeasurements {
  std::vector<std::vector<std::pair<std::size_t, double>>> rows;
  std::vector<double> z;
  // May also hold links that no measurement row covers, such as those after the last matched
  // point.
  std::vector<std::size_t> routeRows;
};

// The rows of link numbers, by the sorted link numbers of the link table.
class LinkRows {
 public:
  explicit LinkRows(const rt::Value& lnks) {
    const std::size_t n = lnks.rows();
    sorted_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) sorted_.emplace_back(lnks.numAt0(i), i);
    // The stable sort makes row return the first table row of a link number that occurs twice.
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  std::size_t row(double id) const {
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), id,
                               [](const auto& e, double v) { return e.first < v; });
    if (it == sorted_.end() || it->first != id)
      rt::raise("Link %d of a matched route is not in the link table", id);
    return it->second;
  }

 private:
  std::vector<std::pair<double, std::size_t>> sorted_;
};

// The measurement rows of one trip. Each matched point's link is looked up on the route at or
// after the previous point's route position, so that a route driving a link twice charges every
// interval with the links driven in it; where the walk finds nothing the first occurrence is
// used, as for routes without repeated links.
TripMeasurements measure(const rt::Value& trip, std::size_t fxy, std::size_t fR, std::size_t frep,
                         const LinkRows& rows) {
  TripMeasurements t;
  const rt::Value& xy = trip.fieldAt0(0, fxy);
  const rt::Value& R = trip.fieldAt0(0, fR);
  const rt::Value& rep = trip.fieldAt0(0, frep);
  const std::size_t m = xy.rows();
  if (xy.cols() < XYMCOLS) rt::raise("Matched points need four columns");
  if (rep.rows() < m) rt::raise("A matched trip has fewer reports than matched points");
  std::vector<std::size_t> route(R.numel());
  for (std::size_t i = 0; i < route.size(); ++i) route[i] = rows.row(R.numAt0(i));
  // route keeps the driving order and repeats for the walk below; this copy is reduced so that a
  // trip counts once per link, however often it drives it.
  t.routeRows = route;
  std::sort(t.routeRows.begin(), t.routeRows.end());
  t.routeRows.erase(std::unique(t.routeRows.begin(), t.routeRows.end()), t.routeRows.end());

  std::vector<std::size_t> pos(m), link(m);
  std::vector<double> lambda(m), time(m);
  std::size_t from = 0;
  for (std::size_t j = 0; j < m; ++j) {
    const double id = xy.numAt0(colStart(XYMLINK, m) + j);
    lambda[j] = xy.numAt0(colStart(XYMLAMBDA, m) + j);
    time[j] = rep.numAt0(colStart(REPTIME, rep.rows()) + j);
    std::size_t p = route.size();
    // Starting at the previous position itself, not after it, lets several points on one link
    // share that position.
    for (std::size_t k = from; k < route.size(); ++k)
      if (R.numAt0(k) == id) {
        p = k;
        break;
      }
    if (p == route.size())
      for (std::size_t k = 0; k < route.size(); ++k)
        if (R.numAt0(k) == id) {
          p = k;
          break;
        }
    if (p == route.size()) rt::raise("Matched link %d is not on the matched route", id);
    pos[j] = p;
    link[j] = route[p];
    from = p;
  }
  for (std::size_t j = 1; j < m; ++j) {
    // The map adds up the shares of a link met more than once and keeps them in order of link row.
    std::map<std::size_t, double> row;
    const std::size_t pa = pos[j - 1], pb = pos[j], a = link[j - 1], b = link[j];
    if (pa == pb) {
      row[a] = lambda[j] - lambda[j - 1];
    } else if (pa < pb) {
      // From 0.25 on A over B to 0.5 on C, the row is 0.75 A + 1 B + 0.5 C. On a route A, B, A the
      // sums give A 0.75 + 0.5 = 1.25.
      row[a] += 1 - lambda[j - 1];
      for (std::size_t k = pa + 1; k < pb; ++k) row[route[k]] += 1;
      row[b] += lambda[j];
    } else {  // the point lies before the previous one on the route: only the two end links
      // Assignment is enough: a point on the same link would have been found at the previous
      // position, so a and b differ here.
      row[a] = 1 - lambda[j - 1];
      row[b] = lambda[j];
    }
    t.rows.emplace_back(row.begin(), row.end());
    t.z.push_back(time[j] - time[j - 1]);
  }
  return t;
}

// The sequential filter over the measured links (the others keep their prior and are never
// coupled to them), trip by trip in stored order.
Eigen::VectorXd sequentialEstimate(const std::vector<TripMeasurements>& trips,
                                   const std::vector<std::size_t>& measured,
                                   const std::vector<long>& stateOf) {
  const long s = static_cast<long>(measured.size());
  Eigen::VectorXd mu = Eigen::VectorXd::Zero(s);
  Eigen::MatrixXd sigma = kPriorVariance * Eigen::MatrixXd::Identity(s, s);
  for (const auto& t : trips) {
    if (t.rows.empty()) continue;
    const long q = static_cast<long>(t.rows.size());
    Eigen::MatrixXd H = Eigen::MatrixXd::Zero(q, s);
    for (long r = 0; r < q; ++r)
      for (const auto& [l, c] : t.rows[static_cast<std::size_t>(r)]) H(r, stateOf[l]) = c;
    const Eigen::VectorXd z = Eigen::Map<const Eigen::VectorXd>(t.z.data(), q);
    // Each trip's result is the prior of the next, which keeps the matrix to invert at the size of
    // one trip.
    KalmanResult k = kalman(mu, sigma, z, H, Rmatrix(static_cast<std::size_t>(q)));
    mu = std::move(k.x);
    sigma = std::move(k.sigma);
  }
  return mu;
}

// The measurements of the trips stacked over the state (the rows of each trip in order, trip
// after trip).
StackedMeasurements stack(const std::vector<TripMeasurements>& trips, std::size_t links,
                          const std::vector<long>& stateOf) {
  StackedMeasurements m;
  m.links = links;
  for (const auto& t : trips) {
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      for (const auto& [l, c] : t.rows[i]) {
        m.col.push_back(static_cast<std::size_t>(stateOf[l]));
        m.val.push_back(c);
      }
      // rowStart and tripStart take running totals: two first rows with 3 and 1 coefficients
      // append 3 and 4, and a trip without rows repeats the last tripStart.
      m.rowStart.push_back(m.col.size());
      m.z.push_back(t.z[i]);
    }
    m.tripStart.push_back(m.z.size());
  }
  return m;
}

// The same estimate as the sequential filter's, by one batch measurement update over all trips:
// a sparse Cholesky factorisation of the innovation covariance of all measurements, refined
// against the information form.
Eigen::VectorXd batchEstimate(const std::vector<TripMeasurements>& trips,
                              const std::vector<std::size_t>& measured,
                              const std::vector<long>& stateOf) {
  return batch_kalman_update(stack(trips, measured.size(), stateOf), kPriorVariance);
}

}  // namespace

void set_estimate_dense_limit(std::size_t links) {
  gDenseLimit.store(links);
}
std::size_t estimate_dense_limit() {
  return gDenseLimit.load();
}

// Covariance of differences between consecutive times with independent errors of variance 1. Each
// difference holds two errors, hence 2; neighbours share one time with opposite sign, hence -1.
Eigen::MatrixXd Rmatrix(std::size_t n) {
  const long k = static_cast<long>(n);
  Eigen::MatrixXd R = Eigen::MatrixXd::Zero(k, k);
  for (long i = 0; i < k; ++i) {
    R(i, i) = 2;
    if (i > 0) R(i, i - 1) = R(i - 1, i) = -1;
  }
  return R;
}

// One measurement update of mean and covariance. With x = 0, sigma = 100000, H = 1, R = 2 and z =
// 3, S is 100002, K about 0.99998 and the new x about 2.99994.
KalmanResult kalman(const Eigen::VectorXd& x, const Eigen::MatrixXd& sigma,
                    const Eigen::VectorXd& z, const Eigen::MatrixXd& H, const Eigen::MatrixXd& R,
                    bool wantSigma) {
  const Eigen::MatrixXd HS = H * sigma;
  const Eigen::MatrixXd S = HS * H.transpose() + R;
  // A nearly singular S has no usable inverse, so the pseudo-inverse takes its place.
  const Eigen::MatrixXd Sinv = rt::rcond(S) < 1e-15 ? rt::pinv(S) : rt::inv(S);
  const Eigen::MatrixXd K = (sigma * H.transpose()) * Sinv;
  KalmanResult out;
  out.x = x + K * (z - H * x);
  if (wantSigma) out.sigma = sigma - K * HS;
  return out;
}

// Returns one row per link with trip count and estimated time, or an empty value when matching
// results are lacking, an error is caught or the user stops.
rt::Value estimateflow(const rt::Value& nw) {
  const rt::Value& sr = nw.field("simresult");
  if (sr.isEmpty() || !sr.isStruct() || sr.field("teletrips").isEmpty()) {
    gfx::warndlg({"Simulation and Map matching not yet complete", "Compute network statistics"});
    return rt::Value();
  }
  const rt::Value trips = sr.field("teletrips");
  const rt::Value& lnks = nw.field("lnks");
  const std::size_t n = lnks.rows(), T = trips.numel();

  const std::unique_ptr<gfx::Progress> bar = gfx::openProgress("Interprete match results");
  rt::Value estimate;
  try {
    if (bar->window() != 0) shiftup(bar->window());
    if (!trips.isStruct()) rt::raise("The probe trips must be a structure array");
    const long fxy = trips.fieldIndex("xy_match"), fR = trips.fieldIndex("R"),
               frep = trips.fieldIndex("reports");
    if (fxy < 0 || fR < 0 || frep < 0)
      rt::raise("The probe trips lack the fields xy_match, R or reports");
    const LinkRows rows(lnks);
    std::vector<double> count(n, 0.0);
    std::vector<TripMeasurements> measured;
    for (std::size_t k = 1; k <= T; ++k) {
      if (k % 10 == 0)
        bar->update(static_cast<double>(k) / static_cast<double>(T),
                    rt::format("Interprete match results for trip %d (of %d)", k, T));
      const rt::Value trip = trips.structElement0(k - 1);
      if (trip.fieldAt0(0, static_cast<std::size_t>(fxy)).isEmpty()) continue;
      measured.push_back(measure(trip, static_cast<std::size_t>(fxy), static_cast<std::size_t>(fR),
                                 static_cast<std::size_t>(frep), rows));
      for (std::size_t r : measured.back().routeRows) count[r] += 1;
    }
    // The state: the links that some measurement row holds.
    std::vector<long> stateOf(n, -1);
    std::vector<std::size_t> links;
    for (const auto& t : measured)
      for (const auto& row : t.rows)
        for (const auto& e : row) stateOf[e.first] = 0;
    // The marks become consecutive indices in link order: marked rows 2, 5 and 9 get states 0, 1
    // and 2, and links maps them back.
    for (std::size_t l = 0; l < n; ++l)
      if (stateOf[l] == 0) {
        stateOf[l] = static_cast<long>(links.size());
        links.push_back(l);
      }
    const Eigen::VectorXd mu = links.size() <= gDenseLimit.load()
                                   ? sequentialEstimate(measured, links, stateOf)
                                   : batchEstimate(measured, links, stateOf);
    // Links outside the state keep time 0, which means not measured; their count may still be
    // above 0.
    estimate = rt::Value::zeros(n, ESTCOLS);
    double* e = estimate.mutableData<double>();
    for (std::size_t l = 0; l < n; ++l) e[colStart(ESTCOUNT, n) + l] = count[l];
    for (std::size_t i = 0; i < links.size(); ++i)
      e[colStart(ESTTIME, n) + links[i]] = mu(static_cast<long>(i));
  } catch (const rt::Error&) {
    estimate = rt::Value();
    rt::reportError();
  }
  if (bar->stopped()) {
    estimate = rt::Value();
    rt::Console::line("process stopped by user");
  } else {
    bar->close();
  }
  return estimate;
}

// Gathers and numbers as estimateflow does, but lets errors go to the caller. links, if given,
// receives the link row of each state.
StackedMeasurements estimation_measurements(const rt::Value& nw, std::vector<std::size_t>* links) {
  const rt::Value trips = nw.field("simresult").field("teletrips");
  const rt::Value& lnks = nw.field("lnks");
  const long fxy = trips.fieldIndex("xy_match"), fR = trips.fieldIndex("R"),
             frep = trips.fieldIndex("reports");
  if (fxy < 0 || fR < 0 || frep < 0)
    rt::raise("The probe trips lack the fields xy_match, R or reports");
  const LinkRows rows(lnks);
  std::vector<TripMeasurements> measured;
  for (std::size_t k = 0; k < trips.numel(); ++k) {
    const rt::Value trip = trips.structElement0(k);
    if (trip.fieldAt0(0, static_cast<std::size_t>(fxy)).isEmpty()) continue;
    measured.push_back(measure(trip, static_cast<std::size_t>(fxy), static_cast<std::size_t>(fR),
                               static_cast<std::size_t>(frep), rows));
  }
  std::vector<long> stateOf(lnks.rows(), -1);
  std::vector<std::size_t> state;
  for (const auto& t : measured)
    for (const auto& row : t.rows)
      for (const auto& e : row) stateOf[e.first] = 0;
  for (std::size_t l = 0; l < lnks.rows(); ++l)
    if (stateOf[l] == 0) {
      stateOf[l] = static_cast<long>(state.size());
      state.push_back(l);
    }
  if (links) *links = state;
  return stack(measured, state.size(), stateOf);
}

rt::Value correctflow(const rt::Value& nw, const rt::Value& siminput) {
  const rt::Value& sr = nw.field("simresult");
  const rt::Value& est = sr.field("estimate");
  const rt::Value& simTT = sr.field("simTT");
  const rt::Value& trips = sr.field("teletrips");
  const double probGSM = siminput.field("probGSM").scalarValue();
  const double mu_call = siminput.field("mu_call").scalarValue();
  const double mu_idle = siminput.field("mu_idle").scalarValue();
  const double simduration = siminput.field("simduration").scalarValue();

  // Share of the probe trips that map matching matched.
  double matched = 0;
  const long fxy = trips.fieldIndex("xy_match");
  for (std::size_t k = 0; k < trips.numel(); ++k)
    if (fxy >= 0 && !trips.fieldAt0(k, static_cast<std::size_t>(fxy)).isEmpty()) matched += 1;
  const double P = matched / static_cast<double>(trips.numel());

  const std::size_t n = est.rows();
  if (simTT.numel() != n) rt::raise("The simulated link times must have one entry per link");
  // Share of time spent in a call: means of 2 and 38 give 0.05.
  const double P1 = mu_call / (mu_call + mu_idle);
  // Brings the counts to a period of 60 and undoes the shares probGSM and P: a duration of 30 with
  // shares 0.5 and 0.8 gives 2 * 2 * 1.25 = 5.
  const double scale = (60 / simduration) * (1 / probGSM) * (1 / P);
  rt::Value flow = rt::Value::zeros(n, 1);
  double* f = flow.mutableData<double>();
  for (std::size_t i = 0; i < n; ++i) {
    // Chance that an idle phase of exponential length with mean mu_idle ends within the link's
    // travel time.
    const double P2 = 1 - std::exp(-simTT.numAt0(i) / mu_idle);
    // Either event is enough, so their overlap is taken off once: 0.05 and 0.1 give 0.145. A count
    // of 29 with scale 5 then becomes 29 * 5 / 0.145 = 1000.
    const double detect = P1 + P2 - P1 * P2;
    f[i] = est.numAt0(colStart(ESTCOUNT, n) + i) * (scale / detect);
  }
  return flow;
}

}  // namespace pelmora
