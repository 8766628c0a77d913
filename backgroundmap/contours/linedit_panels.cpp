/*
 * Builds the contour editor's records and creates the controls of its panels from them. The panel
 * builders take their measures from the constants record, look up the window from the parent
 * handle, ask new controls for their natural size and link them to a frame by a relative part plus
 * a pixel part, so the layout follows the frame when the window is resized. One option table
 * supplies both the default line options of a new contour and the input rows of the options frame.
 * That frame has to be built before the button row, because the middle button is bound to its
 * handle. A changed line option travels from its control through a check into the undo store kept
 * with the window.
 */
#include "backgroundmap/contours/linedit_panels.h"

#include <algorithm>
#include <string>
#include <vector>

#include "backgroundmap/contours/linedit_edit.h"
#include "backgroundmap/contours/linedit_files.h"
#include "graphics/callbacks.h"
#include "runtime/registry.h"
#include "vokutils/buttonimages.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/undo.h"
#include "vokutils/vokparse.h"

namespace pelmora::contour_editor {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

namespace {

// Keeps the order of the list. For a popup this order fixes the number of each entry, so inserting
// an entry in the middle shifts the numbers of those after it.
Value texts(std::initializer_list<const char*> l) {
  ValueList v;
  for (const char* s : l) v.emplace_back(s);
  return Value::cellRow(std::move(v));
}

// Limits of a whole-number option, 1 up to and including 100. Both bounds carry the same message,
// so 0 and 101 are reported with the same text. The record goes along with the input control, see
// cr_objects.
Value intOptions(const char* message) {
  return Value::record({{"type", Value("int")},
                        {"minimum", Value(1)},
                        {"minstr", Value(message)},
                        {"maximum", Value(100)},
                        {"maxstr", Value(message)},
                        {"required", Value(1)}});
}

// Unwraps one measure of the constants record, so that the layout sums below can be done in plain
// doubles.
double num(const Value& C, const char* name) {
  return C.field(name).scalarValue();
}

// Natural width and height of a control.
struct Size {
  double w, h;
};
// The position is a row x, y, width, height; the zero-based elements 2 and 3 are the size. It is
// used to place a control, so it has to be asked after the control has its text and before it is
// linked to a frame.
Size natural(Handle h) {
  const Value p = getuicpos(h);
  return {p.numAt0(2), p.numAt0(3)};
}

// A popup menu by its widest entry, the size it shows.
Size naturalInput(Handle h) {
  const Value p = getuicpos_entry(h);
  return {p.numAt0(2), p.numAt0(3)};
}

// The numbers are offsets to the relative position given with them, so they may be negative. With
// relative width 1 and pixel width -20, a control in a frame 300 pixels wide becomes 280 wide.
Value rect(double x, double y, double w, double h) {
  return Value::row({x, y, w, h});
}

}  // namespace

// A control without text gives no lines at all, and front() on an empty vector is undefined, hence
// the test.
std::string firstLine(Handle h) {
  const std::vector<std::string> lines = gfx::textLines(gfx::get(h, "String"));
  return lines.empty() ? std::string() : lines.front();
}

// ---- records ---------------------------------------------------------------------------------

Value linpropoptions() {
  const Value colours =
      texts({"yellow", "magenta", "cyan", "red", "green", "blue", "white", "black"});
  // The colour names again, preceded by the two entries that name no colour. Edge and face of a
  // marker accept these; the line colour does not.
  const Value markerColours = texts(
      {"none", "auto", "yellow", "magenta", "cyan", "red", "green", "blue", "white", "black"});
  // What `opt` holds depends on `type`: a cell row of entries for "choice", a limits record for
  // "int". Readers of the table must look at the type first.
  struct Row {
    const char* label;
    const char* name;
    Value opt;
    const char* type;
    Value def;
  };
  // The order counts twice: it is the field order of a new contour's line options, and
  // define_lineopt splits the table by position, rows 1 to 3 in the left column and 4 to 7 in the
  // right one.
  const Row rows[] = {
      {"Kleur", "Color", colours, "choice", Value("black")},
      {"Type", "LineStyle", texts({"-", "--", ":", "-.", "none"}), "choice", Value("-")},
      {"Dikte", "LineWidth", intOptions("Ongeldige Lijndikte"), "int", Value(1)},
      {"Marker", "Marker",
       texts({"+", "o", "*", ".", "x", "square", "diamond", "v", "^", ">", "<", "pentagram",
              "hexagram", "none"}),
       "choice", Value("none")},
      {"Grootte", "Markers", intOptions("Ongeldige Markergrootte"), "int", Value(1)},
      {"Rand", "Markeredge", markerColours, "choice", Value("auto")},
      {"Opvullen", "Markerface", markerColours, "choice", Value("none")},
  };
  // The number of rows stands here and in the loop below, not derived from the table. An eighth
  // row would be left out until both are raised, and would also need a place in the column ranges
  // of define_lineopt.
  Value t = Value::structArray(rt::Dims(1, 7), {"label", "name", "opt", "type", "default"});
  for (std::size_t k = 0; k < 7; ++k) {
    // Struct array elements are numbered from 1, the C++ rows from 0, hence k + 1.
    t.setField("label", Value(rows[k].label), k + 1);
    t.setField("name", Value(rows[k].name), k + 1);
    t.setField("opt", rows[k].opt, k + 1);
    t.setField("type", Value(rows[k].type), k + 1);
    t.setField("default", rows[k].def, k + 1);
  }
  return t;
}

// Takes the defaults from the option table, so an option added there reaches new contours without
// a change here. The record has no points yet, but its xy already has two columns.
Value emptycntr() {
  const Value t = linpropoptions();
  // Starts without fields and gains one per table row, named after the option: Color becomes
  // "black", LineWidth becomes 1, and so on. linprops writes to these same field names.
  Value lineopt = Value::record({});
  for (std::size_t k = 1; k <= t.numel(); ++k)
    lineopt.setField(t.field("name", k).toString(), t.field("default", k));
  return Value::record(
      {{"name", Value("contour")}, {"xy", Value::zeros(0, 2)}, {"lineopt", lineopt}});
}

// The property sets in this record are starting points: the panel builders pass them to withProps
// together with the parent, text and callback of one control.
Value legendaconstantes() {
  const Value handlevis("on");
  const Value button = Value::row({0.831373, 0.815686, 0.784314});
  Value frame = button;
  // Halfway between the button colour and white, per channel: 0.831373 becomes 0.915687. The
  // frames thus stay a lighter tint of the buttons when the button colour is changed.
  for (std::size_t i = 0; i < 3; ++i) frame.setNumAt0(i, (1 + button.numAt0(i)) / 2);
  const Value white = Value::row({1, 1, 1});
  // Side of the square toolbar buttons in pixels. The toolbar heights are derived from it: 26 for
  // the toolbar frame and 27 for the background behind it.
  const double bsize = 23;
  return Value::record(
      {{"HANDLEVIS", handlevis},
       {"DEFAULTDIR", Value::record({{"STUURFILES", Value(2)}})},
       {"BUTTONCOLOR", button},
       {"FRAMECOLOR", frame},
       {"EDITPROPS", Value::record({{"Style", Value("edit")}, {"BackgroundColor", white}})},
       {"PUSHPROPS", Value::record({{"Style", Value("pushbutton")},
                                    {"BackgroundColor", button},
                                    {"HandleVisibility", handlevis}})},
       {"TEXTPROPS", Value::record({{"Style", Value("text")},
                                    {"BackgroundColor", frame},
                                    {"HandleVisibility", handlevis},
                                    {"HorizontalAlignment", Value("right")}})},
       {"POPUPPROPS", Value::record({{"Style", Value("popupmenu")},
                                     {"BackgroundColor", white},
                                     {"HorizontalAlignment", Value("left")},
                                     {"HandleVisibility", handlevis}})},
       {"LISTPROPS", Value::record({{"Style", Value("listbox")},
                                    {"FontName", Value("fixedwidth")},
                                    {"HorizontalAlignment", Value("left")},
                                    {"HandleVisibility", handlevis},
                                    {"BackgroundColor", white}})},
       {"LMARGE", Value(10)},
       {"RMARGE", Value(10)},
       {"TMARGE", Value(15)},
       {"BMARGE", Value(6)},
       {"VMARGE", Value(10)},
       {"BSIZE", Value(bsize)},
       {"TOOLBHEIGHT", Value(bsize + 3)},
       {"TOOLBFRAMEHEIGHT", Value(bsize + 4)}});
}

// The panel builders look these texts up by field name, so a renamed field must be renamed there
// too. Not every visible text comes from here: the undo, delete, close, zoom and draw tooltips and
// the panel labels are written in the builders themselves.
Value dutch() {
  return Value::record(
      {{"title", Value("Contour editor")},
       {"apply", Value("toepassen")},
       {"linopt", Value("Lijn optiescherm activeren")},
       {"cancel", Value("cancel")},
       {"open", Value("Importeer xy data uit een file")},
       {"save", Value("Exporteer xy data naar een file")},
       {"editdata", Value("Alfanumerieke invoer (leeg veld: geen invoer)")},
       {"changename", Value("Wijzig contour aanduiding")},
       {"addpoint", Value("Punt toevoegen")},
       {"delpoint", Value("Punten verwijderen")},
       {"movepoint", Value("Punten verplaatsen")},
       {"closecntr", Value("Contour sluiten")},
       {"closecmt", Value("Een contour met minder dan drie punten kan niet gesloten worden")},
       {"impxy", Value("Importeer xy data")},
       {"expxyname", Value("Naam gelijkstellen aan naam van geexporteerde file")},
       {"savelxyz", Value("Bewaren xy file")},
       {"askapply", Value("Contourpunten toepassen?")},
       {"y", Value("Ja")},
       {"n", Value("Nee")},
       {"cnc", Value("Cancel")}});
}

// ---- toolbar ---------------------------------------------------------------------------------

namespace {

// Adapts a file function of three arguments to the form of a control callback. The constants, the
// texts and the window are bound as extra arguments, so the callback works with the records passed
// when the toolbar was built.
Value fileCallback(const char* name, void (*fn)(const Value&, const Value&, Handle), const Value& C,
                   const Value& D, Handle HWIN) {
  // The first two arguments, source and event, are dropped. The inner C and D are the bound
  // arguments and hide the outer ones; only `fn` is captured.
  return gfx::callback(name,
                       [fn](const Value&, const Value&, const Value& C, const Value& D,
                            Handle win) { fn(C, D, win); },
                       {C, D, Value(HWIN)});
}

// The code selects the action: 1 undoes the last action, 2 redoes it, 3 is for several actions at
// once. The store is found through the window tag, not through a handle, so the editor window must
// carry kWinTag.
Value undoCallback(double code) {
  return gfx::callback("vokundomenu",
                       [](const Value& src, const Value& evt, double code, const std::string& tag,
                          double level) { vokundomenu(src, evt, code, tag, level); },
                       {Value(code), Value(kWinTag), Value(1)});
}

}  // namespace

// Creates the toolbar frame with its background and then the buttons from left to right. The width
// it returns follows from the button table, so it grows by itself when a button is added.
double define_toolbar(const Value& C, const Value& D, Handle hparent) {
  const Handle HWIN = gfx::figureOf(hparent);
  const double bsize = num(C, "BSIZE");
  const Handle htool =
      vokcreateframe(hparent, {"rank", 1, "pixelsize", Value::row({0, num(C, "TOOLBHEIGHT")}),
                               "normsize", Value::row({1, 0}), "exitbutton", 0, "border", 0});
  // Background strip of the toolbar. It is disabled and takes no part in hit testing, so that
  // clicks on the toolbar do not end on it. It is linked 2 pixels outside the frame on the left
  // and, being 4 wider, 2 outside on the right.
  const Handle hback = gfx::uicontrol({"Parent", HWIN, "Style", "frame", "Enable", "off", "HitTest",
                                       "off", "BackgroundColor", C.field("FRAMECOLOR")});
  voklinkobj(hback, htool,
             {"normpos", Value::row({0, 0, 1, 0}), "pixelpos",
              rect(-2, 0, 4, num(C, "TOOLBFRAMEHEIGHT"))});

  // One row per button. The tag is empty for the push buttons; the two toggle buttons have one by
  // which they can be told apart.
  struct Button {
    const char* image;
    Value tooltip;
    const char* style;
    const char* tag;
    Value callback;
    bool newGroup;  // 10 pixels of space before it
  };
  // Table order is screen order. The undo codes therefore run 1, 3, 2: the button for several
  // actions stands between undo and redo.
  const Button buttons[] = {
      {"sopen.bmp", D.field("open"), "pushbutton", "", fileCallback("load_xy", load_xy, C, D, HWIN),
       false},
      {"ssave.bmp", D.field("save"), "pushbutton", "", fileCallback("save_xy", save_xy, C, D, HWIN),
       false},
      {"prevpage.bmp", Value("Undo  laatste teken actie"), "pushbutton", "", undoCallback(1), true},
      {"prevnextpage.bmp", Value("Undo of redo meerdere teken acties"), "pushbutton", "",
       undoCallback(3), false},
      {"nextpage.bmp", Value("Redo  laatste teken actie"), "pushbutton", "", undoCallback(2),
       false},
      {"delpoints.bmp", Value("Verwijder gemarkeerde punten"), "pushbutton", "",
       cbWithText("deletemarked", deletemarked, HWIN, D), true},
      {"clscont.bmp", Value("Sluit contour"), "pushbutton", "", cbWithText("close", close, HWIN, D),
       false},
      {"zoom.bmp", Value("Activeer zoom functies"), "togglebutton", "bzoom",
       cbWindow("switch2zoom", switch2zoom, HWIN), true},
      {"drawpointer.bmp", Value("Activeer teken functies"), "togglebutton", "bdraw",
       cbWindow("switch2draw", switch2draw, HWIN), false},
  };
  // Starts one button width too far left, because the loop adds a width before it places a button.
  // With 23 pixels x goes from -21 to 2 for the first button, 25 for the second and, with the gap
  // of 10, 58 for the third. After nine buttons and three gaps it is 216, and the function returns
  // 239.
  double x = 2 - bsize;
  for (const Button& b : buttons) {
    x += bsize + (b.newGroup ? 10 : 0);
    // Value 1 shows the draw button pressed, so the window opens with drawing marked as the
    // current mode. The tag is turned into a std::string because comparing two character pointers
    // with == would compare addresses.
    const Handle h = gfx::uicontrol({"Parent", HWIN, "Style", b.style, "CData", vokcdata(b.image),
                                     "TooltipString", b.tooltip, "Tag", b.tag, "HandleVisibility",
                                     C.field("HANDLEVIS"), "Callback", b.callback, "Value",
                                     std::string(b.tag) == "bdraw" ? 1 : 0});
    voklinkobj(h, htool,
               {"normpos", Value::row({0, 0, 0, 0}), "pixelpos", rect(x, 2, bsize, bsize)});
  }
  return x + bsize;
}

// ---- contour data panel ----------------------------------------------------------------------

void define_contourdata(const Value& C, const Value& D, Handle hparent) {
  const Handle HWIN = gfx::figureOf(hparent);
  const double L = num(C, "LMARGE"), R = num(C, "RMARGE"), T = num(C, "TMARGE"),
               B = num(C, "BMARGE"), V = num(C, "VMARGE");
  const Handle hframe =
      vokcreateframe(hparent, {"rank", 2, "border", 0, "splithor", 1, "pixelsize",
                               Value::row({0, 0}), "normsize", Value::row({1, 2})});
  const Value& TEXTPROPS = C.field("TEXTPROPS");
  const Value& EDITPROPS = C.field("EDITPROPS");

  const Handle htitle = gfx::uicontrol(withProps(TEXTPROPS, {"Parent", HWIN, "String", "Contour"}));
  const Size st = natural(htitle);
  // From here y runs down from the top of the frame: the relative y is 1 and the pixel offsets are
  // negative. It is the lower edge of the control placed last. The entry field and its label are
  // placed from the bottom instead, and the list takes what remains.
  double y = -T - st.h;
  voklinkobj(htitle, hframe,
             {"normpos", Value::row({0, 1, 0, 0}), "pixelpos", rect(L, y, st.w, st.h)});

  const Handle hname = gfx::uicontrol(withProps(
      EDITPROPS, {"Parent", HWIN, "String", " ", "HorizontalAlignment", "left", "Tag", "xytitle",
                  "Callback", cbWithText("xytitleedit", xytitleedit, HWIN, D)}));
  const Size sn = natural(hname);
  // No margin here, so the name field sits directly under its title; the next label does get
  // VMARGE above it.
  y -= sn.h;
  voklinkobj(hname, hframe,
             {"normpos", Value::row({0, 1, 1, 0}), "pixelpos", rect(L, y, -(L + R), sn.h)});

  const Handle hpoints =
      gfx::uicontrol(withProps(TEXTPROPS, {"Parent", HWIN, "String", "Contourpunten (x,y)"}));
  const Size sp = natural(hpoints);
  y -= V + sp.h;
  voklinkobj(hpoints, hframe,
             {"normpos", Value::row({0, 1, 0, 0}), "pixelpos", rect(L, y, sp.w, sp.h)});

  // Placed from the bottom edge, so it stays there when the window grows. Its callback is a
  // command text, as is that of the list, and is not bound to a window handle like that of the
  // name field.
  const Handle hedit = gfx::uicontrol(withProps(
      EDITPROPS, {"Parent", HWIN, "String", " ", "HorizontalAlignment", "left", "Tag", "xyedit",
                  "TooltipString", D.field("editdata"), "Callback", "linedit editxy;"}));
  const Size se = natural(hedit);
  voklinkobj(hedit, hframe,
             {"normpos", Value::row({0, 0, 1, 0}), "pixelpos", rect(L, B, -(L + R), se.h)});

  const Handle hxy = gfx::uicontrol(withProps(TEXTPROPS, {"Parent", HWIN, "String", "x,y"}));
  const Size sx = natural(hxy);
  voklinkobj(hxy, hframe,
             {"normpos", Value::row({0, 0, 0, 0}), "pixelpos", rect(L, B + se.h, sx.w, sx.h)});

  const Handle hlist = gfx::uicontrol(withProps(
      C.field("LISTPROPS"), {"Parent", HWIN, "String", Value::cellCol({}), "Tag", "xylist", "Max",
                             2, "Min", 0, "Value", Value(), "Callback", "linedit displayall;"}));
  // Upper edge of the "x,y" label and so the lower edge of the list. The list has relative height
  // 1 and pixel height y - bottom, which puts its top at frame height + y, just below the points
  // label. In a frame 400 high with y = -90 and bottom = 50 it is 260 high and ends at 310.
  const double bottom = B + se.h + sx.h;
  voklinkobj(
      hlist, hframe,
      {"normpos", Value::row({0, 0, 1, 1}), "pixelpos", rect(L, bottom, -(L + R), y - bottom)});
}

// ---- line options ----------------------------------------------------------------------------

namespace {

// The controls of one column with their largest sizes. labels[k] and inputs[k] belong to the same
// option, so both lists must be filled together.
struct OptionColumn {
  std::vector<Handle> labels, inputs;
  double LEFTW = 0, RIGHTW = 0, LINEH = 0;
};

// Creates the controls for table rows `first` to `last`, both included and counted from 1, and
// measures them without placing them. Placing has to wait until the widest label and input of the
// column are known.
OptionColumn cr_objects(const Value& C, Handle HWIN, const Value& rows, std::size_t first,
                        std::size_t last, const Value& newcol) {
  OptionColumn col;
  for (std::size_t k = first; k <= last; ++k) {
    const Handle hl = gfx::uicontrol(withProps(
        C.field("TEXTPROPS"), {"Parent", HWIN, "String", rows.field("label", k),
                               "HorizontalAlignment", "right", "BackgroundColor", newcol}));
    const std::string name = rows.field("name", k).toString();
    // The callback gets the option name as a bound argument, so one function serves all the
    // inputs. The name must be a field of lineopt, since linprops stores under it.
    const Value cb = gfx::callback("linprops",
                                   [](Handle obj, const Value&, Handle win,
                                      const std::string& field) { linprops(obj, win, field); },
                                   {Value(HWIN), Value(name)});
    Handle hi;
    // A choice shows its entries in the popup itself. A number field cannot show its limits, so
    // these are attached to the control as "opt". Both start neutral, on the first entry or blank,
    // and not on the default of the table.
    if (rows.field("type", k).toString() == "choice") {
      hi = gfx::uicontrol(withProps(C.field("POPUPPROPS"),
                                    {"Parent", HWIN, "String", rows.field("opt", k), "Value", 1}));
    } else {
      hi = gfx::uicontrol(withProps(C.field("EDITPROPS"), {"Parent", HWIN, "String", " "}));
      gfx::setappdata(hi, "opt", rows.field("opt", k));
    }
    // The tag is "LINE" plus the option name, such as LINEColor, which lets an input be found by
    // its option. The right alignment replaces the left one that popups get from their property
    // set.
    gfx::set(hi, {"HorizontalAlignment", "right", "Tag", "LINE" + name, "Callback", cb});
    const Size sl = natural(hl), si = naturalInput(hi);
    col.LEFTW = std::max(col.LEFTW, sl.w);
    col.RIGHTW = std::max(col.RIGHTW, si.w);
    col.LINEH = std::max(col.LINEH, si.h);
    col.labels.push_back(hl);
    col.inputs.push_back(hi);
  }
  return col;
}

// Places a column of option rows from the frame's top; gives the last input's position.
std::vector<double> pos_objects(const OptionColumn& col, Handle hframe, double x0, double LINEH,
                                double VMARGE) {
  // Space between a label and its input.
  const double MRG = 5;
  double y = 0;
  // Stays empty for a column without rows. define_lineopt reads its elements without a test, so
  // each column must have at least one row.
  std::vector<double> last;
  for (std::size_t k = 0; k < col.labels.size(); ++k) {
    y -= VMARGE + LINEH;
    voklinkobj(col.labels[k], hframe,
               {"normpos", Value::row({0, 1, 0, 0}), "pixelpos", rect(x0, y, col.LEFTW, LINEH)});
    last = {x0 + col.LEFTW + MRG, y, col.RIGHTW, LINEH};
    voklinkobj(col.inputs[k], hframe,
               {"normpos", Value::row({0, 1, 0, 0}), "pixelpos",
                rect(last[0], last[1], last[2], last[3])});
  }
  return last;
}

}  // namespace

LineOptionsFrame define_lineopt(const Value& C, Handle hparent) {
  const Handle HWIN = gfx::figureOf(hparent);
  Value newcol = C.field("FRAMECOLOR");
  // Once more halfway to white, now from the frame colour: 0.915687 becomes 0.957843. The options
  // frame therefore stands out lightly from the panels around it.
  for (std::size_t i = 0; i < 3; ++i) newcol.setNumAt0(i, (newcol.numAt0(i) + 1) / 2);
  LineOptionsFrame out;
  out.frame = vokcreateframe(hparent, {"rank",
                                       3,
                                       "border",
                                       1,
                                       "backgroundcolor",
                                       newcol,
                                       "title",
                                       "Lijninstellingen",
                                       "splithor",
                                       1,
                                       "active",
                                       0,
                                       "pixelsize",
                                       Value::row({0, 0}),
                                       "minmarges",
                                       Value::row({2, 2, 2, 20}),
                                       "exitbutton",
                                       1,
                                       "normsize",
                                       Value::row({1, 0})});
  const Value rows = linpropoptions();
  // The longer part of the table has to be the second column, because the height of the frame is
  // taken from that column's last row.
  const OptionColumn first = cr_objects(C, HWIN, rows, 1, 3, newcol);
  const OptionColumn second = cr_objects(C, HWIN, rows, 4, 7, newcol);
  const double V = num(C, "VMARGE");
  // The left column must be placed first: the right one starts 4 pixels past the end of its
  // inputs. Both get the line height of the left column, which keeps their rows level with each
  // other.
  const std::vector<double> p1 = pos_objects(first, out.frame, num(C, "LMARGE"), first.LINEH, V);
  const std::vector<double> p2 = pos_objects(second, out.frame, p1[0] + p1[2] + 4, first.LINEH, V);
  // p2[1] is the lower edge of the last row, negative as it is measured from the top. With a line
  // height of 20 and VMARGE 10 the fourth row is at -120, and with BMARGE 6 the inner height
  // becomes 126.
  vokinnerpixelsize(out.frame, Value::row({0, -p2[1] + num(C, "BMARGE")}));
  out.width = p2[0] + p2[2] + num(C, "RMARGE");
  return out;
}

// ---- buttons ---------------------------------------------------------------------------------

void define_buttons(const Value& C, const Value& D, Handle hparent, Handle hlineopt) {
  const Handle HWIN = gfx::figureOf(hparent);
  const Handle hframe = vokcreateframe(
      hparent, {"rank", 4, "border", 0, "splithor", 1, "normsize", Value::row({1, 0})});
  const Value& PUSHPROPS = C.field("PUSHPROPS");
  const Handle happly = gfx::uicontrol(
      withProps(PUSHPROPS, {"Parent", HWIN, "String", "toepassen", "TooltipString",
                            D.field("apply"), "Callback", cbWindow("toepassen", toepassen, HWIN)}));
  // Bound to the options frame and not to the window, as it only has to turn that frame on or off.
  const Handle hopt = gfx::uicontrol(withProps(
      PUSHPROPS,
      {"Parent", HWIN, "String", "lijnopties ^", "TooltipString", D.field("linopt"), "Callback",
       gfx::callback("expandframe",
                     [](const Value&, const Value&, Handle frame) { expandframe(frame); },
                     {Value(hlineopt)})}));
  const Handle hcancel = gfx::uicontrol(
      withProps(PUSHPROPS, {"Parent", HWIN, "String", "cancel", "TooltipString", D.field("cancel"),
                            "Callback", cbWindow("cancel", cancel, HWIN)}));
  // The three buttons all get the largest width and height among them, so that they look alike
  // whatever their texts.
  double w = 0, h = 0;
  for (Handle b : {happly, hopt, hcancel}) {
    const Size s = natural(b);
    w = std::max(w, s.w);
    h = std::max(h, s.h);
  }
  const double B = num(C, "BMARGE");
  // One button at each side and one in the middle. The relative x is 0, 0.5 and 1, and the pixel x
  // moves the button in from that point: by the left margin, back by half its width, or back by
  // its width and the right margin. They keep these places at any frame width.
  voklinkobj(happly, hframe,
             {"normpos", Value::row({0, 0, 0, 0}), "pixelpos", rect(num(C, "LMARGE"), B, w, h)});
  voklinkobj(hopt, hframe,
             {"normpos", Value::row({0.5, 0, 0, 0}), "pixelpos", rect(-w / 2, B, w, h)});
  voklinkobj(
      hcancel, hframe,
      {"normpos", Value::row({1, 0, 0, 0}), "pixelpos", rect(-num(C, "RMARGE") - w, B, w, h)});
  vokinnerpixelsize(hframe, Value::row({0, num(C, "TMARGE") + B + h}));
}

void expandframe(Handle hframe) {
  // The flag must be turned before the window is laid out again, otherwise the layout would still
  // go by the old state.
  const Value active = gfx::getappdata(hframe, "active");
  gfx::setappdata(hframe, "active", Value(active.isTrue() ? 0 : 1));
  vokresize(gfx::figureOf(hframe));
}

// Works on the store of the given window: the new value is checked first, then marked as a change,
// assigned and put back, in that order.
void linprops(Handle obj, Handle HWIN, const std::string& name) {
  const FieldValue fv = vokparse(obj);
  // Input that does not pass the check ends here, before markmod, so a rejected value leaves
  // neither a change nor an undo step.
  if (!fv.ok) return;
  const std::string label = "Wijzig lijnoptie " + name;
  Value u = markmod(storeOf(HWIN), label, 1);
  // Replaces only cntr.lineopt.<name>; the other options and the points keep their values. The
  // label is the same as in markmod, which ties the assignment to the group opened there.
  u = assign(
      u,
      {rt::Subscript::field("cntr"), rt::Subscript::field("lineopt"), rt::Subscript::field(name)},
      fv.val, label, false, true);
  // The changes were made on `u`, so the result has to be handed back to the window for later
  // callbacks to find it.
  putStore(HWIN, u);
}

}  // namespace pelmora::contour_editor
