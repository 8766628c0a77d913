// The background-map setup window with a layer selected.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "backgroundmap/map/dxf_reader.h"
#include "backgroundmap/map/setup_window.h"
#include "backgroundmap/map/topdata.h"
#include "backgroundmap/register.h"
#include "graphics/events.h"
#include "render/scenes/dxfview_scene.h"
#include "render/scenes/scene.h"
#include "runtime/matfile.h"
#include "testdata/layers.h"
#include "vokutils/buttonimages.h"
#include "vokutils/frames.h"
#include "vokutils/register.h"
#include "vokutils/undo.h"

namespace scenes {

namespace {

namespace fs = std::filesystem;
using gfx::Handle;
using rt::Value;

// The button bitmaps and the configuration file live in a scratch folder, so that the companion
// files of the bitmaps stay out of the source tree.
class Scratch {
 public:
  // The process id in the folder name keeps two runs at the same time apart. Every listed folder
  // is read before the list is replaced, because the loop gets its sources from that same list.
  Scratch()
      : dir_(fs::temp_directory_path() / ("pelmora_scene_dxfview_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    for (const auto& d : pelmora::buttonImageDirs()) {
      // When the list already names this folder it is skipped: copy_file reports an error if
      // source and target are the same file, even with skip_existing.
      if (fs::path(d) == dir_) continue;
      for (const auto& e : fs::directory_iterator(d))
        if (e.path().extension() == ".bmp")
          fs::copy_file(e.path(), dir_ / e.path().filename(), fs::copy_options::skip_existing);
    }
    pelmora::setButtonImageDirs({dir_.string()});
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

// The patch ring repeats its first point to close itself, while the line stays open. With x0 = 400
// the patch spans x 400 to 500 and y 0 to 80.
Value geometry(double x0) {
  Value d = Value::structArray(rt::Dims(1, 1), {"multiline", "multipatch"});
  d.setField("multipatch", pelmora::get_multipatch(Value::matrix(
                               {{x0, 0}, {x0 + 100, 0}, {x0 + 100, 80}, {x0, 80}, {x0, 0}})));
  d.setField("multiline",
             pelmora::get_multipatch(Value::matrix({{x0, 10}, {x0 + 50, 40}, {x0 + 90, 20}})));
  return d;
}

// z is passed to emptylayer and also shifts the geometry: layer 1 starts at x = 200 and layer 2 at
// x = 400, so two patches 100 wide in one display do not overlap. The face is a colour name or an
// RGB row.
Value layer(double z, const char* label, const char* file, const Value& face) {
  Value l = pelmora::emptylayer(pelmora::NLstrings(), z, false);
  l.setField("label", Value(label));
  l.setField("fname", Value(file));
  l.setField("dxfdata", geometry(z * 200));
  Value p = pelmora::defaultprops();
  p.setField("FaceColor", face);
  l.setField("props", p);
  return l;
}

// Built from the inside out: layers go into a display, and displays into the top record. subsasgn
// returns the changed value, so each result is assigned back, and its subscripts count from 1.
Value configuration() {
  const Value D = pelmora::NLstrings();
  Value overview = pelmora::emptydisplay(D);
  overview.setField("label", Value("Overzicht"));
  Value layers = pelmora::emptylayers();
  layers = rt::subsasgn(layers, {rt::Subscript::paren({1})},
                        layer(1, "Water", "C:\\kaarten\\water.dxm", Value("cyan")));
  layers = rt::subsasgn(
      layers, {rt::Subscript::paren({2})},
      layer(2, "Bebouwing", "C:\\kaarten\\bebouwing.dxm", Value::row({0.85, 0.55, 0.2})));
  overview.setField("layer", layers);
  Value detail = pelmora::emptydisplay(D);
  detail.setField("label", Value("Stadskaart"));
  detail.setField("area", Value(400));
  Value dl = pelmora::emptylayers();
  dl = rt::subsasgn(dl, {rt::Subscript::paren({1})},
                    layer(1, "Wegen", "C:\\kaarten\\wegen.dxm", Value("yellow")));
  detail.setField("layer", dl);
  Value t = pelmora::emptytopdata(D);
  t = rt::subsasgn(t, {rt::Subscript::field("display"), rt::Subscript::paren({1})}, overview);
  t = rt::subsasgn(t, {rt::Subscript::field("display"), rt::Subscript::paren({2})}, detail);
  return t;
}

// Built on the first call and kept until the program ends, so the button folder and the saved
// configuration outlive the scene that made them.
Scratch& scratch() {
  static Scratch s;
  return s;
}

}  // namespace

DxfviewScene buildDxfviewScene() {
  // Called for its side effect: the button folders must point at the copies before the window is
  // built.
  scratch();
  testkit::registerLayersUpTo<testkit::Layer::Backgroundmap>();
  const std::string file = scratch().path("nederland.top");
  rt::saveMat(file, {{"topdata", configuration()}});
  DxfviewScene s;
  s.win = pelmora::topsetup::openWindow(file);
  const Value hand = gfx::getappdata(s.win, "handles");
  // The display is chosen before the layer, since only the first display has a second layer row;
  // "Stadskaart" holds one.
  gfx::selectRows(hand.field("displaylist").scalarValue(), {1});
  gfx::selectRows(hand.field("layerlist").scalarValue(), {2});
  const Handle hpatch = hand.field("hpatch").scalarValue();
  s.sampleAxes = gfx::get(hpatch, "Parent").scalarValue();
  s.faceColour = gfx::get(hpatch, "FaceColor").toDoubles();
  return s;
}

PELMORA_SCENE("background-map-setup") {
  return {buildDxfviewScene().win};
}

// The window over the empty configuration: every placeholder shown.
PELMORA_SCENE("background-map-setup-empty") {
  // No configuration is saved here, but the scratch folder is still needed for the button bitmaps.
  scratch();
  testkit::registerLayersUpTo<testkit::Layer::Backgroundmap>();
  return {pelmora::topsetup::openWindow("")};
}

}  // namespace scenes
