#include "mainwindow/register.h"

#include <functional>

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

Value argAt(const ValueList& a, std::size_t i) {
  return i < a.size() ? a[i] : Value();
}

double numberAt(const ValueList& a, std::size_t i, double fallback) {
  return i < a.size() && !a[i].isEmpty() ? a[i].scalarValue() : fallback;
}

// A menu callback (source, event, extras...) without outputs.
void addCallback(const char* name, std::function<void(const ValueList&)> fn) {
  rt::Registry::add(name, -1, 0, [fn](const ValueList& a, int) -> ValueList {
    fn(a);
    return {};
  });
}

// A callback taking (source, event) only.
void addSourceEventCallback(const char* name, void (*fn)(const Value&, const Value&)) {
  rt::Registry::add(name, -1, 0, [fn](const ValueList& a, int) -> ValueList {
    fn(argAt(a, 0), argAt(a, 1));
    return {};
  });
}

void registerViewerShell() {
  rt::Registry::add("viewer", 0, 0, [](const ValueList&, int) -> ValueList {
    viewer();
    return {};
  });
  rt::Registry::add("probeshow", 2, 0, [](const ValueList& a, int) -> ValueList {
    probeshow(a[0], a[1]);
    return {};
  });
  rt::Registry::add("probechangesettings", 2, 0, [](const ValueList& a, int) -> ValueList {
    probechangesettings(a[0], a[1]);
    return {};
  });
  rt::Registry::add("updateview", -1, 0, [](const ValueList& a, int) -> ValueList {
    std::vector<std::string> names;
    for (std::size_t k = 2; k < a.size(); ++k) names.push_back(a[k].toString());
    updateview(argAt(a, 0), argAt(a, 1), names);
    return {};
  });
  rt::Registry::add("showgeotop", -1, 0, [](const ValueList& a, int) -> ValueList {
    showgeotop(argAt(a, 0), argAt(a, 1), argAt(a, 2).scalarValue(), argAt(a, 3));
    return {};
  });
  addSourceEventCallback("applic_close", applic_close);
  addSourceEventCallback("applic_exit", applic_exit);
  addSourceEventCallback("WGB_save", WGB_save);
  addSourceEventCallback("WGB_savejob", WGB_savejob);
  addSourceEventCallback("SIM_batch", SIM_batch);
  addSourceEventCallback("SIM_maketrips", SIM_maketrips);
  addSourceEventCallback("SIM_match", SIM_match);
  addSourceEventCallback("SIM_est", SIM_est);
  addSourceEventCallback("SIM_reset", SIM_reset);
  addSourceEventCallback("SIM_findlink", SIM_findlink);
  addSourceEventCallback("SIM_display", SIM_display);
  rt::Registry::add("toggleopt", 3, 0, [](const ValueList& a, int) -> ValueList {
    toggleopt(a[0], a[1], a[2].toString());
    return {};
  });
  rt::Registry::add("WGB_new", 3, 0, [](const ValueList& a, int) -> ValueList {
    WGB_new(a[0], a[1], a[2].isTrue());
    return {};
  });
  rt::Registry::add("WGB_open", 3, 0, [](const ValueList& a, int) -> ValueList {
    WGB_open(a[0], a[1], static_cast<int>(a[2].scalarValue()));
    return {};
  });
  rt::Registry::add("WGBlock", 3, 0, [](const ValueList& a, int) -> ValueList {
    WGBlock(a[0], a[1], a[2].scalarValue());
    return {};
  });
}

}  // namespace

void registerMainwindowFunctions() {
  registerShellFunctions();
  rt::Registry::add("popuplocation", -1, 0, [](const ValueList& a, int) -> ValueList {
    if (a.size() > 2) throw rt::Error("Too many input arguments.");
    popuplocation(a);
    return {};
  });
  rt::Registry::add("emptystruct", 1, 1, [](const ValueList& a, int) -> ValueList {
    return {emptystruct(a[0].toString())};
  });
  rt::Registry::add("arrangemenus", -1, 0, [](const ValueList& a, int) -> ValueList {
    if (a.size() > 3) throw rt::Error("Too many input arguments.");
    arrangemenus(a);
    return {};
  });
  // The Graphs menu and the network utilities.
  addCallback("SIM_showlink", [](const ValueList& a) {
    SIM_showlink(argAt(a, 0), argAt(a, 1), numberAt(a, 2, 0), numberAt(a, 3, 0));
  });
  addCallback("SIM_showroute", [](const ValueList& a) { SIM_showroute(argAt(a, 0), argAt(a, 1)); });
  addCallback("SIM_showlinkflow",
              [](const ValueList& a) { SIM_showlinkflow(argAt(a, 0), argAt(a, 1)); });
  addCallback("SIM_shownet", [](const ValueList& a) { SIM_shownet(argAt(a, 0), argAt(a, 1)); });
  addCallback("SIM_showcat", [](const ValueList& a) { SIM_showcat(argAt(a, 0), argAt(a, 1)); });
  addCallback("SIM_hist", [](const ValueList& a) {
    if (a.size() < 3) throw rt::Error("Not enough input arguments.");
    SIM_hist(a[0], a[1], a[2].scalarValue(), numberAt(a, 3, 0));
  });
  addCallback("bglines", [](const ValueList&) { bglines(); });
  addCallback("NW_expflows", [](const ValueList& a) {
    if (a.size() < 3) throw rt::Error("Not enough input arguments.");
    NW_expflows(a[0], a[1], a[2].scalarValue());
  });
  addCallback("NW_compare", [](const ValueList& a) { NW_compare(argAt(a, 0), argAt(a, 1)); });
  addCallback("NW_dens", [](const ValueList& a) { NW_dens(argAt(a, 0), argAt(a, 1)); });
  addCallback("NW_report", [](const ValueList& a) { NW_report(argAt(a, 0), argAt(a, 1)); });

  registerViewerShell();

  // The network on the main map.
  setRefreshPart("shownet", drawNetworkOnMap);
  setRefreshPart("displaymode", showDisplayMode);
  setRefreshPart("origlist", showOriginList);
  setRefreshPart("destislist", showDestinationList);
  setRefreshPart("nodeslist", showNodesList);
  setRefreshPart("linkslist", showLinksList);
  addCallback("linkselect", [](const ValueList& a) { linkselect(argAt(a, 0), argAt(a, 1)); });

  // The network editing utilities and the node and link removal.
  addSourceEventCallback("NW_renumber", NW_renumber);
  addSourceEventCallback("NW_renumberlinks", NW_renumberlinks);
  addCallback("NW_scale", [](const ValueList& a) {
    if (a.size() < 3) throw rt::Error("Not enough input arguments.");
    NW_scale(a[0], a[1], a[2].scalarValue());
  });
  addSourceEventCallback("NW_ODselect", NW_ODselect);
  addSourceEventCallback("NW_rmnodes", NW_rmnodes);
  addSourceEventCallback("NW_rmlinks", NW_rmlinks);
  // The zone markers, the contours and the panel switching.
  installMarkerBlocks();

  // The lock state, parameter and background-map panels.
  installPanelBlocks();

  // The callbacks of the panels' input fields.
  installPanelCallbacks();
  // The antenna lists, the antennas on the map and the selected ring sector.
  installAntennaDisplays();
  // The appearance settings window that probeconstant opens with an argument.
  rt::Registry::add("setopt", 1, 0, [](const ValueList& a, int) -> ValueList {
    appearance::setopt(a[0]);
    return {};
  });
  // The trip list, trip details and trip overlay.
  installTripBlocks();
}

}  // namespace pelmora
