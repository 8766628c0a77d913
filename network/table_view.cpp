/*
 * Copies one matrix column out as doubles, straight from dense double storage and by conversion
 * for sparse or other classes.
 */
#include "network/table_view.h"

namespace pelmora {

std::vector<double> columnOf(const rt::Value& m, std::size_t c) {
  if (m.isEmpty() || c < 1 || c > m.cols() || !(m.isNumeric() || m.isDenseNumberLike())) return {};
  const std::size_t rows = m.rows(), start = colStart(c, rows);
  if (m.isDouble() && !m.isSparse()) {
    const double* d = m.data<double>() + start;
    return {d, d + rows};
  }
  // The whole matrix is expanded first so that start is a valid offset; the cost grows with all
  // columns.
  if (m.isSparse()) {
    const std::vector<double> all = m.toDoubles();
    return {all.begin() + static_cast<std::ptrdiff_t>(start),
            all.begin() + static_cast<std::ptrdiff_t>(start + rows)};
  }
  std::vector<double> out(rows);
  for (std::size_t r = 0; r < rows; ++r) out[r] = m.numAt0(start + r);
  return out;
}

}  // namespace pelmora
