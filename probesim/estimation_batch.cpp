#include "probesim/estimation_batch.h"

#include <cholmod.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "probesim/kernel_util.h"
#include "runtime/errors.h"
#include "runtime/parallel.h"

// OpenBLAS reports how it was built: 0 when it runs on the calling thread only.
extern "C" int openblas_get_parallel(void);

namespace pelmora {

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Refinement steps at most, and the relative residual at which refining stops.
constexpr std::size_t kMaxRefinements = 3;
constexpr double kRefinedResidual = 1e-15;

// R^-1 v in place for one trip's covariance (2 on the diagonal, -1 beside it): the tridiagonal
// system solved by elimination; c is scratch of q entries.
void solveR(double* v, std::size_t q, double* c) {
  if (q == 0) return;
  double b = 2;
  c[0] = -1 / b;
  v[0] /= b;
  for (std::size_t i = 1; i < q; ++i) {
    b = 2 + c[i - 1];  // 2 - (-1) * c[i-1]
    c[i] = -1 / b;
    v[i] = (v[i] + v[i - 1]) / b;
  }
  for (std::size_t i = q - 1; i-- > 0;) v[i] -= c[i] * v[i + 1];
}

// R^-1 w over all trips, in place.
void solveRAll(const StackedMeasurements& m, std::vector<double>& w) {
  std::vector<double> c;
  for (std::size_t t = 0; t < m.trips(); ++t) {
    const std::size_t r0 = m.tripStart[t], q = m.tripStart[t + 1] - r0;
    c.resize(q);
    solveR(w.data() + r0, q, c.data());
  }
}

// out = H v (one entry per row).
std::vector<double> timesH(const StackedMeasurements& m, const double* v) {
  std::vector<double> out(m.rows(), 0.0);
  for (std::size_t r = 0; r < m.rows(); ++r) {
    double s = 0;
    for (std::size_t k = m.rowStart[r]; k < m.rowStart[r + 1]; ++k) s += m.val[k] * v[m.col[k]];
    out[r] = s;
  }
  return out;
}

// out += H' w, row by row in order.
void addTimesHt(const StackedMeasurements& m, const std::vector<double>& w, double* out) {
  for (std::size_t r = 0; r < m.rows(); ++r)
    for (std::size_t k = m.rowStart[r]; k < m.rowStart[r + 1]; ++k)
      out[m.col[k]] += m.val[k] * w[r];
}

double norm(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

// ||H' R^-1 z||, the norm of the information form's right-hand side.
double rhsNorm(const StackedMeasurements& m) {
  std::vector<double> w = m.z, b(m.links, 0.0);
  solveRAll(m, w);
  addTimesHt(m, w, b.data());
  return norm(b);
}

// r = b - A mu = H' R^-1 (z - H mu) - mu / p, formed from the measurement residual so that the
// large, nearly cancelling terms of b and A mu never meet.
std::vector<double> residualOf(const StackedMeasurements& m, double p, const double* mu) {
  std::vector<double> w = timesH(m, mu);
  for (std::size_t r = 0; r < m.rows(); ++r) w[r] = m.z[r] - w[r];
  solveRAll(m, w);
  std::vector<double> res(m.links);
  for (std::size_t l = 0; l < m.links; ++l) res[l] = -mu[l] / p;
  addTimesHt(m, w, res.data());
  return res;
}

// H by columns: for every link the rows that hold it, ascending, with their coefficients.
struct Columns {
  std::vector<std::size_t> start, row;
  std::vector<double> val;
};

Columns columnsOf(const StackedMeasurements& m) {
  Columns c;
  c.start.assign(m.links + 1, 0);
  for (std::size_t l : m.col) ++c.start[l + 1];
  for (std::size_t l = 0; l < m.links; ++l) c.start[l + 1] += c.start[l];
  c.row.resize(m.col.size());
  c.val.resize(m.col.size());
  std::vector<std::size_t> next(c.start.begin(), c.start.end() - 1);
  for (std::size_t r = 0; r < m.rows(); ++r)
    for (std::size_t k = m.rowStart[r]; k < m.rowStart[r + 1]; ++k) {
      const std::size_t e = next[m.col[k]]++;
      c.row[e] = r;
      c.val[e] = m.val[k];
    }
  return c;
}

// The lower triangle of S = R + p H H' in compressed columns (row indices ascending).
struct LowerS {
  std::vector<SuiteSparse_long> start, row;
  std::vector<double> val;
};

LowerS assembleS(const StackedMeasurements& m, double p) {
  const Columns cols = columnsOf(m);
  const std::size_t N = m.rows();
  // The trip of every row, to place R's entry between consecutive rows of one trip.
  std::vector<std::size_t> tripEnd(N);
  for (std::size_t t = 0; t < m.trips(); ++t)
    for (std::size_t r = m.tripStart[t]; r < m.tripStart[t + 1]; ++r)
      tripEnd[r] = m.tripStart[t + 1];

  LowerS S;
  S.start.reserve(N + 1);
  S.start.push_back(0);
  std::vector<double> acc(N, 0.0);
  std::vector<std::size_t> mark(N, N), touched;
  for (std::size_t i = 0; i < N; ++i) {
    touched.clear();
    auto touch = [&](std::size_t j) {
      if (mark[j] != i) {
        mark[j] = i;
        touched.push_back(j);
      }
    };
    touch(i);
    if (i + 1 < tripEnd[i]) touch(i + 1);
    for (std::size_t k = m.rowStart[i]; k < m.rowStart[i + 1]; ++k) {
      const std::size_t l = m.col[k];
      const double h = m.val[k];
      const auto first = cols.row.begin() + static_cast<long>(cols.start[l]);
      const auto last = cols.row.begin() + static_cast<long>(cols.start[l + 1]);
      for (auto it = std::lower_bound(first, last, i); it != last; ++it) {
        const std::size_t j = *it;
        touch(j);
        acc[j] += h * cols.val[static_cast<std::size_t>(it - cols.row.begin())];
      }
    }
    std::sort(touched.begin(), touched.end());
    for (std::size_t j : touched) {
      const double r = j == i ? 2.0 : (j == i + 1 && j < tripEnd[i] ? -1.0 : 0.0);
      S.row.push_back(static_cast<SuiteSparse_long>(j));
      S.val.push_back(p * acc[j] + r);
      acc[j] = 0;
    }
    S.start.push_back(static_cast<SuiteSparse_long>(S.row.size()));
  }
  return S;
}

const char* orderingName(int ordering) {
  switch (ordering) {
    case CHOLMOD_NATURAL:
      return "natural";
    case CHOLMOD_AMD:
      return "AMD";
    case CHOLMOD_METIS:
      return "METIS";
    case CHOLMOD_NESDIS:
      return "NESDIS";
    case CHOLMOD_COLAMD:
      return "COLAMD";
    default:
      return "other";
  }
}

// The OpenMP runtime CHOLMOD was built with, found in the process (none when CHOLMOD runs
// without OpenMP): CHOLMOD's parallel regions ask for teams of CHOLMOD_OMP_NUM_THREADS, a number
// fixed when it was built, whatever the process's setting.
struct OpenMpRuntime {
  int (*getMaxActiveLevels)() = nullptr;
  void (*setMaxActiveLevels)(int) = nullptr;
  int (*pauseAll)(int) = nullptr;  // omp_pause_resource_all; kind 1 is omp_pause_soft
  OpenMpRuntime() {
    getMaxActiveLevels =
        reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
    setMaxActiveLevels =
        reinterpret_cast<void (*)(int)>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    pauseAll = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_DEFAULT, "omp_pause_resource_all"));
  }
};

