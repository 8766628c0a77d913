/*
 * Redraws the network in the map axes for the display mode of the refresh context, and handles the
 * click on a drawn link. drawNetworkOnMap empties the axes and calls draw, which reads the
 * workspace and the list selections and sends the tables to shownet in the efficient modes or to
 * plot_net in the detailed ones. For the latter, flwmat turns flows into bar columns and colours.
 * plotopt hands linkselect to the plot as button callback; it changes the selection of "linkslist"
 * and returns through updateview to the refresh pass.
 */
#include "mainwindow/display/mapview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "network/netconst.h"
#include "network/table_view.h"
#include "network/ttcompute.h"
#include "plotting/plot_net.h"
#include "plotting/shownet.h"
#include "probesim/origintree.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/registry.h"
#include "vokutils/picking.h"
#include "vokutils/suspend.h"

namespace pelmora {

using rt::Value;
using rt::ValueList;

namespace {

// Compared with the rows of the node table; a network of exactly this size still gets the chosen
// mode.
constexpr std::size_t kLargeNetwork = 100000;

// The rows of a table whose keep flag is set.
Value rowsWhere(const Value& t, const std::vector<bool>& keep) {
  // Tables are stored column by column, so row i of column j (both from 0) sits at j * r + i: with
  // 3 rows, row 1 of column 2 is element 7.
  const std::size_t r = t.rows(), c = t.cols();
  const std::vector<double> all = t.toDoubles();
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < r && i < keep.size(); ++i)
    if (keep[i]) rows.push_back(i);
  std::vector<double> out(rows.size() * c);
  for (std::size_t j = 0; j < c; ++j)
    for (std::size_t i = 0; i < rows.size(); ++i) out[j * rows.size() + i] = all[j * r + rows[i]];
  return Value::matrix(rows.size(), c, out);
}

// Appends columns to a table of as many rows.
Value withColumns(const Value& t, const std::vector<std::vector<double>>& extra) {
  // Appending values at the end appends columns only because storage runs by column; each extra
  // column must hold t.rows() values.
  std::vector<double> all = t.toDoubles();
  for (const auto& e : extra) all.insert(all.end(), e.begin(), e.end());
  return Value::matrix(t.rows(), t.cols() + extra.size(), all);
}

Value columnValue(const std::vector<double>& v) {
  return Value::col(v);
}

// The 1-based selected row of a list, 0 when nothing (or the list) is there.
std::size_t selectedRow(gfx::Handle list) {
  if (list == 0 || !gfx::ishandle(list)) return 0;
  const std::vector<double> v = gfx::get(list, "Value").toDoubles();
  // The negated comparison also turns NaN into 0. Of several selected rows the first counts.
  return v.empty() || !(v[0] >= 1) ? 0 : static_cast<std::size_t>(v[0]);
}

// A key that DISPMODE lacks gives an empty text instead of an error.
std::string mode(const RefreshContext& c, const char* key) {
  const Value& d = c.C.field("DISPMODE");
  return d.isField(key) ? d.field(key).toString() : std::string();
}

// The element k (1-based) of a vector of IDs, as a one-element value; empty when out of range.
Value elementOf(const Value& v, std::size_t k) {
  const std::vector<double> d = v.toDoubles();
  if (k == 0 || k > d.size()) return Value::empty();
  return Value(d[k - 1]);
}

// Flows of the selected origin-destination pair; empty when the pair or factors are missing.
Value odFlows(const Value& nw, std::size_t o, std::size_t d) {
  const Value factors = getcontent(nw, "ue_Origfactors");
  const Value OD = getcontent(nw, "OD");
  const Value bw = getcontent(nw, "BWlinks");
  if (factors.isEmpty() || o == 0 || d == 0 || o > factors.cols() || OD.rows() < d ||
      OD.cols() < o || (!bw.isEmpty() && bw.cols() < o))
    return Value();
  // OD has a row per destination and a column per origin: with 4 destinations, origin 2 and
  // destination 3 read element (2 - 1) * 4 + 2 = 6.
  const std::vector<double> od = OD.toDoubles();
  const Value bwcol = bw.isEmpty() ? bw : columnValue(columnOf(bw, o));
  return hb2flows(elementOf(nw.field("origs"), o), nw.field("nds"), nw.field("lnks"),
                  elementOf(nw.field("destis"), d), Value(od[(o - 1) * OD.rows() + (d - 1)]),
                  columnValue(columnOf(factors, o)), bwcol);
}

std::vector<bool> nonZero(const std::vector<double>& v) {
  std::vector<bool> k(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) k[i] = v[i] != 0;
  return k;
}

Value plotopt(gfx::Handle hax) {
  const Value sel = gfx::callback("linkselect", linkselect);
  // Object and event arrive in a[0] and a[1]; the axes stored behind the callback in "move" follow
  // as a[2]. An empty fourth argument makes showgeotop read the option geoshow.
  const Value geo = gfx::callback("showgeotop", [](const ValueList& a) {
    const Value& ax = gfx::arg(a, 2);
    if (!ax.isEmpty()) showgeotop(a[0], a[1], ax.scalarValue(), gfx::arg(a, 3));
  });
  return Value::record({{"LIBUTTONDOWN", sel},
                        {"MAXPATCHFACT", Value(0.02)},
                        {"vectorizelink", Value(1)},
                        {"move", Value::cellRow({geo, Value(hax)})}});
}

void plotNet(const Value& nds, const Value& lnks, const Value& fmat, const Value& colr,
             const Value& opts, const Value& nw) {
  plot_net({nds, lnks, fmat, colr, opts, nw.field("origs"), nw.field("destis")});
}

void draw(RefreshContext& c) {
  const Value nw = getcontent(c.udnew, "network");
  if (!nw.isStruct() || nw.isEmpty()) return;
  std::string m = c.displaymode();
  const Value nds = getcontent(nw, "nds");
  const Value lnks = getcontent(nw, "lnks");
  const Value origs = getcontent(nw, "origs");
  const Value destis = getcontent(nw, "destis");
  const Value uev = getcontent(nw, "ue_volumes");
  const std::size_t o = selectedRow(c.origlist);
  const std::size_t d = selectedRow(c.destislist);

  // Tables for the network plot, with the travel times at the UE volumes and the costs from
  // the selected origin.
  Value pnds = nds, plnks = lnks;
  // The efficient branches below pass nds and lnks, not these extended tables, so plain efficient
  // mode skips the work.
  if (m != mode(c, "EFF")) {
    if (!uev.isEmpty() && !lnks.isEmpty()) {
      const ValueList tt = ttcompute(tolvaconstantes(), lnks, getcontent(nw, "speedflow"), uev);
      plnks = withColumns(lnks, {tt[0].toDoubles(), tt[1].toDoubles()});
    }
    const Value cst = getcontent(nw, "ue_Origcst");
    // A three-column node table gets the costs as a fourth column.
    if (!cst.isEmpty() && o >= 1 && o <= cst.cols() && cst.rows() == nds.rows() &&
        nds.cols() >= 3) {
      // The padding is zero until the costs are copied in. In a table that already has column NDSY
      // + 1, the costs replace its values, in this copy only.
      const std::size_t cols = std::max<std::size_t>(nds.cols(), 4);
      std::vector<double> all = nds.toDoubles();
      all.resize(cols * nds.rows(), 0.0);
      const std::vector<double> col = columnOf(cst, o);
      std::copy(col.begin(), col.end(),
                all.begin() + static_cast<std::ptrdiff_t>(colStart(NDSY + 1, nds.rows())));
      pnds = Value::matrix(nds.rows(), cols, all);
    }
  }
  const Value opts = plotopt(c.hax);
  if (nds.rows() > kLargeNetwork) {
    if (m != mode(c, "EFF")) {
      for (const char* line : {"==================", "Number of nodes exceeds 100000",
                               "Switching to efficient display mode", "=================="})
        rt::Console::line(line);
    }
    // Only the local m changes. The stored option keeps the user's choice, so each redraw of such
    // a network switches again.
    m = mode(c, "EFF");
  }
  // Tested after the efficient modes, so these call shownet even with an empty node table, while
  // the detailed ones stop.
  const bool present = !pnds.isEmpty();
  if (m == mode(c, "EFF")) {
    shownet(nds, lnks, origs, destis);
  } else if (m == mode(c, "EFFOBASED")) {
    const Value ov = getcontent(nw, "ue_Origvolumes");
    if (!ov.isEmpty() && o >= 1 && o <= ov.cols())
      shownet(nds, rowsWhere(lnks, nonZero(columnOf(ov, o))), origs, destis);
    else
      shownet(nds, lnks, origs, destis);
  } else if (m == mode(c, "EFFOD")) {
    const Value f = odFlows(nw, o, d);
    const Value lk = f.isEmpty() ? lnks : rowsWhere(lnks, nonZero(f.toDoubles()));
    shownet(nds, lk, elementOf(origs, o), elementOf(destis, d));
  } else if (!present) {
    return;
  } else if (m == mode(c, "DET")) {
    plotNet(pnds, plnks, Value(), Value(), opts, nw);
  } else if (m == mode(c, "DETFLOW")) {
    const auto [fm, cl] = flwmat(c.C, uev, uev, plnks);
    plotNet(pnds, plnks, fm, cl, opts, nw);
  } else if (m == mode(c, "DETOBASED")) {
    const Value ov = getcontent(nw, "ue_Origvolumes");
    if (!ov.isEmpty() && o >= 1 && o <= ov.cols()) {
      // The class, and so the colour, comes from the total flows, the bar from the origin's share:
      // a nearly full link keeps its colour even if this origin adds little.
      const auto [fm, cl] = flwmat(c.C, uev, columnValue(columnOf(ov, o)), plnks);
      plotNet(pnds, plnks, fm, cl, opts, nw);
    } else {
      plotNet(pnds, plnks, Value(), Value(), opts, nw);
    }
  } else if (m == mode(c, "DETOD")) {
    const Value f = odFlows(nw, o, d);
    if (!f.isEmpty()) {
      const auto [fm, cl] = flwmat(c.C, uev, f, plnks);
      plotNet(pnds, plnks, fm, cl, opts, nw);
    } else {
      plotNet(pnds, plnks, Value(), Value(), opts, nw);
    }
  } else {
    // A mode matching none of the keys is drawn without options, so linkselect is not handed over,
    // and with the links lacking the travel times.
    plot_net({pnds, lnks, Value(), Value(), Value(), origs, destis});
  }
}

}  // namespace

