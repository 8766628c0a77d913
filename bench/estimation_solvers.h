// Shared by the estimation benchmarks: peak resident size, a narrowed CPU set, the counters of one
// batch update, and
// the conjugate-gradient solve of the same system measured against the batch update's estimate.
#pragma once

#include <benchmark/benchmark.h>
#include <sched.h>

#include <Eigen/Core>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>

#include "probesim/estimation.h"
#include "probesim/estimation_batch.h"

namespace estimationbench {

constexpr double kPrior = 100000;

// Peak resident size since the last reset, in MB (Linux: VmHWM, reset through clear_refs).
inline void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
inline double peakMB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// The estimate that estimateflow returned, as the state of the stacked system.
inline Eigen::VectorXd stateOf(const rt::Value& estimate, const std::vector<std::size_t>& links) {
  Eigen::VectorXd mu(static_cast<long>(links.size()));
  const std::size_t n = estimate.rows();
  for (std::size_t i = 0; i < links.size(); ++i)
    mu(static_cast<long>(i)) = estimate.numAt0(n + links[i]);
  return mu;
}

// The process's CPU set narrowed to its first `cpus` processors while the object lives (as
// taskset or a container quota does to a running program), then put back.
class NarrowedCpuSet {
 public:
  explicit NarrowedCpuSet(std::size_t cpus) {
    CPU_ZERO(&all_);
    if (::sched_getaffinity(0, sizeof all_, &all_) != 0) return;
    cpu_set_t some;
    CPU_ZERO(&some);
    std::size_t n = 0;
    for (int c = 0; c < CPU_SETSIZE && n < cpus; ++c)
      if (CPU_ISSET(c, &all_)) CPU_SET(c, &some), ++n;
    narrowed_ = ::sched_setaffinity(0, sizeof some, &some) == 0;
  }
  ~NarrowedCpuSet() {
    if (narrowed_) ::sched_setaffinity(0, sizeof all_, &all_);
  }
  NarrowedCpuSet(const NarrowedCpuSet&) = delete;
  NarrowedCpuSet& operator=(const NarrowedCpuSet&) = delete;

 private:
  cpu_set_t all_;
  bool narrowed_ = false;
};

inline void batchCounters(benchmark::State& state, const pelmora::BatchUpdateReport& r) {
  state.counters["cholmod_threads"] = static_cast<double>(r.cholmodThreads);
  state.counters["rows"] = static_cast<double>(r.rows);
  state.counters["links"] = static_cast<double>(r.links);
  state.counters["nnz_S"] = static_cast<double>(r.nnzS);
  state.counters["nnz_L"] = r.nnzL;
  state.counters["Gflop"] = r.flops / 1e9;
  state.counters["factor_MB"] = r.factorMB;
  state.counters["assemble_s"] = r.assembleSeconds;
  state.counters["order_s"] = r.analyseSeconds;
  state.counters["factor_s"] = r.factoriseSeconds;
  state.counters["solve_s"] = r.solveSeconds;
  state.counters["residual0"] = r.firstResidual;
  state.counters["residual"] = r.residual;
  state.counters["refinements"] = static_cast<double>(r.refinements);
  state.counters["blas_serial"] = pelmora::estimation_blas_is_serial() ? 1 : 0;
  state.SetLabel(r.ordering);
}

// The conjugate-gradient solve as the estimation ran it before (diagonal preconditioner, at most
// 2,000 iterations), timed, with its residual and its error against the exact estimate.
inline void conjugateGradients(benchmark::State& state, const pelmora::StackedMeasurements& m,
                               const Eigen::VectorXd& exact) {
  const std::size_t cap = std::min<std::size_t>(2000, 20 * m.links + 100);
  Eigen::VectorXd mu;
  std::size_t iterations = 0;
  for (auto _ : state) mu = pelmora::cg_information_estimate(m, kPrior, cap, &iterations);
  const Eigen::VectorXd d = mu - exact;
  double above3 = 0, above1 = 0;
  for (long i = 0; i < d.size(); ++i) {
    above3 += std::abs(d(i)) > 1e-3;
    above1 += std::abs(d(i)) > 0.1;
  }
  state.counters["iterations"] = static_cast<double>(iterations);
  state.counters["residual"] = pelmora::information_residual(m, kPrior, mu);
  state.counters["rel_error"] = d.norm() / exact.norm();
  state.counters["max_error_min"] = d.size() ? d.cwiseAbs().maxCoeff() : 0;
  state.counters["links_off_1e-3"] = above3;
  state.counters["links_off_0.1"] = above1;
}

}  // namespace estimationbench
