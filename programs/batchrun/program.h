// The batch program: its top function and the program table its entry hands to the main
// routine.
#pragma once

#include <string>
#include <vector>

#include "runtime/program.h"
#include "runtime/value.h"

namespace pelmora {

// The top function: the batch window's handle as its one output.
rt::ValueList batchrun_top(const rt::ValueList& args, int nargout);

// The names of the batch program's function table after the top function `batchrun`, by
// subsystem: the batch window's local functions, the shell's constants record, placement and
// banner, and the few lower-layer functions reached by name. Nothing of the viewer's own
// windows and actions.
const std::vector<std::string>& batchrunFunctionNames();

// The top function `batchrun` first, then the entries of batchrunFunctionNames(); the globals
// `ApplicConstantes` and `constantglobals`; the graphics library as the one module.
rt::ProgramTable batchrunProgramTable();

}  // namespace pelmora