std::pair<Value, Value> flwmat(const Value& C, const Value& fullflows, const Value& selflws,
                               const Value& lnks) {
  if (fullflows.isEmpty()) return {Value::empty(), Value::empty()};
  const std::vector<double> full = fullflows.toDoubles();
  const std::vector<double> sel = selflws.toDoubles();
  const TableView links(lnks, kLinkTable);
  const std::span<const double> sfc = links.colOrNone(LNKTYPE), cap = links.colOrNone(LNKCAP);
  const std::size_t n = full.size();
  // Flows and links are matched by position alone, so all lengths must agree before the loop
  // indexes them.
  if (sfc.size() != n || cap.size() != n || sel.size() != n)
    throw rt::Error("Flows and link table differ in length");
  const double lowUp = C.field("lowIC").field("up").scalarValue();
  const double midUp = C.field("midIC").field("up").scalarValue();
  std::vector<int> cls(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Zero, negative and NaN types all go to noIC, whatever the flow.
    if (!(sfc[i] > 0)) {
      cls[i] = 3;
      continue;
    }
    // With upper bounds 0.8 and 1, a flow of 900 on capacity 1000 gives 0.9 and class 1. The
    // epsilon covers zero capacity: 0 / 0 would be NaN, fail both comparisons and land in hiIC,
    // whereas 0 / epsilon is 0.
    const double ic = full[i] / (cap[i] + std::numeric_limits<double>::epsilon());
    cls[i] = ic < lowUp ? 0 : ic < midUp ? 1 : 2;
  }
  const char* names[] = {"lowIC", "midIC", "hiIC", "noIC"};
  std::vector<double> fm, colr;
  std::vector<std::vector<double>> colours;
  for (int k = 0; k < 4; ++k) {
    std::vector<double> column(n, 0.0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i)
      if (cls[i] == k) {
        column[i] = sel[i];
        any = true;
      }
    // Skipping here leaves out both column and colour, which keeps the two in step. A class occurs
    // through its links, even if their selected flows are all 0.
    if (!any) continue;
    fm.insert(fm.end(), column.begin(), column.end());
    colours.push_back(C.field(names[k]).field("col").toDoubles());
  }
  const std::size_t N = colours.size();
  // Turns the list of colours into a matrix stored by column: with 2 colours, the second component
  // of the second one goes to element 1 * 2 + 1 = 3.
  colr.resize(N * 3);
  for (std::size_t r = 0; r < N; ++r)
    for (std::size_t j = 0; j < 3; ++j) colr[j * N + r] = colours[r][j];
  return {Value::matrix(n, N, fm), Value::matrix(N, 3, colr)};
}

