// The GUI options of the main window (which display mode the map uses, which panels are shown,
// whether background map and antennas are drawn), their settings file, the toolbar toggles that
// flip them, and the end of the program: the close request, the delete callback and "New
// workspace".
#pragma once

#include <string>

#include "runtime/value.h"

namespace pelmora {

// The six defaults with the settings file (`C.settings`, variable `opt`) laid over them. A
// settings file that cannot be read, or lacks `opt`, is reported on the console with its name
// and the error; the defaults are used and the file is rewritten at the next normal end.
rt::Value initopt(const rt::Value& C);
// Toolbar toggle: negates the option `field` as one undo step of the GUI options store,
// labelled "Wijzigen instelling voor: <field>", redrawn at once.
void toggleopt(const rt::Value& source, const rt::Value& event, const std::string& field);
// Close request of the main window: the close question, then the window is deleted unless the
// answer is Cancel.
void applic_close(const rt::Value& source, const rt::Value& event);
// Delete callback of the main window: writes the settings file, deletes every other window and
// the autosave file. A settings file that cannot be written is reported; the rest still runs.
void applic_exit(const rt::Value& source, const rt::Value& event);
// "New workspace": asks the close question through the re-entry of the top function; the
// autosave file is deleted only when the answer was not Cancel, just before the empty workspace
// is made.
void WGB_new(const rt::Value& source, const rt::Value& event, bool restart);

}  // namespace pelmora
