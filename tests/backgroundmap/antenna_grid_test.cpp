// The nearest-antenna search through the grid of antennas against the plain scan of every
// antenna: the same rows, rings and sectors, the lower row on ties.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "backgroundmap/antennas/antenna_geometry.h"
#include "testdata/lcg.h"

namespace {

using pelmora::xy2antenna;
using pelmora::xy2antennaScan;

// Results equal element by element, NaN equal to NaN.
void expectSame(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  ASSERT_EQ(a.rows(), b.rows());
  ASSERT_EQ(a.cols(), b.cols());
  for (Eigen::Index i = 0; i < a.rows(); ++i)
    for (Eigen::Index j = 0; j < a.cols(); ++j) {
      if (std::isnan(a(i, j)) && std::isnan(b(i, j))) continue;
      ASSERT_EQ(a(i, j), b(i, j)) << "position " << i << ", column " << j;
    }
}

Eigen::MatrixXd antennaTable(const std::vector<std::pair<double, double>>& at) {
  Eigen::MatrixXd ant(static_cast<Eigen::Index>(at.size()), 6);
  for (std::size_t k = 0; k < at.size(); ++k)
    ant.row(static_cast<Eigen::Index>(k)) << at[k].first, at[k].second, 1 + k % 6, 15.0 * (k % 7),
        250 + 50 * (k % 5), 10;
  return ant;
}

Eigen::MatrixXd positions(testdata::Lcg& r, int n, double x0, double x1, double y0, double y1) {
  Eigen::MatrixXd xy(n, 2);
  for (int i = 0; i < n; ++i)
    xy(i, 0) = x0 + (x1 - x0) * r.next53(), xy(i, 1) = y0 + (y1 - y0) * r.next53();
  return xy;
}

TEST(Xy2AntennaGrid, RandomAntennasAndPositionsInsideAndFarOutside) {
  testdata::Lcg r(11);
  for (int A : {16, 17, 100, 2000}) {
    SCOPED_TRACE(A);
    std::vector<std::pair<double, double>> at;
    for (int k = 0; k < A; ++k) at.push_back({50000 * r.next53(), 20000 + 30000 * r.next53()});
    const Eigen::MatrixXd ant = antennaTable(at);
    // Positions over a box four times as wide as the antennas', most of them outside.
    const Eigen::MatrixXd xy = positions(r, 20000, -100000, 150000, -80000, 150000);
    expectSame(xy2antenna(xy, ant), xy2antennaScan(xy, ant));
  }
}

TEST(Xy2AntennaGrid, TiesGoToTheLowerRowAcrossCells) {
  // A lattice 1,000 m apart listed from the top-right, twice over (the copies come later), and
  // positions on the lattice, on the middles of its sides and on the centres of its squares:
  // two, four or eight antennas at exactly the same distance.
  std::vector<std::pair<double, double>> at;
  for (int copy = 0; copy < 2; ++copy)
    for (int i = 9; i >= 0; --i)
      for (int j = 9; j >= 0; --j) at.push_back({1000.0 * i, 1000.0 * j});
  const Eigen::MatrixXd ant = antennaTable(at);
  std::vector<double> pts;
  for (int i = -2; i <= 22; ++i)
    for (int j = -2; j <= 22; ++j) pts.insert(pts.end(), {500.0 * i, 500.0 * j});
  Eigen::MatrixXd xy(static_cast<Eigen::Index>(pts.size() / 2), 2);
  for (Eigen::Index k = 0; k < xy.rows(); ++k) xy(k, 0) = pts[2 * k], xy(k, 1) = pts[2 * k + 1];
  const Eigen::MatrixXd M = xy2antenna(xy, ant);
  expectSame(M, xy2antennaScan(xy, ant));
  // (500, 500) lies between (0, 0), (0, 1000), (1000, 0) and (1000, 1000): the lowest row of
  // those four is (1000, 1000), row 89.
  for (Eigen::Index k = 0; k < xy.rows(); ++k) {
    if (xy(k, 0) == 500 && xy(k, 1) == 500) {
      EXPECT_EQ(M(k, 0), 89);
    }
  }
  for (Eigen::Index k = 0; k < M.rows(); ++k) ASSERT_LE(M(k, 0), 100) << k;
}

TEST(Xy2AntennaGrid, AntennasOnOneLineOrOnePoint) {
  testdata::Lcg r(5);
  const struct {
    const char* name;
    double dx, dy;
  } lines[] = {{"horizontal", 1, 0}, {"vertical", 0, 1}, {"one point", 0, 0}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.name);
    std::vector<std::pair<double, double>> at;
    for (int k = 0; k < 40; ++k) {
      const double t = 100000 * r.next53();
      at.push_back({5000 + l.dx * t, 7000 + l.dy * t});
    }
    const Eigen::MatrixXd ant = antennaTable(at);
    const Eigen::MatrixXd xy = positions(r, 5000, -50000, 150000, -50000, 150000);
    expectSame(xy2antenna(xy, ant), xy2antennaScan(xy, ant));
  }
}

TEST(Xy2AntennaGrid, PositionsOrAntennasWithoutFiniteCoordinates) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  testdata::Lcg r(3);
  std::vector<std::pair<double, double>> at;
  for (int k = 0; k < 30; ++k) at.push_back({10000 * r.next53(), 10000 * r.next53()});
  Eigen::MatrixXd xy = positions(r, 200, -5000, 15000, -5000, 15000);
  xy(3, 0) = nan;
  xy(4, 1) = inf;
  xy(5, 0) = -inf;
  Eigen::MatrixXd ant = antennaTable(at);
  expectSame(xy2antenna(xy, ant), xy2antennaScan(xy, ant));
  ant(7, 0) = nan;  // an antenna without a position is never the nearest
  ant(9, 1) = inf;
  expectSame(xy2antenna(xy, ant), xy2antennaScan(xy, ant));
}

TEST(Xy2AntennaGrid, FarCoordinatesKeepTheirTies) {
  // National coordinates in millimetres: the bounds of the cells must not cut off an equally
  // near antenna of a lower row.
  std::vector<std::pair<double, double>> at;
  for (int i = 7; i >= 0; --i)
    for (int j = 7; j >= 0; --j) at.push_back({1.5e8 + 1e6 * i, 4.5e8 + 1e6 * j});
  const Eigen::MatrixXd ant = antennaTable(at);
  Eigen::MatrixXd xy(15 * 15, 2);
  for (int i = 0; i < 15; ++i)
    for (int j = 0; j < 15; ++j)
      xy(i * 15 + j, 0) = 1.5e8 + 5e5 * i, xy(i * 15 + j, 1) = 4.5e8 + 5e5 * j;
  expectSame(xy2antenna(xy, ant), xy2antennaScan(xy, ant));
}

}  // namespace
