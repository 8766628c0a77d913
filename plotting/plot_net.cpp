/*
 * Builds the network map in the current figure, or refills the one that is there. plot_net finds
 * or creates the Map menu, clears the axes and resets the layer ticks, then collects tables,
 * zones, highlighted rows and link geometry in a copy of the record from the menu's user data.
 * That copy is stored back before redisplay is called, since the layers are drawn from the stored
 * record. Input errors are raised before the store but after the clearing. The zoom tool is
 * attached last, and only to axes that have none.
 */
#include "plotting/plot_net.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/colormaps.h"
#include "graphics/object.h"
#include "network/checknet.h"
#include "network/shiftlnk.h"
#include "network/table_view.h"
#include "plotting/redisplay.h"
#include "plotting/zoomtool.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/registry.h"
#include "runtime/sparse.h"
#include "vokutils/lists.h"
#include "vokutils/options.h"

namespace pelmora {

namespace {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

// Maps each component from 0..1 to 0.4..1, so that dark colours stay visible on a dark background:
// 0 becomes 0.4, 0.49 becomes 0.694 and 1 stays 1.
Value lighten(double r, double g, double b) {
  return Value::row({0.4 + 0.6 * r, 0.4 + 0.6 * g, 0.4 + 0.6 * b});
}

// Gives an empty value for a missing field or a record that is no struct, so callers test for
// emptiness only.
Value optionField(const Value& rec, const char* name) {
  return rec.isStruct() && rec.isField(name) ? rec.field(name) : Value();
}

// Returns 0 when the figure has no map yet, which plot_net takes as the sign to install one. The
// type is tested too, as a tag alone does not make an object a menu.
Handle mapMenu(Handle fig) {
  for (Handle h : gfx::findByTag("PLOTMENU", fig, true))
    if (gfx::typeOf(h) == gfx::Type::UIMenu) return h;
  return 0;
}

Handle uimenu(Handle parent, const std::string& label, const ValueList& more = {}) {
  ValueList a{Value("Parent"), Value(parent), Value("Label"), Value(label)};
  a.insert(a.end(), more.begin(), more.end());
  return gfx::uimenu(a);
}

// The layer items: submenu, label, tag, accelerator, checked at creation.
struct LayerItem {
  const char* submenu;
  const char* label;
  const char* tag;
  const char* accelerator;
  bool checked;
  // The tick that setmenustatus gives at each plot_net call. As that runs right after the
  // installation too, this value and not `checked` decides what the first drawing shows.
  bool onReset;
};
// Items of one submenu must stay together, since installnetw starts a new submenu whenever the
// name changes. The "useroptions" group must stay last, because "Invert background" is added to
// whichever submenu was made last. The tags are the words by which drawLayer chooses its routine.
constexpr LayerItem kLayers[] = {
    {"Nodes", "Nodes Layer", "NODELAYER", "", false, true},
    {"Nodes", "Show Node ID", "NODEID", "N", false, false},
    {"Nodes", "Origin Layer", "ORIGINLAYER", "O", false, true},
    {"Nodes", "Destination Layer", "DESTINATIONLAYER", "D", false, true},
    {"Links", "Link Layer", "LINKLAYER", "", true, true},
    {"Links", "Show Link ID", "LINKID", "L", false, false},
    {"Links", "Show Link Length", "LINKLEN", "T", false, false},
    {"Links", "Show Loop Nrs", "LINKLOOP", "P", false, false},
    {"useroptions", "Seperation", "SEPARATION", "S", false, true},
    {"useroptions", "Freeze Aspect Ratio", "FIXEDASPECTRATIO", "", false, true},
};

Handle installnetw(const Value& options) {
  Value rec = options;
  rec.setField("DELTA_SHIFT", Value(0));
  const Handle fig = gfx::gcf();
  bool hasAxes = false;
  // Existing axes are reused. Only a figure without axes loses its menu bar and toolbar and gets
  // axes that fill the window.
  for (Handle k : gfx::allChildren(fig))
    if (gfx::typeOf(k) == gfx::Type::Axes) hasAxes = true;
  if (!hasAxes) {
    gfx::set(fig, {Value("MenuBar"), Value("none"), Value("ToolBar"), Value("none")});
    gfx::axes({Value("Parent"), Value(fig), Value("Units"), Value("normalized"), Value("Position"),
               Value::row({0, 0, 1, 1})});
  }
  const Handle ax = gfx::gca();
  // Manual limits keep the view from rescaling as layers are added or removed.
  gfx::set(ax, {Value("XLimMode"), Value("manual"), Value("YLimMode"), Value("manual"),
                Value("XTick"), Value(), Value("YTick"), Value(), Value("Color"),
                optionField(options, "AXESCOL"), Value("Box"), Value("on")});
  const Handle menu = uimenu(fig, "Map", {Value("Tag"), Value("PLOTMENU")});
  Handle sub = 0;
  std::string subLabel;
  for (const LayerItem& it : kLayers) {
    if (subLabel != it.submenu) {
      subLabel = it.submenu;
      sub = uimenu(menu, subLabel);
    }
    uimenu(
        sub, it.label,
        {Value("Tag"), Value(it.tag), Value("Accelerator"), Value(it.accelerator), Value("Checked"),
         Value(it.checked ? "on" : "off"), Value("Callback"), Value("redisplay")});
  }
  // The axes handle travels as an extra callback argument, so the item keeps working on the map
  // whichever axes are current when it is chosen.
  uimenu(
      sub, "Invert background",
      {Value("Checked"), Value("off"), Value("Callback"),
       Value::cellRow({gfx::callback("invertbg", [](Handle item, const Value&,
                                                    Handle plotaxes) { invertbg(item, plotaxes); }),
                       Value(ax)})});
  // PLOTAX can be set only now that the axes are known; drawLayer draws into them from then on.
  rec.setField("PLOTAX", Value(ax));
  gfx::set(menu, "UserData", rec);
  return menu;
}

// Prefers what curplotax reports and falls back on the stored PLOTAX. Both are tested for being
// live, and 0 means there is nothing to clear.
Handle plotAxes(Handle menu) {
  const Value current = curplotax();
  if (current.numel() == 1 && gfx::ishandle(current.scalarValue())) return current.scalarValue();
  const Value p = optionField(gfx::get(menu, "UserData"), "PLOTAX");
  return p.numel() == 1 && gfx::ishandle(p.scalarValue()) ? Handle(p.scalarValue()) : 0;
}

// Clears the plot axes and puts the layer marks at their starting values; "Invert background"
// keeps its own.
void setmenustatus(Handle menu) {
  if (const Handle ax = plotAxes(menu); ax != 0)
    for (Handle k : gfx::allChildren(ax))
      if (gfx::ishandle(k)) gfx::deleteObject(k);
  for (const LayerItem& it : kLayers)
    for (Handle h : gfx::findByTag(it.tag, menu, true))
      gfx::set(h, "Checked", Value(it.onReset ? "on" : "off"));
}

void deleteBackground(Handle fig) {
  // Background objects may have hidden handles, which a search would otherwise pass over. The
  // guard reveals them until the function returns.
  const gfx::HiddenHandlesShown shown;
  for (Handle h : gfx::findByTag("BACKGROUNDLAYER", fig, true))
    if (gfx::ishandle(h)) gfx::deleteObject(h);
}

// An empty list and a list of zeros both mean that nothing was chosen: [0 0] counts as none, [0 5]
// as given.
bool noneGiven(const Value& ids) {
  if (ids.isEmpty()) return true;
  for (std::size_t i = 0; i < ids.numel(); ++i)
    if (ids.numAt0(i) != 0) return false;
  return true;
}

// The link table with at least five columns, the missing ones zero.
Value padLinks(const Value& lnks) {
  if (lnks.isEmpty()) return Value::zeros(0, 5);
  if (lnks.cols() >= 5) return lnks;
  const std::size_t n = lnks.rows();
  Value out = Value::zeros(n, 5);
  // Both tables are stored column by column with the same number of rows, so copying the elements
  // in order fills the leading columns. For 2 links with 3 columns, elements 0 to 5 fill columns 1
  // to 3 and columns 4 and 5 stay zero.
  for (std::size_t k = 0; k < n * lnks.cols(); ++k) out.setNumAt0(k, lnks.numAt0(k));
  return out;
}

std::vector<double> copyOut(const Value& v) {
  std::vector<double> out(v.numel());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = v.numAt0(i);
  return out;
}

}  // namespace

Value defaultoptions() {
  const Handle fig = gfx::gcf();
  const Value dep = lighten(0.5, 0.5, 0), ar = lighten(1, 1, 0);
  Value route = Value::zeros(1, 3);
  // The mean of the departure and arrival colours, lightened once more: 0.7 and 1 give 0.4 + 0.6 *
  // 0.85 = 0.91 for red and green, and 0.4 twice gives 0.64 for blue.
  for (std::size_t k = 0; k < 3; ++k)
    route.setNumAt0(k, 0.4 + 0.6 * (dep.numAt0(k) + ar.numAt0(k)) / 2);
  return Value::record({{"LIBUTTONDOWN", Value("linkinfo")},
                        {"NODBUTTONDOWN", Value("nodeinfo")},
                        {"SELNODBUTTONDOWN", Value("")},
                        {"ORIGSBUTTONDOWN", Value("")},
                        {"DESTISBUTTONDOWN", Value("")},
                        {"NODINFO", Value("")},
                        {"PLOTNETDATA", Value()},
                        {"NODESIZE", Value(20)},
                        {"AXESCOL", gfx::get(fig, "Color")},
                        {"NODECOLOR", lighten(0, 0.49, 0)},
                        {"LINKCOLOR", lighten(0.49, 0.49, 0.49)},
                        {"LOOPCOLOR", lighten(0.3, 0.8, 0.5)},
                        {"SELECTCOLOR", Value::row({1, 1, 1})},
                        {"SELECTLINEFACTOR", Value(2)},
                        {"DEPCOLOR", dep},
                        {"ARCOLOR", ar},
                        {"ORIGSCOLOR", lighten(0.3, 0.3, 1)},
                        {"ORIGSSIZE", Value(15)},
                        {"ORIGSFONTSIZE", Value(14)},
                        {"DESTISCOLOR", lighten(0, 1, 0)},
                        {"DESTISSIZE", Value(10)},
                        {"DESTISFONTSIZE", Value(14)},
                        {"ROUTECOLOR", route},
                        {"STANDARDLINEW", Value(2)},
                        {"SELECTWIDTH", Value(4)},
                        {"EMO", Value("norm")},
                        {"XTR_SPACE", Value(0.025)},
                        {"MIXED_COLOR", Value(0)},
                        {"LOOPINDICATOR", Value(0.01)},
                        {"LINKIDFONTSIZE", Value(14)},
                        {"MAXPATCHFACT", Value(0.09)},
                        {"NODEIDFONTSIZE", Value(14)},
                        {"xsync", Value()},
                        {"ysync", Value()},
                        {"move", Value("")},
                        {"vectorizelink", Value(0)}});
}

// Returns 1-based rows of `idset` in the order of `f`. IDs not found are dropped with one warning
// that gives their number, so an outdated selection does not stop the plot. For IDs [7 9] in a
// table with [5 7], is_in gives [2 0], the result is [2] and the warning counts 1.
Value who_is_in(const Value& f, const Value& idset) {
  const Value ind = is_in(f, idset);
  std::vector<double> found;
  std::size_t missing = 0;
  for (std::size_t i = 0; i < ind.numel(); ++i) {
    if (ind.numAt0(i) == 0)
      ++missing;
    else
      found.push_back(ind.numAt0(i));
  }
  if (missing > 0)
    rt::Console::line(
        rt::sprintf("Warning: %d selected ID's not found in network", {Value(double(missing))}));
  return found.empty() ? Value() : Value::col(found);
}

void invertbg(Handle item, Handle plotaxes) {
  if (!gfx::ishandle(plotaxes)) return;
  // The tick still shows the state before this click, so an unticked item means the map is about
  // to turn white. An item that no longer exists counts as unticked.
  const bool checked = gfx::ishandle(item) && gfx::get(item, "Checked").toString() == "on";
  if (!checked)
    gfx::set(plotaxes, {Value("Visible"), Value("on"), Value("Color"), Value("w")});
  else
    gfx::set(plotaxes, {Value("Visible"), Value("off"), Value("Color"), Value("k")});
  if (gfx::ishandle(item)) gfx::set(item, "Checked", Value(checked ? "off" : "on"));
}

void plot_net(const ValueList& args) {
  const std::size_t nargin = args.size();
  // Arguments left out read as empty, so the checks below treat both cases alike.
  auto arg = [&](std::size_t i) { return i < nargin ? args[i] : Value(); };

  Value options = defaultoptions();
  if (nargin >= 5 && args[4].isStruct() && args[4].numel() == 1)
    options = copystructure(args[4], options);

  const Handle fig = gfx::gcf();
  Handle menu = mapMenu(fig);
  // The options enter the record only when the menu is created. A later call on the same figure
  // keeps the options already stored there and replaces the data fields.
  if (menu == 0) menu = installnetw(options);
  setmenustatus(menu);
  deleteBackground(fig);

  Value u = gfx::get(menu, "UserData");
  // An empty table becomes 0 by 3, so that the column reads further down still find ID, x and y.
  const Value nds = arg(0).isEmpty() ? Value::zeros(0, 3) : arg(0);
  if (!nds.isDenseNumberLike() || nds.cols() < 3)
    throw rt::Error("The node table should at least have 3 columns (ID, x, y)");
  if (!arg(1).isEmpty() && !arg(1).isDenseNumberLike())
    throw rt::Error("The link table must be a numeric matrix");
  const Value lnks = padLinks(arg(1));
  u.setField("nds", nds);
  u.setField("lnks", lnks);
  const std::size_t m = lnks.rows(), nn = nds.rows();

  // Flows: one row per link, one column per layer.
  std::vector<double> flows;
  std::size_t fc = 0;
  Value colours;
  if (nargin >= 3 && !arg(2).isEmpty()) {
    Value f = rt::full(arg(2));
    if (!f.isDenseNumberLike()) throw rt::Error("Third argument 'flows' must be numeric");
    // A single number applies to all links. Without links fc stays 0, and no bars are drawn.
    if (f.numel() == 1) {
      flows.assign(m, f.numAt0(0));
      fc = m > 0 ? 1 : 0;
    } else if (f.rows() == m) {
      flows = copyOut(f);
      fc = f.cols();
    } else if (f.cols() == m) {
      fc = f.rows();
      flows.resize(m * fc);
      // Transposes f, stored as fc rows by m columns, into m rows by fc columns. With fc = 2 and m
      // = 3, layer 0 of link 1 moves from element 1 * 2 + 0 = 2 to element 0 * 3 + 1 = 1.
      for (std::size_t r = 0; r < fc; ++r)
        for (std::size_t c = 0; c < m; ++c) flows[r * m + c] = f.numAt0(c * fc + r);
    } else {
      throw rt::Error("Size of third argument 'flows' must match size of second argument 'loops'");
    }
    colours =
        nargin >= 4 && !arg(3).isEmpty() ? arg(3) : gfx::colormap("hsv", static_cast<int>(fc));
    if (!colours.isDenseNumberLike() || colours.cols() != 3 || colours.rows() == 0)
      throw rt::Error("Fourth argument 'flwcolor' must hold one RGB colour per row");
  }

  // Zones are kept as node IDs, whereas the selections below are turned into table rows, the form
  // in which the layers read them.
  const Value origs = nargin >= 6 && !noneGiven(arg(5)) ? arg(5) : Value();
  const Value destis = nargin >= 7 && !noneGiven(arg(6)) ? arg(6) : Value();
  u.setField("origs", origs);
  u.setField("destis", destis);
  const TableView nodes(nds, kNodeTable), links(lnks, kLinkTable);
  u.setField("selectnds", nargin >= 8 && !noneGiven(arg(7))
                              ? who_is_in(arg(7), Value::col(nodes.col(NDSID)))
                              : Value());
  u.setField("selectlnks", nargin >= 9 && !noneGiven(arg(8))
                               ? who_is_in(arg(8), Value::col(links.col(LNKID)))
                               : Value());

  // Must come before the geometry: the loop below uses the node pointers as indices without
  // testing them, and relies on this check to have stopped a faulty network.
  const NetCheck check = checknet(nds, lnks, origs, destis);
  if (check.errorcode != 0) throw rt::Error("Network check failed (see messages above)");
  u.setField("nodeindexfrom", check.a_nd_ptr);
  u.setField("nodeindexto", check.b_nd_ptr);
  u.setField("origsindex", check.origs_index);
  u.setField("destisindex", check.destis_index);

  // Coordinates and normals from whole columns, one pass over the links.
  std::vector<double> X(2 * m), Y(2 * m), N(2 * m);
  std::vector<double> zeroLength;
  const std::span<const double> NX = nodes.col(NDSX), NY = nodes.col(NDSY);
  const std::span<const double> ids = links.col(LNKID);
  for (std::size_t k = 0; k < m; ++k) {
    // The pointers are 1-based node rows; the vectors count from 0.
    const std::size_t a = static_cast<std::size_t>(check.a_nd_ptr.numAt0(k)) - 1;
    const std::size_t b = static_cast<std::size_t>(check.b_nd_ptr.numAt0(k)) - 1;
    X[2 * k] = NX[a];
    X[2 * k + 1] = NX[b];
    Y[2 * k] = NY[a];
    Y[2 * k + 1] = NY[b];
    // The link direction turned a quarter clockwise. From (0, 0) to (30, 40) this gives (40, -30)
    // with length 50, so the stored normal is (0.8, -0.6).
    const double n1 = Y[2 * k + 1] - Y[2 * k], n2 = X[2 * k] - X[2 * k + 1];
    double len = std::sqrt(n1 * n1 + n2 * n2);
    // Dividing by 1 instead of 0 leaves the normal at (0, 0) rather than NaN. Such links are
    // reported by ID but stay in the plot.
    if (len == 0) {
      zeroLength.push_back(ids[k]);
      len = 1;
    }
    N[2 * k] = n1 / len;
    N[2 * k + 1] = n2 / len;
  }
  if (!zeroLength.empty()) {
    rt::Console::line("The following links have zero length:");
    for (double id : zeroLength) rt::Console::line(rt::num2str(Value(id)).toString());
  }
  // Two rows and one column per link, the layout in which the layers find link k at elements 2k
  // and 2k + 1.
  u.setField("Xcoord", Value::matrix(2, m, X));
  u.setField("Ycoord", Value::matrix(2, m, Y));
  u.setField("normals", Value::matrix(2, m, N));
  // The diagonal of the box around all nodes. It stays 0 without nodes, since the infinite
  // starting values must not reach the record.
  double maxdist = 0;
  if (nn > 0) {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (std::size_t r = 0; r < nn; ++r) {
      x0 = std::min(x0, NX[r]);
      x1 = std::max(x1, NX[r]);
      y0 = std::min(y0, NY[r]);
      y1 = std::max(y1, NY[r]);
    }
    maxdist = std::hypot(x1 - x0, y1 - y0);
  }
  u.setField("maxdist", Value(maxdist));

  if (fc > 0) plotflows(flows, fc, colours, u);
  // Stored before redisplay, which receives only two words and no data.
  gfx::set(menu, "UserData", u);
  rt::Registry::feval("redisplay", {Value("map"), Value("current")}, 0);

  const Handle ax = gfx::gca();
  // An empty answer is taken to mean that these axes have no zoom tool yet, so plotting again in
  // the same axes does not attach a second one. The synchronising and move options therefore count
  // only in the call that creates the tool.
  if (zoomtool({Value(18), Value("axes"), Value(ax)}).isEmpty()) {
    const Value opt = Value::record({{"axes", Value(ax)},
                                     {"parent", Value("axes")},
                                     {"scale", Value("func_shiftlnk")},
                                     {"move", optionField(options, "move")},
                                     {"xsync", optionField(options, "xsync")},
                                     {"ysync", optionField(options, "ysync")},
                                     {"label", Value("View")},
                                     {"leftclick", Value(" ")},
                                     {"fa_zoom", Value(1)},
                                     {"boxcolor", Value::row({0.2, 0.2, 0.2})}});
    zoomtool({Value(1), opt});
    zoomtool({Value(3.1), Value("axes"), Value(ax)});
    zoomtool({Value(4), Value("axes"), Value(ax)});
  }
  // Runs for new and existing zoom tools alike, after the links are drawn and the tool is in
  // place.
  func_shiftlnk(0);
}

}  // namespace pelmora
