// The main window on an assigned grid in "network + flows": a selected link with its marker and
// the link properties panel with the speed-flow plot, the origin and destination markers and
// one contour with its boxed label.

#include <filesystem>
#include <string>

#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/viewer.h"
#include "render/scenes/scene.h"
#include "render/scenes/working_folder.h"
#include "runtime/registry.h"
#include "runtime/substruct.h"
#include "testdata/assigned_network.h"
#include "vokutils/layout.h"
#include "vokutils/undo.h"

using gfx::Handle;
using rt::Value;

namespace {

void storeWorkspace(Handle fig, const char* field, const Value& v) {
  Value u = gfx::get(fig, "UserData");
  u.setField("ud", pelmora::voksubsasgn(
                       u.field("ud"), {rt::Subscript::field(field)}, v,
                       {Value("menustring"), Value("scene"), Value("drawnow"), Value(1)}));
  gfx::set(fig, "UserData", u);
}

void storeOption(Handle fig, const char* field, const Value& v) {
  Value store = gfx::getappdata(fig, "undodata");
  store = pelmora::voksubsasgn(store, {rt::Subscript::field(field)}, v,
                               {Value("menustring"), Value("scene"), Value("newgroup"), Value(1),
                                Value("drawnow"), Value(1)});
  gfx::setappdata(fig, "undodata", store);
}

Value oneContour() {
  Value cntr = Value::structArray(rt::Dims(1, 1), {"linedata", "name", "ID"});
  cntr.setField("linedata", Value::record({{"Color", Value("blue")},
                                           {"LineStyle", Value("--")},
                                           {"LineWidth", Value(2)},
                                           {"xdata", Value::row({-500, 1500, 1500, -500, -500})},
                                           {"ydata", Value::row({-500, -500, 1200, 1200, -500})}}));
  cntr.setField("name", Value("study_area/west"));
  cntr.setField("ID", Value(1));
  return cntr;
}

}  // namespace

PELMORA_SCENE("mainwindow-linkprops") {
  return {scenes::inWorkingFolder("linkprops", [] {
    scenes::registerLayers();
    Handle fig = 0;
    pelmora::viewer(pelmora::probeconstant());
    fig = gfx::findByTag("PROBEWINTAG", 0, true).at(0);
    gfx::set(fig, "Units", Value("pixels"));
    gfx::set(fig, "Position", Value::row({40, 40, 1200, 860}));
    pelmora::vokresize(fig);
    storeOption(fig, "displaymode", Value("network + flows"));
    // Heavier traffic from the first zone, so that some links are loaded above capacity.
    storeWorkspace(
        fig, "network",
        assignedkit::grid3x3(Value::matrix({{2, 10, 10}, {1500, 2, 10}, {1000, 10, 2}})));
    // The view of the whole network, as opening a workspace gives it.
    const Handle hax = gfx::findByTag("KAART", fig, true).at(0);
    rt::Registry::feval("zoomtool", {Value(3.1), Value("axes"), Value(hax)}, 0);
    rt::Registry::feval("zoomtool", {Value(4), Value("axes"), Value(hax)}, 0);
    storeWorkspace(fig, "cntr", oneContour());
    gfx::set(gfx::findByTag("origlist", fig, true).at(0), "Value", Value(1));
    gfx::set(gfx::findByTag("destislist", fig, true).at(0), "Value", Value(2));
    gfx::set(gfx::findByTag("linkslist", fig, true).at(0), "Value", Value(1));
    pelmora::updateview(Value(), Value(), {"destislist", "click_destis", "linkslist"});
    // The labels of the link marker and of the contour, shown as a click shows them.
    for (const char* tag : {"linkindic", "geocontour"})
      for (Handle h : gfx::findByTag(tag, fig, true))
        if (gfx::typeOf(h) == gfx::Type::Line) gfx::runCallbackProperty(h, "ButtonDownFcn");
    pelmora::vokresize(fig);
    return fig;
  })};
}
