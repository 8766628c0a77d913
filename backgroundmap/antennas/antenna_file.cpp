#include "backgroundmap/antennas/antenna_file.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "runtime/errors.h"
#include "runtime/textscan.h"

namespace pelmora {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The words of a line, separated by blanks and tabs.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool whole(double v) {
  return v == std::floor(v);
}

// A table that cannot be viewed as six columns of numbers, refused before the view is made.
const rt::Value& checkedShape(const rt::Value& table, const std::string& what) {
  if (table.isEmpty() && !table.isStruct() && !table.isCell()) return table;
  if (!(table.isNumeric() || table.isLogical()) || table.isSparse() || table.ndims() != 2)
    rt::raise("%s must be a numeric table with one row per antenna", what);
  if (table.cols() != ANT_COLUMNS)
    rt::raise("%s has %d columns where an antenna needs six", what,
              static_cast<double>(table.cols()));
  return table;
}

}  // namespace

const char* antennaFault(const double* v, std::size_t& column) {
  for (std::size_t c = 0; c < ANT_COLUMNS; ++c)
    if (!std::isfinite(v[c])) {
      column = c + 1;
      return "is not a finite number";
    }
  const double sectors = v[ANT_SECTORS - 1], step = v[ANT_STEP - 1], maxsteps = v[ANT_MAXSTEPS - 1];
  if (!whole(sectors) || sectors < 1 || sectors > kMaxAntennaSectors) {
    column = ANT_SECTORS;
    return "must be a whole number from 1 to 360";
  }
  if (!(step > 0)) {
    column = ANT_STEP;
    return "must be above 0";
  }
  if (!whole(maxsteps) || maxsteps < 0 || maxsteps > kMaxAntennaSteps) {
    column = ANT_MAXSTEPS;
    return "must be a whole number from 0 to 1000";
  }
  return nullptr;
}

AntennaTableView::AntennaTableView(const rt::Value& table, const std::string& what)
    : view_(checkedShape(table, what).isEmpty() ? rt::Value::zeros(0, ANT_COLUMNS) : table,
            kAntennaTable) {
  rows_ = view_.rows();
  const double* d = view_.value().data<double>();
  double row[ANT_COLUMNS];
  for (std::size_t r = 0; r < rows_; ++r) {
    for (std::size_t c = 0; c < ANT_COLUMNS; ++c) row[c] = d[c * rows_ + r];
    std::size_t column = 0;
    if (const char* fault = antennaFault(row, column))
      rt::raise("%s: antenna %d: %s (%g) %s", what, static_cast<double>(r + 1),
                std::string(kAntennaColumns[column - 1]), row[column - 1], std::string(fault));
  }
}

rt::Value antenna_readfile(const std::string& fname) {
  std::string text = rt::readFile(fname);
  // A byte-order mark that an editor put in front of the first line is not part of the data.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  const std::vector<std::string> lines = rt::splitLines(text);

  std::vector<double> values;  // row by row
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::vector<std::string_view> w = words(lines[n]);
    if (w.empty()) continue;
    const double lineno = static_cast<double>(n + 1);
    if (w.size() != ANT_COLUMNS)
      rt::raise("File %s, line %d: %d numbers where an antenna needs six", fname, lineno,
                static_cast<double>(w.size()));
    double v[ANT_COLUMNS];
    for (std::size_t c = 0; c < ANT_COLUMNS; ++c) {
      v[c] = rt::str2double(w[c]);
      if (!std::isfinite(v[c]))
        rt::raise("File %s, line %d: column %d (%s) is not a finite number", fname, lineno,
                  static_cast<double>(c + 1), std::string(w[c]));
    }
    const double sectors = v[ANT_SECTORS - 1], step = v[ANT_STEP - 1],
                 maxsteps = v[ANT_MAXSTEPS - 1];
    if (!whole(sectors) || sectors < 1 || sectors > kMaxAntennaSectors)
      rt::raise("File %s, line %d: the number of sectors (%s) must be a whole number from 1 to %d",
                fname, lineno, std::string(w[ANT_SECTORS - 1]), kMaxAntennaSectors);
    if (!(step > 0))
      rt::raise("File %s, line %d: the step size (%s) must be above 0", fname, lineno,
                std::string(w[ANT_STEP - 1]));
    if (!whole(maxsteps) || maxsteps < 0 || maxsteps > kMaxAntennaSteps)
      rt::raise(
          "File %s, line %d: the maximum number of steps (%s) must be a whole number from 0 to %d",
          fname, lineno, std::string(w[ANT_MAXSTEPS - 1]), kMaxAntennaSteps);
    values.insert(values.end(), v, v + ANT_COLUMNS);
  }
  if (values.empty()) rt::raise("File %s holds no antenna locations", fname);

  const std::size_t rows = values.size() / ANT_COLUMNS;
  rt::Value table = rt::Value::zeros(rows, ANT_COLUMNS);
  double* d = table.mutableData<double>();
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < ANT_COLUMNS; ++c) d[c * rows + r] = values[r * ANT_COLUMNS + c];
  return table;
}

}  // namespace pelmora
