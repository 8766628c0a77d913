// The names this layer provides to command strings and by-name calls.
#pragma once

#include "runtime/registry.h"

namespace pelmora {

// Registers the shell's names (mainwindow/shell/shell_register.h), "popuplocation", "emptystruct",
// "arrangemenus" and the names of the viewer shell: "viewer", the display functions "probeshow",
// "probechangesettings", "updateview", "showgeotop", and the callbacks of the main window.
void registerMainwindowFunctions();

// Names this layer's windows and callbacks call by name. "preparejob" is optional: only the
// interactive program registers it (the batch program has no job dialog); an unregistered
// action reports itself when chosen.
inline constexpr rt::NameUse kMainwindowNamesCalled[] = {
    {"vokresize"},     {"vokundomenu"},      {"zoomtool"},    {"func_shiftlnk"},
    {"dxfplot"},       {"dxfview"},          {"probeshow"},   {"probechangesettings"},
    {"updateview"},    {"preparejob", true}, {"batchrun"},    {"print2file"},
    {"nw_import"},     {"nw_pelvo"},         {"nw_assign"},   {"NW_dens"},
    {"SIM_maketrips"}, {"SIM_match"},        {"SIM_est"},     {"SIM_reset"},
    {"SIM_showlink"},  {"SIM_hist"},         {"parsefield"},  {"parsesimopt"},
    {"displaymode"},   {"dxfdata_show"},     {"dxfdata_set"}, {"dxfdata_mod"},
    {"NW_rmnodes"},    {"NW_rmlinks"},       {"NW_renumber"}, {"NW_renumberlinks"},
    {"NW_scale"},      {"NW_ODselect"},      {"setopt"},      {"plot_kaart"},
};

}  // namespace pelmora
