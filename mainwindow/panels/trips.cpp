/*
 * Lists the trips found in the first simulation result, tabulates the links of the selected trip
 * and draws the selection as an overlay on the map. The selection is kept nowhere but in the
 * "triplist" control, so the list has to be filled before the details or the overlay can follow
 * it. Overlay lines share one tag, by which the previous overlay is removed before a new one is
 * drawn. The details table keeps its route in the control's UserData, where the link selection
 * picks it up. The geometry helpers turn links, travel times and call periods into polylines with
 * NaN gaps.
 */
#include "mainwindow/panels/trips.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "backgroundmap/antennas/antenna_geometry.h"
#include "graphics/object.h"
#include "network/table_view.h"
#include "probesim/matching.h"
#include "probesim/records.h"
#include "vokutils/lists.h"
#include "vokutils/windows.h"

namespace pelmora {

namespace {

using rt::Value;
using rt::ValueList;

// Marks a missing number in the tables and also breaks a polyline, so one line object can hold
// many separate stretches.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kTag = "proberoutes";
constexpr const char* kNoTrips = "No trips available";

// Gives the first control with this tag, or 0 when there is none; callers test for 0 before they
// use it.
gfx::Handle byTag(const RefreshContext& c, const char* tag) {
  const Value h = gch(Value(tag), c.HWIN);
  return h.isEmpty() ? 0 : h.numAt0(0);
}

// Row r (1-based, as trip records name link rows) of a column; NaN for a row it lacks.
double atRow(std::span<const double> column, double r) {
  // Written as !(r >= 1) so that a NaN row is rejected too, before the cast to an index.
  if (!(r >= 1) || r > static_cast<double>(column.size())) return kNaN;
  return column[static_cast<std::size_t>(r) - 1];
}

// The node coordinates of the given node IDs (NaN for an ID the table lacks).
struct NodeXY {
  std::vector<double> x, y;
};
NodeXY nodeCoordinates(const TableView& nodes, std::span<const double> ids) {
  NodeXY out;
  out.x.assign(ids.size(), kNaN);
  out.y.assign(ids.size(), kNaN);
  if (!nodes.has(NDSY)) return out;
  const std::span<const double> X = nodes.col(NDSX), Y = nodes.col(NDSY);
  // Positions are 1-based with 0 for an ID that was not found, hence the test and the -1 below.
  const std::vector<std::size_t> pos = is_in(ids, nodes.col(NDSID));
  for (std::size_t k = 0; k < ids.size(); ++k)
    if (pos[k] != 0) {
      out.x[k] = X[pos[k] - 1];
      out.y[k] = Y[pos[k] - 1];
    }
  return out;
}

// Reads only the first element of simresult; an absent or empty result gives an empty Value, which
// tripCount turns into 0.
Value trips(const RefreshContext& c) {
  const Value sr = getcontent(getcontent(c.udnew, "network"), "simresult");
  if (!sr.isStruct() || sr.isEmpty()) return Value();
  return getcontent(sr.structElement0(0), "teletrips");
}

std::size_t tripCount(const Value& tt) {
  return tt.isStruct() ? tt.numel() : 0;
}

// The selected rows of the trip list that name a trip, in list order.
std::vector<std::size_t> selectedTrips(const RefreshContext& c, std::size_t n) {
  std::vector<std::size_t> out;
  const gfx::Handle list = byTag(c, "triplist");
  if (list == 0) return out;
  // The list's Value may hold rows that match no trip, such as a row of an empty list. Only whole
  // numbers from 1 to n pass, and they become 0-based: with n = 3, the values 2 and 5 give just
  // index 1.
  for (double v : gfx::get(list, "Value").toDoubles())
    if (v >= 1 && v <= static_cast<double>(n) && v == std::floor(v))
      out.push_back(static_cast<std::size_t>(v) - 1);
  return out;
}

std::string detectmethod(const RefreshContext& c) {
  const Value m = getcontent(getcontent(c.udnew, "siminput"), "detectmethod");
  return m.isChar() ? m.toString() : std::string();
}

// A missing or non-numeric parameter becomes NaN, which drawArea refuses as a margin, so that ring
// is simply not drawn.
double siminputNumber(const RefreshContext& c, const char* name) {
  const Value v = getcontent(getcontent(c.udnew, "siminput"), name);
  return v.isEmpty() || !v.isNumeric() ? kNaN : v.scalarValue();
}

void deleteOverlay(const RefreshContext& c) {
  for (gfx::Handle h : gfx::findByTag(kTag, c.HWIN, true))
    if (gfx::ishandle(h)) gfx::deleteObject(h);
}

// One line object of the overlay; `z` < 0 leaves it at height 0.
void overlayLine(const RefreshContext& c, const std::vector<double>& x,
                 const std::vector<double>& y, double z, ValueList style) {
  ValueList args{Value("Parent"), Value(c.hax),  Value("XData"), Value::row(x),
                 Value("YData"),  Value::row(y), Value("Tag"),   Value(kTag)};
  if (z >= 0)
    args.insert(args.end(), {Value("ZData"), Value::row(std::vector<double>(x.size(), z))});
  args.insert(args.end(), style.begin(), style.end());
  gfx::line(args);
}

// One line object per pair of points (a, b), each drawn as a, b, NaN.
void pairLines(const RefreshContext& c, const std::vector<double>& ax,
               const std::vector<double>& ay, const std::vector<double>& bx,
               const std::vector<double>& by, double z, const ValueList& style) {
  // The shortest of the four columns sets the count, so a column that is absent leaves no pairs to
  // draw.
  const std::size_t n = std::min({ax.size(), ay.size(), bx.size(), by.size()});
  for (std::size_t k = 0; k < n; ++k)
    overlayLine(c, {ax[k], bx[k], kNaN}, {ay[k], by[k], kNaN}, z, style);
}

// The segments of the given link rows joined into one polyline (x, y).
std::pair<std::vector<double>, std::vector<double>> segments(const Value& nds,
                                                             const std::vector<double>& rows,
                                                             const Value& lnks) {
  const TableView links(lnks, kLinkTable);
  std::vector<double> sub;
  sub.reserve(rows.size() * 3);
  // Fills a three-column matrix column by column: all IDs, then all from-nodes, then all to-nodes.
  // xy_route reads it with the same column constants as a full link table.
  for (std::size_t j : {LNKID, LNKFROM, LNKTO}) {
    const std::span<const double> column = links.colOrNone(j);
    for (double r : rows) sub.push_back(atRow(column, r));
  }
  const auto [X, Y] = xy_route(nds, Value::matrix(rows.size(), 3, sub));
  return {X.toDoubles(), Y.toDoubles()};
}

// The area around the measured positions with a margin; nothing when the positions span none.
void drawArea(const RefreshContext& c, const Value& measured, double margin, ValueList style) {
  // The negated test also turns away a NaN margin.
  if (measured.isEmpty() || !(margin >= 0)) return;
  Value ring;
  try {
    ring = getcontour(measured, Value(margin));
  } catch (const std::exception&) {
    // A contour that cannot be computed costs only this ring; the rest of the overlay is still
    // drawn.
    return;
  }
  overlayLine(c, columnOf(ring, 1), columnOf(ring, 2), 100, std::move(style));
}

// Draws the overlay in layers. The calls of all selected trips are traced, while the reports, the
// matched positions and the matched links come from the first selected trip alone. It does not
// remove an older overlay, so the callers run deleteOverlay first.
void drawOverlay(const RefreshContext& c, const Value& tt, const std::vector<std::size_t>& sel) {
  if (c.hax == 0 || !gfx::ishandle(c.hax) || sel.empty()) return;
  const Value nw = getcontent(c.udnew, "network");
  const Value nds = getcontent(nw, "nds");
  const Value lnks = getcontent(nw, "lnks");
  const Value first = tt.structElement0(sel.front());

  // The whole route is shown in blue only for a single selection. A link driven twice is drawn
  // once; sorting first is what lets unique drop the repeats, and the changed order does no harm
  // because each link is a separate segment.
  if (sel.size() == 1) {
    std::vector<double> rows = getcontent(first, "route").toDoubles();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const auto [x, y] = segments(nds, rows, lnks);
    overlayLine(c, x, y, -1, {Value("Color"), Value("b"), Value("LineWidth"), Value(4)});
  }
  {
    // Copies the selected trips into one struct array so that teletrace handles them in a single
    // call. Reading is 0-based but setField counts from 1, hence k + 1.
    Value chosen = Value::structArray(rt::Dims(1, sel.size()), tt.fieldNames());
    for (std::size_t k = 0; k < sel.size(); ++k) {
      const Value e = tt.structElement0(sel[k]);
      for (const std::string& f : e.fieldNames()) chosen.setField(f, e.field(f), k + 1);
    }
    const auto [x, y] = teletrace(chosen, nds, lnks);
    overlayLine(c, x, y, -1, {Value("Color"), Value("r"), Value("LineWidth"), Value(4)});
  }

  const Value reports = getcontent(first, "reports");
  const std::vector<double> tx = columnOf(reports, REPTRUEX), ty = columnOf(reports, REPTRUEY);
  const std::vector<double> mx = columnOf(reports, REPX), my = columnOf(reports, REPY);
  const ValueList marker{Value("LineStyle"), Value("none"),      Value("MarkerSize"),
                         Value(15),          Value("LineWidth"), Value(2)};
  auto markers = [&](const char* m, Value colour) {
    ValueList s = marker;
    s.insert(s.end(), {Value("Marker"), Value(m), Value("Color"), colour});
    return s;
  };
  overlayLine(c, tx, ty, 100, markers("x", Value::row({0, 0.8, 0})));

  // Only this detection method draws the measured positions, their dotted lines to the true
  // positions and the areas around them.
  const bool pointBased = detectmethod(c) == "point_based";
  if (pointBased) {
    overlayLine(c, mx, my, 100, markers("o", Value::row({1, 0, 0})));
    pairLines(c, tx, ty, mx, my, 100,
              {Value("LineStyle"), Value(":"), Value("Color"), Value::row({1, 0, 0}),
               Value("LineWidth"), Value(1)});
    if (!mx.empty()) {
      // All x values followed by all y values, as the two-column matrix is stored by column.
      std::vector<double> xy = mx;
      xy.insert(xy.end(), my.begin(), my.end());
      const Value measured = Value::matrix(mx.size(), 2, xy);
      const double maxlocerr = siminputNumber(c, "maxlocerr");
      drawArea(c, measured, maxlocerr,
               {Value("LineStyle"), Value(":"), Value("Color"), Value::row({1, 1, 1}),
                Value("LineWidth"), Value(1)});
      // The second ring widens the margin by half the distance from getmaxdist: an error of 100
      // and a distance of 400 give 100 + 200 = 300.
      const double maxdist =
          getmaxdist(columnOf(reports, REPMTIME), siminputNumber(c, "maxabsspeed"));
      drawArea(c, measured, maxlocerr + maxdist / 2,
               {Value("LineStyle"), Value(":"), Value("Color"), Value("y"), Value("LineWidth"),
                Value(1)});
    }
  }

  const Value xym = getcontent(first, "xy_match");
  if (!xym.isEmpty()) {
    const TableView links(lnks, kLinkTable);
    const std::span<const double> ids = links.colOrNone(LNKID);
    const std::vector<double> R = getcontent(first, "R").toDoubles();
    std::vector<double> rows;
    if (!ids.empty()) {
      // R names links by ID, unlike route, which holds link rows. Testing each table ID against R
      // gives the rows that segments needs, each one once and in table order.
      const std::vector<std::size_t> in = is_in(ids, R);
      for (std::size_t r = 0; r < in.size(); ++r)
        if (in[r] != 0) rows.push_back(static_cast<double>(r + 1));
    }
    const auto [x, y] = segments(nds, rows, lnks);
    const Value teal = Value::row({0, 0.6, 0.6});
    overlayLine(c, x, y, 1000, {Value("Color"), teal, Value("LineWidth"), Value(4)});
    const std::vector<double> px = columnOf(xym, XYMX), py = columnOf(xym, XYMY);
    overlayLine(c, px, py, 100, markers("*", teal));
    // The matched positions are joined to the measured ones where those are drawn, and otherwise
    // to the true positions.
    if (pointBased)
      pairLines(
          c, mx, my, px, py, 2000,
          {Value("LineStyle"), Value(":"), Value("Color"), teal, Value("LineWidth"), Value(1)});
    else
      pairLines(c, tx, ty, px, py, 2000,
                {Value("LineStyle"), Value(":"), Value("Color"), Value::row({1, 0, 0}),
                 Value("LineWidth"), Value(3)});
  }
}

Value simTT(const RefreshContext& c) {
  const Value sr = getcontent(getcontent(c.udnew, "network"), "simresult");
  if (!sr.isStruct() || sr.isEmpty()) return Value();
  return getcontent(sr.structElement0(0), "simTT");
}

}  // namespace

// Finds where a vehicle is at time t, given the cumulative travel time at the end of each route
// link. The result is the 1-based place of the link in the route and the fraction of it covered.
// With cumTT {10, 30} and t = 15, the second link runs from 10 to 30, so the result is {2, 0.25}.
VehPos getvehpos(double t, std::span<const double> cumTT) {
  const std::size_t n = cumTT.size();
  if (n == 0) return {};
  // Stops at the first link whose end time is not before t, so a time exactly on a boundary
  // belongs to the end of the earlier link. The negated test steps over NaN entries.
  std::size_t seg = 0;
  while (seg < n && !(cumTT[seg] >= t)) ++seg;
  // A time after the last arrival is placed at the end of the last link.
  if (seg == n) return {n, 1.0};
  const double startt = seg > 0 ? cumTT[seg - 1] : 0.0;
  const double span = cumTT[seg] - startt;
  // A link that takes no time would divide by zero; the vehicle is put at its end instead.
  return {seg + 1, span > 0 ? (t - startt) / span : 1.0};
}

// Builds one polyline with a stretch for each call period of each trip. A stretch starts at the
// interpolated position at the call's start, passes the nodes between the links and ends at the
// interpolated position at the call's end.
std::pair<std::vector<double>, std::vector<double>> teletrace(const Value& teletrips,
                                                              const Value& nds, const Value& lnks) {
  std::vector<double> xd, yd;
  if (!teletrips.isStruct()) return {xd, yd};
  const TableView nodes(nds, kNodeTable), links(lnks, kLinkTable);
  const std::span<const double> fromIds = links.colOrNone(LNKFROM), toIds = links.colOrNone(LNKTO);
  bool firstStretch = true;
  for (std::size_t t = 0; t < teletrips.numel(); ++t) {
    const Value trip = teletrips.structElement0(t);
    const std::vector<double> route = getcontent(trip, "route").toDoubles();
    const std::vector<double> cumTT = getcontent(trip, "cumTT").toDoubles();
    const Value busy = getcontent(trip, "busy");
    // The call periods: start and end times.
    const std::vector<double> starts = columnOf(busy, 1), ends = columnOf(busy, 2);
    // Without a route, travel times or an end-time column no position can be found, so the trip
    // adds nothing. Past this check getvehpos returns a link number of at least 1, which keeps
    // route[k - 1] in range.
    if (route.empty() || cumTT.empty() || ends.empty()) continue;
    for (std::size_t j = 0; j < starts.size(); ++j) {
      const VehPos s = getvehpos(starts[j], cumTT);
      const VehPos e = getvehpos(ends[j], cumTT);
      // cumTT may be longer than the route, so both link numbers are capped at the route's length.
      const std::size_t last = std::min(e.seg, route.size());
      const std::size_t start = std::min(s.seg, route.size());
      // The from- and to-nodes of the stretch's links, start to end.
      std::vector<double> from, to;
      // The max keeps at least one link in the stretch even if the end falls before the start; the
      // code below relies on elements 0 and m - 1 being there.
      for (std::size_t k = start; k <= std::max(start, last); ++k) {
        from.push_back(atRow(fromIds, route[k - 1]));
        to.push_back(atRow(toIds, route[k - 1]));
      }
      const NodeXY f = nodeCoordinates(nodes, from), g = nodeCoordinates(nodes, to);
      const std::size_t m = from.size();
      // The gap goes before each stretch but the first, across trips as well, so the polyline
      // neither starts nor ends with a separator.
      if (!firstStretch) {
        xd.push_back(kNaN);
        yd.push_back(kNaN);
      }
      firstStretch = false;
      // Lambda 0 is the link's from-node and 1 its to-node: from x = 0 to x = 100, lambda 0.25
      // gives 25.
      xd.push_back(s.lambda * g.x[0] + (1 - s.lambda) * f.x[0]);
      yd.push_back(s.lambda * g.y[0] + (1 - s.lambda) * f.y[0]);
      // Adds the to-node of each link but the last. A call within one link adds none and is just a
      // line between its two end positions.
      for (std::size_t k = 0; k + 1 < m; ++k) {
        xd.push_back(g.x[k]);
        yd.push_back(g.y[k]);
      }
      xd.push_back(e.lambda * g.x[m - 1] + (1 - e.lambda) * f.x[m - 1]);
      yd.push_back(e.lambda * g.y[m - 1] + (1 - e.lambda) * f.y[m - 1]);
    }
  }
  return {xd, yd};
}

// Returns X and Y as 3-by-n matrices with a column per link: from-node, to-node, NaN. Read column
// by column they form one polyline with a gap after each link.
std::pair<Value, Value> xy_route(const Value& nds, const Value& lnks) {
  const TableView nodes(nds, kNodeTable), links(lnks, kLinkTable);
  const std::size_t n = links.rows();
  const NodeXY f = nodeCoordinates(nodes, links.colOrNone(LNKFROM));
  const NodeXY t = nodeCoordinates(nodes, links.colOrNone(LNKTO));
  std::vector<double> X(3 * n, kNaN), Y(3 * n, kNaN);
  // The extra bounds cover a link table without node columns, where the coordinate lists are
  // shorter than n and the points stay NaN.
  for (std::size_t k = 0; k < n && k < f.x.size() && k < t.x.size(); ++k) {
    X[3 * k] = f.x[k];
    X[3 * k + 1] = t.x[k];
    Y[3 * k] = f.y[k];
    Y[3 * k + 1] = t.y[k];
  }
  return {Value::matrix(3, n, X), Value::matrix(3, n, Y)};
}

void showTripList(RefreshContext& c) {
  const gfx::Handle hdr = byTag(c, "triplisthdr");
  const gfx::Handle list = byTag(c, "triplist");
  if (list == 0) return;
  const Value tt = trips(c);
  const Value sr = getcontent(getcontent(c.udnew, "network"), "simresult");
  // This tests the result, not the trips: a result with no trips still gets the column header,
  // above an empty list.
  if (sr.isEmpty()) {
    if (hdr != 0) gfx::set(hdr, "String", Value(kNoTrips));
    gfx::set(list, "String", Value::cellstr({}));
  } else {
    const TableView links(getcontent(getcontent(c.udnew, "network"), "lnks"), kLinkTable);
    const std::span<const double> fromIds = links.colOrNone(LNKFROM),
                                  toIds = links.colOrNone(LNKTO);
    const std::size_t n = tripCount(tt);
    // Five columns of n values stored one after another, so column j of trip k is at j * n + k;
    // with n = 3, the origins fill places 3 to 5.
    std::vector<double> rows(5 * n);
    for (std::size_t k = 0; k < n; ++k) {
      const Value trip = tt.structElement0(k);
      const std::vector<double> route = getcontent(trip, "route").toDoubles();
      const Value id = getcontent(trip, "tripID");
      rows[k] = id.isEmpty() ? kNaN : id.scalarValue();
      // The origin is the from-node of the first link and the destination the to-node of the last.
      rows[n + k] = route.empty() ? kNaN : atRow(fromIds, route.front());
      rows[2 * n + k] = route.empty() ? kNaN : atRow(toIds, route.back());
      rows[3 * n + k] = static_cast<double>(route.size());
      const Value busy = getcontent(trip, "busy");
      rows[4 * n + k] = static_cast<double>(busy.isEmpty() ? 0 : busy.rows());
    }
    if (hdr != 0) gfx::set(hdr, "String", Value("ID Org -> Dst #links #calls"));
    gfx::set(list, "String", n == 0 ? Value::cellstr({}) : real2str(Value::matrix(n, 5, rows)));
  }
  validval(list);
}

// Redraws the overlay and fills the link table. With several trips selected, the table describes
// the first of them.
void showTripDetails(RefreshContext& c) {
  deleteOverlay(c);
  const gfx::Handle hdr = byTag(c, "tripdetailshdr");
  const gfx::Handle list = byTag(c, "tripdetails");
  const Value tt = trips(c);
  const std::vector<std::size_t> sel = selectedTrips(c, tripCount(tt));
  if (sel.empty()) {
    if (hdr != 0) gfx::set(hdr, "String", Value(kNoTrips));
    if (list != 0) {
      gfx::set(list, "String", Value::cellstr({}));
      // Clears the stored route as well, or selectTripSegment would go on using the links of the
      // trip shown before.
      gfx::set(list, "UserData", Value());
    }
  } else {
    drawOverlay(c, tt, sel);
    if (hdr != 0) gfx::set(hdr, "String", Value("Link MeanTT ActTT CumTT [min]"));
    if (list != 0) {
      const Value first = tt.structElement0(sel.front());
      const std::vector<double> route = getcontent(first, "route").toDoubles();
      const std::vector<double> cumTT = getcontent(first, "cumTT").toDoubles();
      const TableView links(getcontent(getcontent(c.udnew, "network"), "lnks"), kLinkTable);
      const std::span<const double> ids = links.colOrNone(LNKID);
      const std::vector<double> mean = simTT(c).toDoubles();
      const std::size_t n = route.size();
      std::vector<double> rows(4 * n);
      for (std::size_t k = 0; k < n; ++k) {
        const double r = route[k];
        const double cum = k < cumTT.size() ? cumTT[k] : kNaN;
        // The time at which the link was entered: 0 for the first link, else the previous
        // cumulative time. For cumTT {10, 30} the actual times are 10 and 20; a missing entry
        // makes the difference NaN.
        const double prev = k == 0 ? 0.0 : (k - 1 < cumTT.size() ? cumTT[k - 1] : kNaN);
        rows[k] = atRow(ids, r);
        // The mean times are indexed by link row, not by place in the route.
        rows[n + k] = r >= 1 && r <= static_cast<double>(mean.size())
                          ? mean[static_cast<std::size_t>(r) - 1]
                          : kNaN;
        rows[2 * n + k] = cum - prev;
        rows[3 * n + k] = cum;
      }
      gfx::set(list, "String", n == 0 ? Value::cellstr({}) : real2str(Value::matrix(n, 4, rows)));
      // Holds the link rows in the order of the table lines, so that a selected line leads back to
      // its link.
      gfx::set(list, "UserData", Value::col(route));
    }
  }
  if (list != 0) validval(list);
}

// Redraws the overlay for the current selection and leaves the table alone. With no trips the
// selection is empty, and drawOverlay returns before it reads tt.
void drawTripOverlay(RefreshContext& c) {
  deleteOverlay(c);
  const Value tt = trips(c);
  drawOverlay(c, tt, selectedTrips(c, tripCount(tt)));
}

// Carries the selected lines of the details table over to the links list. It relies on the
// UserData that showTripDetails stored.
void selectTripSegment(RefreshContext& c) {
  const gfx::Handle list = byTag(c, "tripdetails");
  if (list == 0) return;
  const std::vector<double> sel = gfx::get(list, "Value").toDoubles();
  if (sel.empty()) return;
  const std::vector<double> route = gfx::get(list, "UserData").toDoubles();
  std::vector<double> rows;
  for (double s : sel)
    if (s >= 1 && s <= static_cast<double>(route.size()))
      rows.push_back(route[static_cast<std::size_t>(s) - 1]);
  if (c.linkslist != 0 && gfx::ishandle(c.linkslist))
    gfx::set(c.linkslist, "Value", rows.empty() ? Value() : Value::row(rows));
  // Comes after the new Value is set, so whatever responds finds the new selection in place.
  c.raise("linkslist");
}

}  // namespace pelmora
