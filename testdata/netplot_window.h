// A network plot window built by hand: the "Map" menu with every layer item and the plot record
// in its user data, over a small network written out here, plus flow bars.
//
//   netplot::Window w = netplot::build();     // menu, record and bars; nothing drawn yet
//   netplot::drawAll(w);                      // the pass over "Map" a drawing ends with
//   gfx::chooseMenu(w.item("NODEID"));        // the user clicks "Show Node ID"
//
// Network (x, y):   20 (0,100) origin ---- 21 (100,100) destination
//                        |                     |
//                    7 (0,0) ============ 1234 (100,0)
// Links (rows): 1 = 7->1234 and 2 = 1234->7 (one road, both ID 1), 3 = 1234->21 (ID 3, loop 2),
// 4 = 20->7 (ID 4), 5 = 21->20 (ID 5, loop 1). Lengths 1, 1, 1.5, 2, 0.75 km.
// Bars: one patch "BARLAYER1" of three bars (columns 1 and 2 overlap) with values 12.3456, 7.6
// and 3, and one patch "BARLAYER2" of one bar.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "plotting/redisplay.h"
#include "plotting/register.h"
#include "runtime/registry.h"
#include "runtime/value.h"

namespace netplot {

using gfx::Handle;
using rt::Value;

inline Value lightColor(double r, double g, double b) {
  return Value::row({0.4 + 0.6 * r, 0.4 + 0.6 * g, 0.4 + 0.6 * b});
}

inline Value nodeTable() {
  return Value::matrix({{7, 0, 0}, {1234, 100, 0}, {20, 0, 100}, {21, 100, 100}});
}

// Eleven columns: ID, from, to, length, loop, class, time, capacity, kind, lanes, road type.
inline Value linkTable() {
  return Value::matrix({{1, 7, 1234, 1, 0, 1, 0.6, 1000, 1, 1, 2},
                        {1, 1234, 7, 1, 0, 1, 0.6, 1000, 2, 1, 2},
                        {3, 1234, 21, 1.5, 2, 2, 0.9, 1500, 1, 2, 3},
                        {4, 20, 7, 2, 0, 1, 1.2, 1000, 1, 1, 2},
                        {5, 21, 20, 0.75, 1, 3, 0.45, 0, 1, 1, 1}});
}

// The plot record over a network, with the network plot's default display options.
inline Value plotRecord(const Value& nds, const Value& lnks, const Value& origs,
                        const Value& destis, Handle ax) {
  const std::size_t n = nds.rows(), m = lnks.rows();
  auto rowOf = [&](double id) {
    for (std::size_t r = 0; r < n; ++r)
      if (nds.numAt0(r) == id) return r;
    return std::size_t(0);
  };
  Value X = Value::zeros(2, m), Y = Value::zeros(2, m), N = Value::zeros(2, m);
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t a = rowOf(lnks.numAt0(k + m)), b = rowOf(lnks.numAt0(k + 2 * m));
    const double x0 = nds.numAt0(a + n), y0 = nds.numAt0(a + 2 * n);
    const double x1 = nds.numAt0(b + n), y1 = nds.numAt0(b + 2 * n);
    X.setNumAt0(2 * k, x0);
    X.setNumAt0(2 * k + 1, x1);
    Y.setNumAt0(2 * k, y0);
    Y.setNumAt0(2 * k + 1, y1);
    const double len = std::hypot(x1 - x0, y1 - y0);
    // To the right of the direction of travel.
    N.setNumAt0(2 * k, len > 0 ? (y1 - y0) / len : 0);
    N.setNumAt0(2 * k + 1, len > 0 ? -(x1 - x0) / len : 0);
  }
  double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
  for (std::size_t r = 0; r < n; ++r) {
    xmin = std::min(xmin, nds.numAt0(r + n));
    xmax = std::max(xmax, nds.numAt0(r + n));
    ymin = std::min(ymin, nds.numAt0(r + 2 * n));
    ymax = std::max(ymax, nds.numAt0(r + 2 * n));
  }
  return Value::record({{"nds", nds},
                        {"lnks", lnks},
                        {"origs", origs},
                        {"destis", destis},
                        {"selectnds", Value()},
                        {"selectlnks", Value()},
                        {"Xcoord", X},
                        {"Ycoord", Y},
                        {"normals", N},
                        {"maxdist", Value(std::hypot(xmax - xmin, ymax - ymin))},
                        {"PLOTAX", Value(ax)},
                        {"DELTA_SHIFT", Value(0)},
                        {"EMO", Value("norm")},
                        {"NODESIZE", Value(20)},
                        {"NODECOLOR", lightColor(0, 0.49, 0)},
                        {"NODBUTTONDOWN", Value("nodeinfo")},
                        {"SELNODBUTTONDOWN", Value("")},
                        {"NODEIDFONTSIZE", Value(14)},
                        {"ORIGSSIZE", Value(15)},
                        {"ORIGSCOLOR", lightColor(0.3, 0.3, 1)},
                        {"ORIGSFONTSIZE", Value(14)},
                        {"ORIGSBUTTONDOWN", Value("")},
                        {"DESTISSIZE", Value(10)},
                        {"DESTISCOLOR", lightColor(0, 1, 0)},
                        {"DESTISFONTSIZE", Value(14)},
                        {"DESTISBUTTONDOWN", Value("")},
                        {"LINKCOLOR", lightColor(0.49, 0.49, 0.49)},
                        {"LOOPCOLOR", lightColor(0.3, 0.8, 0.5)},
                        {"SELECTCOLOR", Value::row({1, 1, 1})},
                        {"STANDARDLINEW", Value(2)},
                        {"SELECTLINEFACTOR", Value(2)},
                        {"LIBUTTONDOWN", Value("linkinfo")},
                        {"LINKIDFONTSIZE", Value(14)},
                        {"LOOPINDICATOR", Value(0.01)},
                        {"vectorizelink", Value(0)}});
}