const OpenMpRuntime& openMp() {
  static const OpenMpRuntime r;
  return r;
}

// CHOLMOD's workspace, started and finished with the object. While it lives, CHOLMOD's OpenMP
// regions run on the calling thread, whatever the thread setting: they only clear and assemble
// supernodes (the dense kernels run on the serial BLAS), and a team of OpenMP threads waiting
// (spinning) at their barriers made the factorisation 5.6 times slower on a loaded machine and
// 80 times slower once the CPU set had shrunk below the team. When it is finished, OpenMP's
// threads, if any were started, are ended, so that none is left waiting after the solve.
struct CholmodCommon {
  cholmod_common c{};
  int levels = -1;  // the active levels to put back
  CholmodCommon() {
    const OpenMpRuntime& omp = openMp();
    if (omp.getMaxActiveLevels && omp.setMaxActiveLevels) {
      levels = omp.getMaxActiveLevels();
      omp.setMaxActiveLevels(0);
    }
    cholmod_l_start(&c);
    c.print = 0;  // failures are reported by the caller
    c.supernodal = CHOLMOD_SUPERNODAL;
  }
  ~CholmodCommon() {
    cholmod_l_finish(&c);
    const OpenMpRuntime& omp = openMp();
    if (levels >= 0) omp.setMaxActiveLevels(levels);
    if (omp.pauseAll) omp.pauseAll(1);
  }
  CholmodCommon(const CholmodCommon&) = delete;
  CholmodCommon& operator=(const CholmodCommon&) = delete;
};

