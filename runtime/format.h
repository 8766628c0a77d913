// Number-to-text conversion with the run-time's rules: sprintf (format reused over all
// arguments) and the default conversion num2str.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/value.h"

namespace rt {

// The run-time's sprintf: arguments are flattened in column order and the format is reused
// while any remain; see format.cpp for the rules of each conversion.
std::string sprintf(std::string_view format, const ValueList& args);

template <class... A>
std::string format(std::string_view fmt, const A&... args) {
  return sprintf(fmt, ValueList{Value(args)...});
}

// Raises rt::Error with the formatted message: the one way to raise a formatted error.
template <class... A>
[[noreturn]] void raise(std::string_view fmt, const A&... args) {
  throw Error(sprintf(fmt, ValueList{Value(args)...}));
}

// The run-time's default conversion of a number (or matrix) to text.
Value num2str(const Value& v);
std::string num2str(double x);
// num2str(x, precision) and num2str(x, format).
Value num2str(const Value& v, int precision);
Value num2str(const Value& v, std::string_view format);

}  // namespace rt

namespace rt {

// The console display of a named value: the line "name =", then the value: a number, a
// number matrix (one line per row) or a text on lines of their own, a record's fields one per
// line as "    field: value" (records, cells and large arrays inside it by their size and
// class), anything else by its size and class.
std::vector<std::string> displayLines(std::string_view name, const Value& v);
// Prints displayLines through the console.
void display(std::string_view name, const Value& v);

}  // namespace rt
