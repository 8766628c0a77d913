#include "runtime/program.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <set>

#include "runtime/globals.h"
#include "runtime/registry.h"

namespace rt {

void initialiseProgram(const ProgramTable& table) {
  std::set<std::string> seen;
  for (const auto& f : table.functions)
    if (!seen.insert(f.name).second)
      throw Error("Function " + f.name + " is listed twice in the program table.");
  for (const auto& f : table.functions) Registry::add(f.name, f.nargin, f.nargout, f.entry);
  Globals::declare(table.globals);
  for (const auto& m : table.modules)
    if (m.initialise) m.initialise();
}

void terminateProgram(const ProgramTable& table) {
  std::exception_ptr first;
  for (auto it = table.modules.rbegin(); it != table.modules.rend(); ++it) {
    if (!it->terminate) continue;
    try {
      it->terminate();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace rt
