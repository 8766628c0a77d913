// The controls of the constants record's property sets, each as tall as the height measured
// for the user font: what every window of the programs is made of.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "graphics/object.h"
#include "mainwindow/constants.h"
#include "render/scenes/scene.h"
#include "runtime/globals.h"
#include "runtime/value.h"

using gfx::Handle;
using rt::Value;

namespace {

// The record is built in a directory of its own, so that its files do not land where the
// program runs.
Value constantsRecord() {
  namespace fs = std::filesystem;
  const fs::path before = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("pelmora_scene_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  rt::Globals::clear("constantglobals");
  Value C;
  try {
    C = pelmora::probeconstant();
  } catch (...) {
    fs::current_path(before);
    fs::remove_all(dir);
    throw;
  }
  fs::current_path(before);
  fs::remove_all(dir);
  return C;
}

}  // namespace

PELMORA_SCENE("constants-property-sets") {
  const Value C = constantsRecord();
  const Value H = C.field("H");
  const Handle fig = gfx::figure(
      {Value("Name"), Value("Property sets"), Value("NumberTitle"), Value("off"), Value("MenuBar"),
       Value("none"), Value("Units"), Value("pixels"), Value("Position"),
       Value::row({100, 100, 360, 300}), Value("Color"), C.field("FRAMECOLOR")});
  struct Row {
    const char* set;
    const char* height;
    Value text;
  } rows[] = {
      {"LISTHEADER", "tex", Value("ID    from    to")},
      {"LISTPROPS", "max",
       Value::cellstr({"  1     12    14", "  2     14    12", "  3     14    20"})},
      {"TEXTPROPS", "tex", Value("Standard deviation location error")},
      {"EDITPROPS", "edi", Value("300")},
      {"POPUPPROPS", "pop", Value::cellstr({"point_based", "area_based", "area_approx"})},
      {"POPUPPROPSFW", "pop", Value::cellstr({"network + flows", "network"})},
      {"CHECKPROPS", "che", Value("Show antennas")},
      {"PUSHPROPS", "pus", Value("Apply")},
  };
  double y = 300 - 10;
  for (const Row& r : rows) {
    const double h = std::string(r.set) == "LISTPROPS" ? 3 * H.field("tex").scalarValue() + 6
                                                       : H.field(r.height).scalarValue();
    y -= h;
    gfx::uicontrol({Value("Parent"), Value(fig), C.field(r.set), Value("String"), r.text,
                    Value("Value"), Value(1), Value("Units"), Value("pixels"), Value("Position"),
                    Value::row({C.field("LMARGE").scalarValue(), y,
                                340 - C.field("LRMARGE").scalarValue(), h})});
    y -= C.field("SMALLMARGE").scalarValue();
  }
  return {fig};
}

#include "backgroundmap/register.h"
#include "graphics/register.h"
#include "mainwindow/register.h"
#include "mainwindow/viewer.h"
#include "plotting/register.h"
#include "runtime/prefs.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/register.h"
#include "vokutils/undo.h"

// The main window of the viewer as it first opens on an empty workspace, at a fixed size. It is
// built in a directory of its own, which is removed again: the window writes its settings there
// when it is closed, and reports that they could not be written.
PELMORA_SCENE("mainwindow-empty") {
  namespace fs = std::filesystem;
  const fs::path before = fs::current_path();
  const fs::path dir =
      fs::temp_directory_path() / ("pelmora_scene_main_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  rt::setPrefDir(dir.string());
  gfx::registerGraphicsFunctions();
  pelmora::registerVokutilsFunctions();
  pelmora::registerBackgroundmapFunctions();
  pelmora::registerPlottingFunctions();
  pelmora::registerMainwindowFunctions();
  rt::Globals::clear("constantglobals");
  Handle fig = 0;
  try {
    pelmora::viewer(pelmora::probeconstant());
    fig = gfx::findByTag("PROBEWINTAG", 0, true).at(0);
    gfx::set(fig, "Units", Value("pixels"));
    gfx::set(fig, "Position", Value::row({40, 40, 1100, 760}));
    pelmora::vokresize(fig);
  } catch (...) {
    fs::current_path(before);
    fs::remove_all(dir);
    throw;
  }
  fs::current_path(before);
  fs::remove_all(dir);
  return {fig};
}
