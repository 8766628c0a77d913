/*
 * Builds the program's main window as one figure filled with nested frames, to which the controls
 * and the map axes are tied by relative and pixel positions. `create_fig` wraps `create_fig1`,
 * which creates the figure, attaches the undo store of the GUI options, then adds the panel
 * column, map, legend, link properties, toolbar and menu bar, and finally lays everything out and
 * stores an empty workspace as user data. The edition number in the constants record `C` decides
 * which menu rows, panels and buttons exist. Callbacks are mostly bound by function name, and the
 * window and map axes are found again by their tags, so these strings must stay in step with the
 * code that uses them.
 */
#include "mainwindow/display/mainfig.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "backgroundmap/antennas/antenna_panel.h"
#include "backgroundmap/contours/contour_panel.h"
#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "mainwindow/display/guioptions.h"
#include "mainwindow/display/menus.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/panels/antennas.h"
#include "mainwindow/panels/panels.h"
#include "mainwindow/workspace/workspace.h"
#include "runtime/errors.h"
#include "runtime/registry.h"
#include "vokutils/buttonimages.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/undo.h"

namespace pelmora {

namespace {

using rt::Value;
using rt::ValueList;

// The predicates below and the panel and button tables compare this number with 1, 2 and 3;
// `below3` covers both 1 and 2.
double edition(const Value& C) {
  return C.field("APPLICATION").scalarValue();
}

// One row of the menu bar: depth 0 a top-level menu, 1 its item, 2 an item of a submenu.
struct MenuRow {
  // Used as an index into the three-element arrays of `buildMenus`, so it must stay between 0 and
  // 2.
  int depth;
  const char* label;
  bool separator;
  // Null for a row that only carries a submenu; `buildMenus` then sets no Callback property.
  const char* callback;  // a function bound by name, or a command string when `command`
  // Extra arguments bound to the named function; they are ignored when `command` is set.
  ValueList extras;
  // Consulted only when the parent row was built, so a row need not repeat its parent's condition.
  std::function<bool(double, bool)> built;  // (edition, "nl+assign.fix" present)
  bool command = false;
};

bool always(double, bool) {
  return true;
}
bool below3(double a, bool) {
  return a < 3;
}
bool is3(double a, bool) {
  return a == 3;
}
bool is1(double a, bool) {
  return a == 1;
}

// The order of the rows is both the menu order and the tree: a row hangs under the nearest earlier
// row one level up. Moving or inserting a row can therefore give the rows after it another parent.
std::vector<MenuRow> menuRows() {
  std::vector<MenuRow> r = {
      {0, "Files", false, nullptr, {}, always},
      {1, "New workspace", false, "WGB_new", {Value(1)}, below3},
      {1, "Load network & data", false, nullptr, {}, is3},
      {2,
       "Load Dutch national model",
       false,
       "WGB_open",
       {Value(4)},
       [](double a, bool nl) { return a == 3 && nl; }},
      {2, "Load study area Rotterdam", false, "WGB_open", {Value(5)}, is3},
      {2, "Load study area Breda-Tilburg", false, "WGB_open", {Value(6)}, is3},
      {1, "Open workspace", true, "WGB_open", {Value(1)}, always},
      {1, "Save workspace", false, "WGB_save", {}, always},
      {1, "Open jobfile", true, "WGB_open", {Value(3)}, is3},
      {1, "Save workspace to jobfile", false, "WGB_savejob", {}, is3},
      {1, "Settings", true, "probeconstant(1);", {}, always, true},
      {1, "Exporteer afbeelding", false, "print2file", {}, always},
      {1, "Close", true, "applic_close", {}, always},
      {0, "Network", false, nullptr, {}, below3},
      {1, "Import", false, nullptr, {}, below3},
      {2, "Import network from ASCII", false, "nw_import", {}, below3},
      {2, "Import PELVO result file", false, "nw_pelvo", {}, below3},
      {1, "DO UE-assigment", false, "nw_assign", {}, below3},
      {1, "Compute network density", false, "NW_dens", {}, is1},
      {1, "Utilities", false, nullptr, {}, is1},
      {2, "Renumber nodes", false, "NW_renumber", {}, is1},
      {2, "Renumber links", false, "NW_renumberlinks", {}, is1},
      {2, "Scale xy coordinates for linklength=meters", false, "NW_scale", {Value(1)}, is1},
      {2, "Scale xy coordinates for linklength=kilometers", false, "NW_scale", {Value(1000)}, is1},
      {2, "Export flows", false, "NW_expflows", {Value(1)}, is1},
      {2, "Export origin based flows", false, "NW_expflows", {Value(2)}, is1},
      {2, "Export origin based factors", false, "NW_expflows", {Value(3)}, is1},
      {2, "Compare flow files", false, "NW_compare", {}, is1},
      {2, "Select OD pairs", false, "NW_ODselect", {}, is1},
      {2, "Exclude selected nodes", false, "NW_rmnodes", {}, is1},
      {2, "Export network characteristics", false, "NW_report", {}, is1},
      {0, "Simulation", false, nullptr, {}, is3},
      {1, "Simulate probe data", false, "SIM_maketrips", {}, is3},
      {1, "Map-match probe data", false, "SIM_match", {}, is3},
      {1, "Estimate speed and flow", false, "SIM_est", {}, is3},
      {1, "Reset all simulated data", false, "SIM_reset", {}, is3},
      {1, "Manage batch job", true, "SIM_batch", {}, is3},
      {0, "Graphs", false, nullptr, {}, is3},
      {1, "Compare simulated and estimated link travel time", true, nullptr, {}, is3},
  };
  // The position in this array is the number handed to the callback, so reordering the labels
  // changes what they select: "Main links" sends 2.
  const char* classes[] = {"All links", "Motorway links", "Main links", "Secundary links",
                           "Other links"};
  // These depth 2 rows must come straight after the link travel time row that ends the list above,
  // because they attach to the last depth 1 row.
  for (int k = 0; k < 5; ++k)
    r.push_back({2, classes[k], false, "SIM_showlink", {Value(0), Value(k)}, is3});
  const std::vector<MenuRow> more = {
      {1, "Compare simulated and estimated route travel time", false, "SIM_showroute", {}, is3},
      {1, "Compare simulated and estimated link flow", false, "SIM_showlinkflow", {}, is3},
      {1, "Show accepted and rejected links on network", false, "SIM_shownet", {}, is3},
      {1, "Show links by road type", false, "SIM_showcat", {}, is3},
      {1, "Histogram: number of calls", true, "SIM_hist", {Value(1)}, is3},
      {1, "Histogram: call duration", false, "SIM_hist", {Value(2)}, is3},
      {1, "Histogram: message generate-location range", false, "SIM_hist", {Value(3)}, is3},
      {1, "Histogram: message reported range", false, "SIM_hist", {Value(4)}, is3},
      {1, "Histogram: message sector coverage", false, "SIM_hist", {Value(5)}, is3},
  };
  r.insert(r.end(), more.begin(), more.end());
  // `h` continues the histogram numbers 1 to 5 used above and `k` adds the link class: "Motorway
  // links" under "Histogram: link flows" calls `SIM_hist` with 6 and 1.
  for (int h : {6, 7}) {
    r.push_back({1,
                 h == 6 ? "Histogram: link flows" : "Histogram: network density",
                 false,
                 nullptr,
                 {},
                 is3});
    for (int k = 0; k < 5; ++k)
      r.push_back({2, classes[k], false, "SIM_hist", {Value(h), Value(k)}, is3});
  }
  r.push_back({1, "List trips that are matched to selected link", true, "SIM_findlink", {}, is3});
  r.push_back({1, "Export simulation input parameters", false, "SIM_display", {}, is3});
  return r;
}

// Creates the menus in a single pass over the rows, remembering per level the latest menu handle
// and whether that menu was built.
void buildMenus(gfx::Handle hwin, const Value& C) {
  const double a = edition(C);
  // A relative path, looked up in the current directory once per window; a file that appears later
  // only shows up in the menu of the next window built.
  const bool nl = std::filesystem::is_regular_file("nl+assign.fix");
  // `parents[d]` is the handle under which a row of depth `d` is created; for depth 0 that is the
  // figure itself.
  gfx::Handle parents[3] = {hwin, 0, 0};
  bool open[3] = {true, false, false};
  for (const MenuRow& row : menuRows()) {
    // In edition 2, "Utilities" fails `is1`, which makes `open[2]` false, so the rows below it are
    // skipped without their own test being called.
    const bool built = open[row.depth] && row.built(a, nl);
    // This must be set before the `continue`: a skipped parent has to close its level, otherwise
    // its children would land under the previous menu that was built.
    if (row.depth < 2) open[row.depth + 1] = built;
    if (!built) continue;
    ValueList args = {Value("Parent"), Value(parents[row.depth]), Value("Label"), Value(row.label)};
    if (row.separator) args.insert(args.end(), {Value("Separator"), Value("on")});
    if (row.callback)
      args.insert(args.end(),
                  {Value("Callback"), row.command ? Value(row.callback)
                                                  : gfx::boundCallback(row.callback, row.extras)});
    const gfx::Handle h = gfx::uimenu(args);
    // Depth 2 rows have no children, and the test also keeps the index inside the array.
    if (row.depth < 2) parents[row.depth + 1] = h;
  }
}

// Black text on light backgrounds, white on dark ones.
Value legible(const Value& rgb) {
  // A weighted brightness for components from 0 to 1, in which green counts most. Pure red gives
  // 0.299 and gets white text; pure green gives 0.587 and gets black.
  const double y = 0.299 * rgb.numAt0(0) + 0.587 * rgb.numAt0(1) + 0.114 * rgb.numAt0(2);
  return y < 0.45 ? Value::row({1, 1, 1}) : Value::row({0, 0, 0});
}

// Serves for normalised sizes and positions and for margins as well as for pixel values.
Value px(std::initializer_list<double> l) {
  return Value::row(l);
}

// The parent is the figure for the outermost frame and another frame for the nested ones.
gfx::Handle frame(gfx::Handle parent, ValueList pairs) {
  return vokcreateframe(parent, pairs);
}

}  // namespace

// `shown` stays alive until `create_fig1` has returned, so it covers the whole build, including
// the search for the map axes by tag.
gfx::Handle create_fig(const Value& C) {
  gfx::HiddenHandlesShown shown;
  return create_fig1(C);
}

gfx::Handle create_fig1(const Value& C) {
  // The figure starts with Visible off, and the property is turned on only after the layout and
  // the user data are in place. `applic_close` merely asks and deletes; the clean-up hangs on
  // DeleteFcn, so it also runs when the window is deleted without the close question.
  const gfx::Handle hwin = gfx::figure({Value("Units"),
                                        Value("normalized"),
                                        Value("MenuBar"),
                                        Value("none"),
                                        Value("Name"),
                                        Value("Pelmora"),
                                        Value("Tag"),
                                        Value("PROBEWINTAG"),
                                        Value("CloseRequestFcn"),
                                        rt::functionRef("applic_close"),
                                        Value("DeleteFcn"),
                                        rt::functionRef("applic_exit"),
                                        Value("ResizeFcn"),
                                        Value("vokresize"),
                                        Value("NumberTitle"),
                                        Value("off"),
                                        Value("Color"),
                                        C.field("FRAMECOLOR"),
                                        Value("Visible"),
                                        Value("off"),
                                        Value("Position"),
                                        C.field("PROBEWINPOS")});

  // `toggleopt` reads and rewrites this store under the same name, and `applic_exit` saves its
  // `data` field to the settings file, so the key must match in all three places.
  gfx::setappdata(
      hwin, "undodata",
      vokundoobj(initopt(C), {Value("displayfunction"), rt::functionRef("probechangesettings")}));

  // Holds two children: the toolbar strip with rank 1, added later by `CreeerToolbar`, and the
  // lower area with rank 2, which takes the remaining height.
  const gfx::Handle hmain = frame(hwin, {Value("splithor"), Value(0)});
  const gfx::Handle hlower =
      frame(hmain, {Value("rank"), Value(2), Value("normsize"), px({1, 1}), Value("border"),
                    Value(0), Value("exitbutton"), Value(0)});
  // The panel column takes rank 1 in the lower area with a fixed width; the map area made next
  // takes rank 2 and the rest of the width.
  define_controls(C, hlower);
  const gfx::Handle hmaparea =
      frame(hlower, {Value("rank"), Value(2), Value("normsize"), px({1, 1}), Value("border"),
                     Value(0), Value("exitbutton"), Value(0), Value("splithor"), Value(0)});
  define_kaart(hmaparea, C);
  define_legend(hmaparea, C);
  define_linkprops(C, hmaparea);
  CreeerToolbar(C, hmain);
  buildMenus(hwin, C);
  gfx::figure(hwin);
  // The same function as the ResizeFcn, called by hand once the frames and controls exist, so that
  // the first layout does not wait for the user to resize the window.
  vokresize(hwin);

  // `applic_exit` looks in this user data for the autosave file to delete; if the window goes
  // before this point it finds no record and skips that step.
  gfx::set(hwin, "UserData", emptyu(C));
  gfx::set(hwin, "Visible", Value("on"));

  // Relies on the tag set in `define_kaart`; when no axes carry it, the window is still returned,
  // but without the zoom tool.
  const auto axes = gfx::findByTag("KAART", hwin, true);
  if (!axes.empty()) {
    const gfx::Handle hax = axes.front();
    // A callback cell holds the function first and its extra argument second, so `hax` arrives as
    // `ax` after source and event.
    const Value move = Value::cellRow(
        {gfx::callback("showgeotop",
                       [](const Value& src, const Value& evt, double ax, const Value& extra) {
                         showgeotop(src, evt, ax, extra);
                         // The antennas in view follow the view, as the background map does.
                         redrawAntennasInView(ax);
                       }),
         Value(hax)});
    const Value opt = Value::record({{"axes", Value(hax)},
                                     {"parent", Value("window")},
                                     {"scale", Value("func_shiftlnk")},
                                     {"leftclick", Value(" ")},
                                     {"fa_zoom", Value(1)},
                                     {"move", move}});
    // Looked up by name at run time, so renaming `zoomtool` would not be noticed by the compiler.
    rt::Registry::feval("zoomtool", {Value(1), opt}, 1);
  }
  arrangemenus();
  return hwin;
}

// Builds the panel column: a stack of panels with a slider strip beside it. The column is 265
// pixels wide and the strip 15, which leaves 250 for the stack before margins.
gfx::Handle define_controls(const Value& C, gfx::Handle hparent) {
  // A zero in `normsize` gives no share of the free width, so `pixelsize` alone sets it; the
  // height does the opposite and follows the window.
  const gfx::Handle hcol =
      frame(hparent, {Value("rank"), Value(1), Value("normsize"), px({0, 1}), Value("pixelsize"),
                      px({265, 0}), Value("border"), Value(0), Value("exitbutton"), Value(0),
                      Value("splithor"), Value(1), Value("tag"), Value("GEOLAYERS")});
  const gfx::Handle hstack =
      frame(hcol, {Value("rank"), Value(1), Value("normsize"), px({1, 1}), Value("border"),
                   Value(0), Value("exitbutton"), Value(0), Value("splithor"), Value(0)});
  const gfx::Handle hstrip =
      frame(hcol, {Value("rank"), Value(2), Value("normsize"), px({0, 1}), Value("pixelsize"),
                   px({15, 0}), Value("border"), Value(0), Value("exitbutton"), Value(0)});

  const double a = edition(C);
  // The panels are created in this order in the same stack. Edition 1 gets all ten; edition 2
  // lacks trips, antenna, simpars and estpars; edition 3 lacks the editor and uepars.
  const struct {
    void (*build)(const Value&, gfx::Handle);
    bool built;
  } builders[] = {
      {define_mapcontrol, true},
      {define_trips, a != 2},
      {define_selector, true},
      {define_editor, a < 3},
      {define_contour, true},
      {define_antenna, a == 3 || a == 1},
      {define_uepars, a < 3},
      {define_simpars, a == 3 || a == 1},
      {define_estpars, a == 3 || a == 1},
      {define_toppars, true},
  };
  for (const auto& b : builders)
    if (b.built) b.build(C, hstack);

  // The parent is the figure, not the strip; the position comes from the link made next. The value
  // starts at its maximum, which is the upper end of a vertical slider.
  const gfx::Handle hslider = gfx::uicontrol(
      {Value("Parent"), Value(gfx::figureOf(hparent)), Value("Style"), Value("slider"),
       Value("Value"), Value(1), Value("Min"), Value(0), Value("Max"), Value(1)});
  voklinkobj(hslider, hstrip,
             {Value("normpos"), px({0, 0, 1, 1}), Value("pixelpos"), px({0, 0, 0, 0})});
  voklinkslider2frame(hslider, hstack);
  return hcol;
}

// Builds the button strip in two groups: the workspace and undo buttons run from the left edge,
// the option toggles from the right edge inwards.
void CreeerToolbar(const Value& C, gfx::Handle hmainframe) {
  // The side of a square button in pixels; the strip height and the step between buttons are
  // derived from it.
  const double B = C.field("BSIZE").scalarValue();
  const double a = edition(C);
  const gfx::Handle hwin = gfx::figureOf(hmainframe);
  // With B = 20 the strip is 23 pixels high, the buttons span 2 to 22 and the backing frame is 24
  // high.
  const gfx::Handle hstrip =
      frame(hmainframe, {Value("rank"), Value(1), Value("pixelsize"), px({0, B + 3}),
                         Value("minmarges"), px({2, 0, 2, 0}), Value("normsize"), px({1, 0}),
                         Value("exitbutton"), Value(0), Value("border"), Value(0)});
  // Only a backing for the strip: with Enable and HitTest off it does not respond to the mouse. It
  // is created before the buttons that lie on it.
  const gfx::Handle hback =
      gfx::uicontrol({Value("Parent"), Value(hwin), Value("Style"), Value("frame"), Value("Enable"),
                      Value("off"), Value("HitTest"), Value("off")});
  voklinkobj(hback, hstrip,
             {Value("normpos"), px({0, 0, 1, 0}), Value("pixelpos"), px({0, 0, 0, B + 4})});

  struct Button {
    const char* image;
    const char* tooltip;
    const char* style;
    // Not necessarily unique: in edition 3 both save buttons carry "BUTTONSAVE", so code that
    // searches for this tag must expect two handles.
    const char* tag;
    const char* callback;
    ValueList extras;
    bool built;
    // Leaves a space one button wide after this button; the loop over the right-hand group does
    // not look at it.
    bool gapAfter;
  };
  // Tells `vokundomenu` which window's undo store to work on, so it must equal the Tag given to
  // the figure in `create_fig1`. The number before it picks the action: 1 undo, 2 redo, 3 the
  // list, 4 reset.
  const Value winTag("PROBEWINTAG");
  const std::vector<Button> left = {
      {"sopen.bmp", "Open new workspacee", "pushbutton", "", "WGB_open", {Value(1)}, true, false},
      {"ssave.bmp", "Save workspace", "pushbutton", "BUTTONSAVE", "WGB_save", {}, true, true},
      {"sopenbatch.bmp", "Open job file", "pushbutton", "", "WGB_open", {Value(3)}, a == 3, false},
      {"ssavebatch.bmp",
       "Save job file",
       "pushbutton",
       "BUTTONSAVE",
       "WGB_savejob",
       {},
       a == 3,
       true},
      {"sundo.bmp", "Undo", "pushbutton", "", "vokundomenu", {Value(1), winTag}, true, false},
      {"sundolist.bmp",
       "Undo/Redo menu",
       "pushbutton",
       "",
       "vokundomenu",
       {Value(3), winTag},
       true,
       false},
      {"undoreset.bmp",
       "Reset de undo/redo list",
       "pushbutton",
       "",
       "vokundomenu",
       {Value(4), winTag},
       true,
       false},
      {"sredo.bmp", "Redo", "pushbutton", "", "vokundomenu", {Value(2), winTag}, true, true},
      {"unlocked.bmp",
       "Unlock workspace",
       "togglebutton",
       "UNLOCK",
       "WGBlock",
       {Value(0)},
       a == 3,
       false},
      {"locked.bmp",
       "Lock workspace",
       "togglebutton",
       "LOCK",
       "WGBlock",
       {Value(1)},
       a == 3,
       false},
  };
  // Listed from the right edge inwards, so the first entry ends up rightmost. Each tag repeats the
  // option name passed to `toggleopt`, which must be a field of the options record.
  const std::vector<Button> right = {
      {"linkattribs.bmp",
       "Show link attributes on/off",
       "togglebutton",
       "showlinkattrib",
       "toggleopt",
       {Value("showlinkattrib")},
       true,
       false},
      {"controls.bmp",
       "Show control panels on/off",
       "togglebutton",
       "showcontrols",
       "toggleopt",
       {Value("showcontrols")},
       true,
       false},
      {"stools.bmp",
       "Enable network editor",
       "togglebutton",
       "enableedit",
       "toggleopt",
       {Value("enableedit")},
       a < 3,
       false},
  };
  // `anchor` is the fraction of the strip width from which `x` is counted in pixels: 0 for the
  // left edge, 1 for the right edge. Buttons anchored at 1 move along when the window is resized.
  auto make = [&](const Button& b, double x, double anchor, bool option) {
    ValueList args = {Value("Parent"),        Value(hwin),
                      Value("Style"),         Value(b.style),
                      Value("Units"),         Value("pixels"),
                      Value("CData"),         vokcdata(b.image),
                      Value("TooltipString"), Value(b.tooltip),
                      Value("Tag"),           Value(b.tag),
                      Value("Callback"),      gfx::boundCallback(b.callback, b.extras)};
    if (option) args.insert(args.end(), {Value("HandleVisibility"), C.field("HANDLEVIS")});
    const gfx::Handle h = gfx::uicontrol(args);
    voklinkobj(h, hstrip,
               {Value("normpos"), px({anchor, 0, 0, 0}), Value("pixelpos"), px({x, 2, B, B})});
  };
  double x = 3;
  for (const Button& b : left) {
    // Skipping before `x` advances closes the gap of an absent button. In edition 1 with B = 20,
    // open stands at 3, save at 23 and, after the gap, undo at 63.
    if (!b.built) continue;
    make(b, x, 0, false);
    x += B;
    if (b.gapAfter) x += B;
  }
  // The offset is that of a button's left edge, so the first one starts a full button width before
  // the right edge: with B = 20 at -20, the next at -40.
  double xr = -B;
  for (const Button& b : right) {
    if (!b.built) continue;
    make(b, xr, 1, true);
    xr -= B;
  }
}

std::pair<gfx::Handle, gfx::Handle> define_kaart(gfx::Handle hmaparea, const Value& C) {
  // The axes are made with Visible off and so paint no background of their own; the map's
  // background colour comes from this frame patch.
  const Value patch =
      vokpatchprops({Value("FaceColor"), C.field("WINCOLOR"), Value("LineWidth"), Value(1)});
  const gfx::Handle hframe =
      frame(hmaparea, {Value("rank"), Value(1), Value("normsize"), px({1, 1}), Value("border"),
                       Value(0), Value("exitbutton"), Value(0), Value("minmarges"),
                       px({2, 2, 2, 2}), Value("patchprops"), patch});
  // Equal data aspect keeps one unit in x as long as one in y, so the map is not stretched when
  // the window changes shape.
  const gfx::Handle hax =
      gfx::axes({Value("Parent"), Value(gfx::figureOf(hmaparea)), Value("Tag"), Value("KAART"),
                 Value("DataAspectRatio"), px({1, 1, 1}), Value("Visible"), Value("off")});
  voklinkobj(hax, hframe,
             {Value("normpos"), px({0, 0, 1, 1}), Value("pixelpos"), px({0, 0, 0, 0}),
              Value("visible"), Value(0)});
  return {hframe, hax};
}

// Makes the colour legend in a strip of zero height, which takes no room from the map; the labels
// are placed upwards from it, inside its right edge.
gfx::Handle define_legend(gfx::Handle hmaparea, const Value& C) {
  const gfx::Handle hstrip =
      frame(hmaparea, {Value("rank"), Value(2), Value("normsize"), px({1, 0}), Value("pixelsize"),
                       px({0, 0}), Value("border"), Value(0), Value("exitbutton"), Value(0),
                       Value("minmarges"), px({0, 0, 0, 0})});
  const gfx::Handle hwin = gfx::figureOf(hmaparea);
  const char* classes[] = {"lowIC", "midIC", "hiIC", "noIC"};  // k = 4, 3, 2, 1
  std::vector<gfx::Handle> labels;
  double w = 0, h = 0;
  // The first pass only creates and measures the labels. Their positions depend on the largest
  // width and height, so placing them has to wait for the second loop.
  for (const char* k : classes) {
    const Value& cls = C.field(k);
    const gfx::Handle hl = gfx::uicontrol(
        withProps(C.field("TEXTPROPS"),
                  {Value("Parent"), Value(hwin), Value("HorizontalAlignment"), Value("center"),
                   Value("BackgroundColor"), cls.field("col"), Value("ForegroundColor"),
                   legible(cls.field("col")), Value("String"), cls.field("str")}));
    const Value ext = getuicpos(hl);
    w = std::max(w, ext.numAt0(2));
    h = std::max(h, ext.numAt0(3));
    labels.push_back(hl);
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Counts down so that the first class stands highest. With w = 40 and h = 15, "lowIC" has k =
    // 4 and sits at y = 65, "noIC" has k = 1 and sits at y = 5, and each runs from -45 to -5
    // relative to the right edge.
    const double k = 4.0 - static_cast<double>(i);
    voklinkobj(labels[i], hstrip,
               {Value("normpos"), px({1, 1, 0, 0}), Value("pixelpos"),
                px({-w - 5, 5 + (k - 1) * (h + 5), w, h})});
  }
  return hstrip;
}

}  // namespace pelmora
