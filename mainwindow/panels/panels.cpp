/*
 * Builds the control-column panels: map options, trip lists, node and link lists, delete buttons,
 * parameter fields, background-map file and link properties. Most builders follow one path: create
 * a frame, create controls from a property set in C, place them by row and column with cell, then
 * call vokarrange once at the end. The geography panel and the speed-flow plot are instead
 * positioned in pixels against their frame. Tags and bound callback names connect the controls to
 * the refresh and callback code, so renaming one here means renaming it there too. Texts given at
 * creation are mostly placeholders that set a control's natural size.
 */
#include "mainwindow/panels/panels.h"

#include <limits>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "mainwindow/display/mainfig.h"
#include "vokutils/arrange.h"
#include "vokutils/buttonimages.h"
#include "vokutils/doubleframe.h"
#include "vokutils/frames.h"

namespace pelmora {

namespace {

using rt::Value;
using rt::ValueList;

Value px(std::initializer_list<double> l) {
  return Value::row(l);
}

// The smallest speed-flow plot box that still reads: three x ticks (0, 1, 2) side by side and
// three y ticks above each other.
constexpr double kSpeedflowMinWidth = 60, kSpeedflowMinHeight = 40;

gfx::Handle figOf(gfx::Handle h) {
  return gfx::figureOf(h);
}

// A control of a property set in the window of `frame`.
gfx::Handle control(const Value& C, const char* set, gfx::Handle frame, ValueList more) {
  // The parent is the window, not the frame; the tie to the frame is made separately by
  // voklinkobj. The caller's pairs follow the parent and are merged with the property set by
  // withProps.
  ValueList args = {Value("Parent"), Value(figOf(frame))};
  args.insert(args.end(), more.begin(), more.end());
  return gfx::uicontrol(withProps(C.field(set), args));
}

// Ties the control to a grid cell of the frame. Extra pairs such as "normpos" and "pixelpos"
// refine its size; the grid itself is laid out by the later vokarrange call.
void cell(gfx::Handle h, gfx::Handle frame, double row, double col, ValueList more = {}) {
  ValueList pairs = {Value("row"), Value(row), Value("col"), Value(col)};
  pairs.insert(pairs.end(), more.begin(), more.end());
  voklinkobj(h, frame, pairs);
}

// k indexes the position [x y width height] from 0, so 2 is the width and 3 the height.
double natural(gfx::Handle h, int k) {
  return getuicpos(h).numAt0(k);
}

// The height of a list box showing `rows` whole rows: the natural height of a one-line list is
// its line plus the list's frame of one pixel at the top and at the bottom.
double listHeight(gfx::Handle list, int rows) {
  // The frame is taken off once, the line multiplied, and the frame put back once: a natural
  // height of 18 with 5 rows gives 5 * 16 + 2 = 82.
  constexpr double frame = 2;
  return rows * (natural(list, 3) - frame) + frame;
}

// Callers put their controls in the returned h_itemframe; the tag, when given, is among the outer
// frame's properties.
DoubleFrame pair(gfx::Handle parent, const char* title, double rank,
                 const char* outerTag = nullptr) {
  ValueList outer = {Value("rank"), Value(rank), Value("minmarges"), px({2, 2, 2, 2})};
  if (outerTag) outer.insert(outer.end(), {Value("tag"), Value(outerTag)});
  return vokdoubleframe(parent, Value(title), outer, {});
}

// The caller's pairs come last, after the common look, and supply rank and size.
gfx::Handle titled(gfx::Handle parent, const char* title, ValueList more) {
  ValueList pairs = {Value("title"),     Value(title),  Value("exitbutton"), Value(0),
                     Value("border"),    Value(0),      Value("minmarges"),  px({2, 2, 2, 2}),
                     Value("lineprops"), voklineprops()};
  pairs.insert(pairs.end(), more.begin(), more.end());
  return vokcreateframe(parent, pairs);
}

// The rows of a character matrix as a cell of texts without their padding.
Value rows(const Value& m) {
  std::vector<std::string> out;
  // Erases from just past the last non-blank: "ab  " has it at 1, so erasing starts at 2. For a
  // blank row the search gives npos, npos + 1 wraps to 0, and the text becomes empty.
  for (std::string r : m.charRows()) out.push_back(r.erase(r.find_last_not_of(' ') + 1));
  return Value::cellstr(out);
}

// A popup menu showing its first entry, one line high (the measured popup height of the
// user font) and as wide as its longest entry.
gfx::Handle popup(const Value& C, gfx::Handle f, const char* tag, const Value& entries,
                  const Value& callback) {
  const gfx::Handle h = control(C, "POPUPPROPS", f,
                                {Value("Tag"), Value(tag), Value("String"), entries, Value("Value"),
                                 Value(1), Value("Callback"), callback});
  return h;
}

// Keeps the popup's own width but takes the height from H.pop in C, the measured popup height.
Value popupPos(const Value& C, gfx::Handle h) {
  return Value::row({0, 0, getuicpos(h).numAt0(2), C.field("H").field("pop").scalarValue()});
}

Value typed(std::initializer_list<std::pair<std::string, Value>> f) {
  return Value::record(f);
}

}  // namespace

// Records like this one are attached to an edit field as application data "opt". "minstr" is the
// message that belongs to the lower bound.
Value fieldIntFrom0() {
  return typed({{"type", Value("int")},
                {"minimum", Value(0)},
                {"minstr", Value("value to low")},
                {"required", Value(1)}});
}
Value fieldRealFrom0() {
  return typed({{"type", Value("double")},
                {"minimum", Value(0)},
                {"minstr", Value("value to low")},
                {"required", Value(1)}});
}
// Same rules as fieldRealFrom0, with a display format added: 3.14159 is formatted as 3.14.
Value fieldReal2Decimals() {
  Value v = fieldRealFrom0();
  v.setField("displayformat", Value("%.2f"));
  return v;
}
// For counts where zero makes no sense; define_estpars uses it for minsectors.
Value fieldIntFrom1() {
  return typed({{"type", Value("int")},
                {"minimum", Value(1)},
                {"minstr", Value("value to low")},
                {"required", Value(1)}});
}
// Has a bound on both sides, each with its own message, and the bounds of 1 and 60 must stay in
// step with those texts.
Value fieldPeriod() {
  return typed({{"type", Value("int")},
                {"minimum", Value(1)},
                {"minstr", Value("duration of simulation must exceed 1 minute")},
                {"maximum", Value(60)},
                {"maxstr", Value("duration of simulation cannot exceed 60 minutes")},
                {"required", Value(1)}});
}
// Unlike the numeric records, this one has no "required" entry.
Value fieldTopFile() {
  return typed({{"type", Value("filename")}, {"filter", Value("*.top")}});
}

void define_mapcontrol(const Value& C, gfx::Handle h_parent) {
  // The height follows the two sub-frames.
  const gfx::Handle h =
      titled(h_parent, "map options",
             {Value("splithor"), Value(0), Value("rank"), Value(1), Value("normsize"), px({1, 0}),
              Value("pixelsize"), px({0, std::numeric_limits<double>::quiet_NaN()})});
  // Both sub-frames go into the titled frame, the display mode first and the two zone lists after
  // it.
  define_mapcontrol1(C, h);
  define_mapcontrol2(C, h);
}

void define_mapcontrol1(const Value& C, gfx::Handle hparent) {
  const gfx::Handle f =
      vokcreateframe(hparent, {Value("rank"), Value(1), Value("normsize"), px({1, 0}),
                               Value("border"), Value(0), Value("minmarges"), px({0, 0, 0, 0})});
  cell(control(C, "TEXTPROPS", f, {Value("String"), Value("displaymode")}), f, 1, 1);
  // The entries come from a character matrix, so their padding is removed before they become popup
  // rows. The displaymode callback stores the text of the chosen row, not its number.
  const gfx::Handle hmode = popup(C, f, "displaymode", rows(C.field("DISPMODE").field("str")),
                                  gfx::boundCallback("displaymode"));
  cell(hmode, f, 2, 1, {Value("pixelpos"), popupPos(C, hmode)});
  vokarrange(f, {Value("VMARGE"), Value(0)});
}

void define_mapcontrol2(const Value& C, gfx::Handle hparent) {
  const gfx::Handle f = vokcreateframe(
      hparent, {Value("rank"), Value(1), Value("normsize"), px({1, 0}), Value("pixelsize"),
                px({0, 60}), Value("border"), Value(0), Value("minmarges"), px({0, 0, 0, 0})});
  cell(control(C, "TEXTPROPS", f, {Value("String"), Value("origin")}), f, 1, 1);
  cell(control(C, "TEXTPROPS", f, {Value("String"), Value("destinations")}), f, 1, 2);
  // "00000" gives the list its natural size until showOriginList fills it. Max 1 allows a single
  // selection, which fits the destination list: its trip counts are for one origin. The callback
  // therefore refreshes "destislist" when another origin is picked.
  const gfx::Handle horig = control(
      C, "LISTPROPS", f,
      {Value("Tag"), Value("origlist"), Value("String"), Value("00000"), Value("Max"), Value(1),
       Value("Callback"), gfx::boundCallback("updateview", {Value("destislist")})});
  // One third of the width goes to the origins and two thirds to the destinations, whose lines may
  // carry a trip count as well. The height of five lines is given here; the destination list in
  // the same row states none.
  cell(horig, f, 2, 1,
       {Value("normpos"), px({0, 0, 1.0 / 3, 0}), Value("pixelpos"),
        px({0, 0, 0, listHeight(horig, 5)})});
  // Starts empty because showDestinationList supplies both the zone IDs and the counts. A click
  // asks for the "click_destis" view.
  const gfx::Handle hdest = control(
      C, "LISTPROPS", f,
      {Value("Tag"), Value("destislist"), Value("String"), Value(""), Value("Max"), Value(1),
       Value("Callback"), gfx::boundCallback("updateview", {Value("click_destis")})});
  cell(hdest, f, 2, 2, {Value("normpos"), px({0, 0, 2.0 / 3, 0})});
  vokarrange(f, {Value("VMARGE"), Value(0), Value("HNORM"), Value(1)});
}

void define_trips(const Value& C, gfx::Handle h_parent) {
  const gfx::Handle f =
      titled(h_parent, "Trip details", {Value("rank"), Value(1.5), Value("normsize"), px({0, 0})});
  // The headers name the columns of the lists below them: they are set in the lists' font.
  cell(control(C, "LISTHEADER", f,
               {Value("Tag"), Value("triplisthdr"), Value("String"), Value("ID")}),
       f, 1, 1);
  // Max 2 permits selecting several trips at once. The callback refreshes "tripdetails", the list
  // below.
  const gfx::Handle hlist = control(
      C, "LISTPROPS", f,
      {Value("Tag"), Value("triplist"), Value("String"), Value("trip"), Value("Max"), Value(2),
       Value("Callback"), gfx::boundCallback("updateview", {Value("tripdetails")})});
  // Measured once on the first list and used for both, so the two show four rows each.
  const double h = listHeight(hlist, 4);
  cell(hlist, f, 2, 1, {Value("normpos"), px({0, 0, 1, 0}), Value("pixelpos"), px({0, 0, 1, h})});
  // The row number jumps from 2 to 13; this function places nothing in between, and the details
  // list follows its header in row 14.
  cell(control(C, "LISTHEADER", f,
               {Value("Tag"), Value("tripdetailshdr"), Value("String"), Value("Trip details")}),
       f, 13, 1);
  const gfx::Handle hdet = control(
      C, "LISTPROPS", f,
      {Value("Tag"), Value("tripdetails"), Value("String"), Value("trip"), Value("Max"), Value(2),
       Value("Callback"), gfx::boundCallback("updateview", {Value("tripsegment")})});
  cell(hdet, f, 14, 1, {Value("normpos"), px({0, 0, 1, 0}), Value("pixelpos"), px({0, 0, 1, h})});
  vokarrange(f, {Value("VMARGE"), Value(1), Value("HNORM"), Value(1)});
}

void define_selector(const Value& C, gfx::Handle h_parent) {
  const DoubleFrame p = pair(h_parent, "Nodes and links finder", 2.5);
  const gfx::Handle f = p.h_itemframe;
  cell(control(C, "TEXTPROPS", f, {Value("String"), Value("Nodes")}), f, 1, 1);
  cell(control(C, "TEXTPROPS", f, {Value("String"), Value("Links")}), f, 1, 2);
  // The seven-digit placeholder makes the list wide enough for IDs of that length. Max 2 allows
  // several nodes to be selected, and showNodesList marks each valid one on the map.
  const gfx::Handle hn = control(
      C, "LISTPROPS", f,
      {Value("Tag"), Value("nodeslist"), Value("String"), Value("9999999"), Value("Max"), Value(2),
       Value("Callback"), gfx::boundCallback("updateview", {Value("nodeslist")})});
  // Natural width with a height of five lines. The link list beside it is placed without a size of
  // its own.
  cell(hn, f, 2, 1, {Value("pixelpos"), px({0, 0, natural(hn, 2), listHeight(hn, 5)})});
  const gfx::Handle hl = control(
      C, "LISTPROPS", f,
      {Value("Tag"), Value("linkslist"), Value("String"), Value("9999999"), Value("Max"), Value(2),
       Value("Callback"), gfx::boundCallback("updateview", {Value("linkslist")})});
  cell(hl, f, 2, 2);
  vokarrange(f, {Value("VMARGE"), Value(0), Value("HMARGE"), Value(15)});
}

void define_editor(const Value& C, gfx::Handle h_parent) {
  // The buttons take no arguments: going by their texts, they work on the selected nodes and
  // links, so this panel belongs with the finder above it.
  const DoubleFrame p = pair(h_parent, "Delete nodes or links", 2.6, "NWEDIT");
  const gfx::Handle f = p.h_itemframe;
  cell(control(
           C, "PUSHPROPS", f,
           {Value("String"), Value("Remove sel. nodes"), Value("TooltipString"),
            Value("Delete selected nodes"), Value("Callback"), gfx::boundCallback("NW_rmnodes")}),
       f, 1, 1);
  cell(control(
           C, "PUSHPROPS", f,
           {Value("String"), Value("remove sel. links"), Value("TooltipString"),
            Value("Delete selected links"), Value("Callback"), gfx::boundCallback("NW_rmlinks")}),
       f, 1, 2);
  vokarrange(f, {Value("VMARGE"), Value(0), Value("HMARGE"), Value(15)});
}

void define_uepars(const Value& C, gfx::Handle h_parent) {
  // The tag "uepars" is how lockedBlock and optionBlock find this panel to enable or activate it.
  const DoubleFrame p = pair(h_parent, "UE assignment options", 3, "uepars");
  const gfx::Handle f = p.h_itemframe;
  // The key serves three purposes: control tag, field name bound to parsefield, and name under
  // network.Option that optionBlock reads back. The three must stay the same, or an entry is
  // stored under one name and shown from another.
  const struct {
    const char *label, *key, *placeholder;
    Value opt;
  } rows[] = {{"Max. Numb. of Iterations", "maxiter", "999999", fieldIntFrom0()},
              {"Min. Duality Gap", "mindg", "0.00000001", fieldRealFrom0()},
              {"Max. Search Dimension", "maxdim", "999999", fieldIntFrom0()},
              {"Max. Iterations Origin Flows", "maxboomiter", "999999", fieldIntFrom0()}};
  double r = 1;
  for (const auto& row : rows) {
    cell(control(C, "TEXTPROPS", f, {Value("String"), Value(row.label)}), f, r, 1);
    const gfx::Handle he =
        control(C, "EDITPROPS", f,
                {Value("Tag"), Value(row.key), Value("String"), Value(row.placeholder),
                 Value("Callback"), gfx::boundCallback("parsefield", {Value(row.key)})});
    // Attached to the control itself, so each field carries its own type and bounds.
    gfx::setappdata(he, "opt", row.opt);
    cell(he, f, r, 2);
    ++r;
  }
  vokarrange(f);
}

namespace {

// One line of a parameter panel: label, edit field and optional unit, in columns 1 to 3.
struct ParamRow {
  const char* label;
  // Tag of the edit field and also the name of the siminput field it edits.
  const char* tag;
  // Sets the width of the edit field until siminputBlock shows the stored value.
  const char* placeholder;
  Value opt;
  // An empty text means no unit. It must not be null, because its first character is read.
  const char* unit;
};

// firstRow leaves room for rows the caller has already placed; define_estpars starts at 2, below
// its popup.
void paramRows(const Value& C, gfx::Handle f, const std::vector<ParamRow>& rows, double firstRow) {
  double r = firstRow;
  for (const ParamRow& row : rows) {
    cell(control(C, "TEXTPROPS", f,
                 {Value("String"), Value(row.label), Value("HorizontalAlignment"), Value("right")}),
         f, r, 1);
    // The tag is bound to parsesimopt, which stores an accepted entry as siminput.<tag>;
    // siminputBlock finds the control again by that same tag.
    const gfx::Handle he =
        control(C, "EDITPROPS", f,
                {Value("Tag"), Value(row.tag), Value("String"), Value(row.placeholder),
                 Value("Callback"), gfx::boundCallback("parsesimopt", {Value(row.tag)})});
    gfx::setappdata(he, "opt", row.opt);
    cell(he, f, r, 2);
    if (row.unit[0]) cell(control(C, "TEXTPROPS", f, {Value("String"), Value(row.unit)}), f, r, 3);
    ++r;
  }
}

}  // namespace

void define_simpars(const Value& C, gfx::Handle h_parent) {
  const DoubleFrame p = pair(h_parent, "Simulation parameters", 5, "simpars");
  // One record serves all six fields: a real number from 0, shown with two decimals.
  const Value o = fieldReal2Decimals();
  paramRows(C, p.h_itemframe,
            {{"ODlambda", "ODlambda", "999999", o, ""},
             {"probGSM", "probGSM", "0.00000001", o, ""},
             {"mu_call", "mu_call", "999999", o, "min"},
             {"mu_idle", "mu_idle", "999999", o, "min"},
             {"sigmaspeedfact", "sigmaspeedfact", "999999", o, ""},
             {"pollperiod", "pollperiod", "0.00000001", o, "min"}},
            1);
  vokarrange(p.h_itemframe, {Value("VMARGE"), Value(3)});
}

void define_estpars(const Value& C, gfx::Handle h_parent) {
  const DoubleFrame p = pair(h_parent, "Estimation parameters", 5.1);
  const gfx::Handle f = p.h_itemframe;
  // Tagged on the item frame, whereas the other panels pass their tag to the outer frame.
  // lockedBlock's "estpars" therefore reaches this inner frame.
  gfx::set(f, "Tag", Value("estpars"));
  cell(control(
           C, "TEXTPROPS", f,
           {Value("String"), Value("detectmethod"), Value("HorizontalAlignment"), Value("right")}),
       f, 1, 1);
  // The chosen text itself is stored, and detectmethodBlock compares it with "point_based", so
  // changing an entry here needs the same change there.
  const gfx::Handle hdet =
      popup(C, f, "detectmethod", Value::cellstr({"point_based", "area_based", "area_approx"}),
            gfx::boundCallback("parsesimopt", {Value("detectmethod")}));
  cell(hdet, f, 1, 2, {Value("pixelpos"), popupPos(C, hdet)});
  const Value o = fieldReal2Decimals();
  // Label and tag differ for minrange and minsectors, the two fields that the detection method
  // enables in turn; code looks them up by tag. Numbering starts at 2 because the popup occupies
  // row 1.
  paramRows(C, f,
            {{"stdlocerr", "stdlocerr", "999999", o, "m"},
             {"maxlocerr", "maxlocerr", "999999", o, "m"},
             {"maxgap", "maxgap", "999999", o, "m"},
             {"minrelspeed", "minrelspeed", "999999", o, ""},
             {"maxrelspeed", "maxrelspeed", "999999", o, ""},
             {"maxabsspeed", "maxabsspeed", "999999", o, "km/h"},
             {"min. range", "minrange", "999999", o, "m"},
             {"min. sectors", "minsectors", "999999", fieldIntFrom1(), ""},
             {"minsample", "minsample", "999999", o, "veh"},
             {"simduration", "simduration", "999999", fieldPeriod(), "min"}},
            2);
  vokarrange(f, {Value("VMARGE"), Value(3)});
}

// Placed by hand instead of in a grid: vertical positions are negative pixel offsets from the
// frame's top edge, worked out from the natural heights, so the order of the steps below matters.
void define_toppars(const Value& C, gfx::Handle h_parent) {
  const DoubleFrame p = pair(h_parent, "Geography", 6, "toppars");
  const gfx::Handle f = p.h_itemframe;
  const double L = C.field("LMARGE").scalarValue();
  const double B = C.field("BSIZE").scalarValue();
  const gfx::Handle hbox = control(
      C, "CHECKPROPS", f,
      {Value("Tag"), Value("dxf_show"), Value("String"), Value("Show geography"),
       Value("TooltipString"), Value("Backgroundlayer on/off"), Value("HorizontalAlignment"),
       Value("left"), Value("Callback"), gfx::boundCallback("dxfdata_show")});
  const double w1 = natural(hbox, 2), h1 = natural(hbox, 3);
  // The box's lower edge lies 25 pixels plus its own height below the top: a height of 20 gives
  // -45.
  const double y1 = -25 - h1;
  voklinkobj(hbox, f, {Value("normpos"), px({0, 1, 0, 0}), Value("pixelpos"), px({L, y1, w1, h1})});
  const gfx::Handle hedit =
      control(C, "EDITPROPS", f,
              {Value("Tag"), Value("dxf_file"), Value("String"), Value("NL.top"),
               Value("TooltipString"), Value("Backgroundlayer"), Value("HorizontalAlignment"),
               Value("left"), Value("Callback"), gfx::boundCallback("dxfdata_set")});
  // The file-name rules must be on the control before an entry is parsed in dxfdata_set.
  gfx::setappdata(hedit, "opt", fieldTopFile());
  const double h2 = natural(hedit, 3);
  // Five pixels below the check box: with y1 = -45 and an edit height of 22, y2 is -72.
  const double y2 = y1 - 5 - h2;
  // The width follows the frame: for frame width W the field runs from L to W - B - 10, and the
  // button starts at W - B - 5, leaving 5 pixels between them.
  voklinkobj(hedit, f,
             {Value("normpos"), px({0, 1, 1, 0}), Value("pixelpos"), px({L, y2, -L - B - 10, h2})});
  // Opens the setup window for the file named in the field beside it.
  const gfx::Handle hbut =
      control(C, "PUSHPROPS", f,
              {Value("CData"), vokcdata("sopengreen.bmp"), Value("TooltipString"),
               Value("Achtergrondkaart-configureatie selecteren en bewerken"), Value("Callback"),
               gfx::boundCallback("dxfdata_mod")});
  voklinkobj(hbut, f,
             {Value("normpos"), px({1, 1, 0, 0}), Value("pixelpos"), px({-5 - B, y2, B, B})});
  // No vokarrange call sizes this frame, so its height is set here: the depth used, -y2, plus the
  // bottom margin. With y2 = -72 that is 72 plus BMARGE.
  vokinnerpixelsize(f, px({0, C.field("BMARGE").scalarValue() - y2}));
}

void define_linkprops(const Value& C, gfx::Handle h_parent) {
  const DoubleFrame p = pair(h_parent, "Link properties", 2, "linkprops");
  const gfx::Handle f = p.h_itemframe;
  // The order is the field index of showLinkProperties: label k names the text that setField
  // writes at k. A change here must be made there and in widest below as well.
  const char* labels[] = {"Link ID",         "A node ID",  "B node ID",         "Length",
                          "Speedflow curve", "Time [min]", "Capacity [veh]",    "Direction code",
                          "Number of Lanes", "Road class", "Category",          "Assigned flow",
                          "IC ratio",        "Trav Tm",    "Trav TM + penalty", "Speed",
                          "Network dens"};
  Value textprops = C.field("TEXTPROPS");
  Value labelprops = textprops;
  // Property names may be abbreviated, so any spelling that begins with "horiz" or "Horiz" is
  // removed first; otherwise the set could hold two alignments for the same label.
  for (const std::string& n : labelprops.fieldNames())
    if (n.rfind("horiz", 0) == 0 || n.rfind("Horiz", 0) == 0) labelprops.removeField(n);
  labelprops.setField("HorizontalAlignment", Value("right"));
  // Starts again from the unmodified text properties, so the values do not get the labels' right
  // alignment.
  Value valueprops = textprops;
  valueprops.setField("FontWeight", Value("bold"));
  // The widest text each value field shows sizes its column.
  auto widest = [](int k) {
    // Cases are field indexes from 0: 7 is the direction code, 9 the road class, 10 the category
    // and 16 the network density.
    switch (k) {
      case 7:
        return "Backlink";
      case 9:
        return "4 (on/off ramp)";
      case 10:
        return "Secondary road";
      case 16:
        return "12.123456e+999";
      default:
        return "999999";
    }
  };
  std::vector<double> handles;
  gfx::Handle assigned = 0;
  for (int k = 0; k < 17; ++k) {
    // The first eight fields fill rows 1 to 8 of columns 1 and 2, the other nine rows 1 to 9 of
    // columns 3 and 4. So k = 7 lands in row 8, column 1, and k = 8 in row 1, column 3.
    const double row = k < 8 ? k + 1 : k - 7;
    const double col = k < 8 ? 1 : 3;
    const gfx::Handle hl = gfx::uicontrol(withProps(
        labelprops, {Value("Parent"), Value(figOf(f)), Value("String"), Value(labels[k])}));
    cell(hl, f, row, col);
    const gfx::Handle hv = gfx::uicontrol(withProps(
        valueprops, {Value("Parent"), Value(figOf(f)), Value("String"), Value(widest(k))}));
    cell(hv, f, row, col + 1);
    // Pushed in field order, which makes the position in "uihandles" equal to the field index.
    handles.push_back(hv);
    // The assigned flow sits in the right-hand value column, and its position later tells where
    // the plot may start.
    if (k == 11) assigned = hv;
  }
  // Has to run before "pixelpos" is read below, because the grid layout determines where the value
  // column ends.
  vokarrange(f, {Value("VMARGE"), Value(5)});
  // Kept on the window rather than the frame, since showLinkProperties starts from the window
  // handle. The row holds one panel's handles, so building a second panel in the same window would
  // replace them.
  gfx::setappdata(figOf(f), "uihandles", Value::row(std::span<const double>(handles)));
  const Value pos = gfx::getappdata(assigned, "pixelpos");
  // The plot starts 45 pixels right of the value texts: room for its tick labels and its
  // vertical axis label, which the display sets just left of the tick labels. It ends 20 pixels
  // short of the panel's right edge, so that a title wider than a narrow plot, which the
  // display ends at the plot's right edge, stays clear of the panel's minimise button. A window
  // too narrow to leave the plot room for three x ticks hides the plot rather than squeezing its
  // ticks over each other; it comes back when the window is widened.
  const double LM = pos.numAt0(0) + pos.numAt0(2) + 45;
  // The tag is what speedflowAxes searches for. The curves carry another tag, so clearing them
  // leaves these axes in place.
  const gfx::Handle hax =
      gfx::axes({Value("Parent"), Value(figOf(f)), Value("Tag"), Value("speedflow")});
  // The axis label and title are objects of their own, so their text is set through the handles
  // the axes return.
  gfx::set(gfx::get(hax, "YLabel").scalarValue(), "String", Value("speed"));
  gfx::set(gfx::get(hax, "Title").scalarValue(), "String", Value("speed versus IC ratio"));
  // The plot stretches with the panel: with LM = 455 and a panel 900 wide it starts at 455 and is
  // 900 - 455 - 20 = 425 wide. Vertically it starts 20 pixels up and is 40 shorter than the panel,
  // leaving 20 at the top.
  voklinkobj(hax, f,
             {Value("normpos"), px({0, 0, 1, 1}), Value("pixelpos"), px({LM, 20, -LM - 20, -40}),
              Value("minsize"), px({kSpeedflowMinWidth, kSpeedflowMinHeight})});
}

}  // namespace pelmora
