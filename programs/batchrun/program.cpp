#include "programs/batchrun/program.h"

#include <map>

#include "batch/batchwindow.h"
#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "runtime/registry.h"
#include "system/register_all.h"
#include "vokutils/frames.h"
#include "vokutils/undo.h"

namespace pelmora {

namespace {

// Every layer's names that the batch program uses.
void registerBatchProgram() {
  registerAll();
}

}  // namespace

rt::ValueList batchrun_top(const rt::ValueList&, int) {
  return {rt::Value(batchrun())};
}

rt::ProgramTable batchrunProgramTable() {
  rt::ProgramTable t;
  t.functions.push_back({"batchrun", 0, 1, batchrun_top});
  // The names the layers register, read off the registry and the registry then put back as it
  // was: the table describes the program without installing it.
  std::map<std::string, rt::FunctionInfo> before;
  for (const std::string& n : rt::Registry::names()) before.emplace(n, *rt::Registry::find(n));
  registerBatchProgram();
  for (const std::string& n : rt::Registry::names()) {
    const rt::FunctionInfo& f = *rt::Registry::find(n);
    if (n != "batchrun") t.functions.push_back({n, f.nargin, f.nargout, f.fn});
  }
  for (const std::string& n : rt::Registry::names())
    if (!before.count(n)) rt::Registry::remove(n);
  for (auto& [n, f] : before) rt::Registry::add(n, f.nargin, f.nargout, f.fn);
  t.globals = {"ApplicConstantes", "constantglobals"};
  t.modules.push_back({"registry", registerBatchProgram, {}});
  return t;
}

}  // namespace pelmora
