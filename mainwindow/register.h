// The names this layer provides to command strings and by-name calls.
#pragma once

#include "runtime/registry.h"

namespace pelmora {

// Registers "probeconstant", "windowpos", "popuplocation", "emptystruct", "arrangemenus" and
// the names of the viewer shell: "viewer", the display functions "probeshow",
// "probechangesettings", "updateview", "showgeotop", and the callbacks of the main window.
void registerMainwindowFunctions();

// Names this layer's windows and callbacks call by name. The actions of the menus and panels
// that later layers or later work provide are optional: an unregistered one reports itself
// when chosen, and an unregistered panel builder leaves its panel out.
inline constexpr rt::NameUse kMainwindowNamesCalled[] = {
    {"vokresize"},
    {"vokundomenu"},
    {"zoomtool"},
    {"func_shiftlnk"},
    {"dxfplot"},
    {"dxfview"},
    {"probeshow"},
    {"probechangesettings"},
    {"updateview"},
    {"preparejob", true},
    {"batchrun", true},
    {"define_contour", true},
    {"define_antenna", true},
    {"print2file", true},
    {"nw_import", true},
    {"nw_pelvo", true},
    {"nw_assign", true},
    {"NW_dens", true},
    {"SIM_maketrips", true},
    {"SIM_match", true},
    {"SIM_est", true},
    {"SIM_reset", true},
    {"SIM_showlink", true},
    {"SIM_hist", true},
    {"parsefield", true},
    {"parsesimopt", true},
    {"displaymode", true},
    {"dxfdata_show", true},
    {"dxfdata_set", true},
    {"dxfdata_mod", true},
    {"NW_rmnodes", true},
    {"NW_rmlinks", true},
};

}  // namespace pelmora
