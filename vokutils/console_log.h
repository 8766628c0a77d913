// Console lines, formatted errors and the run log `DUMPSTR`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/value.h"

namespace pelmora {

// One formatted console line (printf-style formatting of the run-time).
template <class... A>
void dprintf(std::string_view fmt, const A&... args) {
  rt::Console::line(rt::sprintf(fmt, rt::ValueList{rt::Value(args)...}));
}

// Raises an error whose message is the formatted text.
template <class... A>
[[noreturn]] void eprintf(std::string_view fmt, const A&... args) {
  rt::raise(fmt, args...);
}

// Sounds the console bell and lets pending drawing finish, so that the sound and the window
// agree.
void beep_cmp();

// Prints `str` (one line, or the rows of a character matrix) and appends its rows to the run
// log. An empty text adds nothing.
void dispdump(const rt::Value& str);
void dispdump(std::string_view line);
inline void dispdump(const char* line) {
  dispdump(std::string_view(line));
}
inline void dispdump(const std::string& line) {
  dispdump(std::string_view(line));
}

// The run log `DUMPSTR`, kept as a list of lines; the padded character matrix is made only when
// it is asked for.
rt::Value dumpstr();
const std::vector<std::u16string>& dumpstr_lines();
// Empties the log (the import actions do this before they start).
void dumpstr_clear();

}  // namespace pelmora
