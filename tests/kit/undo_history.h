// The steps of a window's undo store (the `ud` field of its record), oldest first. Header-only.
//
//   const rt::Value ud = gfx::get(fig, "UserData").field("ud");
//   testkit::undoLabels(ud);     // each step's "menustring"
//   testkit::undoLabels(ud, 3);  // those after the first three steps
//   testkit::undoGroups(ud);     // each step's "groupID"
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/value.h"

namespace testkit {

inline rt::Value undoHistory(const rt::Value& ud) {
  return ud.field("undoredodata").field("history");
}

inline std::vector<std::string> undoLabels(const rt::Value& ud, std::size_t after = 0) {
  std::vector<std::string> out;
  const rt::Value h = undoHistory(ud);
  for (std::size_t i = after + 1; i <= h.numel(); ++i)
    out.push_back(h.field("menustring", i).toString());
  return out;
}

inline std::vector<double> undoGroups(const rt::Value& ud) {
  std::vector<double> out;
  const rt::Value h = undoHistory(ud);
  for (std::size_t i = 1; i <= h.numel(); ++i) out.push_back(h.field("groupID", i).scalarValue());
  return out;
}

}  // namespace testkit
