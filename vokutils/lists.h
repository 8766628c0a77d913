// Membership with position, text stacking and aligned number text.
//
// Implemented in vokutils/lists.cpp and vokutils/validval.cpp (validval).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value.h"

namespace pelmora {

// For each element of `g` (column order): the 1-based position of the first equal element of
// `h`, or 0. One sort of each side and one merge pass; NaN never matches.
std::vector<std::size_t> is_in(std::span<const double> g, std::span<const double> h);
// The same against `h` given already sorted ascending (`H`) with the 1-based positions in `h` of
// its sorted elements (`Hindx`), so that many `g` can be tested against one sorted `h`.
std::vector<std::size_t> is_in_sorted(std::span<const double> g, std::span<const double> H,
                                      std::span<const double> Hindx);

// The run-time forms: a column with one entry per element of `g`; an empty `g` gives [].
rt::Value is_in(const rt::Value& g, const rt::Value& h);
// Four-argument form: `h` is not used, `H` and `Hindx` stand for it.
rt::Value is_in(const rt::Value& g, const rt::Value& h, const rt::Value& H, const rt::Value& Hindx);

// For each row of `g`: the number of the first equal row of `h`, or 0. An empty `g` gives [];
// otherwise different widths raise "width of first and second argument must match".
rt::Value row_is_in(const rt::Value& g, const rt::Value& h);

// Stacks texts, character matrices and cell arrays of texts into one character matrix, one row
// per line, padded with blanks; an empty text gives a blank row.
rt::Value strvscat(const rt::ValueList& parts);

// Column `n` (1-based) of `M`, or [] when `M` has fewer columns.
rt::Value column(const rt::Value& M, std::size_t n = 1);

// Puts a backslash before every backslash and underscore, for display through TeX markup.
std::string texslash(std::string_view str);
inline std::string texslash(const std::string& str) {
  return texslash(std::string_view(str));
}
inline std::string texslash(const char* str) {
  return texslash(std::string_view(str));
}
rt::Value texslash(const rt::Value& str);

// A real matrix as aligned text, one format per column, columns joined by one blank. `N`
// decimals, or -1 for automatic per column (0 for whole numbers, else 2). Negative values carry
// a trailing "-"; NaN prints "NaN", infinite values "Inf".
rt::Value real2str(const rt::Value& X, int N = -1);

// Keeps the selection of the list box `hlist` valid after its lines changed: line numbers
// beyond the last line are dropped, a single-selection list (Max 1) left without a selection
// selects its last line, and a list without lines selects nothing. Returns the value left in
// the list.
rt::Value validval(double hlist);

}  // namespace pelmora