struct Window {
  Handle fig = 0, ax = 0, map = 0;
  Handle item(const std::string& tag) const {
    for (Handle h : gfx::findByTag(tag, fig, true))
      if (gfx::typeOf(h) == gfx::Type::UIMenu) return h;
    return 0;
  }
  Handle barItem(int n) const {
    for (Handle h : gfx::findByTag("BARLAYER", fig, true))
      if (gfx::get(h, "UserData").numAt0(0) == n) return h;
    return 0;
  }
  Value record() const { return gfx::get(map, "UserData"); }
  void setRecord(const Value& r) const { gfx::set(map, "UserData", r); }
  bool checked(const std::string& tag) const {
    return gfx::get(item(tag), "Checked").toString() == "on";
  }
};

struct Options {
  Value nds = nodeTable();
  Value lnks = linkTable();
  Value origs = Value(20);
  Value destis = Value(21);
  double vectorizelink = 0;
  bool bars = true;
  std::string name = "Network plot";
  rt::ValueList figurePosition = {};  // pixels; default 100 100 600 500
};

inline Handle menuItem(Handle parent, const char* label, const char* tag, const char* acc,
                       bool checked) {
  return gfx::uimenu({Value("Parent"), Value(parent), Value("Label"), Value(label), Value("Tag"),
                      Value(tag), Value("Accelerator"), Value(acc), Value("Checked"),
                      Value(checked ? "on" : "off"), Value("Callback"), Value("redisplay")});
}

// One bar per column: corners in drawing order and the first corner again.
inline Value barColumns(const std::vector<std::vector<double>>& bars, bool y) {
  Value m = Value::zeros(5, bars.size());
  for (std::size_t k = 0; k < bars.size(); ++k) {
    const auto& b = bars[k];  // x0 x1 y0 y1
    const double xs[5] = {b[0], b[1], b[1], b[0], b[0]};
    const double ys[5] = {b[2], b[2], b[3], b[3], b[2]};
    for (int r = 0; r < 5; ++r) m.setNumAt0(5 * k + r, y ? ys[r] : xs[r]);
  }
  return m;
}

inline Handle barPatch(Handle ax, const std::vector<std::vector<double>>& bars,
                       const std::vector<double>& values, int layer) {
  const Handle p = gfx::patch({Value("Parent"), Value(ax), Value("XData"), barColumns(bars, false),
                               Value("YData"), barColumns(bars, true), Value("FaceColor"),
                               lightColor(0.9, 0.3, 0.1), Value("Tag"),
                               Value("BARLAYER" + std::to_string(layer)), Value("ButtonDownFcn"),
                               gfx::boundCallback("patchvalue", {Value("%.2f"), Value("point")})});
  Value z = Value::zeros(5, values.size());
  for (std::size_t k = 0; k < values.size(); ++k)
    for (int r = 0; r < 5; ++r) z.setNumAt0(5 * k + r, values[k]);
  gfx::setappdata(p, "zdata", z);
  return p;
}

