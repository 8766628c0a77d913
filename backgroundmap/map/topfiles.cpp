/*
 * Carries out the file commands of the background-map window: opening and saving a configuration
 * and importing geometry as a new layer. The shared state is the window's "undodata" record, whose
 * data.topdata is the configuration. A command takes that record with store, changes its own copy
 * through voksubsasgn and puts it back with setappdata as the last step, so an error or a
 * cancelled dialog before that leaves the stored record as it was. Both imports end in copy2wgb,
 * which appends the layer to the selected display.
 */
#include "backgroundmap/map/topfiles.h"

#include <algorithm>
#include <cmath>

#include "backgroundmap/map/dxf_reader.h"
#include "backgroundmap/map/topdata.h"
#include "graphics/dialogs.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/matfile.h"
#include "vokutils/filedialogs.h"
#include "vokutils/files.h"
#include "vokutils/undo.h"

namespace pelmora {

using rt::Subscript;
using rt::Value;

namespace {

constexpr double kTopDir = 32468;  // remembered directory of *.top files
constexpr double kDxfDir = 32467;  // remembered directory of DXF and DXM files

std::string text(const char* key) {
  return NLstrings().field(key).toString();
}

Value filter(const char* mask, const char* description) {
  return Value::cellArray(rt::Dims(1, 2), {Value(mask), Value(description)});
}

// Callers set newgroup on the first assignment of a command and drawnow on the last, so that
// several assignments belong together; a lone assignment, as in save_top, sets both.
rt::ValueList options(const std::string& label, bool newgroup, bool drawnow) {
  return {Value("menustring"),     Value(label),     Value("newgroup"),
          Value(newgroup ? 1 : 0), Value("drawnow"), Value(drawnow ? 1 : 0)};
}

// Builds the path below topdata: {"filename"} gives topdata.filename. copy2wgb extends such a path
// with indices.
rt::Chain topPath(std::initializer_list<const char*> fields) {
  rt::Chain c{Subscript::field("topdata")};
  for (const char* f : fields) c.push_back(Subscript::field(f));
  return c;
}

// Returns the whole undo record, not just the configuration, because voksubsasgn and setappdata
// work on all of it.
Value store(gfx::Handle hwin) {
  const Value ud = gfx::getappdata(hwin, "undodata");
  if (!ud.isStruct() || !ud.isField("data"))
    throw rt::Error("The window holds no background-map configuration");
  return ud;
}

}  // namespace

// Prefers the figure whose callback is running, provided it still exists, and otherwise takes the
// current figure; a handle of 0 means there is none.
gfx::Handle topwindow() {
  const Value f = gfx::gcbf();
  if (!f.isEmpty() && gfx::ishandle(f.scalarValue())) return f.scalarValue();
  const gfx::Handle cur = gfx::currentFigure();
  if (cur == 0) throw rt::Error("There is no background-map window");
  return cur;
}

// The list may show layers in another order than the array holds them; its UserData gives the
// layer number for each row. With UserData 3, 1, 2 and row 2 selected, the result is layer 1.
// Without a usable selection the result is empty.
Value getlayerind(const Value& hand) {
  const gfx::Handle list = hand.field("layerlist").scalarValue();
  const Value row = gfx::get(list, "Value");
  if (row.isEmpty()) return Value();
  const Value perm = gfx::get(list, "UserData");
  const double r = row.numAt0(0);
  // The negated comparison also catches NaN, and the upper limit guards against a row beyond the
  // end of UserData.
  if (!(r >= 1) || r > double(perm.numel())) return Value();
  return Value(perm.numAt0(std::size_t(r) - 1));
}

void load_top(const Value&, const Value&) {
  const gfx::Handle hwin = topwindow();
  const std::string title = text("load_top");
  const FileChoice c =
      vokgetfile(filter("*.top", "Topography setup file (*.top)"), title, "", kTopDir);
  if (!c.chosen) return;
  const std::string path = c.path();
  // Read and checked before the window's record is fetched, so a refused file changes nothing.
  const Value topdata = read_top(path);
  Value ud = store(hwin);
  ud = voksubsasgn(ud, {Subscript::field("topdata")}, topdata, options(title, true, false));
  // The path just chosen replaces the filename stored in the file, which may differ after the file
  // was moved or copied.
  ud = voksubsasgn(ud, topPath({"filename"}), Value(path), options(title, false, true));
  ud = voksetcommitted(ud);
  gfx::setappdata(hwin, "undodata", ud);
}

// Returns 1 after a completed save and 0 when no file was chosen; a failed write leaves by its
// exception.
int save_top(const Value&, const Value&, gfx::Handle hwin) {
  Value ud = store(hwin);
  const Value& topdata = ud.field("data").field("topdata");
  const std::string current =
      topdata.isField("filename") ? topdata.field("filename").toString() : std::string();
  const FileChoice c = putfile("top", text("save_top"), false, current, kTopDir);
  if (!c.chosen) return 0;
  const std::string path = c.path();
  ud = voksubsasgn(ud, topPath({"filename"}), Value(path), options("Save file", true, true));
  ud = voksetcommitted(ud);
  // Fetched from ud again so that the file contains its own new filename. Writing comes before
  // setappdata: if it raises, the window keeps its former record and filename.
  rt::saveMat(path, {{"topdata", ud.field("data").field("topdata")}});
  gfx::setappdata(hwin, "undodata", ud);
  return 1;
}

// The layer gets the path of the chosen file as fname and the bare file name as label.
void dxm_import(const Value&, const Value&) {
  const gfx::Handle hwin = topwindow();
  const FileChoice c =
      vokgetfile(filter("*.dxm", "Converted DXF file (*.dxm)"), text("import_dxmsel"), "", kDxfDir);
  if (!c.chosen) return;
  const std::string path = c.path();
  const Value dxfdata = read_dxm(path);
  copy2wgb(hwin, dxfdata, text("import_dxm"), path, rt::fileparts(path).name);
}

void dxf_import(const Value&, const Value&) {
  const gfx::Handle hwin = topwindow();
  const FileChoice c =
      vokgetfile(filter("*.dxf", "DXF graphics file (*.dxf)"), text("import_dxfsel"), "", kDxfDir);
  if (!c.chosen) return;
  const std::string dxf = c.path();
  const rt::PathParts parts = rt::fileparts(dxf);
  // The converted copy sits beside its source under the same name: roads.dxf goes with roads.dxm.
  const std::string cache = rt::fullfile(parts.dir, parts.name + ".dxm");
  bool convert = true;
  Value dxfdata;
  if (exist_cmp(cache, "file") == 2) {
    const std::string answer =
        gfx::questdlg({Value(text("confirmq")), Value(text("confirm")), Value(text("yesread")),
                       Value(text("noread")), Value(text("yesread"))});
    if (answer == text("yesread")) {
      dxfdata = read_dxm(cache);
      convert = false;
    } else if (answer != text("noread")) {
      // Any answer other than the two texts ends the import without adding a layer.
      return;
    }
  }
  if (convert) {
    const Dxf2matResult r = dxf2mat(dxf, NLstrings());
    if (!r.ok) return;
    dxfdata = r.dxfdata;
    try {
      rt::saveMat(cache, {{"dxfdata", dxfdata}});
    } catch (const rt::Error& e) {
      // The layer owns its geometry: it is added even when its converted copy cannot be kept.
      rt::Console::line("Converted file " + cache + " could not be written: " + e.message());
    }
  }
  // The layer records the path of the *.dxm file, not that of the DXF file, whether the geometry
  // was converted or reused.
  copy2wgb(hwin, dxfdata, text("import_dxf"), cache, parts.name);
}

// Needs the window's "handles" record with its displaylist and layerlist, and raises when no
// existing display is selected.
void copy2wgb(gfx::Handle hwin, const Value& dxfdata, const std::string& menutext,
              const std::string& file, const std::string& name) {
  const Value hand = gfx::getappdata(hwin, "handles");
  const Value sel = gfx::get(hand.field("displaylist").scalarValue(), "Value");
  Value ud = store(hwin);
  const Value& displays = ud.field("data").field("topdata").field("display");
  if (sel.isEmpty() || !(sel.numAt0(0) >= 1) || sel.numAt0(0) > double(displays.numel()))
    throw rt::Error("No map display selected");
  const double idisp = std::floor(sel.numAt0(0));
  const Value& layers = displays.field("layer", std::size_t(idisp));
  // Fixed before the first assignment enlarges the array, so every path built by at() keeps
  // pointing to the same new element N + 1.
  const std::size_t N = layers.numel();
  double level = 1;
  // Places the layer above all others: levels 1, 4 and 2 give 5, and a top of 2.5 gives 3.5,
  // rounded to 4. Rounding takes off at most a half, so the result stays above the top.
  if (N > 0) {
    double top = layers.field("z", 1).scalarValue();
    for (std::size_t k = 2; k <= N; ++k) top = std::max(top, layers.field("z", k).scalarValue());
    level = std::round(top + 1);
  }
  Value layer = emptylayer(NLstrings(), level, false);
  if (layers.isStruct()) {
    // The new element takes the fields of the array it joins, in that order.
    std::vector<std::string> names = layers.fieldNames();
    // Fields the array lacks go at the end: an array with label and z gives label, z, fname,
    // dxfdata, props.
    for (const std::string& f : layer.fieldNames())
      if (std::find(names.begin(), names.end(), f) == names.end()) names.push_back(f);
    layer.setFieldOrder(names);
  }
  // With display 2 and three layers present, at("fname") gives topdata.display(2).layer(4).fname;
  // a null field gives the element itself.
  const auto at = [&](const char* field) {
    rt::Chain c = topPath({"display"});
    c.push_back(Subscript::paren({idisp}));
    c.push_back(Subscript::field("layer"));
    c.push_back(Subscript::paren({double(N + 1)}));
    if (field) c.push_back(Subscript::field(field));
    return c;
  };
  // The complete element goes in first, so that the three field assignments after it find a layer
  // with all its fields.
  ud = voksubsasgn(ud, at(nullptr), layer, options(menutext, true, false));
  gfx::set(hand.field("layerlist").scalarValue(), "Value", Value(double(N + 1)));
  ud = voksubsasgn(ud, at("dxfdata"), dxfdata, options(menutext, false, false));
  ud = voksubsasgn(ud, at("fname"), Value(file), options(menutext, false, false));
  ud = voksubsasgn(ud, at("label"), Value(name), options(menutext, false, true));
  gfx::setappdata(hwin, "undodata", ud);
}

}  // namespace pelmora
