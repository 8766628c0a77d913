// Helpers shared by the kernels of this folder: checked conversion of record columns to
// 0-based index arrays, and the parallel loop over origins. Columns of the link table are read
// through its TableView (network/table_view.h): nodeRows turns one into node rows.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "network/netconst.h"
#include "network/origin_view.h"
#include "network/spttree.h"
#include "network/table_view.h"
#include "runtime/format.h"
#include "runtime/parallel.h"
#include "runtime/value.h"

namespace pelmora::probesim_detail {

// ---- checked conversion of record columns -------------------------------------------------------

inline void requireMatrix(const rt::Value& v, const char* what) {
  if (!v.isDenseNumberLike() && !v.isSparse()) rt::raise("%s must be a numeric matrix", what);
  if (v.ndims() != 2) rt::raise("%s must be a two-dimensional matrix", what);
}

// Column k (LNKFROM or LNKTO) of a link table as 0-based node rows, each checked against the node
// count.
inline std::vector<std::int32_t> nodeRows(const TableView& links, std::size_t k,
                                          std::size_t nodes) {
  const std::span<const double> column = links.col(k);
  std::vector<std::int32_t> out(column.size());
  for (std::size_t i = 0; i < column.size(); ++i) {
    const double x = column[i];
    if (!(x >= 1 && x <= static_cast<double>(nodes)) || x != std::floor(x))
      rt::raise("Link row %d refers to node %g, which is not in the node table", i + 1, x);
    out[i] = static_cast<std::int32_t>(x) - 1;
  }
  return out;
}

// A list of node rows (origins, destinations, a pivot) as 0-based rows, checked.
inline std::vector<std::int32_t> nodeList(const rt::Value& v, std::size_t nodes, const char* what) {
  std::vector<std::int32_t> out(v.numel());
  for (std::size_t i = 0; i < out.size(); ++i) {
    double x = v.numAt0(i);
    if (!(x >= 1 && x <= static_cast<double>(nodes)) || x != std::floor(x))
      rt::raise("%s %g is not a node of the network", what, x);
    out[i] = static_cast<std::int32_t>(x) - 1;
  }
  return out;
}

// An L x O matrix of link rows (a link order), as 0-based rows, checked.
inline std::vector<std::int32_t> linkOrder(const rt::Value& v, std::size_t L, std::size_t O,
                                           const char* what) {
  requireMatrix(v, what);
  if (v.rows() != L || v.cols() < O)
    rt::raise("%s must have one row per link and one column per origin", what);
  std::vector<std::int32_t> out(L * O);
  // The stored classes (uint16, uint32, double) are read from their buffers directly.
  auto convert = [&](auto* d) {
    for (std::size_t i = 0; i < L * O; ++i) {
      const auto x = d[i];
      if (!(x >= 1 && static_cast<double>(x) <= static_cast<double>(L)) ||
          static_cast<double>(x) != std::floor(static_cast<double>(x)))
        rt::raise("%s holds %g, which is not a link of the network", what, static_cast<double>(x));
      out[i] = static_cast<std::int32_t>(x) - 1;
    }
  };
  switch (v.classId()) {
    case rt::ClassId::UInt16:
      convert(v.data<std::uint16_t>());
      break;
    case rt::ClassId::UInt32:
      convert(v.data<std::uint32_t>());
      break;
    case rt::ClassId::Double:
      convert(v.data<double>());
      break;
    default: {
      const std::vector<double> d = v.toDoubles();
      convert(d.data());
    }
  }
  return out;
}

// An origin table (rows per link, a column per origin) as the views read it in place: a uint16,
// uint32 or double matrix shared as stored, any other class (or sparse storage) converted to
// doubles once.
inline rt::Value storedOriginTable(const rt::Value& v) {
  const rt::ClassId c = v.classId();
  const bool stored = !v.isSparse() && (c == rt::ClassId::UInt16 || c == rt::ClassId::UInt32 ||
                                        c == rt::ClassId::Double);
  return stored ? v : v.as(rt::ClassId::Double);
}

// An L x O link order checked as linkOrder checks it (shape, every entry of the first O columns
// a link row), kept in place for an OriginTableView: its entries are 1-based link rows.
inline rt::Value checkedLinkOrder(const rt::Value& v, std::size_t L, std::size_t O,
                                  const char* what) {
  requireMatrix(v, what);
  if (v.rows() != L || v.cols() < O)
    rt::raise("%s must have one row per link and one column per origin", what);
  rt::Value table = storedOriginTable(v);
  OriginTableView(table, L, what).visit([&](const auto* d) {
    for (std::size_t i = 0; i < L * O; ++i) {
      const double x = static_cast<double>(d[i]);
      if (!(x >= 1 && x <= static_cast<double>(L)) || x != std::floor(x))
        rt::raise("%s holds %g, which is not a link of the network", what, x);
    }
  });
  return table;
}

// An L x O matrix of factors or weights checked for its shape, kept in place for an
// OriginTableView.
inline rt::Value checkedFactors(const rt::Value& v, std::size_t rows, std::size_t cols,
                                const char* what) {
  requireMatrix(v, what);
  if (v.rows() != rows || v.cols() != cols) rt::raise("%s has the wrong size", what);
  return storedOriginTable(v);
}

// An L x O double matrix, checked for its shape and copied out when not a plain double.
inline rt::Value doubleMatrix(const rt::Value& v, std::size_t rows, std::size_t cols,
                              const char* what) {
  requireMatrix(v, what);
  if (v.rows() != rows || v.cols() != cols) rt::raise("%s has the wrong size", what);
  return v.isDouble() ? v : v.as(rt::ClassId::Double);
}

// Runs fn(o) for every origin column, in parallel (rt::parallelFor); every origin writes only its
// own column.
template <class Fn>
void forEachOrigin(std::size_t O, Fn fn) {
  rt::parallelFor(O, 1, [&](std::size_t o, std::size_t) { fn(o); });
}

}  // namespace pelmora::probesim_detail
