// The console display of named values.
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/format.h"

namespace rt {

namespace {

// "[2x3 double]", "{1x2 cell}", "[1x1 struct]".
std::string sizeAndClass(const Value& v) {
  const bool cell = v.isCell();
  return std::string(cell ? "{" : "[") + v.dims().toString() + " " + v.className() +
         (cell ? "}" : "]");
}

bool isPlainMatrix(const Value& v) {
  return (v.isDenseNumberLike() && !v.isChar()) && v.ndims() == 2;
}

// The value's own lines: texts and number matrices as they print, anything else by size.
std::vector<std::string> valueLines(const Value& v) {
  if (v.isChar() && v.ndims() == 2) {
    if (v.isEmpty()) return {"''"};
    return v.charRows();
  }
  if (isPlainMatrix(v)) {
    if (v.isEmpty()) return {"[]"};
    return num2str(v).charRows();
  }
  return {sizeAndClass(v)};
}

// A field's value on one line: short texts and number rows themselves, the rest by size.
std::string fieldText(const Value& v) {
  if (v.isChar() && v.rows() <= 1) return "'" + (v.isEmpty() ? std::string() : v.toString()) + "'";
  if (isPlainMatrix(v) && v.rows() <= 1 && v.numel() <= 10) {
    if (v.isEmpty()) return "[]";
    if (v.isScalar()) return num2str(v.numAt0(0));
    std::string s = "[";
    for (std::size_t i = 0; i < v.numel(); ++i) s += (i ? " " : "") + num2str(v.numAt0(i));
    return s + "]";
  }
  return sizeAndClass(v);
}

}  // namespace

std::vector<std::string> displayLines(std::string_view name, const Value& v) {
  std::vector<std::string> out{std::string(name) + " ="};
  if (v.isStruct() && v.numel() == 1) {
    for (std::size_t f = 0; f < v.numFields(); ++f)
      out.push_back("    " + v.fieldNames()[f] + ": " + fieldText(v.fieldAt0(0, f)));
    return out;
  }
  for (std::string& l : valueLines(v)) out.push_back(std::move(l));
  return out;
}

void display(std::string_view name, const Value& v) {
  for (const std::string& l : displayLines(name, v)) Console::line(l);
}

}  // namespace rt
