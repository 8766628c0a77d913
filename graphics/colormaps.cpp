// The usual colour-map definitions. colorcube is an RGB lattice of the largest k^3 <= m
// colours (red varying fastest) completed with a grey ramp.
#include "graphics/colormaps.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "graphics/model_state.h"
#include "graphics/object.h"

namespace gfx {

namespace {

using Rows = std::vector<std::array<double, 3>>;

Rows grayRows(int m) {
  Rows r(m);
  for (int i = 0; i < m; ++i) {
    const double g = m > 1 ? double(i) / (m - 1) : 0.0;
    r[i] = {g, g, g};
  }
  return r;
}

Rows hotRows(int m) {
  Rows r(m);
  const int n = int(std::trunc(3.0 / 8.0 * m));
  for (int i = 0; i < m; ++i) {
    const double red = i < n ? double(i + 1) / n : 1.0;
    const double green = i < n ? 0.0 : (i < 2 * n ? double(i - n + 1) / n : 1.0);
    const double blue = i < 2 * n ? 0.0 : double(i - 2 * n + 1) / (m - 2 * n);
    r[i] = {red, green, blue};
  }
  return r;
}

Rows jetRows(int m) {
  Rows out(m, {0, 0, 0});
  if (m == 0) return out;
  const int n = int(std::ceil(m / 4.0));
  std::vector<double> u;
  for (int i = 1; i <= n; ++i) u.push_back(double(i) / n);
  for (int i = 1; i < n; ++i) u.push_back(1.0);
  for (int i = n; i >= 1; --i) u.push_back(double(i) / n);
  const int len = int(u.size());
  const int shift = int(std::ceil(n / 2.0)) - (m % 4 == 1 ? 1 : 0);
  // g(k) = shift + k (1-based), r = g + n, b = g - n
  std::vector<int> bIdx;
  for (int k = 1; k <= len; ++k) {
    const int g = shift + k, r = g + n, b = g - n;
    if (r <= m) out[r - 1][0] = u[k - 1];
    if (g <= m) out[g - 1][1] = u[k - 1];
    if (b >= 1) bIdx.push_back(b);
  }
  for (std::size_t j = 0; j < bIdx.size(); ++j)
    if (bIdx[j] <= m) out[bIdx[j] - 1][2] = u[len - bIdx.size() + j];
  return out;
}

Rows hsvRows(int m) {
  Rows out(m);
  for (int i = 0; i < m; ++i) {
    const double h = double(i) / std::max(m, 1) * 6.0;
    const int k = int(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double p = 0, q = 1 - f, t = f;
    switch (k) {
      case 0:
        out[i] = {1, t, p};
        break;
      case 1:
        out[i] = {q, 1, p};
        break;
      case 2:
        out[i] = {p, 1, t};
        break;
      case 3:
        out[i] = {p, q, 1};
        break;
      case 4:
        out[i] = {t, p, 1};
        break;
      default:
        out[i] = {1, p, q};
        break;
    }
  }
  return out;
}

Rows cyclic(int m, const Rows& base) {
  Rows out(m);
  for (int i = 0; i < m; ++i) out[i] = base[i % base.size()];
  return out;
}

Rows colorcubeRows(int m) {
  Rows out;
  int k = int(std::floor(std::cbrt(double(m)) + 1e-9));
  if (k >= 2) {
    for (int b = 0; b < k; ++b)
      for (int g = 0; g < k; ++g)
        for (int r = 0; r < k; ++r)
          out.push_back({double(r) / (k - 1), double(g) / (k - 1), double(b) / (k - 1)});
  }
  const int rest = m - int(out.size());
  for (int i = 0; i < rest; ++i) {
    const double g = rest > 1 ? double(i) / (rest - 1) : 0.0;
    out.push_back({g, g, g});
  }
  return out;
}

Rows build(const std::string& name, int m) {
  Rows r(m);
  auto ramp = [m](int i) { return m > 1 ? double(i) / (m - 1) : 0.0; };
  if (name == "jet") return jetRows(m);
  if (name == "hsv") return hsvRows(m);
  if (name == "gray") return grayRows(m);
  if (name == "hot") return hotRows(m);
  if (name == "colorcube") return colorcubeRows(m);
  if (name == "flag") return cyclic(m, {{1, 0, 0}, {1, 1, 1}, {0, 0, 1}, {0, 0, 0}});
  if (name == "prism")
    return cyclic(m, {{1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {2.0 / 3, 0, 1}});
  if (name == "lines") {
    const Value order = detail::defaultColorOrder();
    Rows base(order.rows());
    for (std::size_t i = 0; i < base.size(); ++i)
      for (std::size_t c = 0; c < 3; ++c) base[i][c] = order(i + 1, c + 1);
    return cyclic(m, base);
  }
  if (name == "bone" || name == "pink") {
    const Rows g = grayRows(m), h = hotRows(m);
    for (int i = 0; i < m; ++i)
      for (int c = 0; c < 3; ++c)
        r[i][c] = name == "bone" ? (7 * g[i][c] + h[i][2 - c]) / 8
                                 : std::sqrt((2 * g[i][c] + h[i][c]) / 3);
    return r;
  }
  for (int i = 0; i < m; ++i) {
    const double x = ramp(i);
    if (name == "cool")
      r[i] = {x, 1 - x, 1};
    else if (name == "autumn")
      r[i] = {1, x, 0};
    else if (name == "spring")
      r[i] = {1, x, 1 - x};
    else if (name == "summer")
      r[i] = {x, 0.5 + x / 2, 0.4};
    else if (name == "winter")
      r[i] = {0, x, 0.5 + (1 - x) / 2};
    else if (name == "copper")
      r[i] = {std::min(1.0, x * 1.25), std::min(1.0, x * 0.7812), std::min(1.0, x * 0.4975)};
    else
      throw rt::Error("Undefined function '" + name + "'.");
  }
  return r;
}

}  // namespace

const std::vector<std::string>& colormapNames() {
  static const std::vector<std::string> names = {
      "autumn", "bone", "colorcube", "cool", "copper", "flag",   "gray",   "hot",
      "hsv",    "jet",  "lines",     "pink", "prism",  "spring", "summer", "winter"};
  return names;
}

rt::Value colormap(std::string_view name, int m) {
  if (m < 0) m = 0;
  const Rows r = build(std::string(name), m);
  rt::Value v = rt::Value::zeros(std::size_t(m), 3);
  double* d = v.mutableData<double>();
  for (int i = 0; i < m; ++i)
    for (int c = 0; c < 3; ++c) d[c * m + i] = r[i][c];
  return v;
}

}  // namespace gfx
