/*
 * Moves contours between text files with one point per line and the editor's store. Loading picks
 * a file, collects its non-empty lines with their numbers and lets readxy check them; only a fully
 * valid block reaches the store, a refused one ends in a warning that names the line. Saving turns
 * the stored points into text with writexy and writes the file before it touches the store. Both
 * end by taking the file's name as the contour name, in one undo group opened by markmod.
 */
#include "backgroundmap/contours/linedit_files.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "backgroundmap/contours/linedit_edit.h"
#include "backgroundmap/contours/linedit_panels.h"
#include "graphics/dialogs.h"
#include "runtime/files.h"
#include "runtime/textscan.h"
#include "vokutils/console_log.h"
#include "vokutils/filedialogs.h"
#include "vokutils/files.h"
#include "vokutils/getoptions.h"

namespace pelmora::contour_editor {

using gfx::Handle;
using rt::Value;

namespace {

// The comma separates numbers and is no decimal sign: "1,5 2" splits into three tokens, which
// readxy refuses.
bool separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A number as point files write it: optional sign, digits with an optional decimal point (or a
// point and digits), an optional exponent. Words such as Inf or NaN are not numbers here.
bool numberToken(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  // At least one digit is needed before or after the point: "5." and ".5" pass, "." and "-" do
  // not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp;
    if (exp == 0) return false;
  }
  // The whole token has to be used up, so "12m" fails although it starts with a number.
  return i == t.size();
}

// The tokens are views into the caller's text, which has to stay alive and unchanged while they
// are used. A run of separators counts as one, so no token is empty.
std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && separator(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !separator(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool hasLetter(std::string_view s) {
  for (char c : s)
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return false;
}

// The lines of a text file that are not empty, with their line numbers (from 1), without
// their line ends.
struct NumberedLines {
  std::vector<std::string> lines;
  std::vector<std::size_t> numbers;
};
NumberedLines numberedLines(const std::string& path) {
  NumberedLines out;
  // Binary mode leaves line ends as they are in the file, so the carriage return of a CRLF file is
  // removed by hand below.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw rt::Error("File " + path + " could not be opened for reading");
  std::string line;
  // n also counts the empty lines that are left out, so a message gives the line number a text
  // editor shows.
  for (std::size_t n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    out.lines.push_back(line);
    out.numbers.push_back(n);
  }
  return out;
}

std::string fileName(const std::string& path) {
  return rt::fileparts(path).name;
}

}  // namespace

// Accepts the file as a whole or not at all: the first bad line ends the reading with a problem
// text, and ok is set only after the last line has passed.
XyBlock readxy(const std::vector<std::string>& lines, const std::vector<std::size_t>& numbers) {
  XyBlock b;
  std::vector<double> xs, ys;
  const auto refuse = [&](std::size_t i, const std::string& why) {
    // Without a number for this line, its place in the list, counted from 1, is used.
    const std::size_t n = i < numbers.size() ? numbers[i] : i + 1;
    b.problem = "line " + std::to_string(n) + " " + why;
    return b;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = decomment_line(lines[i]);
    const std::vector<std::string_view> toks = tokens(line);
    // A line that is empty once its comment is gone is passed over without being counted as
    // skipped.
    if (toks.empty()) continue;
    bool allNumbers = true;
    for (std::string_view t : toks) allNumbers = allNumbers && numberToken(t);
    if (!allNumbers) {
      // Before the first point line, a line with a letter is a header or a note; any other
      // line that is not numbers is a broken point line.
      if (xs.empty() && hasLetter(line)) {
        ++b.skipped;
        continue;
      }
      return refuse(i, "is not two numbers: " + line);
    }
    if (toks.size() != 2)
      return refuse(i, "holds " + std::to_string(toks.size()) + " numbers, a point has two");
    const double x = rt::str2double(toks[0]);
    const double y = rt::str2double(toks[1]);
    // A token can be well formed and still not fit a double, such as 1e999.
    if (!std::isfinite(x) || !std::isfinite(y)) return refuse(i, "holds a number out of range");
    xs.push_back(x);
    ys.push_back(y);
  }
  if (xs.empty()) {
    b.problem = "no point lines";
    return b;
  }
  const std::size_t n = xs.size();
  // The matrix is stored by column: with 3 points the x values are elements 0 to 2 and the y
  // values 3 to 5.
  b.xy = Value::zeros(n, 2);
  for (std::size_t i = 0; i < n; ++i) {
    b.xy.setNumAt0(i, xs[i]);
    b.xy.setNumAt0(n + i, ys[i]);
  }
  b.ok = true;
  return b;
}

std::string xytext(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "Inf" : "-Inf");
  // The largest double has 309 digits before the point; with sign, point, six decimals and the
  // closing zero that stays well within the buffer.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The six decimals guarantee a point, which stops the removal of zeros before it reaches the
  // whole number: 100.000000 becomes "100." and then "100", 2.500000 becomes "2.5".
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative value such as -0.0000001 rounds to "-0.000000" and would otherwise be written
  // as "-0".
  if (s == "-0") s = "0";
  return s;
}

std::vector<std::string> writexy(const Value& xy) {
  std::vector<std::string> out;
  if (xy.isEmpty()) return out;
  const std::size_t n = xy.rows();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(xytext(xy.numAt0(i)) + " " + xytext(xy.numAt0(n + i)));
  return out;
}

void load_xy(const Value& C, const Value& D, Handle HWIN) {
  Value u = storeOf(HWIN);
  const double dir = C.field("DEFAULTDIR").field("STUURFILES").scalarValue();
  const std::string title = D.field("title").toString();
  const FileChoice c = getfile("txt", title, false, defaultpath(dir) + "*.txt", dir);
  // A file name of one character or less is treated as no choice.
  if (!c.chosen || c.fname.size() <= 1) return;
  const std::string full = c.pname + c.fname;
  readstr(full);  // raises for a file that cannot be opened for reading
  const NumberedLines text = numberedLines(full);
  const XyBlock b = readxy(text.lines, text.numbers);
  // A refused file leaves the store as it was, because no undo group has been opened yet.
  if (!b.ok) {
    gfx::warndlg(
        {Value("File " + full + ": geen geldige xy file (" + b.problem + ")"), Value(title)});
    return;
  }
  if (b.skipped > 0) dprintf("File %s: %d line(s) skipped", full, static_cast<double>(b.skipped));
  const std::string label = D.field("impxy").toString();
  u = markmod(u, label, 1);
  // The name joins the group quietly; the points redraw everything once.
  u = assign(u, {rt::Subscript::field("cntr"), rt::Subscript::field("name")},
             Value(fileName(c.fname)), label, false, false);
  u = assign(u, {rt::Subscript::field("cntr"), rt::Subscript::field("xy")}, b.xy, label, false,
             true);
  putStore(HWIN, u);
}

void save_xy(const Value& C, const Value& D, Handle HWIN) {
  Value u = storeOf(HWIN);
  const Value& ud = u.field("data");
  const double dir = C.field("DEFAULTDIR").field("STUURFILES").scalarValue();
  // The suggested file name comes from the name field in the window, not from the name in the
  // stored contour.
  const std::string name = firstLine(ud.field("xytitle").scalarValue());
  const FileChoice c = putfile("txt", D.field("savelxyz").toString(), false,
                               defaultpath(dir) + extensie(name, "txt"), dir);
  if (!c.chosen) return;
  const std::string full = c.pname + c.fname;
  const std::vector<std::string> lines = writexy(ud.field("cntr").field("xy"));
  // A contour without points writes an empty text. Writing comes before the store is changed, so
  // an error raised here leaves name and undo history alone.
  writestr(full, lines.empty() ? Value("") : Value::charMatrix(lines));
  const std::string label = D.field("expxyname").toString();
  // Saving can change the contour name, so it is an undoable step of its own and sets the modified
  // mark like any other change.
  u = markmod(u, label, 1);
  u = assign(u, {rt::Subscript::field("cntr"), rt::Subscript::field("name")},
             Value(fileName(c.fname)), label, false, true);
  putStore(HWIN, u);
}

}  // namespace pelmora::contour_editor
