// The controls of the constants record's property sets, each as tall as the height measured
// for the user font: what every window of the programs is made of.
#include <string>

#include "graphics/object.h"
#include "mainwindow/shell/constants.h"
#include "render/scenes/scene.h"
#include "render/scenes/working_folder.h"
#include "runtime/value.h"

using gfx::Handle;
using rt::Value;

namespace {

// The record is built in a working folder of its own, so that its files do not land where the
// program runs.
Value constantsRecord() {
  return scenes::inWorkingFolder("constants", [] { return pelmora::probeconstant(); });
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

// The main window of the viewer as it first opens on an empty workspace, at a fixed size. The
// window writes its settings into its working folder when it is closed, and reports that they
// could not be written once the folder is gone.
PELMORA_SCENE("mainwindow-empty") {
  return {scenes::inWorkingFolder("main", [] { return scenes::startMainWindow(); })};
}
