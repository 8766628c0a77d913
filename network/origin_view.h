// A typed in-place view of an origin-based table of the network record (one row per link, one
// column per origin: `ue_Origfactors`, `FWlinks`, `BWlinks`), stored as uint16, uint32 or double.
//
//   const OriginTableView bw(net.field("BWlinks"), L, "BWlinks");
//   bw.linkOrder(k, order);   // column k (0-based) as 0-based link rows, checked
//   const OriginTableView f(net.field("ue_Origfactors"), L, "The origin factors");
//   f.column(k, factor);      // column k as doubles
//   f.visit([&](const auto* d) { ... d[k * L + l] ... });   // the stored buffer itself
//
// The view keeps the table's buffer (shared, never copied; a table of another class or sparse is
// converted to doubles once) and converts one column at a time,
// so that the kernels over all origins hold no second copy of the whole table.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/value.h"

namespace pelmora {

class OriginTableView {
 public:
  // The table must be a dense two-dimensional matrix of uint16, uint32 or double with `rows`
  // rows (an empty table has no origins).
  OriginTableView(const rt::Value& table, std::size_t rows, const char* what)
      : table_(table), rows_(rows), what_(what) {
    if (table.isEmpty()) return;
    if (!table.isNumeric() || table.ndims() != 2) rt::raise("%s must be a numeric matrix", what);
    // Other classes (and sparse storage) are converted once.
    if (table.isSparse() ||
        (table.classId() != rt::ClassId::UInt16 && table.classId() != rt::ClassId::UInt32 &&
         table.classId() != rt::ClassId::Double))
      table_ = table.as(rt::ClassId::Double);
    if (table.rows() != rows) rt::raise("%s must have one row per link (%d)", what, rows);
    cols_ = table.cols();
  }

  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_; }
  rt::ClassId classId() const { return table_.classId(); }

  // Calls f with the stored buffer (const uint16_t*, const uint32_t* or const double*),
  // column-major.
  template <class F>
  decltype(auto) visit(F&& f) const {
    switch (table_.classId()) {
      case rt::ClassId::UInt16:
        return f(table_.data<std::uint16_t>());
      case rt::ClassId::UInt32:
        return f(table_.data<std::uint32_t>());
      default:
        return f(table_.data<double>());
    }
  }

  // Column k (0-based) as doubles.
  void column(std::size_t k, std::vector<double>& out) const {
    out.resize(rows_);
    visit([&](const auto* d) {
      const auto* c = d + k * rows_;
      for (std::size_t i = 0; i < rows_; ++i) out[i] = static_cast<double>(c[i]);
    });
  }

  // Column k (0-based) of a link order as 0-based link rows; raises for an entry that is no
  // link row.
  void linkOrder(std::size_t k, std::vector<std::int32_t>& out) const {
    out.resize(rows_);
    visit([&](const auto* d) {
      const auto* c = d + k * rows_;
      for (std::size_t i = 0; i < rows_; ++i) {
        const double x = static_cast<double>(c[i]);
        if (!(x >= 1 && x <= static_cast<double>(rows_)) || x != std::floor(x))
          rt::raise("%s holds %g, which is not a link of the network", what_, x);
        out[i] = static_cast<std::int32_t>(x) - 1;
      }
    });
  }

 private:
  rt::Value table_;  // shares the stored buffer
  std::size_t rows_ = 0, cols_ = 0;
  const char* what_;
};

}  // namespace pelmora
