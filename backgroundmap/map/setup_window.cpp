/*
 * Builds and runs the window in which a background-map configuration is edited. dxfview opens it
 * through openWindow, waits until the figure is gone and returns the file name left in the global
 * globalresultfile. The configuration lives in an undo object in the window's app data "undodata",
 * the control handles in "handles". The editing actions here read both, build a path from the
 * selected display and layer, and write through assign, which labels the change as an undo step.
 * The window ends through dxfview_close or saveexit, which differ in whether a file name is passed
 * to dxfview.
 */
#include "backgroundmap/map/setup_window.h"

#include <algorithm>
#include <cmath>

#include "backgroundmap/map/topdata.h"
#include "backgroundmap/map/topfiles.h"
#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/waiting.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/registry.h"
#include "vokutils/arrange.h"
#include "vokutils/buttonimages.h"
#include "vokutils/files.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/undo.h"
#include "vokutils/vokparse.h"

namespace pelmora {

using gfx::Handle;
using rt::Subscript;
using rt::Value;
using rt::ValueList;

namespace topsetup {

namespace {

double num(const Value& C, const char* name) {
  return C.field(name).scalarValue();
}

Value rect(double x, double y, double w, double h) {
  return Value::row({x, y, w, h});
}

Value nanpair() {
  return Value::row({std::nan(""), std::nan("")});
}

Value edgePair(double a, double b) {
  return Value::row({a, b});
}

Value margins(double l, double b, double r, double t) {
  return Value::row({l, b, r, t});
}

// The parent is the figure, not a layout frame; a control gets its place in a frame later, through
// voklinkobj.
Handle control(const Value& props, Handle hwin, ValueList more) {
  ValueList args{"Parent", Value(hwin)};
  args.insert(args.end(), more.begin(), more.end());
  return gfx::uicontrol(withProps(props, std::move(args)));
}

// ---- toolbar --------------------------------------------------------------------------------

Value undoCallback(double code) {
  // The code selects the action: 1 undo, 2 redo, 3 several steps. The window tag and the name
  // "undodata" must stay those under which openWindow stores the undo object.
  return gfx::callback("vokundomenu", vokundomenu,
                       {Value(code), Value(kWinTag), Value(1), Value("undodata")});
}

void define_toolbar(const Value& C, const Value& D, Handle hparent) {
  const Handle HWIN = gfx::figureOf(hparent);
  const double B = num(C, "BSIZE");
  // The strip is BSIZE + 3 pixels high: buttons of side BSIZE placed 2 pixels up end one pixel
  // below its top.
  const Handle htool = vokcreateframe(
      hparent, {"rank", 1, "pixelsize", edgePair(0, B + 3), "normsize", edgePair(1, 0), "minmarges",
                margins(2, 0, 2, 0), "exitbutton", 0, "patchprops", vokpatchprops()});
  const Value saveCb = gfx::callback("save_top", save_top, {Value(HWIN)});
  const Value exitCb = gfx::callback("saveexit", saveexit, {Value(HWIN)});
  struct Button {
    double x, nx;
    const char* image;
    Value tooltip;
    Value cb;
  };
  // x is a pixel offset from the left edge when nx is 0 and from the right edge when nx is 1, so
  // the last button, at -B, sits against the right side. With B = 20 the others start at 3, 23,
  // 53, 73 and 93, which leaves a gap of 10 between the file and the undo buttons.
  const Button buttons[] = {
      {3, 0, "sopen.bmp", D.field("open"), gfx::callback("load_top", load_top)},
      {3 + B, 0, "ssave.bmp", D.field("save"), saveCb},
      {13 + 2 * B, 0, "prevpage.bmp", Value("Undo  laatste teken actie"), undoCallback(1)},
      {13 + 3 * B, 0, "prevnextpage.bmp", Value("Undo of redo meerdere teken acties"),
       undoCallback(3)},
      {13 + 4 * B, 0, "nextpage.bmp", Value("Redo  laatste teken actie"), undoCallback(2)},
      {-B, 1, "saveandexit.bmp", Value("Save and apply"), exitCb},
  };
  for (const Button& b : buttons) {
    const Handle h =
        control(C.field("PUSHPROPS"), HWIN,
                {"CData", vokcdata(b.image), "TooltipString", b.tooltip, "Callback", b.cb});
    voklinkobj(h, htool, {"normpos", Value::row({b.nx, 0, 0, 0}), "pixelpos", rect(b.x, 2, B, B)});
  }
}

// ---- lists ----------------------------------------------------------------------------------

Handle cell(Handle parent, double rank, const Value& pixelsize, const Value& minmarges,
            const Value& normsize = edgePair(0, 0)) {
  return vokcreateframe(parent, {"rank", rank, "border", 0, "pixelsize", pixelsize, "normsize",
                                 normsize, "minmarges", minmarges});
}

// A header above a list box of five lines of 19 letters, arranged in `hcell`.
Handle headedList(const Value& C, const Value& D, Handle hcell) {
  const Handle HWIN = gfx::figureOf(hcell);
  const Handle hhead = control(C.field("TEXTPROPS"), HWIN, {"String", D.field("kaart")});
  const Handle hlist =
      control(C.field("LISTPROPS"), HWIN,
              {"String", "AAAAAAAAAAAAAAAAAAA", "TooltipString", D.field("disp_toolt"), "Max", 1,
               "Min", 0, "Callback", gfx::callback("paint_now", paint_now)});
  // The size is taken while the 19 sample letters are still the text, and the height of that one
  // line is multiplied by five. The callers therefore clear the text only after this function has
  // returned.
  const Size s = natural(hlist);
  voklinkobj(hhead, hcell, {"row", 1, "col", 1});
  voklinkobj(hlist, hcell, {"row", 2, "col", 1, "pixelpos", rect(0, 0, s.w, 5 * s.h)});
  vokarrange(hcell, {"VMARGE", 0});
  return hlist;
}

// The handle record is passed by value and returned with a field added, as in the other define_
// functions that take it. A caller that drops the result loses the handle.
Value define_display1(const Value& C, const Value& D, Handle hframe, Value hand) {
  const Handle hcell = cell(hframe, 1, edgePair(0, 0), margins(0, 0, 0, 0));
  hand.setField("displaylist", Value(headedList(C, D, hcell)));
  return hand;
}

Value define_display2(const Value& C, const Value& D, Handle hframe, Value hand) {
  const Handle HWIN = gfx::figureOf(hframe);
  const Handle hcell = cell(hframe, 2, nanpair(), margins(0, 0, 0, 20));
  const Handle hadd = control(C.field("PUSHPROPS"), HWIN,
                              {"String", D.field("add"), "TooltipString", D.field("addtoolt"),
                               "Callback", gfx::callback("add_display", add_display)});
  const Handle hrem = control(C.field("PUSHPROPS"), HWIN,
                              {"String", D.field("rem"), "TooltipString", D.field("remtoolt"),
                               "Callback", gfx::callback("rem_display", rem_display)});
  voklinkobj(hadd, hcell, {"row", 1, "col", 1});
  voklinkobj(hrem, hcell, {"row", 2, "col", 1});
  vokarrange(hcell, {"HMARGE", 3});
  // Removes the sample text that headedList used for measuring. The displaylist field must be
  // present by now, so define_display1 has to run first.
  gfx::set(hand.field("displaylist").scalarValue(), "String", Value(""));
  return hand;
}

Value define_display(const Value& C, const Value& D, Handle hframe, Value hand) {
  const Handle hdisp =
      vokcreateframe(hframe, {"rank", 1, "splithor", 1, "pixelsize", nanpair(), "normsize",
                              edgePair(0, 0), "minmarges", margins(10, 10, 10, 10), "title",
                              D.field("mapconfig"), "lineprops", voklineprops()});
  hand = define_display1(C, D, hdisp, hand);
  return define_display2(C, D, hdisp, hand);
}

Value define_layerlist1(const Value& C, const Value& D, Handle hframe, Value hand) {
  const Handle HWIN = gfx::figureOf(hframe);
  const double L = num(C, "LMARGE"), R = num(C, "RMARGE"), T = num(C, "TMARGE");
  const Handle hcell = cell(hframe, 1, edgePair(0, 0), margins(0, 0, 0, 0), edgePair(1, 0));
  const Handle htext = control(C.field("TEXTPROPS"), HWIN,
                               {"String", D.field("label"), "HorizontalAlignment", "right"});
  const Size st = natural(htext);
  // Normalised y 1 with a negative pixel offset measures from the top of the cell: -st.h - T
  // leaves T pixels above the text, whatever the height of the cell.
  voklinkobj(htext, hcell,
             {"normpos", Value::row({0, 1, 0, 0}), "pixelpos", rect(L, -st.h - T, st.w, st.h)});
  const Handle hfield = control(C.field("EDITPROPS"), HWIN,
                                {"String", "AAAaaaaaaa", "HorizontalAlignment", "left", "Callback",
                                 gfx::callback("upd_display", upd_display, {Value("label")})});
  // The entry rules travel with the control as its app data: here a text that may not be left out.
  gfx::setappdata(hfield, "opt", Value::record({{"type", Value("str")}, {"required", Value(1)}}));
  const Size sf = natural(hfield);
  const double x0 = L + st.w + 5;
  // Normalised width 1 plus a negative pixel width makes the field stretch with the cell. With L =
  // 10, a label of 40 and R = 10, x0 is 55, and a cell 300 wide gives a field of 235 that ends 10
  // before the right edge.
  voklinkobj(hfield, hcell,
             {"normpos", Value::row({0, 1, 1, 0}), "pixelpos", rect(x0, -sf.h - T, -x0 - R, sf.h)});
  // Cleared only now, because the sample text determined the size sf used above.
  gfx::set(hfield, "String", Value(""));
  vokinnerpixelsize(hcell, edgePair(0, sf.h + T));
  hand.setField("h_displabel", Value(hfield));
  return hand;
}

Value define_layerlist2A(const Value& C, const Value& D, Handle hframe, Value hand) {
  const Handle hcell = cell(hframe, 1, edgePair(0, 0), margins(0, 0, 0, 0));
  const Handle hlist = headedList(C, D, hcell);
  gfx::set(hlist, {"String", Value(""), "UserData", Value()});
  hand.setField("layerlist", Value(hlist));
  return hand;
}

Value define_layerlist2B(const Value& C, const Value& D, Handle hframe, Value hand) {
  const Handle HWIN = gfx::figureOf(hframe);
  const double L = num(C, "LMARGE"), R = num(C, "RMARGE"), T = num(C, "TMARGE"),
               V = num(C, "VMARGE");
  const Handle hcell = cell(hframe, 2, edgePair(0, 0), margins(0, 0, 0, 10));
  const Handle hreach = control(C.field("TEXTPROPS"), HWIN,
                                {"String", D.field("reach"), "HorizontalAlignment", "right"});
  const Handle harea =
      control(C.field("EDITPROPS"), HWIN,
              {"String", "--n.v.t.--", "TooltipString", D.field("reachtoolt"), "Callback",
               gfx::callback("upd_display", upd_display, {Value("area")})});
  // The area is entered as a whole number, 0 or more; dxfplot compares it with the visible area in
  // the same unit, km2.
  gfx::setappdata(harea, "opt", Value::record({{"type", Value("int")}, {"minimum", Value(0)}}));
  const Handle hunit = control(C.field("TEXTPROPS"), HWIN, {"String", "km2"});
  const Size a = natural(hreach), b = natural(harea), c = natural(hunit);
  // The tallest of the three sets the row: with heights 15, 21 and 15 and T = 5, all start at y =
  // -26, so they share a bottom line and the tallest begins 5 below the top.
  const double h = std::max({a.h, b.h, c.h});
  double y = -h - T;
  double x = L;
  const Value top = Value::row({0, 1, 0, 0});
  voklinkobj(hreach, hcell, {"normpos", top, "pixelpos", rect(x, y, a.w, a.h)});
  x += a.w + 5;
  voklinkobj(harea, hcell, {"normpos", top, "pixelpos", rect(x, y, b.w, b.h)});
  x += b.w + 5;
  voklinkobj(hunit, hcell, {"normpos", top, "pixelpos", rect(x, y, c.w, c.h)});
  // The width of the cell follows from this row, right margin included; the buttons below adapt to
  // it.
  const double W = x + c.w + R;
  // Each row holds text, tooltip and callback; the order here is the order from top to bottom in
  // the window.
  const Value buttons[][3] = {
      {D.field("Lyr_add_dxf"), D.field("Lyr_addtoolt_dxf"),
       gfx::callback("dxf_import", dxf_import)},
      {D.field("Lyr_add_dxm"), D.field("Lyr_addtoolt_dxm"),
       gfx::callback("dxm_import", dxm_import)},
      {D.field("Lyr_rem"), D.field("Lyr_remtoolt"), gfx::callback("rem_layer", rem_layer)},
  };
  for (const auto& bt : buttons) {
    const Handle hb = control(C.field("PUSHPROPS"), HWIN,
                              {"String", bt[0], "TooltipString", bt[1], "Callback", bt[2]});
    const Size s = natural(hb);
    // y keeps falling from the row above, so after the loop -y is the depth used. From 26, three
    // buttons of 20 with V = 4 bring it to 98; the bottom margin is added to that for the cell's
    // height.
    y = y - s.h - V;
    voklinkobj(
        hb, hcell,
        {"normpos", Value::row({0, 1, 1, 0}), "pixelpos", rect(L, y, -num(C, "LRMARGE"), s.h)});
  }
  vokinnerpixelsize(hcell, edgePair(W, -y + num(C, "BMARGE")));
  hand.setField("h_area", Value(harea));
  return hand;
}

// The label row comes first and spans the frame; the list and the column of buttons share a second
// frame below it, which is split the other way.
Value define_layerlist(const Value& C, const Value& D, Handle hframe, Value hand) {
  const Handle hlayer =
      vokcreateframe(hframe, {"rank", 2, "splithor", 0, "pixelsize", nanpair(), "normsize",
                              edgePair(0, 0), "minmarges", margins(10, 10, 10, 10), "title",
                              D.field("layertitle"), "lineprops", voklineprops()});
  hand = define_layerlist1(C, D, hlayer, hand);
  const Handle hbody =
      vokcreateframe(hlayer, {"rank", 2, "splithor", 1, "border", 0, "pixelsize", nanpair(),
                              "normsize", edgePair(0, 0), "minmarges", margins(0, 0, 0, 0)});
  hand = define_layerlist2A(C, D, hbody, hand);
  hand = define_layerlist2B(C, D, hbody, hand);
  hand.setField("layer_frame", Value(hlayer));
  return hand;
}

Value define_lists(const Value& C, const Value& D, Handle hparent) {
  const Handle hlists = vokcreateframe(hparent, {"rank", 2, "splithor", 1, "border", 0, "pixelsize",
                                                 nanpair(), "normsize", edgePair(0, 0)});
  // The record starts empty here and collects the handles on its way through the define_
  // functions; openWindow stores it in the window once all are in.
  Value hand = Value::record({});
  hand = define_display(C, D, hlists, hand);
  return define_layerlist(C, D, hlists, hand);
}

Value define_rest(const Value& C, const Value& D, Handle hparent) {
  Value hand = define_lists(C, D, hparent);
  return define_details(C, D, hparent, hand);
}

// ---- the store ------------------------------------------------------------------------------

Value store(Handle hwin) {
  // The undo object, not the bare configuration. A change made to the result counts only once it
  // is written back under the same name, as assign does.
  return gfx::getappdata(hwin, "undodata");
}

Value handles(Handle hwin) {
  return gfx::getappdata(hwin, "handles");
}

ValueList step(const std::string& label) {
  return {"menustring", Value(label)};
}

std::string text(const char* key) {
  return NLstrings().field(key).toString();
}

// The selected display's index (1-based), 0 when none.
double selectedDisplay(const Value& hand) {
  // With several entries selected the first one counts. The 0 for no selection is what the callers
  // test with d < 1 before they build a path.
  const Value v = gfx::get(hand.field("displaylist").scalarValue(), "Value");
  return v.isEmpty() ? 0 : v.numAt0(0);
}

// The path starts below the undo object's data field, which is why topdataOf passes through data
// and this does not. Both indices, here and in layerPath, are 1-based.
rt::Chain displayPath(double d) {
  return {Subscript::field("topdata"), Subscript::field("display"), Subscript::paren({d})};
}

// Display 2 and layer 3 give topdata.display(2).layer(3).
rt::Chain layerPath(double d, double l) {
  rt::Chain c = displayPath(d);
  c.push_back(Subscript::field("layer"));
  c.push_back(Subscript::paren({l}));
  return c;
}

// The one place where the actions of this window change the configuration. voksubsasgn returns the
// updated undo object, and without the setappdata that follows the edit would be lost.
void assign(Handle hwin, const rt::Chain& path, const Value& v, const std::string& label) {
  const Value ud = voksubsasgn(store(hwin), path, v, step(label));
  gfx::setappdata(hwin, "undodata", ud);
}

const Value& topdataOf(const Value& ud) {
  return ud.field("data").field("topdata");
}

// The configuration named `fname`, read and checked; the empty one for a name that does not
// open.
Value readConfiguration(const std::string& fname) {
  // No name, no such file, and a file that yields no topdata all end in an empty configuration;
  // this function raises no error of its own for them.
  if (fname.empty() || exist_cmp(fname) != 2) return emptytopdata(NLstrings());
  const Value raw = load_cmp(fname, "topdata");
  if (raw.isEmpty()) return emptytopdata(NLstrings());
  Value topdata = check_topdata(raw, fname);
  // The name under which the file was opened replaces the one stored in it, so that a renamed or
  // moved file is saved back where it is now.
  topdata.setField("filename", Value(fname));
  return topdata;
}

// Writes the configuration alone, without the undo history, under the variable name that
// readConfiguration loads.
void writeTop(const std::string& f, const Value& ud) {
  rt::saveMat(f, {{"topdata", topdataOf(ud)}});
}

}  // namespace

// ---- shared helpers -------------------------------------------------------------------------

Size natural(Handle h) {
  // The position is x, y, width, height; the last two are taken.
  const Value p = getuicpos_entry(h);
  return {p.numAt0(2), p.numAt0(3)};
}

// Other objects can carry the same tag, hence the test on the type. 0 means that no window is
// open, and the callers use it as false.
Handle setupWindow() {
  const std::vector<Handle> w = gfx::findByTag(kWinTag, 0, true);
  for (Handle h : w)
    if (gfx::get(h, "Type").toString() == "figure") return h;
  return 0;
}

// ---- start ----------------------------------------------------------------------------------

Handle openWindow(const std::string& fname) {
  // There is at most one setup window: when one exists it is brought forward and fname is not
  // read.
  if (const Handle old = setupWindow()) {
    gfx::figure(old);
    return old;
  }
  // Read before anything is built: a bad file leaves no window behind.
  const Value topdata = readConfiguration(fname);
  const Value C = cnst();
  const Value D = NLstrings();
  const Handle HWIN =
      gfx::figure({"Tag",
                   kWinTag,
                   "Units",
                   "normalized",
                   "Position",
                   Value::row({0.1, 0.1, 0.8, 0.8}),
                   "MenuBar",
                   "none",
                   "Name",
                   D.field("name"),
                   "NumberTitle",
                   "off",
                   "PaperPositionMode",
                   "auto",
                   "Color",
                   C.field("FRAMECOLOR"),
                   "Visible",
                   "off",
                   "ResizeFcn",
                   gfx::callback("vokresize", [](Handle src) { vokresize(gfx::figureOf(src)); }),
                   "CloseRequestFcn",
                   gfx::callback("dxfview_close", dxfview_close)});
  // From here on a figure exists, still invisible, so a failure in any later step has to remove it
  // again.
  try {
    gfx::set(HWIN, "Units", "pixels");
    // Lets the undo object repaint the window: it is handed over as the display function and
    // receives the configuration data.
    const Value show = gfx::callback("paint_all", [](const Value& ud) { paint_all(ud); });
    gfx::setappdata(HWIN, "undodata",
                    vokundoobj(Value::record({{"topdata", topdata}}), {"displayfunction", show}));
    const Handle hmain =
        vokcreateframe(HWIN, {"splithor", 0, "pixelsize", nanpair(), "normsize", edgePair(1, 1)});
    define_toolbar(C, D, hmain);
    Value hand = define_rest(C, D, hmain);
    hand.setField("main_frame", Value(hmain));
    vokcreateframe(hmain, {"rank", 10, "border", 0, "splithor", 0, "pixelsize", edgePair(0, 0),
                           "normsize", edgePair(1, 1)});
    // The layout is computed while the window is still hidden, so that the controls do not appear
    // in unplaced positions.
    vokresize(HWIN);
    gfx::set(HWIN, "Visible", "on");
    // The actions look up their controls through this record, so it can be stored only after every
    // define_ function has added its handles.
    gfx::setappdata(HWIN, "handles", hand);
    paint_all(store(HWIN).field("data"));
  } catch (...) {
    // A half-built figure left behind would be found by setupWindow at the next call and shown as
    // if it were complete. The handle is tested first, since the figure may already be gone; the
    // error then goes on to the caller.
    if (gfx::ishandle(HWIN)) gfx::deleteObject(HWIN);
    throw;
  }
  return HWIN;
}

}  // namespace topsetup

std::string dxfview(const std::string& fname) {
  using namespace topsetup;
  if (const Handle old = setupWindow()) {
    // The open window keeps its edits and its caller keeps waiting for its result.
    gfx::figure(old);
    return "";
  }
  // Emptied before the window opens, so that closing without a result gives an empty name rather
  // than that of an earlier session. The early return above must not do this, because the first
  // caller still has to read the global.
  rt::Globals::set("globalresultfile", Value(""));
  const Handle HWIN = openWindow(fname);
  // Returns once the figure is deleted. Whoever wants to pass a result must therefore set the
  // global before deleting the window.
  gfx::waitfor(HWIN);
  const Value r = rt::Globals::get("globalresultfile");
  return r.isChar() ? r.toString() : std::string();
}

namespace topsetup {

// ---- actions --------------------------------------------------------------------------------

void add_display(const Value&, const Value&) {
  const Handle hwin = topwindow();
  const Value ud = store(hwin);
  const double N = double(topdataOf(ud).field("display").numel());
  // Assigning one past the end makes the array grow: with no displays yet the index is 1, with
  // three it is 4.
  assign(hwin, displayPath(N + 1), emptydisplay(NLstrings()), text("add_display"));
}

void rem_display(const Value&, const Value&) {
  const Handle hwin = topwindow();
  const double d = selectedDisplay(handles(hwin));
  if (d < 1) return;
  // An empty value assigned to an indexed element removes it, so later displays move down one
  // place. rem_layer does the same one level deeper.
  assign(hwin, displayPath(d), Value(), text("rem_display"));
}

void rem_layer(const Value&, const Value&) {
  const Handle hwin = topwindow();
  const Value hand = handles(hwin);
  const Value l = getlayerind(hand);
  const double d = selectedDisplay(hand);
  // Needs both a layer and a display; with either missing nothing is changed and no undo step is
  // made.
  if (l.isEmpty() || d < 1) return;
  assign(hwin, layerPath(d, l.scalarValue()), Value(), text("rem_layer"));
}

namespace {

// Reads the edited field; gives the window's selection and the value, or nothing when the
// entry was refused.
bool readField(const Value& obj, Value& val) {
  // On a refused entry val keeps what it had, and the callers return before touching the
  // configuration.
  const FieldValue r = vokparse(Handle(obj.scalarValue()));
  if (!r.ok) return false;
  val = r.val;
  return true;
}

}  // namespace

// The field name is bound when the callback is created, so one function serves several controls:
// "label" from the name field and "area" from the reach field. The value then goes to
// topdata.display(d).label or .area.
void upd_display(const Value& obj, const Value&, const std::string& field) {
  Value val;
  if (!readField(obj, val)) return;
  const Handle hwin = topwindow();
  const double d = selectedDisplay(handles(hwin));
  if (d < 1) return;
  rt::Chain p = displayPath(d);
  p.push_back(Subscript::field(field));
  assign(hwin, p, val, "Wijzig " + field);
}

// As upd_display, but the path goes on to the selected layer, so a layer must be selected as well.
void upd_layer(const Value& obj, const Value&, const std::string& field) {
  Value val;
  if (!readField(obj, val)) return;
  const Handle hwin = topwindow();
  const Value hand = handles(hwin);
  const double d = selectedDisplay(hand);
  const Value l = getlayerind(hand);
  if (d < 1 || l.isEmpty()) return;
  rt::Chain p = layerPath(d, l.scalarValue());
  p.push_back(Subscript::field(field));
  assign(hwin, p, val, "Wijzig " + field);
}

// Goes one level deeper than upd_layer, into the layer's props, the style that plotpatches reads:
// for field "LineWidth" the path is topdata.display(d).layer(l).props.LineWidth.
void upd_patchprop(const Value& obj, const Value&, const std::string& field) {
  Value val;
  if (!readField(obj, val)) return;
  const Handle hwin = topwindow();
  const Value hand = handles(hwin);
  const double d = selectedDisplay(hand);
  const Value l = getlayerind(hand);
  if (d < 1 || l.isEmpty()) return;
  rt::Chain p = layerPath(d, l.scalarValue());
  p.push_back(Subscript::field("props"));
  p.push_back(Subscript::field(field));
  assign(hwin, p, val, "Wijzig " + field);
}

// ---- closing --------------------------------------------------------------------------------

namespace {

// save_top, with a write that fails reported on the console: 1 saved, 0 not.
int saveAs(Handle hwin) {
  try {
    return save_top(Value(), Value(), hwin);
  } catch (const rt::Error& e) {
    rt::Console::line(e.message());
    return 0;
  }
}

// Overwrites f without asking. An rt::Error is printed and turned into false, on which both
// callers keep the window open, so the edits are not lost.
bool writeKnown(const std::string& f, const Value& ud) {
  try {
    writeTop(f, ud);
    return true;
  } catch (const rt::Error& e) {
    rt::Console::line(e.message());
    return false;
  }
}

}  // namespace

void dxfview_close(const Value& obj, const Value&) {
  // An empty obj stands for a call that does not come from the figure itself; the window is then
  // looked up.
  const Handle hwin = obj.isEmpty() ? topwindow() : Handle(obj.scalarValue());
  const Value ud = store(hwin);
  if (vokiscommitted(ud)) {
    gfx::deleteObject(hwin);
    return;
  }
  const Value D = NLstrings();
  // The last argument repeats the text of one of the buttons and so makes "yes" the default.
  const std::string answer = gfx::questdlg({D.field("exitq"), D.field("exit"), D.field("yes"),
                                            D.field("no"), D.field("cancel"), D.field("yes")});
  // Only "yes" and "no" can close the window; any other answer, such as cancel, leaves it open
  // with its edits. globalresultfile is not set here, not even after a save to a known file, so
  // dxfview then returns an empty name.
  if (answer == text("yes")) {
    const std::string f = topdataOf(ud).field("filename").toString();
    // A file that still exists is written directly. For a configuration without a name, or whose
    // file has gone, saveAs asks, and the window goes only if the result is 1.
    if (exist_cmp(f) == 2) {
      if (writeKnown(f, ud)) gfx::deleteObject(hwin);
    } else if (saveAs(hwin) == 1) {
      gfx::deleteObject(hwin);
    }
  } else if (answer == text("no")) {
    gfx::deleteObject(hwin);
  }
}

// Closes with a result for dxfview. An unnamed, unchanged configuration closes with the result
// still empty, a known file is written if needed, and otherwise a name is asked for.
void saveexit(const Value&, const Value&, Handle HWIN) {
  const Value ud = store(HWIN);
  const std::string f = topdataOf(ud).field("filename").toString();
  const bool committed = vokiscommitted(ud) != 0;
  if (f.empty() && committed) {
    gfx::deleteObject(HWIN);
    return;
  }
  if (!f.empty() && exist_cmp(f) == 2) {
    // Written only when there are uncommitted changes. If that write fails the function stops
    // before the result is set, and the window stays.
    if (!committed && !writeKnown(f, ud)) return;
    // Has to come before the deletion, which ends the wait in dxfview, where the global is read.
    rt::Globals::set("globalresultfile", Value(f));
    gfx::deleteObject(HWIN);
    return;
  }
  // Never saved with changes, or its file is gone: a name is asked.
  if (saveAs(HWIN) != 1) return;
  // The store is read again because ud was taken before the save and still holds the old file
  // name.
  rt::Globals::set("globalresultfile", topdataOf(store(HWIN)).field("filename"));
  gfx::deleteObject(HWIN);
}

}  // namespace topsetup

}  // namespace pelmora
