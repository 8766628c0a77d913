// The registry of the system's global variables (HPROBEMAINWIN, ApplicConstantes, ...): named
// Values, empty at start. Implemented in runtime/globals.cpp.
#pragma once

#include <string>
#include <vector>

#include "runtime/value.h"

namespace rt {

// The registry of the system's global variables. A name reads as [] until first assigned.
class Globals {
 public:
  static Value get(const std::string& name);
  static void set(const std::string& name, Value v);
  static bool exists(const std::string& name);  // assigned at least once
  static void clear(const std::string& name);
  static void clearAll();
  static std::vector<std::string> names();  // in order of first assignment
  // The program table's list of global names, in the table's order (repeats ignored); a
  // declared name reads as [] until first assigned, like any other.
  static void declare(const std::vector<std::string>& names);
  static std::vector<std::string> declared();
  static bool isDeclared(const std::string& name);
};

}  // namespace rt
