#include "vokutils/picking.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "runtime/value.h"

namespace pelmora {

namespace {

// The click: the first row of the current point of the axes holding h.
void clickPoint(gfx::Handle h, double& x, double& y) {
  gfx::Handle ax = gfx::axesOf(h);
  if (ax == 0) throw rt::Error("The line is not in an axes.");
  rt::Value cp = gfx::get(ax, "CurrentPoint");
  x = cp.numAt0(0);
  y = cp.numAt0(cp.rows());  // (1, 2) of the 2x3 matrix
}

}  // namespace

// The coordinates of a line's data, read in place when they are doubles (a network's link line
// holds hundreds of thousands).
class Coordinates {
 public:
  explicit Coordinates(const rt::Value& v) : v_(v) {
    if (v_.isDouble() && !v_.isSparse()) {
      p_ = v_.data<double>();
      n_ = v_.numel();
    } else {
      copy_ = v_.toDoubles();
      p_ = copy_.data();
      n_ = copy_.size();
    }
  }
  const double* data() const { return p_; }
  std::size_t size() const { return n_; }

 private:
  rt::Value v_;
  std::vector<double> copy_;
  const double* p_ = nullptr;
  std::size_t n_ = 0;
};

double selectlinesegment(gfx::Handle h) {
  double px, py;
  clickPoint(h, px, py);
  const Coordinates xc(gfx::get(h, "XData")), yc(gfx::get(h, "YData"));
  if (xc.size() != yc.size()) throw rt::Error("Vectors must be the same lengths.");
  if (xc.size() == 0) throw rt::Error("Index exceeds matrix dimensions.");
  const std::size_t starts = (xc.size() + 2) / 3, ends = (xc.size() + 1) / 3;
  if (starts != ends) throw rt::Error("Matrix dimensions must agree.");
  const double* xd = xc.data();
  const double* yd = yc.data();
  double best = std::numeric_limits<double>::infinity();
  std::size_t bestK = 0;
  for (std::size_t k = 0; k < starts; ++k) {
    const double ax = xd[3 * k], ay = yd[3 * k], bx = xd[3 * k + 1], by = yd[3 * k + 1];
    const double ux = ax - px, uy = ay - py, vx = bx - ax, vy = by - ay;
    const double dot = ux * vx + uy * vy, vv = vx * vx + vy * vy;
    // t = -dot / vv clamped to [0, 1]; the quotient is formed only where the clamp may keep it,
    // since beyond either end its sign or its size decides (a correctly rounded quotient of
    // -dot >= vv > 0 is at least 1). A zero-length segment gives NaN, which the clamp turns
    // into 0 (max then min, NaN-ignoring), as does an infinite dot over an infinite vv.
    double t;
    if (dot >= 0) {
      t = 0;
    } else if (-dot >= vv && vv <= std::numeric_limits<double>::max()) {
      t = 1;
    } else {
      t = -dot / vv;
      t = std::isnan(t) ? 0 : std::max(0.0, t);
      t = std::min(1.0, t);
    }
    const double rx = ux + t * vx, ry = uy + t * vy;
    const double d = rx * rx + ry * ry;
    // NaN never compares below.
    if (d < best) {
      best = d;
      bestK = k + 1;
    }
  }
  // Only NaN distances: the run-time's min answers the first position.
  return static_cast<double>(bestK == 0 ? 1 : bestK);
}

double getclicked(gfx::Handle h) {
  double px, py;
  clickPoint(h, px, py);
  const std::vector<double> xd = gfx::get(h, "XData").toDoubles();
  const std::vector<double> yd = gfx::get(h, "YData").toDoubles();
  const std::size_t n = std::min(xd.size(), yd.size());
  double best = std::numeric_limits<double>::infinity();
  std::size_t bestI = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = (xd[i] - px) * (xd[i] - px) + (yd[i] - py) * (yd[i] - py);
    if (!std::isnan(d) && d < best) {
      best = d;
      bestI = i + 1;
    }
  }
  if (n > 0 && bestI == 0) bestI = 1;  // only NaN vertices: the run-time's min answers 1
  return static_cast<double>(bestI);
}

}  // namespace pelmora
