// The map benchmarks' network: a side x side grid of nodes 100 m apart, numbered row by row, and
// its first `links` links both ways between neighbours (east, then north, node by node).
//
//   const rt::Value nds = testdata::gridNodes(160);         // n x 3: ID, x, y
//   const auto ends = testdata::gridLinkEnds(160, 100000);  // (from ID, to ID) per link
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "runtime/value.h"

namespace testdata {

inline rt::Value gridNodes(int side) {
  const std::size_t n = std::size_t(side) * side;
  std::vector<double> nd(3 * n);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const std::size_t r = std::size_t(j) * side + i;
      nd[r] = double(r + 1);
      nd[n + r] = 100.0 * i;
      nd[2 * n + r] = 100.0 * j;
    }
  return rt::Value::matrix(n, 3, nd);
}

inline std::vector<std::pair<double, double>> gridLinkEnds(int side, std::size_t links) {
  std::vector<std::pair<double, double>> ends;
  for (int j = 0; j < side && ends.size() < links; ++j)
    for (int i = 0; i < side && ends.size() < links; ++i) {
      const double a = double(j * side + i + 1);
      if (i + 1 < side) ends.insert(ends.end(), {{a, a + 1}, {a + 1, a}});
      if (j + 1 < side) ends.insert(ends.end(), {{a, a + side}, {a + side, a}});
    }
  ends.resize(links);
  return ends;
}

}  // namespace testdata
