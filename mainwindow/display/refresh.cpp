/*
 * Brings the main window in line with changed data or options in one pass over a fixed table of
 * blocks. probechangedata, probechangesettings and updateview find the window, derive update flags
 * from the dependency trees kept on it and call probeview. That fills a RefreshContext, shared by
 * the blocks, and runs each entry whose condition holds and whose flag is set when its turn comes.
 * Blocks may raise flags for entries further down, so table order matters. Resizing and the
 * geographic drawing are only noted in the context and done once after the walk.
 */
#include "mainwindow/display/refresh.h"

#include <map>
#include <mutex>

#include "mainwindow/display/mapview.h"
#include "mainwindow/display/markers.h"
#include "mainwindow/panels/antennas.h"
#include "mainwindow/panels/lists.h"
#include "mainwindow/panels/panelblocks.h"
#include "mainwindow/panels/trips.h"
#include "network/workspace_store.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "runtime/substruct.h"
#include "vokutils/kvst.h"
#include "vokutils/layout.h"
#include "vokutils/windows.h"

namespace pelmora {

namespace {

using rt::Value;

Value names(std::initializer_list<const char*> l) {
  rt::ValueList v;
  for (const char* s : l) v.emplace_back(s);
  return Value::cellRow(std::move(v));
}

// A tree node: its own list and its children.
Value node(std::initializer_list<const char*> own,
           std::vector<std::pair<std::string, Value>> children = {}) {
  // The node's own flags sit in the field updobj beside the children, so no child may bear that
  // name.
  Value n = Value::record({{"updobj", names(own)}});
  for (auto& [k, c] : children) n.setField(k, c);
  return n;
}

// Stand-ins that tests put in place of a block's drawing, by part name.
std::map<std::string, RefreshBody>& standIns() {
  static std::map<std::string, RefreshBody> p;
  return p;
}

std::function<void(const std::string&)>& observer() {
  static std::function<void(const std::string&)> o;
  return o;
}

// Draws a part: its stand-in when a test put one in its place, else the block's own drawing.
void drawPart(const std::string& name, void (*draw)(RefreshContext&), RefreshContext& ctx) {
  auto it = standIns().find(name);
  if (it != standIns().end())
    it->second(ctx);
  else if (draw)
    draw(ctx);
}

// A constants record without APPLICATION reads as 3, so the blocks under this condition run then
// too.
bool editionSim(const RefreshContext& c) {
  const double a = c.application();
  return a == 3 || a == 1;
}

bool modeIs(const RefreshContext& c, std::initializer_list<const char*> keys) {
  const std::string mode = c.displaymode();
  const Value& disp = c.C.field("DISPMODE");
  for (const char* k : keys)
    if (disp.isField(k) && disp.field(k).toString() == mode) return true;
  return false;
}

// A body that draws its part and then makes the raises that follow from the block alone. The
// part is named by the entry's flag unless it is given.
RefreshEntry entry(const char* flag, std::function<bool(const RefreshContext&)> cond,
                   void (*draw)(RefreshContext&), std::function<void(RefreshContext&)> raises = {},
                   const char* part = nullptr) {
  std::string p = part ? part : flag;
  return {flag, std::move(cond),
          [p, draw, raises](RefreshContext& c) {
            drawPart(p, draw, c);
            if (raises) raises(c);
          },
          p};
}

std::vector<RefreshEntry> buildTable() {
  std::vector<RefreshEntry> t;
  t.push_back(entry(
      "locked", [](const RefreshContext& c) { return c.application() != 2; }, lockedBlock,
      [](RefreshContext& c) { c.DORESIZE = true; }));
  t.push_back(entry("triplist", {}, showTripList));
  t.push_back(entry("antennabutton", {}, showAntennaButton));
  t.push_back(
      entry("antenna", {}, antennaBlock, [](RefreshContext& c) { c.raise("antennaselect"); }));
  t.push_back(entry("antennaselect", {}, antennaSelectBlock));
  t.push_back(entry("tripdetails", {}, showTripDetails));
  // Raises linkslist itself when a trip details row is selected.
  t.push_back(entry("tripsegment", {}, selectTripSegment));
  t.push_back(entry("origlist", {}, showOriginList));
  // The panel size matters only where "uepars" exists in the window; without it no resize is asked
  // for.
  t.push_back(entry("option", {}, optionBlock, [](RefreshContext& c) {
    if (!gch(Value("uepars"), c.HWIN).isEmpty()) c.DORESIZE = true;
  }));
  t.push_back(entry("siminput", editionSim, siminputBlock));
  t.push_back(entry("detectmethod", editionSim, detectmethodBlock,
                    [](RefreshContext& c) { c.DORESIZE = true; }));
  // Must stand before shownet: in these modes the map depends on the selected origin, and a raise
  // for an entry already passed would be lost.
  t.push_back(entry("destislist", {}, showDestinationList, [](RefreshContext& c) {
    if (modeIs(c, {"EFFOBASED", "EFFOD", "DETOBASED", "DETOD"})) c.raise("shownet");
  }));
  // The click on a destination draws nothing of its own: it asks for the marker and, in the
  // modes of one destination, for the network.
  t.push_back(entry(
      "click_destis", [](const RefreshContext& c) { return c.upd.isField("click_destis"); },
      nullptr,
      [](RefreshContext& c) {
        c.raise("markdest");
        if (c.flag("click_destis") && modeIs(c, {"DETOD", "EFFOD"})) c.raise("shownet");
      }));
  t.push_back(entry("dxfdata", {}, dxfdataBlock, [](RefreshContext& c) { c.SHOWGEO = true; }));
  t.push_back(
      entry("dxfdatavis", {}, dxfdatavisBlock, [](RefreshContext& c) { c.SHOWGEO = true; }));
  // The network drawing clears the map: the overlays of the selections are drawn again from
  // what the lists show, and the zone markers of the later blocks are asked for.
  t.push_back({"shownet",
               {},
               [](RefreshContext& c) {
                 // Both lists stand further down, so they run in this same pass, after the map has
                 // been cleared and drawn.
                 c.raise("nodeslist");
                 c.raise("linkslist");
                 drawPart("shownet", drawNetworkOnMap, c);
                 // Clearing the axes removed every child, so the geographic drawing has to be
                 // asked for again.
                 c.SHOWGEO = true;
                 drawPart("antenna:map", drawAntennas, c);
                 drawPart("antennaselect:map", drawAntennaSector, c);
                 drawPart("tripdetails:map", drawTripOverlay, c);
                 // The destination list's entry for this flag has already been passed; what this
                 // reaches is the second entry of the same flag, which draws the origin marker.
                 c.raise("destislist");
                 c.raise("markdest");
               },
               "shownet"});
  t.push_back(entry("nodeslist", {}, showNodesList));
  t.push_back(entry("linkslist", {}, showLinksList));
  t.push_back(entry("displaymode", {}, showDisplayMode));
  // Second entry under this flag, with a part name of its own. It stands after shownet because a
  // marker drawn earlier would be cleared with the map.
  t.push_back(entry("destislist", {}, showOriginMarker, {}, "origmarker"));
  t.push_back(entry("markdest", {}, showDestinationMarker));
  t.push_back(entry("contour", {}, showContours));
  // Panels switched on or off change the layout, hence the resize after the walk.
  t.push_back(
      entry("selectpanels", {}, selectPanels, [](RefreshContext& c) { c.DORESIZE = true; }));
  return t;
}

// Unwraps the record kept in the field data; a store of another shape gives an empty value, which
// the blocks see as no content.
Value storeData(const Value& store) {
  return store.isStruct() && store.isField("data") ? store.field("data") : Value();
}

// The tree of the changed store goes first: the data tree for changed data, the settings tree for
// changed options.
Value flagsFor(const Value& ind, const Value& thistree, const Value& othertree) {
  if (ind.isChar()) return kvst_dependencies(ind.toString(), thistree, othertree);
  return kvst_dependencies(ind.isEmpty() ? std::vector<rt::Chain>{} : rt::chainsOf(ind), thistree,
                           othertree);
}

}  // namespace

bool RefreshContext::flag(std::string_view name) const {
  return upd.isStruct() && upd.isField(name) && upd.field(name).isTrue();
}

// Counts only for entries still ahead in the walk. Nothing here lowers a flag again, so two
// entries of one name both see it.
void RefreshContext::raise(std::string_view name) {
  upd.setField(name, Value(1));
}

double RefreshContext::application() const {
  return C.isStruct() && C.isField("APPLICATION") ? C.field("APPLICATION").scalarValue() : 3;
}

std::string RefreshContext::displaymode() const {
  return opt.isStruct() && opt.isField("displaymode") ? opt.field("displaymode").toString() : "";
}

const std::vector<RefreshEntry>& refreshTable() {
  static const std::vector<RefreshEntry> t = buildTable();
  return t;
}

void setRefreshPart(const std::string& part, RefreshBody body) {
  if (body)
    standIns()[part] = std::move(body);
  else
    standIns().erase(part);
}

void setRefreshObserver(std::function<void(const std::string&)> o) {
  observer() = std::move(o);
}

// Maps each option to the blocks that depend on it. The names in the lists must match flags in
// buildTable, since a flag without an entry there runs nothing.
Value settings2probe() {
  const Value tree =
      node({}, {{"displaymode", node({"shownet", "displaymode"})},
                {"showlinkattrib", node({"selectpanels"})},
                {"showcontrols", node({"selectpanels"})},
                {"enableedit", node({"selectpanels"})},
                {"geoshow", node({"dxfdatavis"})},
                {"antennashow", node({"antenna", "antennaselect", "antennabutton"})}});
  return kvst_mastertree(tree);
}

// The counterpart for the workspace: a change of the contours under cntr, for example, flags
// contour, whose block then draws the lines anew. An item with an empty list, such as
// timeofchange, names no block itself.
Value data2probe() {
  const Value network = node(
      {"shownet", "origlist", "destislist", "markdest", "nodeslist", "linkslist", "antennaselect"},
      {{"Option", node({"option"})},
       {"simresult", node({"triplist", "tripdetails", "tripsegment"})}});
  const Value tree = node(
      {},
      {{"timeofchange", node({})},
       {"network", network},
       {"siminput", node({"siminput"}, {{"detectmethod", node({"detectmethod", "tripdetails"})}})},
       {"cntr", node({"contour"})},
       {"dxf_config", node({"dxfdata"})},
       {"antennadata", node({"antenna"})},
       {"locked", node({"locked"})}});
  return kvst_mastertree(tree);
}

// Missing fields and values that are not records both give an empty value, so calls can be chained
// without tests in between.
Value getcontent(const Value& S, std::string_view fldname) {
  return S.isStruct() && S.numel() >= 1 && S.isField(fldname) ? S.field(fldname) : Value();
}

void probeshow(const Value& ud, const Value& ind) {
  probechangedata(ud, ind, rt::Globals::get("ApplicConstantes"));
}

void probechangedata(const Value& udnew, const Value& ind, const Value& C) {
  const gfx::Handle hwin = findMainWindow();
  if (hwin == 0) return;
  // Only the workspace comes from the caller; the options are those stored on the window.
  const Value optstore = gfx::getappdata(hwin, "undodata");
  const Value upd = flagsFor(ind, gfx::getappdata(hwin, "GUIstrctData"),
                             gfx::getappdata(hwin, "GUIstrctSetting"));
  probeview(udnew, storeData(optstore), upd, C, hwin);
}

void probechangesettings(const Value& optcontainer, const Value& ind) {
  const Value C = rt::Globals::get("ApplicConstantes");
  // Nothing is shown before the start-up has named the main window.
  if (rt::Globals::get("HPROBEMAINWIN").isEmpty()) return;
  const gfx::Handle hwin = findMainWindow();
  if (hwin == 0) return;
  const Value upd = flagsFor(ind, gfx::getappdata(hwin, "GUIstrctSetting"),
                             gfx::getappdata(hwin, "GUIstrctData"));
  const Value u = gfx::get(hwin, "UserData");
  // Mirrors probechangedata: here the workspace is read from the window. optcontainer is passed on
  // as it stands, so it must be the options record itself, not the store around it.
  probeview(storeData(u.isStruct() && u.isField("ud") ? u.field("ud") : Value()), optcontainer, upd,
            C, hwin);
}

void updateview(const Value&, const Value&, const std::vector<std::string>& flagnames) {
  const Value C = rt::Globals::get("ApplicConstantes");
  if (rt::Globals::get("HPROBEMAINWIN").isEmpty()) return;
  const gfx::Handle hwin = findMainWindow();
  if (hwin == 0) return;
  // Starts from the flags for no change at all and then sets the named ones. A name need not occur
  // in the trees; click_destis, for example, is in neither.
  Value upd = kvst_dependencies(std::vector<rt::Chain>{}, gfx::getappdata(hwin, "GUIstrctSetting"),
                                gfx::getappdata(hwin, "GUIstrctData"));
  for (const std::string& n : flagnames) upd.setField(n, Value(1));
  const Value u = gfx::get(hwin, "UserData");
  probeview(storeData(u.isStruct() && u.isField("ud") ? u.field("ud") : Value()),
            storeData(gfx::getappdata(hwin, "undodata")), upd, C, hwin);
}

void probeview(const Value& udnew, const Value& opt, const Value& upd, const Value& C,
               gfx::Handle HWIN) {
  if (HWIN == 0 || !gfx::ishandle(HWIN)) return;
  RefreshContext ctx;
  ctx.udnew = udnew;
  ctx.opt = opt;
  ctx.upd = upd;
  ctx.C = C;
  ctx.HWIN = HWIN;
  // A missing object gives handle 0, which the blocks must test before use.
  auto first = [&](const char* tag) -> gfx::Handle {
    const auto hs = gfx::findByTag(tag, HWIN, true);
    return hs.empty() ? 0 : hs.front();
  };
  ctx.hax = first("KAART");
  ctx.origlist = first("origlist");
  ctx.destislist = first("destislist");
  ctx.nodeslist = first("nodeslist");
  ctx.linkslist = first("linkslist");
  ctx.tripdetails = first("tripdetails");

  for (const RefreshEntry& e : refreshTable()) {
    if (e.condition && !e.condition(ctx)) continue;
    // Tested at the entry's turn, not before the walk, so that raises made by earlier blocks
    // count.
    if (!ctx.flag(e.flag)) continue;
    if (observer()) observer()(e.part);
    e.body(ctx);
  }
  // However many blocks asked for it, the layout is computed once. An error thrown by a block ends
  // the pass before this point.
  if (ctx.DORESIZE) rt::Registry::feval("vokresize", {}, 0);
  // Comes after the resize and uses the options of this pass; if they lack geoshow, showgeotop
  // falls back on those stored on the window.
  if (ctx.SHOWGEO && ctx.hax != 0)
    showgeotop(Value(), Value(), ctx.hax, getcontent(opt, "geoshow"));
}

void showgeotop(const Value& obj, const Value& event, gfx::Handle hax, const Value& val) {
  if (!gfx::ishandle(hax)) return;
  const gfx::Handle hwin = gfx::figureOf(hax);
  bool show = false;
  if (val.isEmpty()) {
    const Value opt = storeData(gfx::getappdata(hwin, "undodata"));
    show = getcontent(opt, "geoshow").isTrue();
  } else {
    show = val.isTrue();
  }
  // dxfplot is called in both cases: when the drawing is to be hidden, it gets an empty value in
  // place of the stored data.
  rt::Registry::feval(
      "dxfplot", {obj, event, Value(hax), show ? gfx::getappdata(hwin, "topdata") : Value()}, 0);
}

}  // namespace pelmora
