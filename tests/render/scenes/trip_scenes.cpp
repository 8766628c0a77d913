// The main window on the pipeline study area after a simulation and a map matching by position,
// with one trip selected: the trip list and the trip details filled and the trip overlay, the
// antennas and the network on the map, all drawn by the refresh of the whole window.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "mainwindow/actions/sample_workspace.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/viewer.h"
#include "network/netconst.h"
#include "probesim/matching.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "render/scenes/scene.h"
#include "render/scenes/working_folder.h"
#include "runtime/random.h"
#include "runtime/registry.h"
#include "runtime/value.h"
#include "vokutils/layout.h"
#include "vokutils/undo.h"

using gfx::Handle;
using rt::Value;

namespace {

namespace fs = std::filesystem;

// The study area's folder: tests/data/pipeline of the source tree, which lies beside the
// build folder that holds the program.
fs::path studyFolder() {
#ifdef PELMORA_TEST_DATA
  return fs::path(PELMORA_TEST_DATA) / "pipeline";
#else
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tests" / "data" /
         "pipeline";
#endif
}

// The study area as the sample workspace holds it (imported, assigned, with its antennas),
// simulated with the default input and matched by position.
struct StudyArea {
  Value net, antennas;
};

StudyArea simulatedStudyArea() {
  const Value ud = pelmora::makesampleworkspace(studyFolder().string());
  Value net = ud.field("network");
  const Value antennas = ud.field("antennadata");
  rt::resetRandomGenerators();
  Value sr = pelmora::maketrips(net, pelmora::emptysiminput());
  net.setField("simresult", sr);
  sr.setField("teletrips", pelmora::matchtrips(net, pelmora::emptysiminput(), antennas));
  net.setField("simresult", sr);
  return {net, antennas};
}

// The trip that shows most: a call, matched reports and the longest route (with its turns).
double tripToShow(const Value& net) {
  const Value trips = net.field("simresult").field("teletrips");
  double best = 1;
  std::size_t most = 0;
  for (std::size_t k = 0; k < trips.numel(); ++k) {
    const Value t = trips.structElement0(k);
    const std::size_t n = t.field("route").numel();
    if (t.field("busy").rows() >= 1 && t.field("reports").rows() >= 4 && n > most &&
        !t.field("xy_match").isEmpty()) {
      most = n;
      best = static_cast<double>(k + 1);
    }
  }
  return best;
}

}  // namespace

PELMORA_SCENE("mainwindow-trip") {
  return {scenes::inWorkingFolder("trip", [] {
    scenes::registerLayers();
    Handle fig = 0;
    const auto [net, antennas] = simulatedStudyArea();
    pelmora::viewer(pelmora::probeconstant());
    fig = gfx::findByTag("PROBEWINTAG", 0, true).at(0);
    gfx::set(fig, "Units", Value("pixels"));
    gfx::set(fig, "Position", Value::row({40, 40, 1100, 760}));
    Value u = gfx::get(fig, "UserData");
    Value store = u.field("ud");
    for (const auto& [name, v] : {std::pair<const char*, Value>{"network", net},
                                  std::pair<const char*, Value>{"antennadata", antennas}})
      store =
          pelmora::voksubsasgn(store, {rt::Subscript::field(name)}, v,
                               {Value("menustring"), Value("setup"), Value("drawnow"), Value(0)});
    u.setField("ud", store);
    gfx::set(fig, "UserData", u);
    const double trip = tripToShow(net);
    for (Handle h : gfx::findByTag("triplist", fig, true)) gfx::set(h, "Value", Value(trip));
    // The first antenna and its second ring sector with their candidate points.
    for (Handle h : gfx::findByTag("listantenna", fig, true)) gfx::set(h, "Value", Value(1));
    for (Handle h : gfx::findByTag("sectorantenna", fig, true)) gfx::set(h, "Value", Value(2));
    pelmora::probeshow(store.field("data"), Value("all"));
    // As after opening a workspace: the map shows the whole network.
    const Handle hax = gfx::findByTag("KAART", fig, true).at(0);
    rt::Registry::feval("zoomtool", {Value(3.1), Value("axes"), Value(hax)}, 0);
    rt::Registry::feval("zoomtool", {Value(4), Value("axes"), Value(hax)}, 0);
    pelmora::vokresize(fig);
    // The trip list scrolled to the selected trip.
    for (Handle h : gfx::findByTag("triplist", fig, true))
      gfx::set(h, "ListboxTop", Value(std::max(1.0, trip - 1)));
    return fig;
  })};
}
