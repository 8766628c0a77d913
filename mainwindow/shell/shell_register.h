// The names the application shell provides to by-name calls: the constants record
// ("probeconstant"), the window placement ("windowpos") and the start banners
// ("exetimestamp_travone", "exetimestamp_karvest_network_viewer", "exetimestamp_batchrun").
//
// The shell is the part of this folder that both programs hold (library pelmora_shell: banner,
// constants, placement). The main window's registration adds these names with its own; the batch
// program, which has no main window, takes them from here alone.
#pragma once

namespace pelmora {

void registerShellFunctions();

}  // namespace pelmora
