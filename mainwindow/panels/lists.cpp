#include "mainwindow/panels/lists.h"

#include <cmath>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "mainwindow/panels/linkprops.h"
#include "network/table_view.h"
#include "plotting/shownet.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "vokutils/frames.h"
#include "vokutils/labels.h"
#include "vokutils/lists.h"

namespace pelmora {

using rt::Value;
using rt::ValueList;

namespace {

// The fields of a record of line options as property pairs.
ValueList optionPairs(const Value& rec) {
  ValueList out;
  if (!rec.isStruct()) return out;
  for (const std::string& f : rec.fieldNames()) {
    out.push_back(Value(f));
    out.push_back(rec.field(f));
  }
  return out;
}

// The IDs of a node or link table (column NDSID or LNKID) as the lines of a list, and the
// selection kept valid.
std::vector<double> fillList(gfx::Handle list, const TableView& table, std::size_t idColumn) {
  const Value ids = table.value().isEmpty() ? Value::empty() : Value::col(table.col(idColumn));
  gfx::set(list, "String", ids.isEmpty() ? Value::cellstr({}) : real2str(ids));
  return validval(list).toDoubles();
}

void deleteTagged(gfx::Handle win, const char* tag) {
  for (gfx::Handle h : gfx::findByTag(tag, win, true))
    if (gfx::ishandle(h)) gfx::deleteObject(h);
}

// Row of the node with this ID (0-based), or -1.
long nodeRow(std::span<const double> ids, double id) {
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return static_cast<long>(i);
  return -1;
}

// The look of a clickable marker label on the map: yellow bold 13 point text in a box of the
// map's colour (or black or white, whichever reads), so that it stays readable over flow bars
// and links; `vertical` is its vertical alignment.
ValueList mapLabelLook(gfx::Handle hax, const char* vertical) {
  const Value yellow = Value::row({1, 1, 0});
  return {Value("fonts"),           Value(13),
          Value("fontwe"),          Value("bold"),
          Value("color"),           yellow,
          Value("verticalalign"),   Value(vertical),
          Value("BackgroundColor"), labelBackdrop(yellow, axesBackground(hax))};
}

}  // namespace

void showNodesList(RefreshContext& c) {
  if (c.nodeslist == 0 || !gfx::ishandle(c.nodeslist)) return;
  const Value nw = getcontent(c.udnew, "network");
  const Value nds = getcontent(nw, "nds");
  const TableView nodes(nds, kNodeTable);
  const std::vector<double> sel = fillList(c.nodeslist, nodes, NDSID);
  deleteTagged(c.HWIN, "nodeindic");
  if (c.hax == 0 || nds.isEmpty() || !nodes.has(NDSY)) return;
  const std::span<const double> ids = nodes.col(NDSID), X = nodes.col(NDSX), Y = nodes.col(NDSY);
  for (double s : sel) {
    if (!(s >= 1) || s > static_cast<double>(ids.size())) continue;
    const std::size_t r = static_cast<std::size_t>(s) - 1;
    ValueList args{Value("Parent"), Value(c.hax), Value("XData"), Value(X[r]),
                   Value("YData"),  Value(Y[r]),  Value("Tag"),   Value("nodeindic")};
    for (const Value& v : optionPairs(getcontent(c.C, "NODEINDIC"))) args.push_back(v);
    const gfx::Handle h = gfx::line(args);
    voklabel(Value(h), Value(rt::format("NodeID = %d", ids[r])), mapLabelLook(c.hax, "middle"));
  }
}

void showLinksList(RefreshContext& c) {
  if (c.linkslist == 0 || !gfx::ishandle(c.linkslist)) return;
  const Value nw = getcontent(c.udnew, "network");
  const Value lnks = getcontent(nw, "lnks");
  const Value nds = getcontent(nw, "nds");
  const TableView links(lnks, kLinkTable), nodes(nds, kNodeTable);
  const std::vector<double> sel = fillList(c.linkslist, links, LNKID);
  deleteTagged(c.HWIN, "linkindic");
  showLinkProperties(c, sel);
  if (lnks.isEmpty() || !links.has(LNKTO)) return;
  const std::span<const double> ids = links.col(LNKID), from = links.col(LNKFROM),
                                to = links.col(LNKTO);
  // A node table without coordinates finds no nodes.
  std::span<const double> nodeIds, X, Y;
  if (!nds.isEmpty() && nodes.has(NDSY))
    nodeIds = nodes.col(NDSID), X = nodes.col(NDSX), Y = nodes.col(NDSY);
  const std::size_t m = links.rows();
  const Value sr = getcontent(nw, "simresult");
  const Value trips = sr.isStruct() && sr.numel() >= 1 ? getcontent(sr, "teletrips") : Value();
  for (double s : sel) {
    // A selection beyond a shortened table is dropped.
    if (!(s >= 1) || s > static_cast<double>(m)) continue;
    const std::size_t r = static_cast<std::size_t>(s) - 1;
    const double id = ids[r];
    if (c.hax != 0) {
      const long a = nodeRow(nodeIds, from[r]), b = nodeRow(nodeIds, to[r]);
      Value xs = Value::empty(), ys = Value::empty();
      if (a >= 0 && b >= 0) {
        xs = Value::row({X[a], X[b]});
        ys = Value::row({Y[a], Y[b]});
      }
      ValueList args{Value("Parent"), Value(c.hax), Value("XData"), xs,
                     Value("YData"),  ys,           Value("Tag"),   Value("linkindic")};
      for (const Value& v : optionPairs(getcontent(c.C, "LINKINDIC"))) args.push_back(v);
      const gfx::Handle h = gfx::line(args);
      // The arrow text hangs on the right-hand side of the link's direction; the link's label
      // goes on the other side, so that the two never cover each other.
      const bool rightward = a < 0 || b < 0 || X[b] >= X[a];
      voklabel(Value(h), Value(rt::format("LinkID = %d", id)),
               mapLabelLook(c.hax, rightward ? "bottom" : "top"));
      gfx::axes(c.hax);
      linelabel(Value(h), {Value("String"), Value(rt::format("%d \\\\rightarrow", id)),
                           Value("Tag"), Value("linkindic"), Value("BackgroundColor"),
                           labelBackdrop(gfx::get(h, "Color"), axesBackground(c.hax))});
    }
    if (trips.isStruct()) {
      rt::Console::line(" ");
      for (std::size_t t = 0; t < trips.numel(); ++t) {
        const Value trip = trips.structElement0(t);
        for (double l : getcontent(trip, "R").toDoubles())
          if (l == id) {
            rt::Console::line(rt::format("Trip ID %d is matched to link %d",
                                         getcontent(trip, "tripID").scalarValue(), id));
            break;
          }
      }
      rt::Console::line(" ");
    }
  }
}

void showOriginList(RefreshContext& c) {
  if (c.origlist == 0 || !gfx::ishandle(c.origlist)) return;
  const Value origs = getcontent(getcontent(c.udnew, "network"), "origs");
  gfx::set(c.origlist, "String",
           origs.isEmpty() ? Value::cellstr({}) : real2str(Value::col(origs.toDoubles())));
  validval(c.origlist);
}

void showDestinationList(RefreshContext& c) {
  if (c.destislist == 0 || !gfx::ishandle(c.destislist)) return;
  const Value nw = getcontent(c.udnew, "network");
  const std::vector<double> destis = getcontent(nw, "destis").toDoubles();
  const std::size_t norigs = getcontent(nw, "origs").numel();
  const Value OD = getcontent(nw, "OD");
  if (destis.empty()) {
    gfx::set(c.destislist, "String", Value::cellstr({}));
    validval(c.destislist);
    return;
  }
  std::vector<std::string> rows = real2str(Value::col(destis)).charRows();
  const std::vector<double> osel = c.origlist != 0 && gfx::ishandle(c.origlist)
                                       ? gfx::get(c.origlist, "Value").toDoubles()
                                       : std::vector<double>{};
  // Counts only for a selected origin of a trip matrix of one row per destination and one
  // column per origin.
  if (!OD.isEmpty() && !osel.empty() && osel[0] >= 1 && osel[0] <= static_cast<double>(norigs) &&
      OD.rows() == destis.size() && OD.cols() == norigs) {
    const std::size_t o = static_cast<std::size_t>(osel[0]) - 1;
    const std::vector<std::string> counts = real2str(Value::col(columnOf(OD, o + 1))).charRows();
    for (std::size_t k = 0; k < rows.size() && k < counts.size(); ++k)
      rows[k] += " (" + counts[k] + ")";
  }
  gfx::set(c.destislist, "String", Value::charMatrix(rows));
  validval(c.destislist);
}

}  // namespace pelmora
