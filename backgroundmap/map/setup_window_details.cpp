// The setup window's constants, its layer details frame with the style editors and the sample
// patch, the colour choice, and the refresh of every control from the stored configuration.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "backgroundmap/map/setup_window.h"
#include "backgroundmap/map/topdata.h"
#include "backgroundmap/map/topfiles.h"
#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "vokutils/arrange.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/lists.h"
#include "vokutils/vokparse.h"

namespace pelmora::topsetup {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

namespace {

Value texts(std::initializer_list<const char*> l) {
  ValueList v;
  for (const char* s : l) v.emplace_back(s);
  return Value::cellRow(std::move(v));
}

// Both bounds share one message, so a value below 1 and one above 100 are reported alike.
// cr_objects hangs this record on the edit box as "opt".
Value sizeOptions(const char* message) {
  return Value::record({{"type", Value("int")},
                        {"minimum", Value(1)},
                        {"minstr", Value(message)},
                        {"maximum", Value(100)},
                        {"maxstr", Value(message)},
                        {"required", Value(1)},
                        {"feedback", Value(1)}});
}

// The extra fields are set after the font defaults, so an entry in `more` with the name of a font
// field replaces that default.
Value withFont(std::initializer_list<std::pair<const char*, Value>> more) {
  Value r = Value::record({{"FontName", Value("MS Sans Serif")},
                           {"FontSize", Value(8)},
                           {"FontWeight", Value("normal")}});
  for (const auto& [k, v] : more) r.setField(k, v);
  return r;
}

Value pair(double a, double b) {
  return Value::row({a, b});
}

Value nanpair() {
  return pair(std::nan(""), std::nan(""));
}

Value margins10() {
  return Value::row({10, 10, 10, 10});
}

// The parent is the window itself, not a frame. The control gets its place in a frame only when it
// is passed to linkCell afterwards.
Handle textControl(const Value& C, Handle hwin, const Value& str, const char* align = "left") {
  return gfx::uicontrol(withProps(
      C.field("TEXTPROPS"), {"Parent", Value(hwin), "String", str, "HorizontalAlignment", align}));
}

// Links a control by grid cell; a popup by the size of its widest entry.
void linkCell(Handle h, Handle hframe, double row, double col, ValueList more = {}) {
  // Rows and columns count from 1, as the callers pass them.
  ValueList args{"row", Value(row), "col", Value(col)};
  if (gfx::get(h, "Style").toString() == "popupmenu") {
    const Size s = natural(h);
    // A popup takes its size from natural(), which measures the widest entry on one line, so its
    // place in the grid does not depend on the entry that happens to be selected.
    args.insert(args.end(), {"pixelpos", Value::row({0, 0, s.w, s.h})});
  }
  args.insert(args.end(), more.begin(), more.end());
  voklinkobj(h, hframe, args);
}

Value define_details1(const Value& C, const Value& D, Handle hframe, Value hand) {
  const Handle HWIN = gfx::figureOf(hframe);
  const Handle hf = vokcreateframe(
      hframe, {"rank", 1, "border", 0, "minmarges", margins10(), "normsize", pair(1, 0)});
  const Handle hlabel = gfx::uicontrol(
      withProps(C.field("EDITPROPS"),
                {"Parent", Value(HWIN), "String", std::string(40, 'a'), "HorizontalAlignment",
                 "left", "Callback", gfx::callback("upd_layer", upd_layer, {Value("label")})}));
  // The "opt" record gives the type of the field and must be in place before paint_all shows a
  // value in the control through vokparse.
  gfx::setappdata(hlabel, "opt", Value::record({{"type", Value("str")}}));
  const Handle hlevel = gfx::uicontrol(withProps(
      C.field("EDITPROPS"), {"Parent", Value(HWIN), "String", std::string(9, 'a'), "TooltipString",
                             D.field("leveltoolt"), "HorizontalAlignment", "left", "Callback",
                             gfx::callback("upd_layer", upd_layer, {Value("z")})}));
  gfx::setappdata(hlevel, "opt",
                  Value::record({{"type", Value("double")}, {"required", Value(1)}}));
  linkCell(textControl(C, HWIN, D.field("label"), "right"), hf, 1, 1);
  linkCell(hlabel, hf, 1, 2);
  linkCell(textControl(C, HWIN, D.field("level"), "right"), hf, 2, 1);
  linkCell(hlevel, hf, 2, 2, {"keeppixelsize", Value(1)});
  // The grid is arranged only after all four controls are linked to it.
  vokarrange(hf);
  // paint_all finds the controls by these exact names, so a renamed field has to be changed there
  // too.
  hand.setField("h_label", Value(hlabel));
  hand.setField("h_level", Value(hlevel));
  return hand;
}

// Builds three read-only rows: file name, number of patches and number of lines. These are plain
// texts without an "opt" record, so paint_all writes their String directly.
Value define_details2(const Value& C, const Value& D, Handle hframe, Value hand) {
  const Handle HWIN = gfx::figureOf(hframe);
  const Handle hf =
      vokcreateframe(hframe, {"rank", 2, "title", D.field("Lyr_contents"), "minmarges", margins10(),
                              "normsize", pair(0, 0), "lineprops", voklineprops()});
  // `key` picks the caption from the language strings, `field` is the name of the value control in
  // the handles record, and `sizing` is the text it holds until the first refresh.
  struct Row {
    const char* key;
    const char* field;
    std::string sizing;
  };
  const Row rows[] = {{"Lyr_fname", "h_fname", std::string(34, 'b')},
                      {"Lyr_numpatch", "h_patchdata", "9999999"},
                      {"Lyr_numline", "h_linedata", "9999999"}};
  double r = 0;
  for (const Row& row : rows) {
    ++r;
    linkCell(textControl(C, HWIN, D.field(row.key), "right"), hf, r, 1);
    const Handle hv = textControl(C, HWIN, Value(row.sizing));
    gfx::set(hv, "FontWeight", "bold");
    linkCell(hv, hf, r, 2);
    hand.setField(row.field, Value(hv));
  }
  vokarrange(hf);
  return hand;
}

// The record returned by the first builder goes into the second, so that the result holds the
// handles of both frames.
Value define_details12(const Value& C, const Value& D, Handle hframe, Value hand) {
  hand = define_details1(C, D, hframe, hand);
  return define_details2(C, D, hframe, hand);
}

// The two vectors run in step: labels[k] and editors[k] belong to element k + 1 of the option
// table.
struct Editors {
  std::vector<Handle> labels, editors;
};

// Makes one caption and one editor for each option, without placing them; define_details3 links
// them to the grid. Type "int" gives an edit box checked by the option's record, while the other
// types give a popup whose entries are the option's list.
Editors cr_objects(const Value& C, const Value& objopt, Handle HWIN) {
  Editors e;
  for (std::size_t k = 1; k <= objopt.numel(); ++k) {
    e.labels.push_back(textControl(C, HWIN, objopt.field("label", k), "right"));
    const std::string type = objopt.field("type", k).toString();
    const std::string name = objopt.field("name", k).toString();
    Handle h;
    if (type == "int") {
      h = gfx::uicontrol(withProps(C.field("EDITPROPS"), {"Parent", Value(HWIN), "String", " "}));
      gfx::setappdata(h, "opt", objopt.field("opt", k));
    } else {
      h = gfx::uicontrol(withProps(C.field("POPUPPROPS"), {"Parent", Value(HWIN), "String",
                                                           objopt.field("opt", k), "Value", 1}));
      if (type == "color") {
        const Value pick = gfx::callback("selectcolor", selectcolor);
        // Pairs the picker callback with the entry that triggers it. The word must stay the same
        // as the entry in the colour lists of patchpropoptions, since selectcolor compares the
        // text exactly.
        gfx::setappdata(h, "opt",
                        Value::record({{"specialcase", Value::cellRow({pick, Value("other")})}}));
      }
    }
    // One callback serves all style editors; the property name bound here tells it which field of
    // the style to change.
    gfx::set(h, "Callback", gfx::callback("upd_patchprop", upd_patchprop, {Value(name)}));
    e.editors.push_back(h);
  }
  return e;
}

// The sample polygon of the style frame.
const double kSampleX[] = {-0.5179, -0.9775, -0.5582, 0.3128, 1.345, 1.4821, 0.7563, -0.5179};
// The eighth point repeats the first, (-0.5179, -1.3121), so the outline is closed and has seven
// distinct corners.
const double kSampleY[] = {-1.3121, -0.5037, 1.0314, 1.3385, 0.7244, -0.6879, -1.3531, -1.3121};

// Lays out the style editors in a grid and puts a square sample to the right of it. The sample
// patch is kept in the handles record as "hpatch", where paint_all gives it the style of the shown
// layer.
Value define_details3(const Value& C, const Value&, Handle hframe, Value hand, const Value& objopt,
                      double rank) {
  const Handle HWIN = gfx::figureOf(hframe);
  // The frame control is painted above axes, so the style frame draws its border as a line
  // and the sample axes inside it stays visible.
  const Handle hf = vokcreateframe(hframe, {"rank", rank, "border", 0, "lineprops", voklineprops(),
                                            "minmarges", margins10(), "normsize", pair(1, 0)});
  const Editors e = cr_objects(C, objopt, HWIN);
  for (std::size_t k = 0; k < e.labels.size(); ++k) {
    // The first option stands alone in columns 1 and 2; the rest fill two blocks of three rows.
    // Index 3 (LineWidth) gives row 3, column 3, and index 4 (Marker) gives row (4 - 1) % 3 + 1 =
    // 1, column 5. Each editor sits one column right of its caption.
    const double row = k == 0 ? 1 : double((k - 1) % 3 + 1);
    const double col = k == 0 ? 1 : (k <= 3 ? 3 : 5);
    linkCell(e.labels[k], hf, row, col);
    linkCell(e.editors[k], hf, row, col + 1);
    // The handle name is built from the property name, such as "h_FaceColor", and paint_all builds
    // it in the same way to find the editor.
    hand.setField("h_" + objopt.field("name", k + 1).toString(), Value(e.editors[k]));
  }
  const Value grid = vokarrange(hf);
  const double L = C.field("LMARGE").scalarValue();
  // The sample's side is the grid height less 8 pixels, so the frame must widen by that side plus
  // one margin. A grid of 400 by 80 with margin 10 needs 400 + 72 + 10 = 482 by 80.
  const double H = grid.numAt0(1);
  // Room for the sample square right of the grid.
  vokinnerpixelsize(hf, pair(grid.numAt0(0) + H - 8 + L, H));
  // With the axes invisible only the patch inside them is seen, without ticks or a box.
  const Handle hax = gfx::axes({"Parent", Value(HWIN), "Visible", "off", "Units", "pixels"});
  Value x = Value::zeros(8, 1), y = Value::zeros(8, 1);
  for (std::size_t i = 0; i < 8; ++i) {
    x.setNumAt0(i, kSampleX[i]);
    y.setNumAt0(i, kSampleY[i]);
  }
  const Handle hpatch = gfx::patch({"Parent", Value(hax), "XData", x, "YData", y, "CData", 1});
  // The square is placed from the right edge of the frame. In the example of 482 by 80 its left
  // side is at 482 + 8 - 80 - 10 = 400, just past the grid, and its side of 72 leaves 10 pixels on
  // the right and 4 above and below.
  voklinkobj(
      hax, hf,
      {"normpos", Value::row({1, 0, 0, 0}), "pixelpos", Value::row({8 - H - L, 4, H - 8, H - 8})});
  hand.setField("hpatch", Value(hpatch));
  return hand;
}

// The number of polylines over all groups of a part of a layer's geometry.
std::size_t countOf(const Value& dxfdata, const char* part) {
  // A layer without geometry, or without this part, counts as 0 rather than raising on a missing
  // field.
  if (!dxfdata.isStruct() || dxfdata.isEmpty() || !dxfdata.isField(part)) return 0;
  const Value& g = dxfdata.field(part);
  if (!g.isStruct()) return 0;
  // `minx` holds one entry per polyline, so groups with 3 and 2 entries give 5.
  std::size_t n = 0;
  for (std::size_t k = 1; k <= g.numel(); ++k) n += g.field("minx", k).numel();
  return n;
}

// Shows a placeholder text in a typed field outside the typed service; the next value shown
// through it is written again whatever it was before.
void forget(Handle h) {
  // The record is changed and then stored on the control again. A control without a record, or
  // whose record has no "oldvalue" yet, has nothing to forget and is left as it is.
  Value opt = gfx::getappdata(h, "opt");
  if (opt.isStruct() && opt.isField("oldvalue")) {
    opt.setField("oldvalue", Value());
    gfx::setappdata(h, "opt", opt);
  }
}

// Used when no display is selected. The remembered value has to go with the text, or selecting the
// same display again could leave the placeholder standing.
void placeholder(Handle h, const Value& str) {
  gfx::set(h, "String", str);
  forget(h);
}

// validval for a single-selection list, a selection of no line (0) counted as none.
Value validSelection(Handle list) {
  const Value v = gfx::get(list, "Value");
  // The test is written as "not at least 1", so that a NaN is cleared as well as a 0. This comes
  // before validval, which then sees an empty selection.
  if (!v.isEmpty() && !(v.numAt0(0) >= 1)) gfx::set(list, "Value", Value());
  return validval(list);
}

bool sameText(const Value& v, const char* s) {
  return v.isChar() && v.toString() == s;
}

}  // namespace

// ---- records --------------------------------------------------------------------------------

Value cnst() {
  const Value frame = Value::row({0.9258, 0.9141, 0.8477});
  const Value white = Value::row({1, 1, 1});
  // LRMARGE is LMARGE plus RMARGE, 10 + 10 = 20, written as a number of its own; a change to
  // either margin does not carry over to it.
  return Value::record({
      {"BSIZE", Value(23)},
      {"TMARGE", Value(15)},
      {"LMARGE", Value(10)},
      {"RMARGE", Value(10)},
      {"LRMARGE", Value(20)},
      {"VMARGE", Value(10)},
      {"BMARGE", Value(10)},
      {"FRAMECOLOR", frame},
      {"GLOBALLISTCOLOR", white},
      {"POPUPPROPS", withFont({{"Style", Value("popupmenu")},
                               {"BackgroundColor", white},
                               {"HorizontalAlignment", Value("left")}})},
      {"EDITPROPS", withFont({{"Style", Value("edit")}, {"BackgroundColor", white}})},
      {"PUSHPROPS", withFont({{"Style", Value("pushbutton")},
                              {"BackgroundColor", Value::row({0.8314, 0.8157, 0.7843})}})},
      {"TEXTPROPS", withFont({{"Style", Value("text")},
                              {"BackgroundColor", frame},
                              {"HorizontalAlignment", Value("left")}})},
      {"LISTPROPS", withFont({{"Style", Value("listbox")},
                              {"HorizontalAlignment", Value("left")},
                              {"BackgroundColor", white}})},
  });
}

// The order of the rows fixes the place of each editor in the grid of define_details3. Each name
// serves as the callback's field, as part of the handle name and as the field of the layer's
// style, so it must be a real patch property.
Value patchpropoptions() {
  const Value colours = texts(
      {"none", "yellow", "magenta", "cyan", "red", "green", "blue", "white", "black", "other"});
  const Value markerColours = texts({"none", "auto", "yellow", "magenta", "cyan", "red", "green",
                                     "blue", "white", "black", "other"});
  struct Row {
    const char* label;
    const char* name;
    Value opt;
    const char* type;
  };
  const Row rows[] = {
      {"Vlak (kleur)", "FaceColor", colours, "color"},
      {"Rand (type)", "LineStyle", texts({"-", "--", ":", "-.", "none"}), "choice"},
      {"Rand (kleur)", "EdgeColor", colours, "color"},
      {"Rand (lijndikte)", "LineWidth", sizeOptions("Ongeldige Lijndikte"), "int"},
      {"Marker (type)", "Marker",
       texts({"+", "o", "*", ".", "x", "square", "diamond", "v", "^", ">", "<", "pentagram",
              "hexagram", "none"}),
       "choice"},
      {"Marker (kleur)", "MarkerEdgeColor", markerColours, "color"},
      {"Marker (grootte)", "MarkerSize", sizeOptions("Ongeldige Markergrootte"), "int"},
  };
  // The size 7 here and in the loop must equal the number of rows above. An eighth row also needs
  // a new grid rule: its index 7 would give row 1, column 5, the cell of the Marker caption.
  Value t = Value::structArray(rt::Dims(1, 7), {"label", "name", "opt", "type"});
  for (std::size_t k = 0; k < 7; ++k) {
    t.setField("label", Value(rows[k].label), k + 1);
    t.setField("name", Value(rows[k].name), k + 1);
    t.setField("opt", rows[k].opt, k + 1);
    t.setField("type", Value(rows[k].type), k + 1);
  }
  return t;
}

// The outer frame holds a borderless pair frame, with the label and level fields and the contents
// texts in it, and the style frame directly. Its own handle is kept as "layerdata_frame", through
// which paint_all enables or disables the details as a whole.
Value define_details(const Value& C, const Value& D, Handle hparent, Value hand) {
  const Handle hframe = vokcreateframe(
      hparent, {"rank", 4, "splithor", 0, "title", D.field("layerdata"), "minmarges", margins10(),
                "normsize", pair(0, 0), "pixelsize", nanpair(), "lineprops", voklineprops()});
  const Handle hpair =
      vokcreateframe(hframe, {"rank", 1, "border", 0, "minmarges", Value::row({0, 0, 0, 0}),
                              "pixelsize", nanpair(), "normsize", pair(1, 0), "splithor", 1});
  hand = define_details12(C, D, hpair, hand);
  hand = define_details3(C, D, hframe, hand, patchpropoptions(), 4);
  hand.setField("layerdata_frame", Value(hframe));
  return hand;
}

// ---- colours --------------------------------------------------------------------------------

Value rgb(const Value& col) {
  if (!col.isChar()) return col;
  const std::string s = col.toString();
  struct Named {
    const char *name, *letter;
    double r, g, b;
  };
  static const Named table[] = {{"red", "r", 1, 0, 0},         {"green", "g", 0, 1, 0},
                                {"blue", "b", 0, 0, 1},        {"black", "k", 0, 0, 0},
                                {"white", "w", 0.5, 0.5, 0.5}, {"yellow", "y", 1, 1, 0},
                                {"magenta", "m", 1, 0, 1},     {"cyan", "c", 0, 1, 1}};
  // Names and letters are compared exactly, including case. "b" gives [0 0 1], while "none",
  // "auto" and "Blue" fall through to the dark grey.
  for (const Named& n : table)
    if (s == n.name || s == n.letter) return Value::row({n.r, n.g, n.b});
  return Value::row({0.3, 0.3, 0.3});
}

// The entry selected in the popup goes before `val`, which is used only when the selection is
// empty or outside the list.
ValueList selectcolor(Handle h, const Value& val, const std::string& specialstr) {
  const std::vector<std::string> lines = gfx::textLines(gfx::get(h, "String"));
  const Value sel = gfx::get(h, "Value");
  std::string chosen = val.isChar() ? val.toString() : std::string();
  if (!sel.isEmpty() && sel.numAt0(0) >= 1 && sel.numAt0(0) <= double(lines.size())) {
    chosen = lines[std::size_t(sel.numAt0(0)) - 1];
    // Trailing blanks are cut so that a padded line still equals `specialstr`. For a line of
    // blanks only, the search gives npos, npos + 1 wraps to 0 and the whole text is erased.
    chosen.erase(chosen.find_last_not_of(' ') + 1);
  }
  if (chosen != specialstr) return {Value(chosen), Value(1)};
  const Value rec = gfx::getappdata(h, "opt");
  const Value old = rec.isStruct() && rec.isField("oldvalue") ? rec.field("oldvalue") : Value();
  // The picker starts at red when no earlier value is remembered, as after forget(). A remembered
  // name is first turned into a triple, so "blue" starts at [0 0 1].
  const Value start = old.isEmpty() ? Value::row({1, 0, 0}) : rgb(old);
  return {gfx::uisetcolor({start}), Value(1)};
}

// ---- refresh --------------------------------------------------------------------------------

void paint_now(const Value&, const Value&) {
  // The selection lives in the list boxes and not in the store, so a click needs only a repaint
  // from the current data and makes no undoable step.
  const Handle hwin = setupWindow();
  if (!hwin) return;
  paint_all(gfx::getappdata(hwin, "undodata").field("data"));
}

// Works from the outside in: the displays, then the layers of the selected display, then the
// details of the selected layer. Each stage needs the checked selection of the one before it.
void paint_all(const Value& ud) {
  const Value C = cnst();
  const Value D = NLstrings();
  const Value& topdata = ud.field("topdata");
  const Handle hwin = setupWindow();
  if (!hwin) return;
  const Value hand = gfx::getappdata(hwin, "handles");
  // Until the handles record has been stored on the window there are no controls to refresh.
  if (!hand.isStruct()) return;
  const auto h = [&](const char* f) { return Handle(hand.field(f).scalarValue()); };

  const std::string fname = topdata.field("filename").toString();
  gfx::set(hwin, "Name",
           Value(fname.empty() ? D.field("name").toString()
                               : D.field("name").toString() + " : " + fname));

  const Value& displays = topdata.field("display");
  ValueList labels;
  for (std::size_t k = 1; k <= displays.numel(); ++k) labels.push_back(displays.field("label", k));
  // The new entries go in before the selection is checked, because an index kept from a longer
  // list has to be judged against the present one.
  gfx::set(h("displaylist"), "String", Value::cellCol(labels));
  const Value dsel = validSelection(h("displaylist"));

  // The empty layer stands in when nothing is selected, so the code below can fill every detail
  // field without testing for a missing layer.
  Value layer = emptylayer(D, 0, true);
  bool layerShown = false;
  if (dsel.isEmpty()) {
    gfx::setappdata(h("layer_frame"), "enable", Value(0));
    placeholder(h("h_displabel"), D.field("nodispselect"));
    placeholder(h("h_area"), D.field("nvt"));
    gfx::set(h("layerlist"), {"String", Value::cellCol({}), "UserData", Value()});
  } else {
    gfx::setappdata(h("layer_frame"), "enable", Value(1));
    const std::size_t d = std::size_t(dsel.numAt0(0));
    const Value& layers = displays.field("layer", d);
    // The list shows the layers by ascending level, while the stored order stays untouched. Levels
    // 5, 1, 5 give perm 2, 1, 3: the stable sort keeps layers of equal level in their stored
    // order.
    std::vector<std::size_t> perm(layers.numel());
    std::iota(perm.begin(), perm.end(), 1);
    std::stable_sort(perm.begin(), perm.end(), [&](std::size_t a, std::size_t b) {
      return layers.field("z", a).scalarValue() < layers.field("z", b).scalarValue();
    });
    ValueList names;
    Value order = Value::zeros(1, perm.size());
    for (std::size_t i = 0; i < perm.size(); ++i) {
      names.push_back(layers.field("label", perm[i]));
      order.setNumAt0(i, double(perm[i]));
    }
    // UserData carries the stored index of each list line, so that a line can be traced back to
    // its layer. It must be replaced together with the entries, or a selected line would point at
    // another layer.
    gfx::set(h("layerlist"), {"String", Value::cellCol(names), "UserData", order});
    vokparse(h("h_displabel"), displays.field("label", d));
    vokparse(h("h_area"), displays.field("area", d));
    validSelection(h("layerlist"));
    // The result counts from 1 in the stored order, not in the sorted list, hence the plain lookup
    // in `layers` less 1.
    const Value l = getlayerind(hand);
    if (!l.isEmpty()) {
      layer = layers.structElement0(std::size_t(l.scalarValue()) - 1);
      layerShown = true;
    }
  }
  gfx::setappdata(h("layerdata_frame"), "enable", Value(layerShown ? 1 : 0));

  vokparse(h("h_label"), layer.field("label"));
  vokparse(h("h_level"), layer.field("z"));
  gfx::set(h("h_fname"), "String", layer.field("fname"));
  const Value& geo = layer.field("dxfdata");
  const std::size_t nlines = countOf(geo, "multiline");
  gfx::set(h("h_patchdata"), "String", Value(std::to_string(countOf(geo, "multipatch"))));
  gfx::set(h("h_linedata"), "String", Value(std::to_string(nlines)));

  // A layer with lines draws its edge colour on them too, and a line has no colour "none".
  const Value options = patchpropoptions();
  const Value& props = layer.field("props");
  for (std::size_t k = 1; k <= options.numel(); ++k) {
    const std::string name = options.field("name", k).toString();
    const Handle editor = h(("h_" + name).c_str());
    if (name == "EdgeColor") {
      const Value all = options.field("opt", k);
      ValueList entries;
      for (std::size_t i = 0; i < all.numel(); ++i)
        if (nlines == 0 || !sameText(all.cellAt0(i), "none")) entries.push_back(all.cellAt0(i));
      const Value list = Value::cellRow(entries);
      if (gfx::textLines(gfx::get(editor, "String")) != gfx::textLines(list)) {
        gfx::set(editor, {"String", list, "Value", 1});
        forget(editor);
      }
    }
    vokparse(editor, props.field(name));
  }

  const Handle hpatch = h("hpatch");
  // Every field of the layer's style is set on the sample under its own name, so the style record
  // may hold only names that a patch knows as properties.
  for (const std::string& f : props.fieldNames()) gfx::set(hpatch, f, props.field(f));

  // The window is fitted to the main frame plus 5 pixels each way, about its present centre. From
  // [100 100 400 300] to a size of 500 by 400 the centre stays at (300, 250) and the new position
  // is [50 50 500 400]. The rounding keeps the corner on whole pixels.
  const Value size = vokpixelsize(h("main_frame"));
  const double w = size.numAt0(0) + 5, hh = size.numAt0(1) + 5;
  const Value pos = gfx::get(hwin, "Position");
  const double cx = pos.numAt0(0) + pos.numAt0(2) / 2, cy = pos.numAt0(1) + pos.numAt0(3) / 2;
  gfx::set(hwin, "Position",
           Value::row(
               {std::round(cx + std::round(-w / 2)), std::round(cy + std::round(-hh / 2)), w, hh}));
  // Comes last, since the layout has to follow the new window size.
  vokresize(hwin);
}

}  // namespace pelmora::topsetup
