/*
 * Checks the antenna geometry on small inputs whose results can be worked out by hand: squared
 * distances, the assignment of positions to antennas, and the closed outline around a set of
 * points. The assignment returns one row per position, holding the antenna's row number counted
 * from 1, the distance ring and the sector. Two small helpers build the input matrices, and some
 * checks use the overloads that take and return runtime values.
 */
#include "backgroundmap/antennas/antenna_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pelmora::getcontour;
using pelmora::xy2antenna;
using pelmora::xy2distance;

Eigen::MatrixXd rows(std::initializer_list<std::initializer_list<double>> r) {
  return rt::Value::matrix(r).toEigen();
}

// One antenna at the origin: sectors, start bearing, step size, maximum steps.
Eigen::MatrixXd antenna(double sectors, double start, double step = 500, double maxSteps = 3) {
  return rows({{0, 0, sectors, start, step, maxSteps}});
}

// Rows follow the first list and columns the second: (3, 4) to (6, 8) gives 9 + 16 = 25. An empty
// list keeps the other dimension, so the results are 0 x 1 and 2 x 0.
TEST(Xy2Distance, SquaredDistancesAndEmptyLists) {
  const Eigen::MatrixXd d = xy2distance(rows({{0, 0}, {3, 4}}), rows({{0, 0}, {6, 8}, {3, 0}}));
  EXPECT_EQ(d, rows({{0, 100, 9}, {25, 25, 16}}));
  EXPECT_EQ(xy2distance(Eigen::MatrixXd(0, 2), rows({{1, 1}})).rows(), 0);
  EXPECT_EQ(xy2distance(Eigen::MatrixXd(0, 2), rows({{1, 1}})).cols(), 1);
  const rt::Value v = xy2distance(rt::Value::matrix({{1, 2}, {3, 4}}), rt::Value());
  EXPECT_EQ(v.dims(), rt::Dims(2, 0));
}

// Bearings run clockwise from north, and a bearing on a boundary belongs to the sector before it:
// with four sectors from 0, east (90) is still sector 1. North with three sectors from 30 lies 330
// degrees past the start; 330 / 120 = 2.75, rounded up to 3.
TEST(Xy2Antenna, SectorsByBearing) {
  struct Case {
    const char* what;
    double x, y, sectors, start, sector;
  };
  const Case cases[] = {
      {"north", 0, 100, 4, 0, 0},        {"north-east", 100, 100, 4, 0, 1},
      {"east", 100, 0, 4, 0, 1},         {"south", 0, -100, 4, 0, 2},
      {"west", -100, 0, 4, 0, 3},        {"north, 3 sectors from 30", 0, 100, 3, 30, 3},
      {"on the antenna", 0, 0, 4, 0, 1},
  };
  for (const Case& c : cases) {
    const Eigen::MatrixXd M = xy2antenna(rows({{c.x, c.y}}), antenna(c.sectors, c.start));
    EXPECT_EQ(M(0, 0), 1) << c.what;
    EXPECT_EQ(M(0, 2), c.sector) << c.what;
  }
}

// The ring is the distance divided by the step, rounded up: 500 / 500 gives 1, 500.1 gives 2, and
// 10000 gives 20 although the antenna has only 3 steps. On the antenna itself it is 0.
TEST(Xy2Antenna, DistanceRingsIgnoreTheMaximum) {
  const Eigen::MatrixXd M =
      xy2antenna(rows({{500, 0}, {500.1, 0}, {10000, 0}, {0, 0}}), antenna(4, 0, 500, 3));
  EXPECT_EQ(M.col(1), Eigen::Vector4d(1, 2, 20, 0));
}

TEST(Xy2Antenna, NearestAntennaWithTheLowerNumberOnTies) {
  const Eigen::MatrixXd ant =
      rows({{1000, 0, 4, 0, 500, 3}, {-1000, 0, 4, 0, 500, 3}, {-1000, 2000, 4, 0, 500, 3}});
  // The first position is equally far from antennas 1 and 2, the second is 1000 from both 2 and 3;
  // the lower row wins each time.
  const Eigen::MatrixXd M =
      xy2antenna(rows({{0, -500}, {-1000, 1000}, {-1000, 1900}, {900, 0}}), ant);
  EXPECT_EQ(M.col(0), Eigen::Vector4d(1, 2, 3, 1));
  // An empty antenna table and one with fewer than six columns are both errors.
  EXPECT_THROW(xy2antenna(rows({{0, 0}}), Eigen::MatrixXd(0, 6)), rt::Error);
  EXPECT_THROW(xy2antenna(rows({{0, 0}}), rows({{0, 0, 4, 0}})), rt::Error);
}

TEST(Xy2Antenna, ManyPositionsRunInBoundedMemory) {
  // 500000 positions against 2000 antennas would need 8 GB as full distance matrices.
  const Eigen::Index P = 500000, A = 2000;
  Eigen::MatrixXd ant(A, 6), xy(P, 2);
  for (Eigen::Index j = 0; j < A; ++j) ant.row(j) << 1000.0 * j, 0, 3, 0, 500, 10;
  for (Eigen::Index i = 0; i < P; ++i) xy.row(i) << 4.0 * i, 100;
  const Eigen::MatrixXd M = xy2antenna(xy, ant);
  ASSERT_EQ(M.rows(), P);
  EXPECT_EQ(M(0, 0), 1);
  EXPECT_EQ(M(P - 1, 0), 2000);  // x = 1999996, nearest antenna 1999000
  // Antenna 2 stands at x = 1000 too, 100 away in y.
  EXPECT_EQ(M(250, 0), 2);       // x = 1000
}

// A single point with a margin of 10 becomes a square whose corners lie 10 away in both x and y.
// The first corner is repeated at the end to close the outline, hence five rows, and four for the
// triangle.
TEST(GetContour, SquareTriangleAndDegenerateInput) {
  const Eigen::MatrixXd sq = getcontour(rows({{5, 7}}), 10);
  ASSERT_EQ(sq.rows(), 5);
  EXPECT_EQ(sq.row(0), sq.row(4));
  for (Eigen::Index k = 0; k < 4; ++k) {
    EXPECT_EQ(std::abs(sq(k, 0) - 5), 10);
    EXPECT_EQ(std::abs(sq(k, 1) - 7), 10);
  }
  const Eigen::MatrixXd tri = getcontour(rows({{0, 0}, {4, 0}, {0, 3}}), 0);
  ASSERT_EQ(tri.rows(), 4);
  EXPECT_EQ(tri.row(0), tri.row(3));
  // Points on one line enclose no area when the margin is 0, so there is no outline to return.
  EXPECT_THROW(getcontour(rows({{0, 0}, {1, 1}, {2, 2}}), 0), rt::Error);
  EXPECT_THROW(getcontour(Eigen::MatrixXd(0, 2), 10), rt::Error);
  const rt::Value v = getcontour(rt::Value::matrix({{0, 0}, {1000, 0}}), rt::Value(2000));
  EXPECT_EQ(v.cols(), 2u);
}

}  // namespace
