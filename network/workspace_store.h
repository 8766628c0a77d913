// The network actions' access to the workspace: the main window (global HPROBEMAINWIN), its
// record {currentfilename, ud} and the undo store `ud` over the workspace record.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// The main window's handle; raises when the global holds no window.
gfx::Handle mainwindow_handle();
// The workspace's network record as the main window's store holds it now.
rt::Value workspace_network();
// Assigns `value` to `path` of the workspace record held by the main window `hwin` as one
// undoable group labelled `label`: the assignment without redraw, then the commit mark (the
// first change since the last save records the time of change in the same group), then the
// store's display function on the changed paths; the record goes back into the window. An
// error on the way leaves the window's record as it was.
void store_workspace(gfx::Handle hwin, const rt::Chain& path, const rt::Value& value,
                     const std::string& label);
// Replaces the workspace field `network` of the main window (HPROBEMAINWIN) in the same way.
void store_network(const rt::Value& network, const std::string& label);

// The number of bytes the value's elements take in memory: dense arrays their elements, texts
// two bytes a character, sparse matrices their non-zeros with row indices and column starts,
// cells and records the sum of their contents.
double value_bytes(const rt::Value& v);

}  // namespace pelmora
