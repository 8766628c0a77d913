// Contour point files: plain text, one point per line, x and y separated by blanks, tabs or
// commas. The contour editor imports the points of the edited contour from such a file and
// exports them to one; both are one undo group and name the contour after the file.
//
// Reading: everything from the first "%" outside single quotes is a comment; empty lines are
// ignored. A line whose every token is a number (decimal or exponent form) is a point line; a
// line holding a letter before the first point line (a header of column titles, a note) is
// skipped and counted. Every later line must be a point line, every point line must hold exactly
// two finite numbers, and there must be at least one: otherwise the whole file is refused, with
// the line and the reason, and nothing changes.
//
// Writing: one line "x y" per point in fixed notation with up to six decimals, trailing zeros
// trimmed and never an exponent, so that a file written here reads back to the same points.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora::contour_editor {

// The points of the lines of a point file.
struct XyBlock {
  bool ok = false;          // false: not a valid point file
  rt::Value xy;             // N x 2 when ok
  std::size_t skipped = 0;  // non-empty lines skipped for their letters
  std::string problem;      // when not ok: "line 3 holds 3 numbers, a point has two"
};
// `numbers` gives the file's line number of each line (1, 2, ... when not given).
XyBlock readxy(const std::vector<std::string>& lines, const std::vector<std::size_t>& numbers = {});

// The lines of a point file for the points xy (N x 2); none for no points.
std::vector<std::string> writexy(const rt::Value& xy);
// One coordinate as the point files write it.
std::string xytext(double v);

// Toolbar callbacks (C: editor constants, D: editor texts, HWIN: the editor window).
void load_xy(const rt::Value& C, const rt::Value& D, gfx::Handle HWIN);
void save_xy(const rt::Value& C, const rt::Value& D, gfx::Handle HWIN);

}  // namespace pelmora::contour_editor
