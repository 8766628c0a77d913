// The one builder of both programs' tables: the top function first, then the entries that the
// program's registrations provide, read off the registry without installing them.
#pragma once

#include <string>
#include <vector>

#include "runtime/program.h"

namespace pelmora {

struct ProgramTableParts {
  rt::ProgramFunction top;
  // The registration functions whose entries the table takes.
  std::vector<void (*)()> registrations;
  // The names the table takes from them, in this order; a name that no registration provides
  // raises "Function %s has no entry for the program table.". Empty: every name registered
  // after them, with those the running display already provides ("icon").
  std::vector<std::string> names;
  std::vector<std::string> globals;
  std::vector<rt::ModuleHooks> modules;
};

// Runs the registrations (on an empty registry when names are listed), takes the entries (the
// top function's name excepted) and puts the registry back as it was.
rt::ProgramTable buildProgramTable(const ProgramTableParts& parts);

}  // namespace pelmora