// A supernodal Cholesky factor of S after a fill-reducing ordering.
class CholeskyOfS {
 public:
  CholeskyOfS(LowerS& S, BatchUpdateReport& rep) : n_(S.start.size() - 1) {
    cholmod_sparse A{};
    A.nrow = A.ncol = n_;
    A.nzmax = S.row.size();
    A.p = S.start.data();
    A.i = S.row.data();
    A.x = S.val.data();
    A.stype = -1;  // the lower triangle is stored
    A.itype = CHOLMOD_LONG;
    A.xtype = CHOLMOD_REAL;
    A.dtype = CHOLMOD_DOUBLE;
    A.sorted = 1;
    A.packed = 1;

    auto t0 = Clock::now();
    factor_.L = cholmod_l_analyze(&A, &common_.c);
    rep.analyseSeconds = since(t0);
    if (!factor_.L || common_.c.status < CHOLMOD_OK) fail();
    rep.ordering = orderingName(common_.c.method[common_.c.selected].ordering);
    rep.flops = common_.c.fl;

    t0 = Clock::now();
    cholmod_l_factorize(&A, factor_.L, &common_.c);
    rep.factoriseSeconds = since(t0);
    if (common_.c.status < CHOLMOD_OK) fail();
    if (!common_.c.blas_ok)
      rt::raise("The factorisation of the probe measurements exceeds the size the BLAS can index");
    if (common_.c.status == CHOLMOD_NOT_POSDEF || factor_.L->minor < n_)
      rt::raise(
          "The probe measurements give an innovation covariance that is not positive definite");
    rep.factorMB = static_cast<double>(common_.c.memory_usage) / (1024.0 * 1024.0);
    rep.cholmodThreads = 1;
    rep.nnzL = factor_.L->is_super ? static_cast<double>(factor_.L->xsize) : common_.c.lnz;
  }
  CholeskyOfS(const CholeskyOfS&) = delete;
  CholeskyOfS& operator=(const CholeskyOfS&) = delete;

  // S^-1 w.
  std::vector<double> solve(std::vector<double> w) {
    cholmod_dense B{};
    B.nrow = B.nzmax = B.d = w.size();
    B.ncol = 1;
    B.x = w.data();
    B.xtype = CHOLMOD_REAL;
    B.dtype = CHOLMOD_DOUBLE;
    cholmod_dense* X = cholmod_l_solve(CHOLMOD_A, factor_.L, &B, &common_.c);
    if (!X) fail();
    const double* x = static_cast<const double*>(X->x);
    std::vector<double> out(x, x + w.size());
    cholmod_l_free_dense(&X, &common_.c);
    return out;
  }

