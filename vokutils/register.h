// The names the utility library provides to command strings and by-name calls.
#pragma once

#include "runtime/registry.h"

namespace pelmora {

// Adds "vokresize" (lays out the current window, or the one given), "vokframeonoff" (the close
// button of a frame) and "vokundomenu" (the undo and redo buttons, called with their extras).
void registerVokutilsFunctions();

// Names this layer's command strings and by-name calls use.
inline constexpr rt::NameUse kVokutilsNamesCalled[] = {
    {"vokresize"},      // frame sliders
    {"vokframeonoff"},  // close buttons of frames
    // The folder browser of the graphics layer; uigetfolder says so when the build has none.
    {"uigetfolder_win32", true},
};

}  // namespace pelmora
