// The national-size assigned grid of the benchmarks (assignedkit::nationalGrid: 100 x 100 road
// nodes 500 m apart, 500 zones, 40,600 links); in the smoke pass (bench/smoke.h) a 20 x 20 grid
// with 30 zones and about 400 detected trips, built once per process either way.
#pragma once

#include "bench/smoke.h"
#include "testdata/assigned_national.h"

namespace benchsmoke {

inline const rt::Value& nationalGrid() {
  if (!on()) return assignedkit::nationalGrid();
  static const rt::Value small = assignedkit::generatedGrid(20, 30, 500, 400);
  return small;
}

}  // namespace benchsmoke
