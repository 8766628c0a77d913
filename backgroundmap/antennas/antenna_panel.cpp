#include "backgroundmap/antennas/antenna_panel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "backgroundmap/antennas/antenna_file.h"
#include "backgroundmap/contours/linedit_panels.h"
#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/waiting.h"
#include "network/workspace_store.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "vokutils/doubleframe.h"
#include "vokutils/filedialogs.h"
#include "vokutils/frames.h"
#include "vokutils/undo.h"

namespace pelmora {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

namespace {

constexpr double kListHeight = 70;

double num(const Value& C, const char* name) {
  return C.field(name).scalarValue();
}

// The remembered directory of antenna files: the constants record's, 129 without one.
double antennaDirectory() {
  const Value C = rt::Globals::get("ApplicConstantes");
  if (C.isStruct() && C.isField("DEFAULTDIR") && C.field("DEFAULTDIR").isField("ANTENNA"))
    return C.field("DEFAULTDIR").field("ANTENNA").scalarValue();
  return 129;
}

}  // namespace

void define_antenna(const Value& C, Handle h_parent) {
  const Handle hwin = gfx::figureOf(h_parent);
  const DoubleFrame df = vokdoubleframe(h_parent, Value("GSM antenna locations"),
                                        {"rank", 2.1, "minmarges", Value::row({2, 2, 2, 2})});
  const Handle hframe = df.h_itemframe;
  gfx::set(hframe, "Tag", "antennaframe");

  const Value selectionCallback = rt::functionRef("updateview", {Value("antenna")});
  const Handle hlist = gfx::uicontrol(
      withProps(C.field("LISTPROPS"),
                {"Parent", hwin, "Max", 2, "Tag", "listantenna", "Callback", selectionCallback}));
  const Handle hsector = gfx::uicontrol(
      withProps(C.field("LISTPROPS"),
                {"Parent", hwin, "Max", 1, "Tag", "sectorantenna", "Callback", selectionCallback}));
  const Handle hload = gfx::uicontrol(withProps(
      C.field("PUSHPROPS"),
      {"Parent", hwin, "String", "Load", "TooltipString", "Load antenna locations from ASCII file",
       "Callback", gfx::callback("antenna_load", antenna_load, {Value(hwin)})}));
  const Handle hdel = gfx::uicontrol(withProps(
      C.field("PUSHPROPS"),
      {"Parent", hwin, "String", "Delete", "TooltipString", "Delete selected antenna locations",
       "Callback", gfx::callback("antenna_rem", antenna_rem, {Value(hwin), Value(hlist)})}));
  const Handle hshow = gfx::uicontrol(withProps(
      C.field("CHECKPROPS"),
      {"Parent", hwin, "String", "Show", "Tag", "antennashow", "TooltipString",
       "Visualize antenna sectors", "Callback", gfx::callback("antenna_show", antenna_show)}));

  // The buttons are as wide as the widest and as high as the highest of them.
  double w = 0, h = 0;
  for (Handle b : {hload, hdel, hshow}) {
    const Value ext = getuicpos(b);
    w = std::max(w, ext.numAt0(2));
    h = std::max(h, ext.numAt0(3));
  }
  const double L = num(C, "LMARGE"), R = num(C, "RMARGE"), T = num(C, "TMARGE"),
               B = num(C, "BMARGE"), V = num(C, "VMARGE");
  const Value bottomRight = Value::row({1, 0, 0, 0});
  voklinkobj(hdel, hframe, {"normpos", bottomRight, "pixelpos", Value::row({-R - w, B, w, h})});
  voklinkobj(hload, hframe,
             {"normpos", bottomRight, "pixelpos", Value::row({-R - w, B + V + h, w, h})});
  voklinkobj(hshow, hframe,
             {"normpos", bottomRight, "pixelpos", Value::row({-R - w, B + 2 * (V + h), w, h}),
              "enable", 2});
  const Value topLeft = Value::row({0, 1, 1, 0});
  voklinkobj(
      hlist, hframe,
      {"normpos", topLeft, "pixelpos", Value::row({L, -T - kListHeight, -L - R, kListHeight})});
  voklinkobj(hsector, hframe,
             {"normpos", topLeft, "pixelpos",
              Value::row({L, -T - kListHeight - V - kListHeight, -3 * R - w, kListHeight})});
  vokinnerpixelsize(hframe, Value::row({0, T + kListHeight + V + kListHeight + B}));
}

void antenna_load(Handle, const Value&, Handle HMAINWIN) {
  const Handle hwarn = gfx::warndlg(
      {Value::cellstr({"FORMAT for GSM antenna input file", "", "Column 1: x-coordinate",
                       "Column 2: y-coordinate", "Column 3: number of sectors [integer]",
                       "Column 4: start angle of first sector [0 - 360o]",
                       "Column 5: step size [m]", "Column 6: maximum number of steps [integer]"}),
       Value("File format reminder message"), Value("modal")});
  gfx::waitfor(hwarn);

  const FileChoice f =
      getfile("ant", "Select GSM antenna input file", false, "", antennaDirectory());
  if (!f.chosen || f.fname.size() <= 1) return;
  // The file is read whole before anything is stored: a bad line leaves the table as it was.
  const Value table = antenna_readfile(f.path());
  store_workspace(HMAINWIN, {rt::Subscript::field("antennadata")}, table,
                  "import GSM antenna input file");
}

void antenna_rem(Handle, const Value&, Handle HMAINWIN, Handle hlist) {
  const Value sel = gfx::get(hlist, "Value");
  if (sel.isEmpty() || !sel.isDenseNumberLike()) return;
  const Value table = gfx::get(HMAINWIN, "UserData").field("ud").field("data").field("antennadata");
  // Only lines that name an antenna count; a stale selection beyond the table removes nothing.
  std::vector<double> rows;
  for (double r : sel.toDoubles())
    if (r >= 1 && r <= static_cast<double>(table.rows()) && r == std::floor(r)) rows.push_back(r);
  if (rows.empty()) return;
  store_workspace(HMAINWIN,
                  {rt::Subscript::field("antennadata"),
                   rt::Subscript::paren({rt::IndexEntry(rows), rt::IndexEntry::all()})},
                  Value(), "delete GSM antenna locations");
}

void antenna_show(Handle obj, const Value&) {
  const Handle hwin = gfx::figureOf(obj);
  const Value store = gfx::getappdata(hwin, "undodata");
  if (!store.isStruct() || !store.isField("undoredodata"))
    throw rt::Error("The main window holds no GUI options store");
  const double show = gfx::get(obj, "Value").scalarValue() != 0 ? 1 : 0;
  gfx::setappdata(hwin, "undodata",
                  voksubsasgn(store, {rt::Subscript::field("antennashow")}, Value(show)));
}

}  // namespace pelmora
