// The GSM antenna table `antennadata` and the antenna file it is loaded from.
//
// The table has one row per antenna (the row number is the antenna number) and six columns,
// named below. An antenna file (*.ant) is plain text without header: one antenna per line, its
// six numbers in the table's column order, separated by blanks or tabs.
#pragma once

#include <string>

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

// Reads an antenna file into an antenna table (antennas x 6 doubles). Every line that is not
// blank must hold exactly six finite numbers, the number of sectors a whole number from 1 to
// 360, a step size above 0 and a maximum number of steps a whole number from 0 to 1000; the
// file must hold at least one antenna. Anything else raises an error that names the file and,
// for a bad line, its line number: "File %s, line %d: ...". Nothing is read partly: the caller
// gets the whole table or the error.
rt::Value antenna_readfile(const std::string& fname);

}  // namespace pelmora
