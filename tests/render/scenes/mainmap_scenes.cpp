// The main map on the sample workspace: "network + flows" with a selected link, and the
// efficient drawing.

#include <filesystem>
#include <memory>
#include <string>

#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/events.h"
#include "graphics/object.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/viewer.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "render/scenes/mainmap_scene.h"
#include "render/scenes/scene.h"
#include "render/scenes/working_folder.h"
#include "runtime/matfile.h"
#include "runtime/substruct.h"
#include "runtime/value.h"
#include "vokutils/layout.h"
#include "vokutils/undo.h"

namespace scenes {

namespace fs = std::filesystem;
using gfx::Handle;
using rt::Value;

namespace {

// The render tests know the source tree; the screenshot program runs in it.
fs::path samplePath() {
#ifdef PELMORA_TEST_DATA
  return fs::path(PELMORA_TEST_DATA) / ".." / ".." / "samples" / "studyarea.wrk";
#else
  return fs::absolute("samples/studyarea.wrk");
#endif
}

}  // namespace

Handle sampleMainWindow(const std::string& mode, bool selectLink) {
  const fs::path sample = fs::absolute(samplePath());
  return inWorkingFolder("sample", [&] {
    registerLayers();
    Handle fig = 0;
    // The antennas of the sample are left off: their rings would cover the flow bars.
    rt::saveMat(
        "viewsettings.stt",
        {{"opt", Value::record({{"displaymode", Value(mode)}, {"antennashow", Value(0)}})}});
    pelmora::viewer(pelmora::probeconstant());
    fig = gfx::findByTag("PROBEWINTAG", 0, true).at(0);
    gfx::set(fig, "Units", Value("pixels"));
    gfx::set(fig, "Position", Value::row({40, 40, 1100, 760}));
    pelmora::vokresize(fig);
    auto dialogs = std::make_shared<gfx::ScriptedDialogs>();
    dialogs->push(gfx::DialogKind::FileOpen, Value(sample.string()));
    {
      struct DialogsBack {
        ~DialogsBack() { gfx::setDialogProvider(nullptr); }
      } back;
      gfx::setDialogProvider(dialogs);
      gfx::chooseMenu(fig, {"Files", "Open workspace"});
    }
    if (selectLink) {
      const Value ud = gfx::get(fig, "UserData").field("ud").field("data");
      const Value nw = ud.field("network");
      const std::vector<double> v = nw.field("ue_volumes").toDoubles();
      const Value lnks = nw.field("lnks");
      // A road link (speed-flow class above 0), so that the marker lies inside the grid.
      std::size_t best = 0;
      for (std::size_t k = 0; k < v.size(); ++k)
        if (lnks.numAt0(5 * lnks.rows() + k) > 0 &&
            (lnks.numAt0(5 * lnks.rows() + best) <= 0 || v[k] > v[best]))
          best = k;
      gfx::selectRows(gfx::findByTag("linkslist", fig, true).at(0), {double(best + 1)});
      // One contour around the western half of the study area.
      Value cntr = Value::structArray(rt::Dims(1, 1), {"linedata", "name", "ID"});
      cntr.setField(
          "linedata",
          Value::record({{"Color", Value("yellow")},
                         {"LineStyle", Value("--")},
                         {"LineWidth", Value(2)},
                         {"xdata", Value::row({100400, 103000, 103000, 100400, 100400})},
                         {"ydata", Value::row({400300, 400300, 403900, 403900, 400300})}}));
      cntr.setField("name", Value("study_area/west"));
      cntr.setField("ID", Value(1));
      Value u = gfx::get(fig, "UserData");
      u.setField("ud", pelmora::voksubsasgn(
                           u.field("ud"), {rt::Subscript::field("cntr")}, cntr,
                           {Value("menustring"), Value("scene"), Value("drawnow"), Value(1)}));
      gfx::set(fig, "UserData", u);
      // The labels of the link marker and of the contour, shown as a click shows them.
      for (const char* tag : {"linkindic", "geocontour"})
        for (Handle h : gfx::findByTag(tag, fig, true))
          if (gfx::typeOf(h) == gfx::Type::Line) gfx::runCallbackProperty(h, "ButtonDownFcn");
    }
    return fig;
  });
}

}  // namespace scenes

PELMORA_SCENE("mainwindow-sample") {
  return {scenes::sampleMainWindow("network + flows", true)};
}

PELMORA_SCENE("mainwindow-efficient") {
  return {scenes::sampleMainWindow("efficient", false)};
}
