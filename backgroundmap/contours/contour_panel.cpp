/*
 * Connects the contour list of the main window with the contour editor and the workspace store.
 * Each change callback reads `cntr` afresh and passes one path and one value to store_workspace; a
 * cancelled edit or an unusable selection returns before that call. On the way to the editor
 * xydataOf turns a stored record into points and options, and linedataOf turns the result back
 * into the stored form.
 */
#include "backgroundmap/contours/contour_panel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "backgroundmap/contours/contour_lineprops.h"
#include "backgroundmap/contours/linedit.h"
#include "backgroundmap/contours/linedit_panels.h"
#include "graphics/callbacks.h"
#include "network/workspace_store.h"
#include "runtime/registry.h"
#include "vokutils/doubleframe.h"
#include "vokutils/frames.h"
#include "vokutils/windows.h"

namespace pelmora {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

namespace {

double num(const Value& C, const char* name) {
  return C.field(name).scalarValue();
}

Value workspace(Handle HMAINWIN) {
  return gfx::get(HMAINWIN, "UserData").field("ud").field("data");
}

Handle mapAxes(Handle HMAINWIN) {
  const Value h = gch(Value("KAART"), HMAINWIN);
  if (h.isEmpty()) throw rt::Error("The main window has no map axes");
  return h.numAt0(0);
}

// An edited contour (`xydata`) as the `linedata` of a contour record: the line options, then
// the vertices as columns.
Value linedataOf(const Value& xydata) {
  // The options form the base of the record and the vertices are added beside them, the flat form
  // that linedataprops reads.
  Value linedata = xydata.field("lineopt");
  if (!linedata.isStruct()) linedata = Value::record({});
  const Value& xy = xydata.field("xy");
  const std::size_t n = xy.isEmpty() ? 0 : xy.rows();
  Value x = Value::zeros(n, 1), y = Value::zeros(n, 1);
  for (std::size_t i = 0; i < n; ++i) {
    x.setNumAt0(i, xy.numAt0(i));
    // Matrices are stored column by column: with 3 points the x values are elements 0 to 2 and the
    // y values 3 to 5.
    y.setNumAt0(i, xy.numAt0(n + i));
  }
  linedata.setField("xdata", x);
  linedata.setField("ydata", y);
  return linedata;
}

// A contour record as the editor takes it: name, vertices as rows and the line options, taken
// from `linedata` only as far as they are valid line properties.
Value xydataOf(const Value& contour) {
  const Value props = linedataprops(contour.field("linedata"));
  Value xy = Value::zeros(0, 2);
  // linedataprops sets XData and YData together and with equal counts, so this one test covers
  // both.
  if (props.isField("XData")) {
    const std::vector<double> x = props.field("XData").toDoubles(),
                              y = props.field("YData").toDoubles();
    xy = Value::zeros(x.size(), 2);
    for (std::size_t i = 0; i < x.size(); ++i) {
      xy.setNumAt0(i, x[i]);
      xy.setNumAt0(x.size() + i, y[i]);
    }
  }
  // `props` may still hold XData and YData here. The editor copies only the option keys of its own
  // empty contour.
  return Value::record({{"name", contour.field("name")}, {"xy", xy}, {"lineopt", props}});
}

// Hides the map lines of one contour while it is being edited and shows them again when it goes
// out of scope, however the edit ends.
class HiddenLines {
 public:
  // More than one line may carry the number. Each one's former Visible value is kept, so a line
  // that was already off stays off afterwards.
  HiddenLines(Handle hwin, std::size_t number) {
    const Value h = gch(Value("geocontour"), hwin);
    for (std::size_t i = 0; i < h.numel(); ++i) {
      const Handle line = h.numAt0(i);
      const Value ud = gfx::get(line, "UserData");
      if (ud.isDenseNumberLike() && ud.numel() == 1 &&
          ud.numAt0(0) == static_cast<double>(number)) {
        hidden_.push_back({line, gfx::get(line, "Visible")});
        gfx::set(line, "Visible", "off");
      }
    }
  }
  // Lines deleted during the edit are passed over.
  ~HiddenLines() {
    for (const auto& [line, visible] : hidden_)
      if (gfx::ishandle(line)) gfx::set(line, "Visible", visible);
  }
  // A copy would show the lines again when it is destroyed, possibly while the edit is still
  // running.
  HiddenLines(const HiddenLines&) = delete;
  HiddenLines& operator=(const HiddenLines&) = delete;

