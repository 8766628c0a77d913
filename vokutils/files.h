// File existence tests, named variables of MAT-files, delimited text files and plain text
// files read and written line by line.
//
// Implemented in vokutils/files.cpp and vokutils/textread_cmp.cpp (the text-table reader).
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value.h"

namespace pelmora {

// "file" (default): 2 when `str` is a file that can be opened for reading, else 0.
// "dir": 7 when a file can be created in the directory `str`, else 0. The test creates a file
// of its own under a unique name (never opening an existing one) and deletes it at once.
// Any other mode gives 0.
int exist_cmp(std::string_view str, std::string_view mode = "file");

// Reads the MAT-file `fname` (under any extension) and gives its variables named by the first
// `nargout` names, in the order of the names; names beyond those are ignored, and with
// `nargout` 0 the file is only read. A name the file lacks raises "Variabele %s niet aanwezig
// in file %s"; a file that cannot be read raises the reader's error.
rt::ValueList load_cmp(std::string_view fname, const std::vector<std::string>& names,
                       std::size_t nargout);
// One variable.
rt::Value load_cmp(std::string_view fname, const std::string& name);

// The columns that the formatted text reader `dataread` reads from the file `args[0]` with the
// format `args[1]` and the options that follow (name/value pairs such as "headerlines" and
// "whitespace"): max(nargout, 1) results. A name that does not exist prints "Illegal file exist
// code: %d" and raises "File not found."; the reader's errors pass unchanged.
rt::ValueList textread_cmp(const rt::ValueList& args, int nargout);

// The first `n` lines of a text file as a character matrix padded with blanks, line ends
// removed; empty lines count toward `n` but add no row. Raises "File %s could not be opened for
// reading".
rt::Value readstr(std::string_view fname, double n = std::numeric_limits<double>::infinity());

// Writes the rows of a character matrix, each without its trailing white space and followed by
// three blanks and CR LF, replacing the file's contents. Raises "File %s could not be opened for
// writing" for a name that cannot be written (nothing is written then). The file is replaced in
// one step through a temporary beside it: a write that fails part-way (a full disk, a file-size
// limit) raises "Cannot write file %s: %s" with the system's reason and keeps the old file.
void writestr(std::string_view fname, const rt::Value& str);

// 0 when "compile.log" can be opened for reading in the working directory, else 1.
int runmode();

}  // namespace pelmora
