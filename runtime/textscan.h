// Text to numbers and formatted text files: the repeated formatted scan (sscanf), the
// parse of one decimal number (str2double), the column reader of formatted text files
// (dataread/textread) and line-by-line reading and writing of text files.
//
// Text is never evaluated: numbers are read by a plain decimal-number parser.
#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/value.h"

namespace rt {

// ---- formatted scan ----------------------------------------------------------------------------

// The run-time's sscanf: the format is applied again and again from its start while the text
// lasts; white space in the format skips any white space; %d %i %u read whole numbers, %f %e
// %g decimal numbers (with Inf and NaN), %s a word (white space ends it), %c one character;
// '*' suppresses a conversion, a width limits it. Reading stops at the first character that
// cannot continue: "3 4" with "%d" gives [3; 4], "2003abc" gives 2003. The result is a double
// column (characters as their codes; a whole number with more digits than a double holds
// gives an infinity, as a decimal number does), or a char row when only %s/%c conversions produced
// values ("my file.txt" with "%s" gives "myfile.txt"); nothing read gives the 0x0 empty.
Value sscanf(std::string_view text, std::string_view format);
// The numbers of a scan with a numeric format, as a list.
std::vector<double> scanNumbers(std::string_view text, std::string_view format = "%f");

// One decimal number with optional white space around it (sign, digits, point, exponent,
// Inf, NaN); NaN when the text is anything else.
double str2double(std::string_view text);
// Value form: a text gives a scalar; a cell array one number per cell (NaN for non-texts);
// anything else NaN.
Value str2double(const Value& v);
// Plain C++ texts (literals, std::string) take the text form.
template <class S>
requires std::is_convertible_v<const S&, std::string_view>
double str2double(const S& s) {
  return str2double(std::string_view(s));
}

// ---- formatted text files ----------------------------------------------------------------------

struct TextReadOptions {
  std::size_t headerlines = 0;
  // Characters that separate fields; repeated ones count as one. Escape notation is
  // understood ("\t", "\b", "\n", "\\"). A set holding a backspace (the "space" set "\b\t")
  // makes blanks separators too.
  std::string whitespace = " \\b\\t";
  // Characters that end a field each (not collapsed: two in a row leave an empty field).
  std::string delimiter;
  double emptyvalue = std::numeric_limits<double>::quiet_NaN();
};

// Reads a formatted text file into columns: one result per conversion that is not
// suppressed, in format order; %d %u %f %n give a double column, %s a cell column of texts,
// %c a char matrix with one row per line. Conversions: %d %u %f %n %s %c, each optionally
// with '*' (read and dropped) and a width; other text in the format must appear in the line.
// Each non-empty line after the header lines is one record. A line with too few fields, a
// field that is not a number where one is expected (also a %d or %u with more digits than a
// double holds) and a line with more fields than the format reads raise errors naming the file
// and the line. A UTF-8 byte-order mark at the start of the text is skipped (so by the line
// readers below).
ValueList textread(const std::string& fileName, std::string_view format,
                   const TextReadOptions& options = {});
// The same over text in memory; name is used in error messages.
ValueList textreadString(std::string_view content, std::string_view format,
                         const TextReadOptions& options, std::string_view name);
// Run-time calling forms: dataread("file", name, format, option, value, ...) and
// textread(name, format, option, value, ...); options "headerlines", "whitespace",
// "delimiter", "emptyvalue" (names without regard to case). Returns max(nargout, 1) results;
// asking more than the format gives raises.
ValueList dataread(const ValueList& args, int nargout);
ValueList textread(const ValueList& args, int nargout);
// Reads option name/value pairs.
TextReadOptions textReadOptions(const ValueList& args, std::size_t first);

// ---- text files line by line -------------------------------------------------------------------

// The whole file as bytes; raises "File %s could not be opened for reading".
std::string readFile(const std::string& fileName);
// Splits text into lines at "\n", "\r\n" or a lone "\r"; a last line without line end counts,
// an empty text has no lines.
std::vector<std::string> splitLines(std::string_view text, bool keepLineEnds = false);
// The first maxLines lines of a file (all by default), without line ends.
std::vector<std::string> readLines(const std::string& fileName,
                                   std::size_t maxLines = static_cast<std::size_t>(-1));
// Number of lines of a file (numlines).
std::size_t countLines(const std::string& fileName);
// Writes each line followed by lineEnd (CR LF by default), replacing the file's contents
// atomically (runtime/files.h atomicReplace: a failed write leaves the file as it was); raises
// "File %s could not be opened for writing" when no file can be made there and "Cannot write
// file %s: <reason>" when a write fails.
void writeLines(const std::string& fileName, const std::vector<std::string>& lines,
                std::string_view lineEnd = "\r\n");

// Sequential reading of a text file (fgetl / fgets).
class LineReader {
 public:
  // Raises "File %s could not be opened for reading".
  explicit LineReader(const std::string& fileName);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  // The next line without its line end (fgetl); nothing at the end of the file.
  std::optional<std::string> getLine();
  // The next line with its line end as it stands in the file (fgets).
  std::optional<std::string> getLineWithEnd();

 private:
  std::optional<std::string> next(bool keepEnd);
  std::FILE* f_ = nullptr;
};

}  // namespace rt
