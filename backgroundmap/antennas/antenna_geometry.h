// Planar geometry of antennas and contours: squared distances, the antenna cell of a position
// and the convex contour around points.
#pragma once

#include <Eigen/Core>

#include "runtime/value.h"

namespace pelmora {

// Squared distances (m x n) between the rows (x, y) of xy1 (m rows) and xy2 (n rows).
Eigen::MatrixXd xy2distance(const Eigen::MatrixXd& xy1, const Eigen::MatrixXd& xy2);
rt::Value xy2distance(const rt::Value& xy1, const rt::Value& xy2);

// The antenna cell of every position (rows x, y): antenna number (the nearest antenna, the
// lowest number among equally near ones), distance ring (ceil of distance / step size, column
// 5) and sector (ceil of the bearing from the antenna, less the start bearing of column 4,
// modulo 360, over 360 / number of sectors of column 3). Positions are searched one at a time,
// so memory does not grow with positions x antennas; from 16 antennas on, through a grid of the
// antennas that visits only the cells near each position.
Eigen::MatrixXd xy2antenna(const Eigen::MatrixXd& xy, const Eigen::MatrixXd& antennadata);
// The same cells found by comparing every antenna with every position.
Eigen::MatrixXd xy2antennaScan(const Eigen::MatrixXd& xy, const Eigen::MatrixXd& antennadata);
rt::Value xy2antenna(const rt::Value& xy, const rt::Value& antennadata);

// The convex hull of the squares of half-side `maxlocerr` around the points, as a closed ring
// of rows (x, y) whose last row repeats the first. Raises the hull's error when the corners span
// no area (no points, or margin 0 with fewer than three points not on one line).
Eigen::MatrixXd getcontour(const Eigen::MatrixXd& pnt, double maxlocerr);
rt::Value getcontour(const rt::Value& pnt, const rt::Value& maxlocerr);

}  // namespace pelmora
