/*
 * Reduces stored line data to properties that may go to a map line. The vertices are judged as a
 * pair beforehand, and each other field is matched by name and value against the contour editor's
 * option table. A field that fails costs only itself: it is collected in `ignored` and the rest of
 * the record is still used.
 */
#include "backgroundmap/contours/contour_lineprops.h"

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "backgroundmap/contours/linedit_panels.h"
#include "runtime/console.h"

namespace pelmora {

using rt::Value;

namespace {

bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool realNumbers(const Value& v) {
  return v.isDenseNumberLike() && !v.isChar() && v.ndims() == 2;
}

bool colourTriple(const Value& v) {
  if (!realNumbers(v) || v.numel() != 3) return false;
  // The negated range test also rejects NaN. {0, 0.5, 1} passes, {0, 0, 255} does not.
  for (double c : v.toDoubles())
    if (!(c >= 0 && c <= 1)) return false;
  return true;
}

// Whether `v` fits the line option of row k of the editor's option table.
bool fitsOption(const Value& table, std::size_t k, const Value& v) {
  const std::string type = table.field("type", k).toString();
  const std::string name = table.field("name", k).toString();
  // Fractions are allowed in spite of the type's name: 1.5 passes, while 0, -1 and Inf do not.
  if (type == "int")
    return realNumbers(v) && v.numel() == 1 && std::isfinite(v.numAt0(0)) && v.numAt0(0) > 0;
  if (v.isChar() && (v.rows() <= 1)) {
    const std::string s = v.toString();
    for (const std::string& o : table.field("opt", k).cellTexts())
      if (sameText(s, o)) return true;
    return false;
  }
  const bool colour = name == "Color" || name == "Markeredge" || name == "Markerface";
  return colour && colourTriple(v);
}

}  // namespace

Value linedataprops(const Value& linedata) {
  Value props = Value::record({});
  if (!linedata.isStruct() || linedata.numel() != 1) return props;
  const Value table = contour_editor::linpropoptions();
  // Settled before the loop, because the loop meets the two fields one at a time and in either
  // order. With 5 x values and 4 y values both are dropped.
  const bool coordinates = linedata.isField("xdata") && linedata.isField("ydata") &&
                           realNumbers(linedata.field("xdata")) &&
                           realNumbers(linedata.field("ydata")) &&
                           linedata.field("xdata").numel() == linedata.field("ydata").numel();
  std::vector<std::string> ignored;
  for (const std::string& f : linedata.fieldNames()) {
    const Value& v = linedata.field(f);
    if (f == "xdata" || f == "ydata") {
      if (coordinates)
        props.setField(f == "xdata" ? "XData" : "YData", v.as(rt::ClassId::Double));
      else
        ignored.push_back(f);
      continue;
    }
    bool kept = false;
    // Table rows count from 1. Field names must match exactly, whereas text values are compared
    // without regard to case.
    for (std::size_t k = 1; k <= table.numel() && !kept; ++k)
      if (table.field("name", k).toString() == f && fitsOption(table, k, v)) {
        props.setField(f, v);
        kept = true;
      }
    if (!kept) ignored.push_back(f);
  }
  if (!ignored.empty()) {
    std::string line = "Line data fields ignored:";
    for (std::size_t i = 0; i < ignored.size(); ++i) line += (i ? ", " : " ") + ignored[i];
    rt::Console::line(line);
  }
  return props;
}

}  // namespace pelmora