 private:
  std::vector<std::pair<Handle, Value>> hidden_;
};

}  // namespace

std::size_t selected_contour(Handle hlist, const Value& cntr) {
  if (cntr.isEmpty() || !cntr.isStruct()) return 0;
  const Value v = gfx::get(hlist, "Value");
  if (!v.isDenseNumberLike() || v.numel() != 1) return 0;
  const double k = v.numAt0(0);
  // NaN fails the negated test as well. With 4 contours, 4 is accepted while 0, 5 and 2.5 give 0,
  // so a nonzero result can be used as an index from 1.
  if (!(k >= 1 && k <= static_cast<double>(cntr.numel()) && k == std::floor(k))) return 0;
  return static_cast<std::size_t>(k);
}

void define_contour(const Value& C, Handle h_parent) {
  const Handle hwin = gfx::figureOf(h_parent);
  const DoubleFrame df = vokdoubleframe(h_parent, Value("contour"),
                                        {"rank", 2, "minmarges", Value::row({2, 2, 2, 2})});
  const Handle hframe = df.h_itemframe;
  gfx::set(hframe, "Tag", "contour");

  // Created before the buttons, because Modify, Delete and Extract bind its handle.
  const Handle hlist = gfx::uicontrol(
      withProps(C.field("LISTPROPS"), {"Parent", hwin, "Max", 1, "Tag", "listcontour", "Callback",
                                       gfx::callback("cntr_mod0", cntr_mod0, {Value(hwin)})}));
  auto button = [&](const char* label, const char* tip, Value callback) {
    return gfx::uicontrol(withProps(
        C.field("PUSHPROPS"),
        {"Parent", hwin, "String", label, "TooltipString", tip, "Callback", std::move(callback)}));
  };
  const Handle hadd =
      button("Add", "Add new contour", gfx::callback("cntr_add", cntr_add, {Value(hwin)}));
  const Handle hmod = button("Modify", "Modify contour",
                             gfx::callback("cntr_mod", cntr_mod, {Value(hwin), Value(hlist)}));
  const Handle hrem = button("Delete", "Delete contour",
                             gfx::callback("cntr_rem", cntr_rem, {Value(hwin), Value(hlist)}));
  const Handle hext = button("Extract", "Extract subnetwork using contour",
                             rt::functionRef("nw_extract2", {Value(hlist)}));

  // All four buttons get the largest width and height found, so that they form an even column.
  double w = 0, h = 0;
  for (Handle b : {hadd, hmod, hrem, hext}) {
    const Value ext = getuicpos(b);
    w = std::max(w, ext.numAt0(2));
    h = std::max(h, ext.numAt0(3));
  }
  const double L = num(C, "LMARGE"), R = num(C, "RMARGE"), T = num(C, "TMARGE"),
               B = num(C, "BMARGE"), V = num(C, "VMARGE");
  const double htog = C.field("H").field("tog").scalarValue();
  const Value topRight = Value::row({1, 1, 0, 0});
  // Offsets run down from the frame's top edge. With T = 5, htog = h = 20 and V = 4 the buttons
  // lie at -25, -49, -73 and -97, and the frame height set below becomes 97 + B.
  double y = -T - htog;
  for (Handle b : {hadd, hmod, hrem, hext}) {
    voklinkobj(b, hframe, {"normpos", topRight, "pixelpos", Value::row({-R - w, y, w, h})});
    y -= V + h;
  }
  vokinnerpixelsize(hframe, Value::row({0, T + htog + 3 * (V + h) + B}));
  // The pixel offsets shrink a full-frame position. The list starts at L and ends 2R - L before
  // the buttons, which equals R when both margins are the same.
  voklinkobj(
      hlist, hframe,
      {"normpos", Value::row({0, 0, 1, 1}), "pixelpos", Value::row({L, B, -3 * R - w, -B - T})});
}

void cntr_add(Handle, const Value&, Handle HMAINWIN) {
  const Value edited = linedit({Value("install"), Value(mapAxes(HMAINWIN)), Value()});
  if (edited.isEmpty()) return;
  Value contour = rt::Registry::feval("emptystruct", {Value("contour")}, 1).at(0);
  contour.setField("linedata", linedataOf(edited));
  contour.setField("name", edited.field("name"));
  // Read after the editor has closed, so the new number follows the contours present then: with 3
  // of them the path is cntr(4). An empty `cntr` is replaced as a whole.
  const Value cntr = workspace(HMAINWIN).field("cntr");
  rt::Chain path{rt::Subscript::field("cntr")};
  if (!cntr.isEmpty())
    path.push_back(rt::Subscript::paren({static_cast<double>(cntr.numel() + 1)}));
  store_workspace(HMAINWIN, path, contour, "Aanmaken contour");
}

void cntr_mod0(Handle obj, const Value& event, Handle HMAINWIN) {
  if (gfx::get(gfx::figureOf(obj), "SelectionType").toString() != "open") return;
  // The list is the control that was clicked, so it also serves as `hlist`.
  cntr_mod(obj, event, HMAINWIN, obj);
}

void cntr_mod(Handle, const Value&, Handle HMAINWIN, Handle hlist) {
  const Value cntr = workspace(HMAINWIN).field("cntr");
  const std::size_t vl = selected_contour(hlist, cntr);
  if (vl == 0) return;
  // Starting from the existing element keeps the fields that the editor does not return. The
  // selection counts from 1, the accessor from 0.
  Value contour = cntr.structElement0(vl - 1);
  Value edited;
  {
    // This scope closes before the store call, so the old lines have their visibility back before
    // any redraw that follows from storing.
    HiddenLines hidden(HMAINWIN, vl);
    edited = linedit({Value("install"), Value(mapAxes(HMAINWIN)), xydataOf(contour)});
  }
  if (edited.isEmpty()) return;
  contour.setField("linedata", linedataOf(edited));
  contour.setField("name", edited.field("name"));
  store_workspace(HMAINWIN,
                  {rt::Subscript::field("cntr"), rt::Subscript::paren({static_cast<double>(vl)})},
                  contour, "Contour aanpassen");
}

void cntr_rem(Handle, const Value&, Handle HMAINWIN, Handle hlist) {
  const Value cntr = workspace(HMAINWIN).field("cntr");
  const std::size_t vl = selected_contour(hlist, cntr);
  if (vl == 0) return;
  // Storing an empty value at an element removes it, and later contours move down: without number
  // 2 of 4, numbers 3 and 4 become 2 and 3.
  store_workspace(HMAINWIN,
                  {rt::Subscript::field("cntr"), rt::Subscript::paren({static_cast<double>(vl)})},
                  Value(), "Contour verwijderen");
}

}  // namespace pelmora
