// Estimation of link travel times from map-matched probe trips (a Kalman filter over the time
// differences between consecutive reports) and of link flows from the probe counts.
#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <vector>

#include "probesim/estimation_batch.h"
#include "runtime/value.h"

namespace pelmora {

// estimateflow(nw): the estimate matrix (links x 2: matched trips using the link, estimated link
// time in minutes), empty when there is nothing to estimate, on an error and when the user closes
// the progress window.
rt::Value estimateflow(const rt::Value& nw);

// One Kalman measurement update: newx = x + K (z - H x), newsigma = sigma - K (H sigma) with
// K = (sigma H') S^-1, S = (H sigma) H' + R; the pseudo-inverse when rcond(S) < 1e-15.
struct KalmanResult {
  Eigen::VectorXd x;
  Eigen::MatrixXd sigma;  // only when asked for
};
KalmanResult kalman(const Eigen::VectorXd& x, const Eigen::MatrixXd& sigma,
                    const Eigen::VectorXd& z, const Eigen::MatrixXd& H, const Eigen::MatrixXd& R,
                    bool wantSigma = true);

// Covariance of n successive differences of n + 1 times with unit variance: 2 on the diagonal,
// -1 beside it.
Eigen::MatrixXd Rmatrix(std::size_t n);

// Above this many measured links the estimate is computed by one batch measurement update over
// all trips (probesim/estimation_batch.h: a sparse Cholesky factorisation, no covariance); at or
// below, by the sequential filter itself. Both give the same estimate up to rounding.
void set_estimate_dense_limit(std::size_t links);
std::size_t estimate_dense_limit();

// The measurements of the matched trips of nw as the batch update stacks them, over the links
// that they measure (their link rows, 0-based and ascending, in *links): for checks and
// benchmarks of the solvers. No progress window; an error is raised, not reported.
StackedMeasurements estimation_measurements(const rt::Value& nw,
                                            std::vector<std::size_t>* links = nullptr);

// correctflow(nw, siminput): link flows from the probe counts of the estimate matrix, scaled up
// by the share of telephones, the simulated period, the detection probability on each link and
// the share of matched trips.
rt::Value correctflow(const rt::Value& nw, const rt::Value& siminput);

}  // namespace pelmora