// The window with its menu (check marks as after a drawing), record and bars; nothing of the
// network is drawn yet. "Invert background" calls the registered name "nettest_invert".
inline Window build(const Options& o = {}) {
  Window w;
  w.fig = gfx::figure(
      {Value("Units"), Value("pixels"), Value("Position"),
       o.figurePosition.empty() ? Value::row({100, 100, 600, 500}) : o.figurePosition.front(),
       Value("Name"), Value(o.name), Value("NumberTitle"), Value("off")});
  w.ax = gfx::axes({Value("Parent"), Value(w.fig), Value("Units"), Value("pixels"),
                    Value("Position"), Value::row({50, 50, 500, 400}), Value("XLim"),
                    Value::row({-25, 125}), Value("YLim"), Value::row({-10, 110})});
  w.map = gfx::uimenu({Value("Parent"), Value(w.fig), Value("Label"), Value("Map"), Value("Tag"),
                       Value("PLOTMENU")});
  const Handle nodes = gfx::uimenu({Value("Parent"), Value(w.map), Value("Label"), Value("Nodes")});
  menuItem(nodes, "Nodes Layer", "NODELAYER", "", true);
  menuItem(nodes, "Show Node ID", "NODEID", "N", false);
  menuItem(nodes, "Origin Layer", "ORIGINLAYER", "O", true);
  menuItem(nodes, "Destination Layer", "DESTINATIONLAYER", "D", true);
  const Handle links = gfx::uimenu({Value("Parent"), Value(w.map), Value("Label"), Value("Links")});
  menuItem(links, "Link Layer", "LINKLAYER", "", true);
  menuItem(links, "Show Link ID", "LINKID", "L", false);
  menuItem(links, "Show Link Length", "LINKLEN", "T", false);
  menuItem(links, "Show Loop Nrs", "LINKLOOP", "P", false);
  const Handle user =
      gfx::uimenu({Value("Parent"), Value(w.map), Value("Label"), Value("useroptions")});
  menuItem(user, "Seperation", "SEPARATION", "S", true);
  menuItem(user, "Freeze Aspect Ratio", "FIXEDASPECTRATIO", "", true);
  gfx::uimenu({Value("Parent"), Value(user), Value("Label"), Value("Invert background"),
               Value("Tag"), Value("INVERTBACKGROUND"), Value("Callback"),
               Value("nettest_invert")});
  if (o.bars) {
    const Handle flows =
        gfx::uimenu({Value("Parent"), Value(w.map), Value("Label"), Value("Loop Flows")});
    for (int n = 1; n <= 2; ++n)
      gfx::uimenu({Value("Parent"), Value(flows), Value("Label"),
                   Value("Loop Flows Layer " + std::to_string(n)), Value("Tag"), Value("BARLAYER"),
                   Value("UserData"), Value(n), Value("Checked"), Value("on"), Value("Callback"),
                   Value("redisplay")});
    barPatch(w.ax, {{10, 20, 40, 60}, {15, 25, 40, 60}, {60, 70, 40, 50}}, {12.3456, 7.6, 3}, 1);
    barPatch(w.ax, {{40, 50, 60, 80}}, {42}, 2);
  }
  Value rec = plotRecord(o.nds, o.lnks, o.origs, o.destis, w.ax);
  rec.setField("vectorizelink", Value(o.vectorizelink));
  w.setRecord(rec);
  gfx::figure(w.fig);
  return w;
}

// The pass over the whole "Map" menu with which every drawing of a network ends.
inline void drawAll(const Window& w) {
  gfx::figure(w.fig);
  pelmora::redisplay("map", "current");
}

// The plotting layer's names, and recording stand-ins for what other layers provide: the
// window placement `popuplocation` and the "Invert background" callback.
struct Names {
  std::vector<rt::ValueList> popups;
  int inverts = 0;
  Names() {
    pelmora::registerPlottingFunctions();
    rt::Registry::add("popuplocation", -1, 0, [this](const rt::ValueList& a, int) {
      popups.push_back(a);
      return rt::ValueList{};
    });
    rt::Registry::add("nettest_invert", -1, 0, [this](const rt::ValueList&, int) {
      ++inverts;
      return rt::ValueList{};
    });
  }
  ~Names() {
    rt::Registry::remove("popuplocation");
    rt::Registry::remove("nettest_invert");
  }
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;
};

}  // namespace netplot
