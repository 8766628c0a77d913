// MAT-files (version 5) of named variables: the format every stored record of the system uses.
//
// Saving writes a compressed version-5 file through a temporary file beside the target that
// replaces the target only once it is complete, so a failed save never leaves a half-written
// file. Reading treats a file as untrusted input: its layout, classes, ranks and sizes are
// checked before use, and a missing, foreign, truncated or damaged file raises rt::Error without
// returning anything.
//
// Every class of Value except function references round-trips exactly: double, single, logical,
// char (16-bit units, char matrices), the integer classes, cell and struct arrays (field order
// kept), sparse double and sparse logical, empties with their sizes and N-d arrays, nested to
// any depth.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/value.h"

namespace rt {

using NamedValues = std::vector<std::pair<std::string, Value>>;

// Writes the variables, in the order given, into a compressed version-5 MAT-file. Names must be
// valid variable names and distinct. Raises rt::Error (and leaves an existing file at `path`
// untouched) when a value cannot be stored (function references) or the file cannot be written.
void saveMat(const std::string& path, const NamedValues& vars);

// All variables of the file, in file order.
NamedValues loadMat(const std::string& path);
// The variables of the file whose names are in `names`, in file order. A name the file does not
// hold is simply absent from the result. Of the other variables only the start is read (to learn
// the name) and the rest is stepped over by the size each states, so a small variable is read
// from beside a large one without the cost of the large one; the whole file is still checked
// for truncation.
NamedValues loadMat(const std::string& path, const std::vector<std::string>& names);
// The names of the variables of the file, in file order.
std::vector<std::string> listMat(const std::string& path);
// All variables of the file as the fields of a 1x1 struct, in file order.
Value loadMatRecord(const std::string& path);

}  // namespace rt
