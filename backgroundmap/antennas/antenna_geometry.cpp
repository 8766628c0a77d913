#include "backgroundmap/antennas/antenna_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "backgroundmap/antennas/antenna_file.h"
#include "network/area.h"
#include "runtime/numeric.h"

namespace pelmora {

namespace {

void requireXY(const Eigen::MatrixXd& p) {
  if (p.rows() > 0 && p.cols() < 2) throw rt::Error("Index exceeds matrix dimensions.");
}

// The squared distance exactly as the whole-matrix form computes it.
inline double squared(double x1, double y1, double x2, double y2) {
  return (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
}

constexpr double kPi = 3.14159265358979323846;

// The antenna table's columns as 0-based indices of its matrix.
constexpr Eigen::Index kAntX = ANT_X - 1, kAntY = ANT_Y - 1, kAntSectors = ANT_SECTORS - 1,
                       kAntStart = ANT_START - 1, kAntStep = ANT_STEP - 1;

}  // namespace

Eigen::MatrixXd xy2distance(const Eigen::MatrixXd& xy1, const Eigen::MatrixXd& xy2) {
  requireXY(xy1);
  requireXY(xy2);
  const Eigen::Index m = xy1.rows(), n = xy2.rows();
  Eigen::MatrixXd D(m, n);
  for (Eigen::Index j = 0; j < n; ++j)
    for (Eigen::Index i = 0; i < m; ++i)
      D(i, j) = squared(xy1(i, 0), xy1(i, 1), xy2(j, 0), xy2(j, 1));
  return D;
}

rt::Value xy2distance(const rt::Value& xy1, const rt::Value& xy2) {
  return rt::Value::fromEigen(xy2distance(xy1.toEigen(), xy2.toEigen()));
}

namespace {

void requireAntennas(const Eigen::MatrixXd& xy, const Eigen::MatrixXd& antennadata) {
  if (antennadata.rows() == 0 || antennadata.cols() < static_cast<Eigen::Index>(ANT_STEP))
    throw rt::Error("Index exceeds matrix dimensions.");
  if (xy.rows() > 0 && xy.cols() != 2) throw rt::Error("Matrix dimensions must agree.");
}

// The nearest antenna of a position: its row and squared distance.
struct Nearest {
  Eigen::Index f = 0;
  double d = std::numeric_limits<double>::quiet_NaN();
};

// Every antenna in turn; the first of equally near ones (NaN distances are passed over).
Nearest scanNearest(double x, double y, const Eigen::MatrixXd& ant) {
  Nearest n;
  for (Eigen::Index j = 0; j < ant.rows(); ++j) {
    const double dj = squared(x, y, ant(j, kAntX), ant(j, kAntY));
    if (std::isnan(dj)) continue;
    if (std::isnan(n.d) || dj < n.d) n.d = dj, n.f = j;
  }
  return n;
}

// The ring and sector of a position in the cell of its nearest antenna, as row [a t s].
void cellRow(Eigen::MatrixXd& M, Eigen::Index i, double x, double y, const Nearest& n,
             const Eigen::MatrixXd& ant) {
  const Eigen::Index f = n.f;
  const double step = std::ceil(std::sqrt(n.d) / ant(f, kAntStep));
  const double dx = x - ant(f, kAntX), dy = y - ant(f, kAntY);
  const double bearing = 90 - 360 * std::atan2(dy, dx) / (2 * kPi);
  const double angle = rt::mod(bearing - ant(f, kAntStart), 360);
  const double sectorSize = 360 / ant(f, kAntSectors);
  M(i, 0) = static_cast<double>(f + 1);
  M(i, 1) = step;
  M(i, 2) = std::ceil(angle / sectorSize);
}

// A uniform grid of square cells over the antennas, about two to a cell, each cell listing its
// antennas in row order. A search visits the cells in square rings around the position's cell
// and stops once every cell left lies farther away than the nearest antenna found; equally near
// antennas are decided by the lower row, as the scan decides them. Only for finite antenna
// positions.
class AntennaGrid {
 public:
  explicit AntennaGrid(const Eigen::MatrixXd& ant) : A_(ant.rows()) {
    ax_.resize(A_);
    ay_.resize(A_);
    double x1 = ant(0, kAntX), y1 = ant(0, kAntY);
    x0_ = x1, y0_ = y1;
    for (Eigen::Index j = 0; j < A_; ++j) {
      ax_[j] = ant(j, kAntX), ay_[j] = ant(j, kAntY);
      x0_ = std::min(x0_, ax_[j]), x1 = std::max(x1, ax_[j]);
      y0_ = std::min(y0_, ay_[j]), y1 = std::max(y1, ay_[j]);
    }
    const double w = x1 - x0_, hgt = y1 - y0_;
    const double cells = std::max(1.0, static_cast<double>(A_) / 2);
    if (w > 0 && hgt > 0)
      h_ = std::sqrt(w * hgt / cells);
    else if (w > 0 || hgt > 0)
      h_ = std::max(w, hgt) / cells;
    // The cells stay a few per antenna however long and thin the box is.
    h_ = std::max(h_, std::max(w, hgt) / (4 * cells));
    if (!(h_ > 0) || !std::isfinite(h_)) h_ = 1;
    nx_ = static_cast<long>(std::min(w / h_, 4 * cells)) + 1;
    ny_ = static_cast<long>(std::min(hgt / h_, 4 * cells)) + 1;
    eps_ = 1e-9 * (std::abs(x0_) + std::abs(y0_) + w + hgt + h_);
    std::vector<long> count(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
    std::vector<long> at(A_);
    for (Eigen::Index j = 0; j < A_; ++j) {
      at[j] = cellOf(ax_[j], ay_[j]);
      ++count[at[j] + 1];
    }
    for (std::size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
    start_ = count;
    rows_.resize(A_);
    for (Eigen::Index j = 0; j < A_; ++j) rows_[count[at[j]]++] = j;  // row order kept
  }

  Nearest nearest(double x, double y) const {
    const long cx = clampCell((x - x0_) / h_, nx_), cy = clampCell((y - y0_) / h_, ny_);
    Nearest n;
    bool found = false;
    const auto visit = [&](long i, long j) {
      const long c = j * nx_ + i;
      for (long k = start_[c]; k < start_[c + 1]; ++k) {
        const Eigen::Index a = rows_[k];
        const double da = squared(x, y, ax_[a], ay_[a]);
        if (!found || da < n.d || (da == n.d && a < n.f)) n.d = da, n.f = a, found = true;
      }
    };
    const double eps = eps_ + 1e-9 * (std::abs(x) + std::abs(y));
    for (long r = 0;; ++r) {
      // The cells of ring r: its first and last rows whole, the sides of the rows between.
      const long i0 = cx - r, i1 = cx + r, j0 = cy - r, j1 = cy + r;
      for (long j = std::max(j0, 0L); j <= std::min(j1, ny_ - 1); ++j) {
        if (j == j0 || j == j1) {
          for (long i = std::max(i0, 0L); i <= std::min(i1, nx_ - 1); ++i) visit(i, j);
        } else {
          if (i0 >= 0) visit(i0, j);
          if (i1 <= nx_ - 1 && i1 != i0) visit(i1, j);
        }
      }
      if (i0 <= 0 && i1 >= nx_ - 1 && j0 <= 0 && j1 >= ny_ - 1) return n;
      if (!found) continue;
      // The nearest any unvisited cell can be.
      double gap = std::numeric_limits<double>::infinity();
      if (i0 > 0) gap = std::min(gap, x - (x0_ + static_cast<double>(i0) * h_));
      if (i1 < nx_ - 1) gap = std::min(gap, x0_ + static_cast<double>(i1 + 1) * h_ - x);
      if (j0 > 0) gap = std::min(gap, y - (y0_ + static_cast<double>(j0) * h_));
      if (j1 < ny_ - 1) gap = std::min(gap, y0_ + static_cast<double>(j1 + 1) * h_ - y);
      gap -= eps;
      if (gap > 0 && gap * gap * (1 - 1e-12) > n.d) return n;
    }
  }

 private:
  static long clampCell(double q, long n) {
    if (!(q >= 0)) return 0;
    if (q >= static_cast<double>(n - 1)) return n - 1;
    return static_cast<long>(q);
  }
  long cellOf(double x, double y) const {
    return clampCell((y - y0_) / h_, ny_) * nx_ + clampCell((x - x0_) / h_, nx_);
  }

  Eigen::Index A_;
  std::vector<double> ax_, ay_;
  double x0_ = 0, y0_ = 0, h_ = 1, eps_ = 0;
  long nx_ = 1, ny_ = 1;
  std::vector<long> start_;
  std::vector<Eigen::Index> rows_;
};

// Below this many antennas the scan is as quick as the grid.
constexpr Eigen::Index kGridAntennas = 16;

bool finitePositions(const Eigen::MatrixXd& ant) {
  for (Eigen::Index j = 0; j < ant.rows(); ++j)
    if (!std::isfinite(ant(j, kAntX)) || !std::isfinite(ant(j, kAntY))) return false;
  return true;
}

}  // namespace

Eigen::MatrixXd xy2antennaScan(const Eigen::MatrixXd& xy, const Eigen::MatrixXd& antennadata) {
  requireAntennas(xy, antennadata);
  const Eigen::Index n = xy.rows();
  Eigen::MatrixXd M(n, 3);
  for (Eigen::Index i = 0; i < n; ++i) {
    const double x = xy(i, 0), y = xy(i, 1);
    cellRow(M, i, x, y, scanNearest(x, y, antennadata), antennadata);
  }
  return M;
}

Eigen::MatrixXd xy2antenna(const Eigen::MatrixXd& xy, const Eigen::MatrixXd& antennadata) {
  requireAntennas(xy, antennadata);
  if (antennadata.rows() < kGridAntennas || !finitePositions(antennadata))
    return xy2antennaScan(xy, antennadata);
  const AntennaGrid grid(antennadata);
  const Eigen::Index n = xy.rows();
  Eigen::MatrixXd M(n, 3);
  for (Eigen::Index i = 0; i < n; ++i) {
    const double x = xy(i, 0), y = xy(i, 1);
    // A position without finite coordinates is decided by the scan's rules.
    const Nearest near =
        std::isfinite(x) && std::isfinite(y) ? grid.nearest(x, y) : scanNearest(x, y, antennadata);
    cellRow(M, i, x, y, near, antennadata);
  }
  return M;
}

rt::Value xy2antenna(const rt::Value& xy, const rt::Value& antennadata) {
  return rt::Value::fromEigen(xy2antenna(xy.toEigen(), antennadata.toEigen()));
}

Eigen::MatrixXd getcontour(const Eigen::MatrixXd& pnt, double maxlocerr) {
  requireXY(pnt);
  const Eigen::Index n = pnt.rows();
  std::vector<double> x(n), y(n);
  for (Eigen::Index i = 0; i < n; ++i) x[i] = pnt(i, 0), y[i] = pnt(i, 1);
  const netdetail::Ring ring = netdetail::squareHull(x, y, maxlocerr);
  Eigen::MatrixXd xy(static_cast<Eigen::Index>(ring.x.size()), 2);
  for (std::size_t k = 0; k < ring.x.size(); ++k) {
    xy(static_cast<Eigen::Index>(k), 0) = ring.x[k];
    xy(static_cast<Eigen::Index>(k), 1) = ring.y[k];
  }
  return xy;
}

rt::Value getcontour(const rt::Value& pnt, const rt::Value& maxlocerr) {
  return rt::Value::fromEigen(getcontour(pnt.toEigen(), maxlocerr.scalarValue()));
}

}  // namespace pelmora