void drawNetworkOnMap(RefreshContext& c) {
  if (c.hax == 0 || !gfx::ishandle(c.hax)) return;
  SuspendedWindows suspended;
  try {
    gfx::axes(c.hax);
    // The handles are collected before the first deletion, so each is tested again in case it went
    // away together with another one.
    for (gfx::Handle h : gfx::allChildren(c.hax))
      if (gfx::ishandle(h)) gfx::deleteObject(h);
    draw(c);
    suspended.restore();
  } catch (...) {
    rt::Console::line("SHOWNET ERROR:");
    // The windows are restored before the error travels on. The contour flag below is then not
    // raised.
    suspended.restore();
    throw;
  }
  // The contour lines go back on the map after every drawing, efficient modes included.
  c.raise("contour");
}

void showDisplayMode(RefreshContext& c) {
  const auto hs = gfx::findByTag("displaymode", c.HWIN, true);
  if (hs.empty()) return;
  const Value str = c.C.field("DISPMODE").field("str");
  const std::string m = c.displaymode();
  const std::vector<std::string> rows = str.charRows();
  Value v = Value::empty();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::string r = rows[k];
    while (!r.empty() && r.back() == ' ') r.pop_back();
    if (r == m) {
      v = Value(static_cast<double>(k + 1));
      break;
    }
  }
  // Without a matching row v is still empty, so the popup shows no selection rather than a wrong
  // mode. Rows count from 1.
  gfx::set(hs.front(), "Value", v);
}

