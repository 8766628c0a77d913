#include "programs/viewer/program.h"

#include "batch/preparejob.h"
#include "mainwindow/viewer.h"
#include "programs/program_table.h"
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
  return buildProgramTable({.top = {"viewer", 0, 0, viewer_top},
                            .registrations = {registerViewerProgram},
                            .names = {},  // every name its registrations provide
                            .globals = viewerGlobals(),
                            .modules = {{"registry", registerViewerProgram, {}}}});
}

}  // namespace pelmora
