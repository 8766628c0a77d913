// The batch program: its top function and the program table its entry hands to the main
// routine.
#pragma once

#include "runtime/program.h"
#include "runtime/value.h"

namespace pelmora {

// The top function: the batch window's handle as its one output.
rt::ValueList batchrun_top(const rt::ValueList& args, int nargout);

// The functions callable by name (the top function `batchrun` first), the globals
// `ApplicConstantes` and `constantglobals`, and the start-up that registers every name the
// program's windows and callbacks use. The prepare-job dialog is not part of it.
rt::ProgramTable batchrunProgramTable();

}  // namespace pelmora
