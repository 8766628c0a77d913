#include "programs/viewer/program.h"

#include <map>

#include "batch/preparejob.h"
#include "mainwindow/viewer.h"
#include "runtime/registry.h"
#include "runtime/textscan.h"
#include "system/register_all.h"

namespace pelmora {

namespace {

using rt::Value;
using rt::ValueList;

// The outside functions the viewer runs by name that no layer provides.
void registerOutsideFunctions() {
  rt::Registry::add("numlines", 1, 1, [](const ValueList& a, int) -> ValueList {
    return {Value(static_cast<double>(rt::countLines(a[0].toString())))};
  });
  rt::Registry::add("dataread", -1, -1,
                    [](const ValueList& a, int nargout) { return rt::dataread(a, nargout); });
}

// Every layer's names, then those only the viewer uses.
void registerViewerProgram() {
  registerAll();
  registerPreparejob();
  registerOutsideFunctions();
}

}  // namespace

ValueList viewer_top(const ValueList&, int) {
  viewer();
  return {};
}

rt::ProgramTable viewerProgramTable() {
  rt::ProgramTable t;
  t.functions.push_back({"viewer", 0, 0, viewer_top});
  // The names the registrations provide, read off the registry, which is then put back as it
  // was: the table describes the program without installing it.
  std::map<std::string, rt::FunctionInfo> before;
  for (const std::string& n : rt::Registry::names()) before.emplace(n, *rt::Registry::find(n));
  registerViewerProgram();
  for (const std::string& n : rt::Registry::names()) {
    const rt::FunctionInfo& f = *rt::Registry::find(n);
    if (n != "viewer") t.functions.push_back({n, f.nargin, f.nargout, f.fn});
  }
  for (const std::string& n : rt::Registry::names())
    if (!before.count(n)) rt::Registry::remove(n);
  for (auto& [n, f] : before) rt::Registry::add(n, f.nargin, f.nargout, f.fn);
  t.globals = viewerGlobals();
  t.modules.push_back({"registry", registerViewerProgram, {}});
  return t;
}

}  // namespace pelmora
