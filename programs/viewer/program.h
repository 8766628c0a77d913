// The viewer's program table and its top function.
#pragma once

#include "runtime/program.h"

namespace pelmora {

// The top function handed to the main routine: builds the constants record and the main window.
rt::ValueList viewer_top(const rt::ValueList& args, int nargout);

// Every function the viewer calls by name (each layer's registrations and the outside
// functions), its 29 globals and the module that registers them.
rt::ProgramTable viewerProgramTable();

}  // namespace pelmora
