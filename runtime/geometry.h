// Planar geometry of the run-time: point in polygon, polygon area, convex hull and the
// crossing test of two segments.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace rt {

// For each query point (xq[i], yq[i]): `in` when it lies strictly inside the polygon or on its
// boundary, `on` when it lies on the boundary (an edge or a vertex). The vertex list is taken
// as closed: the last vertex is joined to the first whether or not the list repeats it. The
// inside rule is the even-odd rule. The boundary test is exact in floating point (a point is
// on an edge when the cross product of the edge and the point's offset is exactly zero and it
// lies within the edge's extent), which is exact for axis-parallel edges and for coordinates
// that are whole numbers. Edges with a NaN end are ignored.
struct InPolygon {
  std::vector<bool> in, on;
};
InPolygon inpolygon(std::span<const double> xq, std::span<const double> yq,
                    std::span<const double> xv, std::span<const double> yv);
bool inpolygon(double x, double y, std::span<const double> xv, std::span<const double> yv);

// Signed area of the polygon (closed implicitly): positive for counter-clockwise vertices,
// negative for clockwise ones. polygonArea is its absolute value, the same for either
// orientation (the run-time's polyarea).
double signedPolygonArea(std::span<const double> x, std::span<const double> y);
double polygonArea(std::span<const double> x, std::span<const double> y);

// Convex hull: 0-based positions of the hull's vertices counter-clockwise, starting at the
// lowest-x (then lowest-y) point, with the first position repeated at the end. Points on a hull
// edge between two vertices are not vertices; of coincident points the first position is used.
// Raises rt::Error when the points span no area (fewer than three points not on one line, or
// a NaN coordinate).
std::vector<std::size_t> convhull(std::span<const double> x, std::span<const double> y);

// Whether segment p1-p2 crosses segment a1-a2 at an inner point of both: the system
// p1 + t (p2 - p1) = a1 + s (a2 - a1) is solved only when its 2 x 2 matrix has full numerical
// rank (both singular values above 2 * 2^-52 * the larger one), and the segments cross when 0 < t <
// 1 and 0 < s < 1 strictly. Touching at an end, parallel and collinear segments and segments of
// zero length never cross.
bool segmentsCross(double p1x, double p1y, double p2x, double p2y, double a1x, double a1y,
                   double a2x, double a2y);

}  // namespace rt