void linkselect(const Value& obj, const Value&) {
  if (obj.isEmpty()) return;
  const gfx::Handle line = obj.scalarValue();
  const double seg = selectlinesegment(line);
  const std::vector<double> ud = gfx::get(line, "UserData").toDoubles();
  // UserData holds one link row per segment of the line: with 4, 9, 12 and segment 2, the click
  // means row 9. Segments outside it, NaN included, are ignored.
  if (!(seg >= 1) || seg > static_cast<double>(ud.size())) return;
  const double row = ud[static_cast<std::size_t>(seg) - 1];
  const auto hs = gfx::findByTag("linkslist", gfx::figureOf(line), true);
  if (hs.empty()) return;
  const std::vector<double> cur = gfx::get(hs.front(), "Value").toDoubles();
  std::vector<double> rest;
  bool selected = false;
  for (double v : cur) {
    if (v == row)
      selected = true;
    else
      rest.push_back(v);
  }
  // With rows 3 and 7 selected, a click on 7 leaves 3, while a click on 5 leaves only 5.
  gfx::set(hs.front(), "Value", selected ? Value::row(rest) : Value(row));
  // The refresh runs within this call, so the list must hold its new selection first.
  updateview(Value(), Value(), {"linkslist"});
}

}  // namespace pelmora
