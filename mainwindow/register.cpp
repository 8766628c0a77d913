/*
 * Fills the runtime registry so that command strings and callbacks can reach this layer's C++
 * functions by name. registerMainwindowFunctions is the entry: it takes in the shell's names
 * first, adds its own and those of registerViewerShell, and ends with the panel callbacks and
 * setopt. Functions that fit gfx::callable are wrapped directly, while a lambda unpacks the
 * argument list for those with typed parameters. A name has to be registered before a command
 * string using it runs.
 */
#include "mainwindow/register.h"

#include "graphics/callbacks.h"
#include "mainwindow/actions/graphs.h"
#include "mainwindow/actions/netedit.h"
#include "mainwindow/actions/network_utilities.h"
#include "mainwindow/actions/simulation.h"
#include "mainwindow/display/appearance.h"
#include "mainwindow/display/guioptions.h"
#include "mainwindow/display/mapview.h"
#include "mainwindow/display/markers.h"
#include "mainwindow/display/menus.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/panels/antennas.h"
#include "mainwindow/panels/lists.h"
#include "mainwindow/panels/panelblocks.h"
#include "mainwindow/panels/panelcallbacks.h"
#include "mainwindow/panels/trips.h"
#include "mainwindow/shell/placement.h"
#include "mainwindow/shell/shell_register.h"
#include "mainwindow/viewer.h"
#include "mainwindow/workspace/workspace.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "runtime/registry.h"

