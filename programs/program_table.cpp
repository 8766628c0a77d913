#include "programs/program_table.h"

#include <map>

#include "runtime/error.h"
#include "runtime/registry.h"

namespace pelmora {

namespace {

using Saved = std::map<std::string, rt::FunctionInfo>;

Saved takeRegistry(bool clear) {
  Saved saved;
  for (const std::string& n : rt::Registry::names()) {
    saved.emplace(n, *rt::Registry::find(n));
    if (clear) rt::Registry::remove(n);
  }
  return saved;
}

void putBack(const Saved& saved) {
  for (const std::string& n : rt::Registry::names()) rt::Registry::remove(n);
  for (const auto& [n, f] : saved) rt::Registry::add(n, f.nargin, f.nargout, f.fn);
}

// Puts the registry back also when a registration or a missing name raises.
class RegistryAside {
 public:
  explicit RegistryAside(bool clear) : saved_(takeRegistry(clear)) {}
  ~RegistryAside() { putBack(saved_); }
  RegistryAside(const RegistryAside&) = delete;
  RegistryAside& operator=(const RegistryAside&) = delete;

 private:
  Saved saved_;
};

}  // namespace

rt::ProgramTable buildProgramTable(const ProgramTableParts& parts) {
  rt::ProgramTable t;
  t.functions.push_back(parts.top);
  {
    // Listed names must come from the registrations themselves.
    RegistryAside aside(!parts.names.empty());
    for (void (*registration)() : parts.registrations) registration();
    const std::vector<std::string> names =
        parts.names.empty() ? rt::Registry::names() : parts.names;
    for (const std::string& n : names) {
      if (n == parts.top.name) continue;
      const rt::FunctionInfo* f = rt::Registry::find(n);
      if (!f) throw rt::Error("Function " + n + " has no entry for the program table.");
      t.functions.push_back({n, f->nargin, f->nargout, f->fn});
    }
  }
  t.globals = parts.globals;
  t.modules = parts.modules;
  return t;
}

}  // namespace pelmora
