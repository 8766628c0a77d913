#include "network/shiftlnk.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/object.h"
#include "vokutils/labels.h"

namespace pelmora {

namespace {

using rt::Value;

double numberField(const Value& rec, const char* name) {
  if (!rec.isField(name)) return 0;
  const Value& v = rec.field(name);
  return v.isDenseNumberLike() && !v.isEmpty() ? v.numAt0(0) : 0;
}

}  // namespace

void func_shiftlnk(double toggle) {
  const gfx::Handle fig = gfx::currentFigure();
  if (fig == 0) return;
  const auto menus = gfx::findByTag("PLOTMENU", fig, true);
  if (menus.empty()) return;
  const Value rec = gfx::get(menus.front(), "UserData");
  if (rec.isEmpty() || !rec.isStruct()) return;
  const double delta = numberField(rec, "DELTA_SHIFT");
  if (delta == 0 && toggle == 0) return;

  const Value& X = rec.field("Xcoord");
  const Value& Y = rec.field("Ycoord");
  const Value& N = rec.field("normals");
  const std::size_t m = X.cols();
  if (X.rows() != 2 || Y.rows() != 2 || Y.cols() != m || N.rows() != 2 || N.cols() != m) return;
  // Both end points of a link move along its normal.
  const Value Nd = N.as(rt::ClassId::Double);
  const double* nd = Nd.data<double>();
  Value sx = Value::zeros(2, m), sy = Value::zeros(2, m);
  double* sxd = sx.mutableData<double>();
  double* syd = sy.mutableData<double>();
  for (std::size_t k = 0; k < m; ++k)
    for (std::size_t r = 0; r < 2; ++r) {
      sxd[2 * k + r] = delta * nd[2 * k];
      syd[2 * k + r] = delta * nd[2 * k + 1];
    }
  const auto [xdisp, ydisp] = pix2norm(X, Y, sx, sy);
  const double* xdd = xdisp.data<double>();
  const double* ydd = ydisp.data<double>();

  const bool vectorized = numberField(rec, "vectorizelink") != 0;
  const std::size_t per = vectorized ? 3 : 2;
  const double nan = std::nan("");
  for (const gfx::Handle line : gfx::findByTag("NETWLINK", fig, true)) {
    // The line's links read in place and its new coordinates written straight into the rows
    // it gets: a network's link line holds hundreds of thousands of points.
    const Value links = gfx::get(line, "UserData");
    const Value rows = links.isDouble() || links.isEmpty() ? links : Value::row(links.toDoubles());
    const double* rd = rows.isEmpty() ? nullptr : rows.data<double>();
    const std::size_t nrows = rows.numel();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < nrows; ++i) {
      const double link = rd[i];
      if (link >= 1 && link <= static_cast<double>(m) && link == std::floor(link)) ++kept;
    }
    if (kept == 0) continue;
    Value xs = Value::zeros(1, kept * per), ys = Value::zeros(1, kept * per);
    double* xo = xs.mutableData<double>();
    double* yo = ys.mutableData<double>();
    for (std::size_t i = 0; i < nrows; ++i) {
      const double link = rd[i];
      if (!(link >= 1 && link <= static_cast<double>(m)) || link != std::floor(link)) continue;
      const std::size_t k = static_cast<std::size_t>(link) - 1;
      *xo++ = xdd[2 * k];
      *xo++ = xdd[2 * k + 1];
      *yo++ = ydd[2 * k];
      *yo++ = ydd[2 * k + 1];
      if (vectorized) {
        *xo++ = nan;
        *yo++ = nan;
      }
    }
    gfx::set(line, {Value("XData"), std::move(xs), Value("YData"), std::move(ys)});
  }
}

}  // namespace pelmora
