// The names the network layer provides to command strings and by-name calls, and the names it
// reaches by name that higher layers provide.
#pragma once

#include "runtime/registry.h"

namespace pelmora {

// Adds the menu actions nw_import, nw_pelvo and nw_assign (called as f(source, event)) and
// func_shiftlnk (the zoom's scale command of network plots).
void registerNetworkFunctions();

// Names this layer calls by name.
inline constexpr rt::NameUse kNetworkNamesCalled[] = {
    {"cmp_origflows"},  // probesim: the assignment action's origin flows
    {"normflows"},      // probesim
    {"route2tt"},       // probesim
    {"zoomtool"},       // plotting: the map of a newly imported network
    {"probeconstant"},  // mainwindow: the constants record the network windows are styled with
    // The window icon, which the display provides while it runs.
    {"icon", true},
};

}  // namespace pelmora
