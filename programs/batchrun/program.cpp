#include "programs/batchrun/program.h"

#include "batch/batchwindow.h"
#include "batch/register.h"
#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "mainwindow/register.h"
#include "probesim/origintree_registry.h"
#include "vokutils/frames.h"
#include "vokutils/undo.h"

namespace pelmora {

namespace {

// Every layer's names that the batch program uses.
void registerBatchProgram() {
  gfx::registerGraphicsFunctions();
  gfx::registerDialogFunctions();
  registerLayoutFunctions();
  registerUndoFunctions();
  registerOriginTreeFunctions();
  registerMainwindowFunctions();
  registerBatchFunctions();
}

}  // namespace

rt::ValueList batchrun_top(const rt::ValueList&, int) {
  return {rt::Value(batchrun())};
}

rt::ProgramTable batchrunProgramTable() {
  rt::ProgramTable t;
  t.functions.push_back({"batchrun", 0, 1, batchrun_top});
  t.globals = {"ApplicConstantes", "constantglobals"};
  t.modules.push_back({"registry", registerBatchProgram, {}});
  return t;
}

}  // namespace pelmora
