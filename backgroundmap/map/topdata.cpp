/*
 * Checks background-map records and supplies the empty and default ones. read_top and read_dxm
 * load a file and pass the value to check_topdata or check_dxfdata, which work inwards through
 * displays, layers, geometry and style. The first mismatch is thrown as Invalid with its place in
 * the record, and the two check functions turn it into an rt::Error that also names the file.
 * Empty parts are replaced by their normal form on the way. Group arrays are read through
 * GroupArrayView, which tests shapes before it hands out the spans of a GroupView, so tests on
 * values come after it.
 */
#include "backgroundmap/map/topdata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/object.h"
#include "vokutils/files.h"

namespace pelmora {

using rt::Value;

namespace {

// The optional rank is left out here; checkTop tests it only when it is present.
const std::vector<std::string> kTopFields = {"display", "z", "filename"};
const std::vector<std::string> kDisplayFields = {"layer", "area", "label"};
const std::vector<std::string> kLayerFields = {"z", "label", "fname", "dxfdata", "props"};
// These names go to gfx::checkPropertyValue as they stand. defaultprops must supply each of them,
// or a record holding a new layer would fail checkProps when it is read back.
const std::vector<std::string> kPropFields = {
    "FaceColor", "LineStyle", "EdgeColor", "LineWidth", "Marker", "MarkerSize", "MarkerEdgeColor"};
// The order matters: GroupArrayView keeps the field positions in this order and takes entries 0
// and 1 as the vertices and 2 to 5 as the bounds.
const std::vector<std::string> kGroupFields = {"xdata", "ydata", "minx", "maxx", "miny", "maxy"};

// Falls back on NLstrings when D is not a structure or lacks the key, so a caller may pass a
// partial text table.
std::string text(const Value& D, const char* key) {
  return D.isStruct() && D.isField(key) ? D.field(key).toString()
                                        : NLstrings().field(key).toString();
}

// What is wrong with a record, before the file name is put in front of it.
struct Invalid {
  std::string what;
};

// Joins place and message, as in "display 1: label is not a text"; with an empty place the message
// stands alone.
[[noreturn]] void invalid(const std::string& where, const std::string& what) {
  throw Invalid{where.empty() ? what : where + ": " + what};
}

// Stops at the first missing field. The fields belong to a structure array as a whole, so one call
// covers all its elements; callers test isStruct first.
void needFields(const Value& v, const std::vector<std::string>& fields, const std::string& where) {
  for (const std::string& f : fields)
    if (!v.isField(f)) invalid(where, "field " + f + " is missing");
}

// Accepts a single row of characters and also empty text with no rows.
bool isText(const Value& v) {
  return v.isChar() && v.ndims() == 2 && v.rows() <= 1;
}

bool isRealScalar(const Value& v) {
  return v.isDenseNumberLike() && !v.isChar() && v.isScalar();
}

void needText(const Value& v, const std::string& name, const std::string& where) {
  if (!isText(v)) invalid(where, name + " is not a text");
}

// NaN is refused in either mode; infinity passes only when finite is false, as for the area of a
// display. The scalar test comes first because numAt0(0) needs an element to read.
double needNumber(const Value& v, const std::string& name, const std::string& where, bool finite) {
  if (!isRealScalar(v)) invalid(where, name + " is not a single number");
  const double x = v.numAt0(0);
  if (std::isnan(x) || (finite && !std::isfinite(x))) invalid(where, name + " is not a number");
  return x;
}

// Extends a place by one numbered step: "display 2" with "layer" and 3 gives "display 2, layer 3".
// The index is printed as given, so callers count from 1.
std::string at(const std::string& where, const std::string& what, std::size_t i) {
  return (where.empty() ? "" : where + ", ") + what + " " + std::to_string(i);
}

// Recomputes one bound per polyline and requires exact equality: y values 4, 9, 2 need miny 2 and
// maxy 9. Each polyline must have at least one vertex, since the result of min_element or
// max_element is dereferenced; checkGroups has refused short groups before it calls this.
void checkBounds(const GroupView& v, const char* name, bool isX, bool isMax,
                 const std::string& where) {
  const std::span<const std::int32_t> b =
      isX ? (isMax ? v.maxx() : v.minx()) : (isMax ? v.maxy() : v.miny());
  for (std::size_t j = 0; j < v.polylines(); ++j) {
    const std::span<const std::int32_t> c = isX ? v.x(j) : v.y(j);
    const std::int32_t m =
        isMax ? *std::max_element(c.begin(), c.end()) : *std::min_element(c.begin(), c.end());
    if (m != b[j])
      invalid(where, std::string(name) + " does not match the polyline " + std::to_string(j + 1));
  }
}

// Returns the array unchanged when it passes, and a plain empty value for an empty array of
// whatever type.
Value checkGroups(const Value& groups, const std::string& name, const std::string& where) {
  if (groups.isEmpty()) return Value();
  const std::string w = (where.empty() ? "" : where + ", ") + name;
  if (!groups.isStruct()) invalid(w, "not an array of groups");
  needFields(groups, kGroupFields, w);
  const GroupArrayView view(groups);
  std::size_t prevL = 2;
  for (std::size_t k = 1; k <= view.size(); ++k) {
    const std::string gw = w + " group " + std::to_string(k);
    // Asked before at(), which would raise an rt::Error for the same problem; that would pass by
    // the handlers for Invalid and lose the place and the file name.
    const std::string problem = view.problem(k - 1);
    if (!problem.empty()) invalid(gw, problem);
    const GroupView v = view.at(k - 1);
    const std::size_t L = v.points();
    if (L <= 2) invalid(gw, "polylines of " + std::to_string(L) + " points");
    // Equal counts fail too: groups of 3, 5 and 5 points are refused at the third, so there is at
    // most one group for each vertex count.
    if (L <= prevL) invalid(gw, "groups are not in ascending vertex count");
    prevL = L;
    checkBounds(v, "minx", true, false, gw);
    checkBounds(v, "maxx", true, true, gw);
    checkBounds(v, "miny", false, false, gw);
    checkBounds(v, "maxy", false, true, gw);
  }
  return groups;
}

// Starts from a copy of the record, so further fields survive, and replaces only the two group
// arrays by their checked form. An empty where is used for a *.dxm file, whose geometry belongs to
// no layer yet.
Value checkGeometry(const Value& d, const std::string& where) {
  if (d.isEmpty()) return Value();
  if (!d.isStruct() || d.numel() != 1) invalid(where, "dxfdata is not a geometry record");
  needFields(d, {"multiline", "multipatch"}, where.empty() ? "dxfdata" : where + ", dxfdata");
  Value out = d;
  out.setField("multiline", checkGroups(d.field("multiline"), "multiline", where));
  out.setField("multipatch", checkGroups(d.field("multipatch"), "multipatch", where));
  return out;
}

// Tests each style value against the patch type and, when the layer has polylines, against the
// line type as well.
void checkProps(const Value& p, bool hasLines, const std::string& where) {
  if (!p.isStruct() || p.numel() != 1) invalid(where, "props is not a style record");
  needFields(p, kPropFields, where + ", props");
  for (const std::string& f : kPropFields) {
    if (f == "LineWidth" || f == "MarkerSize") {
      // The graphics layer takes any number here; a width or size that is not a finite
      // number of zero or more cannot be drawn.
      const Value& v = p.field(f);
      // Written as !(value >= 0) so that NaN, for which every comparison is false, is refused as
      // well.
      if (!isRealScalar(v) || !(v.numAt0(0) >= 0) || !std::isfinite(v.numAt0(0)))
        invalid(where, "style value " + f + " is not a finite number of 0 or more");
    }
    // The graphics layer reports a refused value as rt::Error; it is rethrown as Invalid so that
    // the message gains the layer and the file name.
    try {
      gfx::checkPropertyValue(gfx::Type::Patch, f, p.field(f));
      // A line has no EdgeColor or FaceColor: the edge colour is tested as its Color, the face
      // colour is skipped, and the other properties keep their names.
      if (f == "EdgeColor" && hasLines)
        gfx::checkPropertyValue(gfx::Type::Line, "Color", p.field(f));
      if (f != "EdgeColor" && f != "FaceColor" && hasLines)
        gfx::checkPropertyValue(gfx::Type::Line, f, p.field(f));
    } catch (const rt::Error&) {
      invalid(where, "style value " + f + " is not accepted");
    }
  }
}

// Checks the layers of one display and returns them with their geometry in normal form.
Value checkLayers(const Value& layers, const std::string& where) {
  if (layers.isEmpty()) return emptylayers();
  if (!layers.isStruct()) invalid(where, "layer is not an array of layers");
  needFields(layers, kLayerFields, where + ", layer");
  Value out = layers;
  for (std::size_t k = 1; k <= layers.numel(); ++k) {
    const std::string lw = at(where, "layer", k);
    needNumber(layers.field("z", k), "z", lw, true);
    needText(layers.field("label", k), "label", lw);
    needText(layers.field("fname", k), "fname", lw);
    // The geometry goes first because checkProps has to know whether there are lines to style.
    const Value geo = checkGeometry(layers.field("dxfdata", k), lw);
    const bool hasLines = geo.isStruct() && !geo.field("multiline").isEmpty();
    checkProps(layers.field("props", k), hasLines, lw);
    out.setField("dxfdata", geo, k);
  }
  return out;
}

// Checks the whole configuration and rebuilds it from the inside out: checked layers go into disp,
// and disp goes into the result.
Value checkTop(const Value& t) {
  if (!t.isStruct() || t.numel() != 1) invalid("", "topdata is not a record");
  needFields(t, kTopFields, "topdata");
  Value out = t;
  needNumber(t.field("z"), "z", "topdata", false);
  needText(t.field("filename"), "filename", "topdata");
  if (t.isField("rank")) needNumber(t.field("rank"), "rank", "topdata", true);
  const Value& d = t.field("display");
  // Any empty display value, even one that is not a structure, becomes the empty array with
  // fields, so this test precedes isStruct.
  if (d.isEmpty()) {
    out.setField("display", emptydisplays());
    return out;
  }
  if (!d.isStruct()) invalid("topdata", "display is not an array of map displays");
  needFields(d, kDisplayFields, "display");
  Value disp = d;
  for (std::size_t k = 1; k <= d.numel(); ++k) {
    const std::string dw = at("", "display", k);
    needNumber(d.field("area", k), "area", dw, false);
    needText(d.field("label", k), "label", dw);
    disp.setField("layer", checkLayers(d.field("layer", k), dw), k);
  }
  out.setField("display", disp);
  return out;
}

// Turns an Invalid message into the rt::Error that callers see. It does not return, which is why
// the catch blocks below need no return value.
[[noreturn]] void refuse(const std::string& fname, const std::string& what) {
  throw rt::Error("Invalid background-map file " + fname + ": " + what);
}

}  // namespace

// An empty array passes whatever its type, so its fields are not looked at.
std::string GroupArrayView::problem(const Value& groups) {
  if (groups.isEmpty()) return "";
  if (!groups.isStruct()) return "not an array of groups";
  for (const std::string& f : kGroupFields)
    if (!groups.isField(f)) return "field " + f + " is missing";
  return "";
}

// The array is tested before the field positions are looked up, so each name is known to exist.
// For an empty array n_ stays 0 and problem(k) then refuses every k.
GroupArrayView::GroupArrayView(const Value& groups) : groups_(groups) {
  const std::string p = problem(groups);
  if (!p.empty()) throw rt::Error("Background-map groups: " + p);
  if (groups.isEmpty()) return;
  n_ = groups.numel();
  for (std::size_t f = 0; f < kGroupFields.size(); ++f)
    field_[f] = static_cast<std::size_t>(groups.fieldIndex(kGroupFields[f]));
}

// Takes k from 0 but names the group from 1 in its text. The tests run from class to size, and the
// column count of xdata then fixes the length expected of the four bounds.
std::string GroupArrayView::problem(std::size_t k) const {
  if (k >= n_) return "no group " + std::to_string(k + 1);
  const Value& x = groups_.fieldAt0(k, field_[0]);
  const Value& y = groups_.fieldAt0(k, field_[1]);
  if (x.classId() != rt::ClassId::Int32 || y.classId() != rt::ClassId::Int32)
    return "xdata and ydata are not int32 matrices";
  if (x.ndims() != 2 || x.dims() != y.dims()) return "xdata and ydata differ in size";
  const std::size_t n = x.cols();
  // Positions 2 to 5 are the bounds. With no polylines (n = 0) an empty matrix is enough and need
  // not be a vector.
  for (std::size_t f = 2; f < 6; ++f) {
    const Value& b = groups_.fieldAt0(k, field_[f]);
    if (b.classId() != rt::ClassId::Int32 || b.ndims() != 2 || b.numel() != n ||
        (n > 0 && !b.isVector()))
      return kGroupFields[f] + " is not an int32 row of " + std::to_string(n) + " elements";
  }
  return "";
}

// Repeats the shape test because GroupView keeps bare pointers and sizes and does no range check
// of its own. The pointers lead into groups_, so the view must outlive the result.
GroupView GroupArrayView::at(std::size_t k) const {
  const std::string p = problem(k);
  if (!p.empty()) throw rt::Error("Background-map group " + std::to_string(k + 1) + ": " + p);
  GroupView v;
  const Value& x = groups_.fieldAt0(k, field_[0]);
  v.L_ = x.rows();
  v.n_ = x.cols();
  v.x_ = x.data<std::int32_t>();
  v.y_ = groups_.fieldAt0(k, field_[1]).data<std::int32_t>();
  // Fills b_ in the order minx, maxx, miny, maxy, which the accessors of GroupView rely on.
  for (int b = 0; b < 4; ++b) v.b_[b] = groups_.fieldAt0(k, field_[2 + b]).data<std::int32_t>();
  return v;
}

// dxf_import recognises the user's answer by comparing it with the yesread and noread texts, so
// these two must stay different.
Value NLstrings() {
  return Value::record({
      {"newlayer", Value("Nieuwe kaartlaag")},
      {"nofile", Value("Nog geen file geselecteerd")},
      {"nolyrselect", Value("Geen layer geselecteerd")},
      {"nvt", Value("n.v.t.")},
      {"load_top", Value("Open topografie configuratie file")},
      {"save_top", Value("Save topografie configuratie file")},
      {"import_dxf", Value("Importeren DXF file")},
      {"import_dxm", Value("Importeren DXM file")},
      {"import_dxfsel", Value("Selecteer een DXF file")},
      {"import_dxmsel", Value("Selecteer een DXM file")},
      {"confirmq",
       Value("Er is een geconverteerde versie van deze file aanwezig, wilt u deze gebruiken?")},
      {"confirm", Value("Geconverteerde file reeds aanwezig")},
      {"yesread", Value("Bestaande file gebruiken")},
      {"noread", Value("File opnieuw converteren")},
      {"name", Value("Topografie weergave setup")},
      {"open", Value("Open topografie setup bestand")},
      {"save", Value("Bewaar topografie setup bestand")},
      {"mapconfig", Value("Kaartconfiguratie")},
      {"kaart", Value("Kaartweergaves")},
      {"disp_toolt", Value("Voeg per gewenst zoomniveau een achtergrondkaart in")},
      {"add", Value("Invoegen")},
      {"addtoolt", Value("Voeg een kaartweergave toe voor het ingestelde zoombereik")},
      {"rem", Value("Verwijderen")},
      {"remtoolt", Value("Verwijder de geamrkeerde kaartweergave")},
      {"layertitle", Value("Deze kaartweergave")},
      {"label", Value("Label")},
      {"reach", Value("Bereik")},
      {"reachtoolt", Value("Maximale oppervlakte waarbij deze kaartweergave mag worden gebruikt")},
      {"Lyr_add_dxf", Value("Invoegen uit DXF")},
      {"Lyr_addtoolt_dxf", Value("Importeer een nieuwe kaartlaag uit een DXF file")},
      {"Lyr_add_dxm", Value("Invoege uit DXM")},
      {"Lyr_addtoolt_dxm", Value("Importeer een nieuwe kaartlaag uit een DXM file")},
      {"Lyr_rem", Value("Verwijderen")},
      {"Lyr_remtoolt", Value("Verwijder de geamrkeerde kaartlaag")},
      {"layerdata", Value("Deze Layer")},
      {"level", Value("Niveau")},
      {"leveltoolt", Value("Hoger niveaus worden over lagere niveas heen geplot")},
      {"Lyr_contents", Value("Eigenschappen van deze laag")},
      {"Lyr_fname", Value("Filenaam")},
      {"Lyr_numpatch", Value("Aantal vlakken")},
      {"Lyr_numline", Value("Aantal lijnen")},
      {"nodispselect", Value("Geen kaartweergave geselecteerd")},
      {"add_display", Value("Nieuwe kaartweergave invoegen")},
      {"rem_display", Value("Kaartweergave verwijderen")},
      {"rem_layer", Value("Layer verwijderen")},
      {"exitq", Value("Nog niet bewaarde gegevens opslaan op schijf?")},
      {"exit", Value("Topografie beheer afsluiten")},
      {"yes", Value("Ja")},
      {"no", Value("Nee")},
      {"cancel", Value("Cancel")},
  });
}

// Has to hold the same fields as kPropFields, with values that checkProps accepts.
Value defaultprops() {
  return Value::record({{"FaceColor", Value("blue")},
                        {"LineStyle", Value("-")},
                        {"EdgeColor", Value("black")},
                        {"LineWidth", Value(1)},
                        {"Marker", Value("none")},
                        {"MarkerSize", Value(6)},
                        {"MarkerEdgeColor", Value("auto")}});
}

Value emptydisplays() {
  return Value::structArray(rt::Dims(0, 0), kDisplayFields);
}

Value emptylayers() {
  return Value::structArray(rt::Dims(0, 0), kLayerFields);
}

Value emptytopdata(const Value&) {
  return Value::record({{"display", emptydisplays()}, {"z", Value(0)}, {"filename", Value("")}});
}

Value emptydisplay(const Value&) {
  return Value::record(
      {{"layer", emptylayers()}, {"area", Value(130000)}, {"label", Value("topografie laag")}});
}

// The geometry starts as an empty value, which checkGeometry accepts as a layer without any. Label
// and file name are placeholder texts that copy2wgb overwrites.
Value emptylayer(const Value& D, double z, bool blank) {
  return Value::record({{"z", Value(z)},
                        {"label", Value(text(D, blank ? "nolyrselect" : "newlayer"))},
                        {"fname", Value(text(D, blank ? "nvt" : "nofile"))},
                        {"dxfdata", Value()},
                        {"props", defaultprops()}});
}

// Only Invalid is translated here; an rt::Error raised below passes through unchanged.
Value check_topdata(const Value& topdata, const std::string& fname) {
  try {
    return checkTop(topdata);
  } catch (const Invalid& e) {
    refuse(fname, e.what);
  }
}

Value check_dxfdata(const Value& dxfdata, const std::string& fname) {
  try {
    return checkGeometry(dxfdata, "");
  } catch (const Invalid& e) {
    refuse(fname, e.what);
  }
}

// The empty case is settled before the check, since checkTop demands exactly one record and would
// refuse it.
Value read_top(const std::string& fname) {
  const Value raw = load_cmp(fname, "topdata");
  if (raw.isEmpty()) return emptytopdata(NLstrings());
  return check_topdata(raw, fname);
}

// An empty value needs no separate case, because checkGeometry returns it as the empty geometry.
Value read_dxm(const std::string& fname) {
  return check_dxfdata(load_cmp(fname, "dxfdata"), fname);
}

}  // namespace pelmora
