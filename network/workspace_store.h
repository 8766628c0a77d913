// The actions' access to the workspace: the main window (global HPROBEMAINWIN), its record
// {currentfilename, ud} and the undo store `ud` over the workspace record; the one workspace
// step (assign, mark, show, write back) for a single change and for a change in several steps.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// The main window: the figure that the global HPROBEMAINWIN holds, or, while the global names
// no figure (the start-up stores it only once it has searched), the figure tagged "PROBEWINTAG"
// (hidden handles included); 0 when there is none.
gfx::Handle findMainWindow();
// The same for the actions that need the window: raises kNoMainWindow when there is none.
inline constexpr const char* kNoMainWindow = "The main window is not open.";
gfx::Handle mainwindow_handle();
// The workspace's network record as the main window's store holds it now.
rt::Value workspace_network();

// A change of the workspace held by a main window, in one or more steps:
//
//   WorkspaceEdit edit(hwin);                 // reads the window's record now
//   edit.step(path1, v1, "delete links", true);   // each step assigned without redraw
//   edit.step(path2, v2, "delete links", false);  // (false: in the same undo group)
//   edit.commit();  // the commit mark (the first change since the last save records the time
//                   // of change in the current group), the store's display function on every
//                   // changed path at once, and the record back into the window
//
// Until commit() the window keeps its record: an error on the way changes nothing.
class WorkspaceEdit {
 public:
  // The main window's (mainwindow_handle()).
  WorkspaceEdit();
  explicit WorkspaceEdit(gfx::Handle hwin);

  gfx::Handle window() const { return hwin_; }
  // The workspace record as the steps so far leave it, and its network record.
  const rt::Value& workspace() const;
  const rt::Value& network() const;

  // Assigns `value` to `path` of the workspace record through the undo store, under the undo
  // label `label`, as a new undo group or as a step of the current one.
  void step(const rt::Chain& path, const rt::Value& value, const std::string& label, bool newgroup);
  void commit();

 private:
  gfx::Handle hwin_;
  rt::Value rec_;
  rt::Value store_;
};

// The workspace step of one change: assigns `value` to `path` of the workspace record held by
// the main window `hwin` as one undoable step labelled `label` (a new undo group unless told
// otherwise) and commits it as WorkspaceEdit does.
void store_workspace(gfx::Handle hwin, const rt::Chain& path, const rt::Value& value,
                     const std::string& label, bool newgroup = true);
// Replaces the workspace field `network` of the main window (HPROBEMAINWIN) in the same way.
void store_network(const rt::Value& network, const std::string& label);

// The number of bytes the value's elements take in memory: dense arrays their elements, texts
// two bytes a character, sparse matrices their non-zeros with row indices and column starts,
// cells and records the sum of their contents.
double value_bytes(const rt::Value& v);

}  // namespace pelmora
