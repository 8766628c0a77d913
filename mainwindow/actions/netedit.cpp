#include "mainwindow/actions/netedit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "network/netconst.h"
#include "network/renumber.h"
#include "network/selectod.h"
#include "network/table_view.h"
#include "network/workspace_store.h"
#include "probesim/records.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/numeric.h"
#include "vokutils/lists.h"
#include "vokutils/windows.h"

namespace pelmora {

namespace {

using rt::Chain;
using rt::IndexEntry;
using rt::Subscript;
using rt::Value;

const char* const kRuler = "=========";

// The fields of a network that are derived from its tables: the assignment results, the
// simulation result and the network density. `ue_Origcst` (nodes by origins) is read by the map
// when a stored network holds it.
const char* const kDerivedFields[] = {
    "ue_volumes", "ue_Origvolumes", "ue_Origfactors", "FWlinks",   "BWlinks",
    "ue_ODdst",   "ue_ODcst",       "ue_Origcst",     "simresult", "networkdens"};
// The per-link assignment tables, one row per link.
const char* const kPerLinkFields[] = {"ue_Origvolumes", "ue_volumes", "ue_Origfactors"};
// What a link deletion leaves without meaning: per origin the link rows in tree order, the
// simulated trips on the old link rows and the density per old link row.
const char* const kLinkOrderFields[] = {"FWlinks", "BWlinks", "simresult", "networkdens"};

Value fieldOr(const Value& rec, const char* f) {
  return rec.isStruct() && rec.isField(f) ? rec.field(f) : Value();
}

Value asDouble(const Value& v) {
  return v.isDouble() && !v.isSparse() ? v : v.as(rt::ClassId::Double);
}

Chain networkPath(const char* f = nullptr) {
  Chain c{Subscript::field("network")};
  if (f) c.push_back(Subscript::field(f));
  return c;
}

// 1-based positions as the run-time's index values.
std::vector<double> positions(const std::vector<std::size_t>& p) {
  return std::vector<double>(p.begin(), p.end());
}

// The list box of the main window with this tag, 0 when there is none.
gfx::Handle listOf(gfx::Handle hwin, const char* tag) {
  const Value h = gch(Value(tag), hwin);
  return h.isEmpty() ? 0 : h.numAt0(0);
}

// The selected rows of a list, ascending and once each, limited to the rows of a table of n
// rows (a selection left from a longer table names no row).
std::vector<std::size_t> selectedRows(gfx::Handle list, std::size_t n) {
  std::vector<std::size_t> rows;
  if (list == 0) return rows;
  for (double v : gfx::get(list, "Value").toDoubles())
    if (v >= 1 && v <= static_cast<double>(n) && v == std::floor(v))
      rows.push_back(static_cast<std::size_t>(v));
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// After a deletion the list's rows name other entries: the selection goes.
void clearSelection(gfx::Handle list) {
  if (list != 0) gfx::set(list, "Value", Value());
}

// The 1-based positions of the values that are among `ids`.
std::vector<std::size_t> among(std::span<const double> values, std::span<const double> ids) {
  std::vector<std::size_t> out;
  const std::vector<std::size_t> at = is_in(values, ids);
  for (std::size_t k = 0; k < at.size(); ++k)
    if (at[k] != 0) out.push_back(k + 1);
  return out;
}

Value withoutRows(const Value& v, const std::vector<std::size_t>& rows) {
  if (rows.empty()) return v;
  return rt::subsdelete(v, {IndexEntry(positions(rows)), IndexEntry::all()});
}

Value withoutColumns(const Value& v, const std::vector<std::size_t>& cols) {
  if (cols.empty()) return v;
  return rt::subsdelete(v, {IndexEntry::all(), IndexEntry(positions(cols))});
}

Value withoutElements(const Value& v, const std::vector<std::size_t>& at) {
  if (at.empty()) return v;
  return rt::subsdelete(v, {IndexEntry(positions(at))});
}

// `v` in the shape of `like` when both hold as many elements.
Value shapedLike(Value v, const Value& like) {
  if (v.numel() == like.numel() && !v.isEmpty()) v.reshape(like.dims());
  return v;
}

// A link number through old -> new: the row of the first link that carried it, 0 when none did.
double newLinkNumber(const netdetail::IdIndex& old, double id) {
  return static_cast<double>(old.find(id));
}

// The trips with their matched link numbers (`R`, the link column of `xy_match`) mapped from
// the old link numbers to the new ones. Sets `changed` when any number changed.
Value renumberedTrips(Value trips, const netdetail::IdIndex& old, bool& changed) {
  changed = false;
  if (!trips.isStruct()) return trips;
  const bool hasR = trips.isField("R"), hasXy = trips.isField("xy_match");
  for (std::size_t k = 1; k <= trips.numel(); ++k) {
    if (hasR && !trips.field("R", k).isEmpty()) {
      Value R = asDouble(trips.field("R", k));
      double* p = R.mutableData<double>();
      for (std::size_t i = 0; i < R.numel(); ++i) {
        const double to = newLinkNumber(old, p[i]);
        changed = changed || to != p[i];
        p[i] = to;
      }
      trips.setField("R", R, k);
    }
    const Value& xy0 = hasXy ? trips.field("xy_match", k) : Value();
    if (hasXy && xy0.rows() > 0 && xy0.cols() >= XYMLINK) {
      Value xy = asDouble(xy0);
      double* p = xy.mutableData<double>() + colStart(XYMLINK, xy.rows());
      for (std::size_t i = 0; i < xy.rows(); ++i) {
        const double to = newLinkNumber(old, p[i]);
        changed = changed || to != p[i];
        p[i] = to;
      }
      trips.setField("xy_match", xy, k);
    }
  }
  return trips;
}

void printNumbers(std::span<const double> ids) {
  for (double id : ids) rt::Console::line(rt::num2str(id));
}

}  // namespace

void NW_renumber(const Value&, const Value&) {
  static const char* const label = "Renumber nodes";
  WorkspaceEdit e;
  const Value nw = e.network();
  const Value origs = fieldOr(nw, "origs"), destis = fieldOr(nw, "destis");
  const Renumbered r = renumber(fieldOr(nw, "nds"), fieldOr(nw, "lnks"), origs, destis);
  e.step(networkPath("nds"), r.nds, label, true);
  e.step(networkPath("lnks"), r.lnks, label, false);
  // The zone lists keep their orientation.
  e.step(networkPath("origs"), shapedLike(r.origs, origs), label, false);
  e.step(networkPath("destis"), shapedLike(r.destis, destis), label, false);
  e.commit();
}

void NW_renumberlinks(const Value&, const Value&) {
  static const char* const label = "Renumber links";
  WorkspaceEdit e;
  const Value nw = e.network();
  Value lnks = fieldOr(nw, "lnks");
  std::vector<double> oldIds;
  if (lnks.rows() > 0 && lnks.cols() >= LNKID) {
    lnks = asDouble(lnks);
    double* p = lnks.mutableData<double>();
    oldIds.assign(p, p + lnks.rows());
    for (std::size_t r = 0; r < lnks.rows(); ++r) p[r] = static_cast<double>(r + 1);
  }
  e.step(networkPath("lnks"), lnks, label, false);
  // The matched routes name links by number: they follow the new numbers in the same group.
  const Value sim = fieldOr(nw, "simresult");
  const Value trips = fieldOr(sim, "teletrips");
  if (!trips.isEmpty()) {
    bool changed = false;
    const Value mapped = renumberedTrips(trips, netdetail::IdIndex(oldIds), changed);
    if (changed) {
      Chain path = networkPath("simresult");
      path.push_back(Subscript::field("teletrips"));
      e.step(path, mapped, label, false);
    }
  }
  e.commit();
}

Value NW_scale2(const Value& nds, const Value& lnks, double factor) {
  std::vector<double> ratios;
  if (nds.rows() > 0 && lnks.rows() > 0) {
    const TableView nodes(nds, kNodeTable), links(lnks, kLinkTable);
    const auto x = nodes.col(NDSX), y = nodes.col(NDSY);
    const netdetail::IdIndex index(nodes.col(NDSID));
    const auto from = links.col(LNKFROM), to = links.col(LNKTO), len = links.col(LNKLEN);
    for (std::size_t l = 0; l < links.rows(); ++l) {
      const std::size_t a = index.find(from[l]), b = index.find(to[l]);
      if (a == 0 || b == 0) continue;
      const double straight = std::hypot(x[b - 1] - x[a - 1], y[b - 1] - y[a - 1]);
      if (straight == 0) continue;
      const double ratio = factor * len[l] / straight;
      if (std::isfinite(ratio)) ratios.push_back(ratio);
    }
  }
  if (ratios.empty()) {
    rt::Console::line("No link with a straight length other than 0: coordinates not scaled");
    return Value();
  }
  rt::Console::line(
      rt::format("mean factor reported length/L2 length (all links): %f", rt::mean(ratios)));
  std::sort(ratios.begin(), ratios.end());
  // The middle 80 per cent, positions counted from 1; a short list starts at its first ratio.
  const double n = static_cast<double>(ratios.size());
  const auto lo = static_cast<std::size_t>(std::max(1.0, rt::round(n / 10)));
  const auto hi = static_cast<std::size_t>(rt::round(9 * n / 10));
  const double F = rt::mean(std::span<const double>(ratios).subspan(lo - 1, hi - lo + 1));
  rt::Console::line(rt::format("mean factor reported length/L2 length (10-90 percentile): %f", F));
  Value out = asDouble(nds);
  double* p = out.mutableData<double>();
  for (const std::size_t c : {NDSX, NDSY})
    for (std::size_t r = 0; r < out.rows(); ++r) p[colStart(c, out.rows()) + r] *= F;
  return out;
}

void NW_scale(const Value&, const Value&, double factor) {
  const char* const label = factor == 1000 ? "Scale xy coordinates for linklength=kilometers"
                                           : "Scale xy coordinates for linklength=meters";
  WorkspaceEdit e;
  const Value nw = e.network();
  const Value nds = NW_scale2(fieldOr(nw, "nds"), fieldOr(nw, "lnks"), factor);
  if (nds.isEmpty()) return;
  e.step(networkPath("nds"), nds, label, true);
  e.commit();
}

void NW_ODselect(const Value&, const Value&) {
  const Value pruned = selectod(workspace_network());
  if (pruned.isEmpty()) return;
  WorkspaceEdit e;
  e.step(networkPath(), pruned, "select OD pairs", true);
  e.commit();
}

void NW_rmnodes(const Value&, const Value&) {
  WorkspaceEdit e;
  Value nw = e.network();
  const Value nds = asDouble(fieldOr(nw, "nds"));
  const gfx::Handle list = listOf(e.window(), "nodeslist");
  std::vector<double> ids;
  if (nds.cols() >= NDSID)
    for (std::size_t r : selectedRows(list, nds.rows())) ids.push_back(nds(r, NDSID));

  rt::Console::line(kRuler);
  rt::Console::line("The following nodes will be deleted:");
  printNumbers(ids);
  rt::Console::line(kRuler);

  std::vector<std::size_t> nodeRows;
  if (!nds.isEmpty()) {
    const TableView nodes(nds, kNodeTable);
    nodeRows = among(nodes.col(NDSID), ids);
  }
  rt::Console::line(rt::format("Delete %3d nodes", static_cast<double>(nodeRows.size())));
  if (nw.isField("nds")) nw.setField("nds", withoutRows(nds, nodeRows));

  Value lnks = asDouble(fieldOr(nw, "lnks"));
  const char* const linkLines[] = {"Delete %3d links (based on A nodes)",
                                   "Delete %3d links (based on B nodes)"};
  const std::size_t ends[] = {LNKFROM, LNKTO};
  for (int k = 0; k < 2; ++k) {
    std::vector<std::size_t> rows;
    if (!lnks.isEmpty()) {
      const TableView links(lnks, kLinkTable);
      rows = among(links.col(ends[k]), ids);
    }
    rt::Console::line(rt::format(linkLines[k], static_cast<double>(rows.size())));
    lnks = withoutRows(lnks, rows);
  }
  if (nw.isField("lnks")) nw.setField("lnks", lnks);

  // The trip matrix has one row per destination and one column per origin; it is cut only
  // where it has them.
  Value OD = fieldOr(nw, "OD");
  const Value origs = asDouble(fieldOr(nw, "origs"));
  const std::vector<std::size_t> o = among(origs.toDoubles(), ids);
  rt::Console::line(rt::format("Delete %3d origins", static_cast<double>(o.size())));
  if (nw.isField("origs")) nw.setField("origs", withoutElements(origs, o));
  if (OD.cols() == origs.numel()) OD = withoutColumns(OD, o);
  const Value destis = asDouble(fieldOr(nw, "destis"));
  const std::vector<std::size_t> d = among(destis.toDoubles(), ids);
  rt::Console::line(rt::format("Delete %3d destinations", static_cast<double>(d.size())));
  if (nw.isField("destis")) nw.setField("destis", withoutElements(destis, d));
  if (OD.rows() == destis.numel()) OD = withoutRows(OD, d);
  if (nw.isField("OD")) nw.setField("OD", OD);

  // The derived data no longer match the reduced tables; a new assignment rebuilds them.
  if (!nodeRows.empty()) {
    bool emptied = false;
    for (const char* f : kDerivedFields)
      if (nw.isField(f) && !nw.field(f).isEmpty()) {
        nw.setField(f, Value());
        emptied = true;
      }
    if (emptied)
      rt::Console::line(
          "Assignment results, simulation result and network density emptied: they no longer "
          "match the network");
    clearSelection(list);
  }
  e.step(networkPath(), nw, "delete selected nodes", true);
  e.commit();
}

void NW_rmlinks(const Value&, const Value&) {
  static const char* const label = "delete selected links";
  WorkspaceEdit e;
  const Value nw = e.network();
  const Value lnks = fieldOr(nw, "lnks");
  const std::size_t n = lnks.rows();
  const gfx::Handle list = listOf(e.window(), "linkslist");
  const std::vector<std::size_t> rows = selectedRows(list, n);
  if (rows.empty()) return;

  rt::Console::line(kRuler);
  rt::Console::line("The following links will be deleted:");
  std::vector<double> numbers;
  for (std::size_t r : rows) numbers.push_back(lnks.cols() >= LNKID ? lnks(r, LNKID) : r);
  printNumbers(numbers);
  rt::Console::line(kRuler);

  const IndexEntry at(positions(rows));
  Chain path = networkPath("lnks");
  path.push_back(Subscript::paren({at, IndexEntry::all()}));
  e.step(path, Value(), label, true);
  // A table of another length (a network never assigned keeps its empty ones) is left alone.
  for (const char* f : kPerLinkFields) {
    const Value v = fieldOr(nw, f);
    Chain p = networkPath(f);
    if (v.rows() == n)
      p.push_back(Subscript::paren({at, IndexEntry::all()}));
    else if (v.rows() == 1 && v.cols() == n)
      p.push_back(Subscript::paren({IndexEntry::all(), at}));
    else
      continue;
    e.step(p, Value(), label, false);
  }
  bool emptied = false;
  for (const char* f : kLinkOrderFields)
    if (!fieldOr(nw, f).isEmpty()) {
      e.step(networkPath(f), Value(), label, false);
      emptied = true;
    }
  if (emptied)
    rt::Console::line(
        "Origin trees, simulation result and network density emptied: they no longer match the "
        "links");
  clearSelection(list);
  e.commit();
}

}  // namespace pelmora