 private:
  [[noreturn]] void fail() {
    const int status = common_.c.status;
    if (status == CHOLMOD_OUT_OF_MEMORY || status == CHOLMOD_TOO_LARGE)
      rt::raise("Not enough memory to factorise the measurements of %d probe trip rows",
                static_cast<double>(n_));
    rt::raise("The factorisation of the probe measurements failed (status %d)", status);
  }

  struct Factor {
    cholmod_factor* L = nullptr;
    cholmod_common* c;
    explicit Factor(cholmod_common* cc) : c(cc) {}
    ~Factor() {
      if (L) cholmod_l_free_factor(&L, c);
    }
  };

  std::size_t n_;
  CholmodCommon common_;  // declared before the factor, so that it is finished after it
  Factor factor_{&common_.c};
};

}  // namespace

std::size_t cholmod_thread_team() {
  if (!openMp().setMaxActiveLevels || !openMp().getMaxActiveLevels) return 1;
  return static_cast<std::size_t>(std::max(CHOLMOD_OMP_NUM_THREADS, 1));
}

double information_residual(const StackedMeasurements& m, double p, const Eigen::VectorXd& mu) {
  const double b = rhsNorm(m);
  if (b == 0) return 0;
  return norm(residualOf(m, p, mu.data())) / b;
}

Eigen::VectorXd batch_kalman_update(const StackedMeasurements& m, double p,
                                    BatchUpdateReport* report) {
  BatchUpdateReport rep;
  rep.rows = m.rows();
  rep.links = m.links;
  Eigen::VectorXd mu = Eigen::VectorXd::Zero(static_cast<long>(m.links));
  const double bnorm = rhsNorm(m);
  if (m.rows() > 0 && bnorm > 0) {
    auto t0 = Clock::now();
    LowerS S = assembleS(m, p);
    rep.assembleSeconds = since(t0);
    rep.nnzS = S.row.size();
    CholeskyOfS chol(S, rep);
    S = LowerS();  // the factor holds what is needed

    t0 = Clock::now();
    // mu = p H' S^-1 z.
    const std::vector<double> y = chol.solve(m.z);
    addTimesHt(m, y, mu.data());
    mu *= p;
    std::vector<double> r = residualOf(m, p, mu.data());
    rep.residual = rep.firstResidual = norm(r) / bnorm;
    // Refinement: mu += A^-1 r with A^-1 r = p (r - p H' S^-1 H r).
    while (rep.refinements < kMaxRefinements && rep.residual > kRefinedResidual) {
      const std::vector<double> v = chol.solve(timesH(m, r.data()));
      std::vector<double> HtV(m.links, 0.0);
      addTimesHt(m, v, HtV.data());
      Eigen::VectorXd next = mu;
      for (std::size_t l = 0; l < m.links; ++l)
        next(static_cast<long>(l)) += p * (r[l] - p * HtV[l]);
      std::vector<double> rNext = residualOf(m, p, next.data());
      const double res = norm(rNext) / bnorm;
      if (!(res < rep.residual)) break;
      mu = std::move(next);
      r = std::move(rNext);
      rep.residual = res;
      ++rep.refinements;
    }
    rep.solveSeconds = since(t0);
  }
  if (report) *report = rep;
  return mu;
}

