// The link travel-time estimate of many trips in one step. With the prior mean 0 and variance p on
// every link, the sequential Kalman filter over the trips ends, in exact arithmetic, at the batch
// measurement update over all trips' measurements stacked:
//
//   mu = p H' S^-1 z,   S = R + p H H'   (rows x rows),
//
// where H holds one row of link coefficients per time difference z and R is block-diagonal, one
// block per trip with 2 on the diagonal and -1 beside it. S is sparse and positive definite; it is
// factorised by a supernodal sparse Cholesky factorisation (CHOLMOD) after a fill-reducing
// ordering, and the mean is refined against the information form
//
//   A mu = b,   A = I/p + H' R^-1 H,   b = H' R^-1 z,
//
// whose solution it is, by iterative refinement with A^-1 applied through the same factor
// (A^-1 = p (I - p H' S^-1 H)). Implemented in probesim/estimation_batch.cpp.
#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <string>
#include <vector>

namespace pelmora {

// The measurements of all trips stacked. Row r of H holds the coefficients val[k] at the state
// links col[k] (0-based) for k in rowStart[r] .. rowStart[r + 1]; z[r] is its time difference in
// minutes; the rows of trip t are tripStart[t] .. tripStart[t + 1].
struct StackedMeasurements {
  std::size_t links = 0;
  std::vector<std::size_t> rowStart{0};
  std::vector<std::size_t> col;
  std::vector<double> val;
  std::vector<double> z;
  std::vector<std::size_t> tripStart{0};

  std::size_t rows() const { return z.size(); }
  std::size_t trips() const { return tripStart.size() - 1; }
};

// What one batch update did: sizes, the ordering chosen, times in seconds, and the relative
// residual ||b - A mu|| / ||b|| of the information form before and after the refinement.
struct BatchUpdateReport {
  std::size_t rows = 0, links = 0;
  std::size_t nnzS = 0;  // stored lower triangle of S
  double nnzL = 0;       // entries of the factor
  double flops = 0;      // of the factorisation
  std::string ordering;  // "AMD", "METIS", ...
  double factorMB = 0;   // peak memory of the ordering and the factorisation
  double assembleSeconds = 0, analyseSeconds = 0, factoriseSeconds = 0, solveSeconds = 0;
  double firstResidual = 0, residual = 0;
  std::size_t refinements = 0;
  // Threads CHOLMOD's OpenMP regions used: 1, whatever the thread setting and the CPU set.
  std::size_t cholmodThreads = 1;
};

// The team CHOLMOD's OpenMP regions ask for, fixed when it was built (1 without OpenMP). The batch
// update runs them on the calling thread.
std::size_t cholmod_thread_team();

// The batch update for the prior variance p (see above). Raises an error when the factorisation
// fails (out of memory).
Eigen::VectorXd batch_kalman_update(const StackedMeasurements& m, double p,
                                    BatchUpdateReport* report = nullptr);

// The information form solved by conjugate gradients with the diagonal as preconditioner,
// stopped at a relative residual of 1e-12 or after maxIterations; the iterations done in
// *iterations. Kept as a reference for the batch update: on large, ill-conditioned systems it
// stops far from the solution.
Eigen::VectorXd cg_information_estimate(const StackedMeasurements& m, double p,
                                        std::size_t maxIterations,
                                        std::size_t* iterations = nullptr);

// ||b - A mu|| / ||b|| of the information form (0 when b is 0).
double information_residual(const StackedMeasurements& m, double p, const Eigen::VectorXd& mu);

// True when the BLAS that the factorisation calls runs on the calling thread only.
bool estimation_blas_is_serial();

}  // namespace pelmora
