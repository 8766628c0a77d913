// A checked view of a stored table: its rows and its columns by name.
//
//   const TableView links(lnks, kLinkTable);           // lnks: a numeric matrix
//   std::span<const double> len = links.col(LNKLEN);   // raises when the table is too narrow
//   for (std::size_t l = 0; l < links.rows(); ++l) total += len[l];
//
// The view holds the table as doubles (converted once when it is stored as another class) and
// gives every column as a span over that buffer. A column the table is too narrow to hold
// raises an error that names the table and the column: "The link table has 3 columns, so no
// column LNKLEN (4)". A loop over many rows takes each column's span once, before the loop.
//
// The view is where a table is read from the workspace: a kind whose values a reader relies on
// (finite coordinates, known node IDs) names its check in `TableKind::check`, and every view of
// that kind runs it once when it is made.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "network/netconst.h"
#include "runtime/format.h"
#include "runtime/value.h"

namespace pelmora {

class TableView;

// A stored table's name in messages and the names of its columns, in order; `check`, when set,
// raises for values its readers must not be given (it runs once per view).
struct TableKind {
  const char* name;
  std::span<const char* const> columns;
  void (*check)(const TableView&) = nullptr;
};

inline constexpr const char* kLinkColumns[] = {"LNKID",   "LNKFROM", "LNKTO",   "LNKLEN",
                                               "LNKLOOP", "LNKTYPE", "LNKTIME", "LNKCAP",
                                               "LNKKIND", "LNKLANE", "LNKCAT"};
inline constexpr const char* kNodeColumns[] = {"NDSID", "NDSX", "NDSY"};
inline constexpr const char* kSpeedflowColumns[] = {"SFCLASS", "SFRATIO", "SFSPEED"};
inline constexpr const char* kRoutingColumns[] = {"LNKID", "LNKFROM", "LNKTO", "RTECOST"};
inline constexpr TableKind kLinkTable{"The link table", kLinkColumns};
inline constexpr TableKind kNodeTable{"The node table", kNodeColumns};
inline constexpr TableKind kSpeedflowTable{"The speed-flow table", kSpeedflowColumns};
inline constexpr TableKind kRoutingTable{"The routing table", kRoutingColumns};

class TableView {
 public:
  TableView(const rt::Value& table, const TableKind& kind)
      : data_(table.isDouble() && !table.isSparse() ? table : table.as(rt::ClassId::Double)),
        kind_(kind) {
    if (kind_.check) kind_.check(*this);
  }
  std::size_t rows() const { return data_.rows(); }
  std::size_t cols() const { return data_.cols(); }
  // Whether the table is wide enough to hold column c, for readers that pass over a narrow table.
  bool has(std::size_t c) const { return c >= 1 && c <= data_.cols(); }
  // Column c (1-based, by its name).
  std::span<const double> col(std::size_t c) const {
    if (c < 1 || c > data_.cols()) {
      const std::string column = c >= 1 && c <= kind_.columns.size()
                                     ? std::string(kind_.columns[c - 1])
                                     : "number " + std::to_string(c);
      rt::raise("%s has %d columns, so no column %s (%d)", kind_.name,
                static_cast<double>(data_.cols()), column, static_cast<double>(c));
    }
    return {data_.data<double>() + colStart(c, data_.rows()), data_.rows()};
  }
  // Column c, or no rows when the table is too narrow: for readers that then show nothing.
  std::span<const double> colOrNone(std::size_t c) const {
    return has(c) ? col(c) : std::span<const double>();
  }
  const rt::Value& value() const { return data_; }
  const TableKind& kind() const { return kind_; }

 private:
  rt::Value data_;
  TableKind kind_;
};

// Column c (1-based) of a numeric matrix copied into a vector of its own, empty when the matrix
// is empty or narrower: for the few places that keep a column (a trip's report positions, a
// patch's corners) or pass it on as a list. Stored tables are read through a TableView.
std::vector<double> columnOf(const rt::Value& m, std::size_t c);

}  // namespace pelmora