Eigen::VectorXd cg_information_estimate(const StackedMeasurements& m, double p,
                                        std::size_t maxIterations, std::size_t* iterations) {
  const std::size_t s = m.links;
  // Trips are summed in fixed blocks and the blocks in order, so that the result does not depend
  // on the number of threads.
  constexpr std::size_t kBlocks = 64;
  const std::size_t T = m.trips();
  std::vector<std::vector<double>> partial(kBlocks, std::vector<double>(s));
  // y = v / p + sum over trips of H' R^-1 (H v), or H' R^-1 z when v is null.
  auto apply = [&](const std::vector<double>* v, std::vector<double>& y) {
    probesim_detail::forEachOrigin(kBlocks, [&](std::size_t b) {
      std::vector<double>& acc = partial[b];
      std::fill(acc.begin(), acc.end(), 0.0);
      std::vector<double> w, c;
      for (std::size_t t = b * T / kBlocks; t < (b + 1) * T / kBlocks; ++t) {
        const std::size_t r0 = m.tripStart[t], q = m.tripStart[t + 1] - r0;
        if (q == 0) continue;
        w.assign(q, 0.0);
        c.resize(q);
        for (std::size_t i = 0; i < q; ++i) {
          if (!v) {
            w[i] = m.z[r0 + i];
            continue;
          }
          for (std::size_t k = m.rowStart[r0 + i]; k < m.rowStart[r0 + i + 1]; ++k)
            w[i] += m.val[k] * (*v)[m.col[k]];
        }
        solveR(w.data(), q, c.data());
        for (std::size_t i = 0; i < q; ++i)
          for (std::size_t k = m.rowStart[r0 + i]; k < m.rowStart[r0 + i + 1]; ++k)
            acc[m.col[k]] += m.val[k] * w[i];
      }
    });
    for (std::size_t i = 0; i < s; ++i) y[i] = v ? (*v)[i] / p : 0.0;
    for (std::size_t b = 0; b < kBlocks; ++b)
      for (std::size_t i = 0; i < s; ++i) y[i] += partial[b][i];
  };

  // Diagonal of A: (R^-1)_ij = min(i,j) (q+1-max(i,j)) / (q+1) for 1-based i, j.
  std::vector<double> diag(s, 1 / p);
  for (std::size_t t = 0; t < T; ++t) {
    const std::size_t r0 = m.tripStart[t], q = m.tripStart[t + 1] - r0;
    std::map<std::size_t, std::vector<std::pair<std::size_t, double>>> byLink;
    for (std::size_t i = 0; i < q; ++i)
      for (std::size_t k = m.rowStart[r0 + i]; k < m.rowStart[r0 + i + 1]; ++k)
        byLink[m.col[k]].emplace_back(i + 1, m.val[k]);
    for (const auto& [l, entries] : byLink)
      for (const auto& [i, ci] : entries)
        for (const auto& [j, cj] : entries)
          diag[l] += ci * cj * static_cast<double>(std::min(i, j) * (q + 1 - std::max(i, j))) /
                     static_cast<double>(q + 1);
  }

  std::vector<double> b(s), x(s, 0.0), r(s), z(s), pdir(s), Ap(s);
  apply(nullptr, b);
  const double bnorm = norm(b);
  r = b;
  for (std::size_t i = 0; i < s; ++i) z[i] = r[i] / diag[i];
  pdir = z;
  double rz = 0;
  for (std::size_t i = 0; i < s; ++i) rz += r[i] * z[i];
  std::size_t it = 0;
  for (; it < maxIterations && bnorm > 0; ++it) {
    apply(&pdir, Ap);
    double pAp = 0;
    for (std::size_t i = 0; i < s; ++i) pAp += pdir[i] * Ap[i];
    const double alpha = rz / pAp;
    double rnorm = 0;
    for (std::size_t i = 0; i < s; ++i) {
      x[i] += alpha * pdir[i];
      r[i] -= alpha * Ap[i];
      rnorm += r[i] * r[i];
    }
    if (std::sqrt(rnorm) <= 1e-12 * bnorm) {
      ++it;
      break;
    }
    double rzNew = 0;
    for (std::size_t i = 0; i < s; ++i) {
      z[i] = r[i] / diag[i];
      rzNew += r[i] * z[i];
    }
    const double beta = rzNew / rz;
    rz = rzNew;
    for (std::size_t i = 0; i < s; ++i) pdir[i] = z[i] + beta * pdir[i];
  }
  if (iterations) *iterations = it;
  return Eigen::Map<Eigen::VectorXd>(x.data(), static_cast<long>(s));
}

bool estimation_blas_is_serial() {
  return openblas_get_parallel() == 0;
}

}  // namespace pelmora
