#include "vokutils/picking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "testdata/gfx_session.h"

namespace {

using rt::Value;

// A line in axes with limits 0..10 and a click at (x, y) in data units.
struct Picked {
  gfxkit::Session s;
  gfx::Handle ax = 0, line = 0;
  Picked(std::vector<double> xd, std::vector<double> yd) {
    gfx::Handle fig = gfx::figure();
    ax = gfx::axes({"Parent", fig, "XLim", Value::row({0, 10}), "YLim", Value::row({0, 10})});
    line = gfx::line({"Parent", ax, "XData", Value::row(xd), "YData", Value::row(yd)});
  }
  void clickAt(double x, double y) {
    gfx::set(ax, "CurrentPoint", Value::matrix({{x, y, 1}, {x, y, -1}}));
  }
};

TEST(PickingTest, NearestSegmentOfASegmentLine) {
  const double n = NAN;
  Picked p({0, 10, n, 0, 10}, {0, 0, n, 5, 5});
  struct Case {
    double x, y, segment;
  } cases[] = {{5, 1, 1}, {5, 4, 2}, {5, 2.5, 1}, {13, -4, 1}};
  for (const auto& c : cases) {
    p.clickAt(c.x, c.y);
    EXPECT_EQ(pelmora::selectlinesegment(p.line), c.segment) << c.x << "," << c.y;
  }
}

TEST(PickingTest, ZeroLengthSegmentAndMalformedLines) {
  const double n = NAN;
  Picked p({3, 3, n, 0, 10}, {3, 3, n, 9, 9});
  p.clickAt(3, 4);  // squared distance 1 to the zero-length segment, 25 to the other
  EXPECT_EQ(pelmora::selectlinesegment(p.line), 1);
  gfx::set(p.line, {"XData", Value::row({0, 1, n, 2}), "YData", Value::row({0, 1, n, 2})});
  EXPECT_THROW(pelmora::selectlinesegment(p.line), rt::Error);
}

// The pick against the formula written out for every segment (quotient, then the clamp), on
// grids of segments with equal distances, zero-length, NaN, huge and infinite ends, clicked at
// many points: the same segment, ties to the lowest number.
std::size_t nearestByFormula(const std::vector<double>& xd, const std::vector<double>& yd,
                             double px, double py) {
  double best = INFINITY;
  std::size_t bestK = 0;
  for (std::size_t k = 0; 3 * k + 1 < xd.size(); ++k) {
    const double ux = xd[3 * k] - px, uy = yd[3 * k] - py;
    const double vx = xd[3 * k + 1] - xd[3 * k], vy = yd[3 * k + 1] - yd[3 * k];
    double t = -(ux * vx + uy * vy) / (vx * vx + vy * vy);
    t = std::isnan(t) ? 0 : std::max(0.0, t);
    t = std::min(1.0, t);
    const double rx = ux + t * vx, ry = uy + t * vy, d = rx * rx + ry * ry;
    if (!std::isnan(d) && d < best) best = d, bestK = k + 1;
  }
  return bestK == 0 ? 1 : bestK;
}

TEST(PickingTest, NearestSegmentAsTheFormulaGivesIt) {
  struct Case {
    const char* name;
    std::vector<double> xd, yd;
  };
  const double n = NAN, inf = INFINITY;
  std::vector<double> gx, gy, rx, ry;
  // A lattice of unit links both ways (equal distances everywhere) and random links.
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      gx.insert(gx.end(), {double(i), double(i + 1), n, double(i), double(i), n});
      gy.insert(gy.end(), {double(j), double(j), n, double(j), double(j + 1), n});
    }
  std::uint64_t r = 12345;
  auto next = [&] {
    r ^= r << 13, r ^= r >> 7, r ^= r << 17;
    return double(r >> 11) / 9007199254740992.0 * 10;
  };
  for (int k = 0; k < 300; ++k) {
    rx.insert(rx.end(), {next(), next(), n});
    ry.insert(ry.end(), {next(), next(), n});
  }
  const Case cases[] = {
      {"lattice", gx, gy},
      {"random", rx, ry},
      {"zero-length and NaN ends",
       {3, 3, n, n, 4, n, 2, n, n, 5, 5, n, 1, 8},
       {3, 3, n, 1, 4, n, 2, 7, n, 5, 5, n, 1, 1}},
      {"huge and infinite ends",
       {0, 1e200, n, -inf, inf, n, 0, inf, n, 1e308, -1e308, n, 4, 6},
       {0, 1e200, n, 5, 5, n, 0, 0, n, 2, 2, n, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picked p(c.xd, c.yd);
    for (double x = -1; x <= 11; x += 0.25)
      for (double y = -1; y <= 11; y += 0.5) {
        p.clickAt(x, y);
        ASSERT_EQ(pelmora::selectlinesegment(p.line), double(nearestByFormula(c.xd, c.yd, x, y)))
            << x << "," << y;
      }
  }
}

TEST(PickingTest, NearestVertexWithTiesAndNaN) {
  Picked p({0, 1, 2}, {0, 1, 2});
  p.clickAt(1.4, 1.4);
  EXPECT_EQ(pelmora::getclicked(p.line), 2);
  p.clickAt(0.5, 0.5);  // exactly between vertices 1 and 2
  EXPECT_EQ(pelmora::getclicked(p.line), 1);
  gfx::set(p.line, {"XData", Value::row({0, NAN, 2}), "YData", Value::row({0, 1, 2})});
  p.clickAt(1, 1);
  EXPECT_NE(pelmora::getclicked(p.line), 2);
  gfx::set(p.line, {"XData", Value::row({}), "YData", Value::row({})});
  EXPECT_EQ(pelmora::getclicked(p.line), 0);
}

}  // namespace
