// The GSM antenna table `antennadata` and the antenna file it is loaded from.
//
// The table has one row per antenna (the row number is the antenna number) and six columns,
// named below. An antenna file (*.ant) is plain text without header: one antenna per line, its
// six numbers in the table's column order, separated by blanks or tabs.
#pragma once

#include <span>
#include <string>

#include "network/table_view.h"
#include "runtime/value.h"

namespace pelmora {

// Columns of the antenna table (1-based, as the table stores them).
enum AntennaColumn : std::size_t {
  ANT_X = 1,         // x of the antenna (m)
  ANT_Y = 2,         // y of the antenna (m)
  ANT_SECTORS = 3,   // number of sectors (whole number)
  ANT_START = 4,     // bearing of the start of the first sector (degrees clockwise from north)
  ANT_STEP = 5,      // width of one distance ring (m)
  ANT_MAXSTEPS = 6,  // number of rings listed and drawn (whole number)
  ANT_COLUMNS = 6
};

// Bounds of the values an antenna file may hold. They keep runaway input (a sector or ring
// count that would make the sector list and the ring drawing explode) out of the workspace.
inline constexpr double kMaxAntennaSectors = 360;
inline constexpr double kMaxAntennaSteps = 1000;

inline constexpr const char* kAntennaColumns[] = {"ANT_X",     "ANT_Y",    "ANT_SECTORS",
                                                  "ANT_START", "ANT_STEP", "ANT_MAXSTEPS"};
inline constexpr TableKind kAntennaTable{"The antenna table", kAntennaColumns};

// What is wrong with one antenna (its six values in column order), in words that go after the
// value, or nullptr when the antenna is sound: six finite numbers, the number of sectors a whole
// number from 1 to 360, a step size above 0 and a maximum number of steps a whole number from 0
// to 1000. `column` is set to the 1-based column at fault.
const char* antennaFault(const double* values, std::size_t& column);

// The antenna table as every reader of a stored table takes it: empty, or a real numeric matrix
// of six columns whose every row is a sound antenna (antennaFault). Anything else raises an
// error that begins with `what` (for example "Workspace file F: field antennadata") and names
// the antenna row and the column: "%s: antenna %d: ANT_SECTORS (0) must be a whole number from 1
// to 360". The columns are read by name (ANT_X ... ANT_MAXSTEPS).
class AntennaTableView {
 public:
  AntennaTableView(const rt::Value& table, const std::string& what);
  std::size_t rows() const { return rows_; }
  std::span<const double> col(std::size_t c) const { return view_.col(c); }
  double at(std::size_t row, std::size_t c) const { return view_.col(c)[row]; }
  const rt::Value& value() const { return view_.value(); }

 private:
  TableView view_;
  std::size_t rows_ = 0;
};

// Reads an antenna file into an antenna table (antennas x 6 doubles). Every line that is not
// blank must hold exactly six finite numbers, the number of sectors a whole number from 1 to
// 360, a step size above 0 and a maximum number of steps a whole number from 0 to 1000; the
// file must hold at least one antenna. Anything else raises an error that names the file and,
// for a bad line, its line number: "File %s, line %d: ...". Nothing is read partly: the caller
// gets the whole table or the error.
rt::Value antenna_readfile(const std::string& fname);

}  // namespace pelmora