namespace pelmora {

namespace {
using rt::Value;
using rt::ValueList;

// The names are plain strings matched at run time, so the compiler notices no misspelling. Several
// of them, such as probeshow, SIM_match and SIM_reset, also stand in kMainwindowNamesCalled in
// register.h; a rename has to be made in both places and in the callers' strings.
void registerViewerShell() {
  rt::Registry::add("viewer", 0, 0, [](const ValueList&, int) -> ValueList {
    viewer();
    return {};
  });
  rt::Registry::add("probeshow", 2, 0, gfx::callable(probeshow));
  rt::Registry::add("probechangesettings", 2, 0, gfx::callable(probechangesettings));
  // The first two arguments are passed on as they are and everything from the third on is taken as
  // a block name. With four arguments, the names list holds a[2] and a[3]; with two or fewer the
  // loop does not run and the list is empty.
  rt::Registry::add("updateview", -1, 0, [](const ValueList& a, int) -> ValueList {
    std::vector<std::string> names;
    for (std::size_t k = 2; k < a.size(); ++k) names.push_back(a[k].toString());
    updateview(gfx::arg(a, 0), gfx::arg(a, 1), names);
    return {};
  });
  // The third argument is turned into a plain number here, the other three stay runtime values.
  rt::Registry::add("showgeotop", -1, 0, [](const ValueList& a, int) -> ValueList {
    showgeotop(gfx::arg(a, 0), gfx::arg(a, 1), gfx::arg(a, 2).scalarValue(), gfx::arg(a, 3));
    return {};
  });
  rt::Registry::add("applic_close", -1, 0, gfx::callable(applic_close));
  rt::Registry::add("applic_exit", -1, 0, gfx::callable(applic_exit));
  rt::Registry::add("WGB_save", -1, 0, gfx::callable(WGB_save));
  rt::Registry::add("WGB_savejob", -1, 0, gfx::callable(WGB_savejob));
  rt::Registry::add("SIM_batch", -1, 0, gfx::callable(SIM_batch));
  rt::Registry::add("SIM_maketrips", -1, 0, gfx::callable(SIM_maketrips));
  rt::Registry::add("SIM_match", -1, 0, gfx::callable(SIM_match));
  rt::Registry::add("SIM_est", -1, 0, gfx::callable(SIM_est));
  rt::Registry::add("SIM_reset", -1, 0, gfx::callable(SIM_reset));
  rt::Registry::add("SIM_findlink", -1, 0, gfx::callable(SIM_findlink));
  rt::Registry::add("SIM_display", -1, 0, gfx::callable(SIM_display));
  rt::Registry::add("toggleopt", 3, 0, gfx::callable(toggleopt));
  rt::Registry::add("WGB_new", 3, 0, gfx::callable(WGB_new));
  rt::Registry::add("WGB_open", 3, 0, gfx::callable(WGB_open));
  rt::Registry::add("WGBlock", 3, 0, gfx::callable(WGBlock));
}

}  // namespace

// Entries with the count -1 leave the number of arguments open, so their lambdas test the size
// themselves or read through the gfx argument helpers. Entries with a fixed count, such as
// emptystruct, index the list directly.
void registerMainwindowFunctions() {
  registerShellFunctions();
  // The whole list is handed on, so popuplocation can see how many arguments came; only the upper
  // limit of two is enforced here.
  rt::Registry::add("popuplocation", -1, 0, [](const ValueList& a, int) -> ValueList {
    if (a.size() > 2) throw rt::Error("Too many input arguments.");
    popuplocation(a);
    return {};
  });
  // Unlike the other lambdas here this one has a result, hence the output count 1 and the
  // one-element list.
  rt::Registry::add("emptystruct", 1, 1, [](const ValueList& a, int) -> ValueList {
    return {emptystruct(a[0].toString())};
  });
  rt::Registry::add("arrangemenus", -1, 0, [](const ValueList& a, int) -> ValueList {
    if (a.size() > 3) throw rt::Error("Too many input arguments.");
    arrangemenus(a);
    return {};
  });
  // The Graphs menu and the network utilities.
  rt::Registry::add("SIM_showlink", -1, 0, gfx::callable([](const ValueList& a) {
                      // The third and fourth arguments are optional numbers with 0 as the
                      // fallback.
                      SIM_showlink(gfx::arg(a, 0), gfx::arg(a, 1), gfx::numberArg(a, 2, 0),
                                   gfx::numberArg(a, 3, 0));
                    }));
  rt::Registry::add("SIM_showroute", -1, 0, gfx::callable(SIM_showroute));
  rt::Registry::add("SIM_showlinkflow", -1, 0, gfx::callable(SIM_showlinkflow));
  rt::Registry::add("SIM_shownet", -1, 0, gfx::callable(SIM_shownet));
  rt::Registry::add("SIM_showcat", -1, 0, gfx::callable(SIM_showcat));
  rt::Registry::add("SIM_hist", -1, 0, gfx::callable([](const ValueList& a) {
                      // The third argument has no fallback, in contrast to the fourth, which takes
                      // 0.
                      SIM_hist(gfx::arg(a, 0), gfx::arg(a, 1), gfx::requiredArg(a, 2).scalarValue(),
                               gfx::numberArg(a, 3, 0));
                    }));
  // The arguments are dropped, since bglines takes none.
  rt::Registry::add("bglines", -1, 0, gfx::callable([](const ValueList&) { bglines(); }));
  rt::Registry::add("NW_expflows", -1, 0, gfx::callable(NW_expflows));
  rt::Registry::add("NW_compare", -1, 0, gfx::callable(NW_compare));
  rt::Registry::add("NW_dens", -1, 0, gfx::callable(NW_dens));
  rt::Registry::add("NW_report", -1, 0, gfx::callable(NW_report));

  registerViewerShell();

  rt::Registry::add("linkselect", -1, 0, gfx::callable(linkselect));

  // The network editing utilities and the node and link removal.
  rt::Registry::add("NW_renumber", -1, 0, gfx::callable(NW_renumber));
  rt::Registry::add("NW_renumberlinks", -1, 0, gfx::callable(NW_renumberlinks));
  rt::Registry::add("NW_scale", -1, 0, gfx::callable(NW_scale));
  rt::Registry::add("NW_ODselect", -1, 0, gfx::callable(NW_ODselect));
  rt::Registry::add("NW_rmnodes", -1, 0, gfx::callable(NW_rmnodes));
  rt::Registry::add("NW_rmlinks", -1, 0, gfx::callable(NW_rmlinks));
  // The callbacks of the panels' input fields.
  installPanelCallbacks();
  // The appearance settings window that probeconstant opens with an argument.
  rt::Registry::add("setopt", 1, 0, [](const ValueList& a, int) -> ValueList {
    // The argument is the userconfig record: probeconstant(const Value&) calls this entry through
    // the registry by the name "setopt".
    appearance::setopt(a[0]);
    return {};
  });
}

}  // namespace pelmora
