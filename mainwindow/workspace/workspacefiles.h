// Opening and saving the workspace of the main window and the workspace callbacks of the menus
// and the toolbar. The close question asked before a workspace is replaced or the program ends
// is in mainwindow/workspace/close_question.h.
//
// Window state is suspended only around the file operation itself and restored on every path;
// a read or write that fails leaves the record, its file name, its commit state, the window
// title and the autosave file as they were, and the error passes on to the caller.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// mode: 1 workspace file, 3 job file, 4 national model, 5 study area Rotterdam, 6 study area
// Breda-Tilburg.
void load_data(int mode);
// Shows the workspace record just put into the main window `hwin` as an opened workspace is
// shown: its file name in the title, every part of the window redrawn, the map fitted to it.
void showLoadedWorkspace(gfx::Handle hwin);
// 1 once a file was written, 0 when the dialog was cancelled (or there was nothing to save).
int save_data();

void WGB_open(const rt::Value& source, const rt::Value& event, int mode);
void WGB_save(const rt::Value& source, const rt::Value& event);
void WGB_savejob(const rt::Value& source, const rt::Value& event);
void WGBlock(const rt::Value& source, const rt::Value& event, double value);
void SIM_batch(const rt::Value& source, const rt::Value& event);

// A file that the workspace open in `hwin` names (its background map): as named when it is
// there or the name has a folder; a bare name that is not in the working folder is taken from
// beside the workspace file when it is there, so that a workspace and the files it names can
// travel together (the sample does). Otherwise the name as given.
std::string besideworkspace(gfx::Handle hwin, const std::string& name);

// The name of a workspace file a job file or prepared file is saved under: its name without the
// last four characters, with the extension "wrk".
std::string workspaceNameOf(const std::string& file);

}  // namespace pelmora
