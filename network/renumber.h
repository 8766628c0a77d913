// Translation of free node IDs to node-table row numbers.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "runtime/value.h"

namespace pelmora {

namespace netdetail {

// Lookup of IDs in a column of IDs: the 1-based position of the first equal ID, 0 when none
// (NaN never matches). Sorted once, then searched per lookup.
class IdIndex {
 public:
  explicit IdIndex(std::span<const double> ids);
  std::size_t find(double id) const;

 private:
  std::vector<std::pair<double, std::size_t>> sorted_;
};

// True when the IDs run 1, 2, ..., n in order (an empty list counts).
bool isOneToN(std::span<const double> ids);

}  // namespace netdetail

struct Renumbered {
  rt::Value nds, lnks, origs, destis;
};

// Maps node IDs to row numbers: link columns 2 and 3, origs and destis are translated (an ID
// that no row holds becomes 0) and the node IDs become 1..n. Unchanged when the IDs already run
// 1..n or nds is empty.
Renumbered renumber(const rt::Value& nds, const rt::Value& lnks, const rt::Value& origs = {},
                    const rt::Value& destis = {});

}  // namespace pelmora
