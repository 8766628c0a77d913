#include "mainwindow/panels/antennas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "backgroundmap/antennas/antenna_file.h"
#include "backgroundmap/antennas/antenna_geometry.h"
#include "graphics/geometry.h"
#include "graphics/object.h"
#include "network/area.h"
#include "network/renumber.h"
#include "probesim/matching.h"
#include "probesim/records.h"
#include "runtime/format.h"
#include "vokutils/frames.h"
#include "vokutils/labels.h"
#include "vokutils/lists.h"
#include "vokutils/windows.h"

namespace pelmora {

namespace {

using rt::Value;
using rt::ValueList;

constexpr double kPi = 3.14159265358979323846;
// The largest number of candidate points of one ring sector.
constexpr double kPointBudget = 500000;
// The most antennas in view whose markers get a label each; beyond, they share one object.
constexpr std::size_t kLabelledMarkers = 2000;
// Steps between the two bearings of a ring sector's arcs.
constexpr int kArcSteps = 100;

// Antenna markers lie above the network's node markers (heights 0.5 and 1), which would hide
// the star of an antenna placed at a node.
constexpr double kMarkerHeight = 2;

Value red() {
  return Value::row({1, 0, 0});
}

gfx::Handle byTag(const RefreshContext& c, const char* tag) {
  const Value h = gch(Value(tag), c.HWIN);
  return h.isEmpty() ? 0 : h.numAt0(0);
}

void deleteTagged(gfx::Handle win, const char* tag) {
  for (gfx::Handle h : gfx::findByTag(tag, win, true))
    if (gfx::ishandle(h)) gfx::deleteObject(h);
}

Value dataOf(const Value& store) {
  return store.isStruct() && store.isField("data") ? store.field("data") : Value();
}

bool antennashow(const RefreshContext& c) {
  const Value v = getcontent(c.opt, "antennashow");
  return !v.isEmpty() && v.scalarValue() == 1;
}

// The antenna table of the workspace, checked as every stored antenna table is.
AntennaTableView antennaTable(const Value& antennadata) {
  return AntennaTableView(antennadata, "The antenna table of the workspace");
}

// The point at distance R from (x, y) in the compass bearing b (degrees).
void pointAt(double x, double y, double R, double b, double& px, double& py) {
  const double r = 2 * kPi * b / 360;
  px = x + R * std::sin(r);
  py = y + R * std::cos(r);
}

// The 1-based first value of a list's selection, or 0.
double firstSelected(gfx::Handle list) {
  const Value v = gfx::get(list, "Value");
  return v.isEmpty() ? 0 : v.numAt0(0);
}

// The map parts of the blocks "antenna" and "antennaselect" that run before the network drawing
// of the same refresh only delete their objects: that drawing clears the map and draws them again
// afterwards.
bool networkFollows(const RefreshContext& c) {
  return c.flag("shownet");
}

// What the map axes show: the data rectangle in view and the size of one pixel in data units.
// Axes whose limits follow their data, and tables of no more antennas than get labelled markers,
// show everything. A ring is drawn as a polygon whose
// chords stay within one pixel of the circle.
struct MapView {
  bool all = true;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0, pixel = 1;
  double fewest = 8;  // segments of the smallest ring
  // The marker at (x, y) lies in view.
  bool marks(double x, double y) const {
    return all || (x >= x0 - pixel && x <= x1 + pixel && y >= y0 - pixel && y <= y1 + pixel);
  }
  // The square of half-side R around (x, y) meets the view.
  bool meets(double x, double y, double R) const {
    return all || (x + R >= x0 && x - R <= x1 && y + R >= y0 && y - R <= y1);
  }
  bool meetsSegment(double xa, double ya, double xb, double yb) const {
    return all || (std::max(xa, xb) >= x0 && std::min(xa, xb) <= x1 && std::max(ya, yb) >= y0 &&
                   std::min(ya, yb) <= y1);
  }
  // Some of the circle of radius r around (x, y) lies in view: its square meets the view and
  // the view does not lie wholly inside the circle.
  bool showsCircle(double x, double y, double r) const {
    if (all) return true;
    if (!meets(x, y, r)) return false;
    const double dx = std::max(std::abs(x0 - x), std::abs(x1 - x));
    const double dy = std::max(std::abs(y0 - y), std::abs(y1 - y));
    return dx * dx + dy * dy >= r * r;
  }
  int segments(double r) const {
    if (r <= 2 * pixel) return static_cast<int>(fewest);
    const double a = std::acos(1 - pixel / r);
    return static_cast<int>(std::clamp(std::ceil(kPi / a), fewest, 720.0));
  }
};

MapView mapView(gfx::Handle hax, const AntennaTableView& t) {
  MapView v;
  const gfx::AxesMap m = gfx::axesMap(hax);
  const double w = m.box.w > 0 ? m.box.w : 1000, h = m.box.h > 0 ? m.box.h : 1000;
  const bool manual = gfx::get(hax, "XLimMode").toString() == "manual" &&
                      gfx::get(hax, "YLimMode").toString() == "manual" && !m.logX && !m.logY;
  // A table that can be drawn whole is: then nothing depends on the view it was drawn in.
  if (manual && m.x1 > m.x0 && m.y1 > m.y0 && t.rows() > kLabelledMarkers) {
    v.all = false;
    v.x0 = m.x0, v.x1 = m.x1, v.y0 = m.y0, v.y1 = m.y1;
    v.pixel = std::max((v.x1 - v.x0) / w, (v.y1 - v.y0) / h);
    return v;
  }
  // Limits that follow the data take in every ring: the pixel is a share of all rings' extent.
  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (std::size_t k = 0; k < t.rows(); ++k) {
    const double R = t.at(k, ANT_STEP) * t.at(k, ANT_MAXSTEPS);
    lo[0] = std::min(lo[0], t.at(k, ANT_X) - R), hi[0] = std::max(hi[0], t.at(k, ANT_X) + R);
    lo[1] = std::min(lo[1], t.at(k, ANT_Y) - R), hi[1] = std::max(hi[1], t.at(k, ANT_Y) + R);
  }
  const double span = std::max((hi[0] - lo[0]) / w, (hi[1] - lo[1]) / h);
  v.pixel = span > 0 && std::isfinite(span) ? span : 1;
  // Drawn whole, the rings stay round when the map is zoomed in later, as long as they are few.
  double rings = 0;
  for (std::size_t k = 0; k < t.rows(); ++k) rings += t.at(k, ANT_MAXSTEPS);
  if (rings <= 50000) v.fewest = 64;
  return v;
}

}  // namespace

void showAntennaButton(RefreshContext& c) {
  const gfx::Handle h = byTag(c, "antennashow");
  if (h == 0) return;
  const Value v = getcontent(c.opt, "antennashow");
  gfx::set(h, "Value", Value(v.isEmpty() ? 0.0 : v.scalarValue()));
}

void showAntennaLists(RefreshContext& c) {
  const AntennaTableView t = antennaTable(getcontent(c.udnew, "antennadata"));
  const std::size_t n = t.rows();
  const gfx::Handle hlist = byTag(c, "listantenna");
  const gfx::Handle hsector = byTag(c, "sectorantenna");
  double a = 0;
  if (hlist != 0) {
    if (n == 0) {
      gfx::set(hlist, "String", Value::cellstr({}));
    } else {
      Value M = Value::zeros(n, 7);
      double* m = M.mutableData<double>();
      for (std::size_t k = 0; k < n; ++k) m[k] = static_cast<double>(k + 1);
      // The antenna number, then the table's columns in their order.
      for (std::size_t col = ANT_X; col <= ANT_MAXSTEPS; ++col)
        std::copy_n(t.col(col).data(), n, m + col * n);
      gfx::set(hlist, "String", real2str(M, 0));
    }
    validval(hlist);
    a = firstSelected(hlist);
  }
  if (hsector == 0) return;
  std::vector<std::string> rows;
  std::vector<double> ud;  // by rows: antenna, ring, sector
  if (a >= 1 && a <= static_cast<double>(n) && a == std::floor(a)) {
    const std::size_t r = static_cast<std::size_t>(a) - 1;
    for (double ring = 1; ring <= t.at(r, ANT_MAXSTEPS); ++ring)
      for (double sector = 1; sector <= t.at(r, ANT_SECTORS); ++sector) {
        rows.push_back(rt::format("TID=%2d SECTOR=%2d", ring, sector));
        ud.insert(ud.end(), {a, ring, sector});
      }
  }
  if (rows.empty()) {
    gfx::set(hsector, "UserData", Value::empty());
    gfx::set(hsector, "String", Value::cellstr({}));
  } else {
    const std::size_t nr = rows.size();
    Value U = Value::zeros(nr, 3);
    double* u = U.mutableData<double>();
    for (std::size_t i = 0; i < nr; ++i)
      for (std::size_t j = 0; j < 3; ++j) u[j * nr + i] = ud[3 * i + j];
    gfx::set(hsector, "UserData", U);
    gfx::set(hsector, "String", Value::cellstr(rows));
  }
  validval(hsector);
}

void drawAntennas(RefreshContext& c) {
  deleteTagged(c.HWIN, "antenna");
  if (!antennashow(c) || c.hax == 0 || !gfx::ishandle(c.hax)) return;
  drawAntennaMap(c.hax, getcontent(c.udnew, "antennadata"));
}

void drawAntennaMap(gfx::Handle hax, const Value& antennadata) {
  const AntennaTableView t = antennaTable(antennadata);
  const std::size_t n = t.rows();
  if (n == 0) return;
  const std::span<const double> X = t.col(ANT_X), Y = t.col(ANT_Y), S = t.col(ANT_SECTORS),
                                B = t.col(ANT_START), W = t.col(ANT_STEP), M = t.col(ANT_MAXSTEPS);
  const MapView v = mapView(hax, t);
  const Value colour = red();
  const Value tag("antenna");
  const Value hitoff("off");
  const double nan = std::numeric_limits<double>::quiet_NaN();

  // The antennas in view, then the polygon (by its number of segments) of every ring in view:
  // counted first, so that the two polylines are filled in place.
  std::vector<std::size_t> marked;
  std::vector<std::pair<std::size_t, double>> rings;  // antenna, ring number
  std::vector<int> segs;
  std::size_t ringPoints = 0, boundPoints = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double x = X[k], y = Y[k], step = W[k];
    if (v.marks(x, y)) marked.push_back(k);
    const double R = step * M[k];
    if (!v.meets(x, y, R)) continue;
    for (double ring = 1; ring <= M[k]; ++ring) {
      const double r = ring * step;
      if (!v.showsCircle(x, y, r)) continue;
      rings.push_back({k, r});
      segs.push_back(v.segments(r));
      ringPoints += static_cast<std::size_t>(segs.back()) + 2;
    }
    if (S[k] > 1) boundPoints += 3 * static_cast<std::size_t>(S[k]);
  }

  if (marked.size() <= kLabelledMarkers) {
    // The red label reads over rings, links and flow bars in a box of the map's colour (or black
    // or white where red would not read on it).
    const Value backdrop = labelBackdrop(colour, axesBackground(hax));
    for (std::size_t k : marked) {
      const gfx::Handle hm =
          gfx::line({Value("Parent"), Value(hax), Value("XData"), Value(X[k]), Value("YData"),
                     Value(Y[k]), Value("ZData"), Value(kMarkerHeight), Value("Marker"), Value("p"),
                     Value("MarkerFaceColor"), colour, Value("Color"), colour, Value("Tag"), tag});
      voklabel(Value(hm), Value(rt::format("GSM LOC: %d", static_cast<double>(k + 1))),
               {Value("mode"), Value("box"), Value("Color"), colour, Value("BackgroundColor"),
                backdrop});
    }
  } else {
    // Too many to tell apart: one object for all markers, without labels.
    std::vector<double> mx, my;
    mx.reserve(marked.size());
    my.reserve(marked.size());
    for (std::size_t k : marked) mx.push_back(X[k]), my.push_back(Y[k]);
    gfx::line({Value("Parent"), Value(hax), Value("XData"), Value::row(mx), Value("YData"),
               Value::row(my), Value("ZData"),
               Value::row(std::vector<double>(marked.size(), kMarkerHeight)), Value("LineStyle"),
               Value("none"), Value("Marker"), Value("p"), Value("MarkerFaceColor"), colour,
               Value("Color"), colour, Value("Tag"), tag});
  }

  if (!rings.empty()) {
    std::map<int, std::vector<std::pair<double, double>>> circles;  // unit circles by segments
    Value xd = Value::zeros(1, ringPoints), yd = Value::zeros(1, ringPoints);
    double* px = xd.mutableData<double>();
    double* py = yd.mutableData<double>();
    std::size_t at = 0;
    for (std::size_t i = 0; i < rings.size(); ++i) {
      auto& unit = circles[segs[i]];
      if (unit.empty()) {
        unit.resize(static_cast<std::size_t>(segs[i]) + 1);
        for (int j = 0; j <= segs[i]; ++j) {
          const double a = 2 * kPi * (j % segs[i]) / segs[i];
          unit[static_cast<std::size_t>(j)] = {std::sin(a), std::cos(a)};
        }
      }
      const double x = X[rings[i].first], y = Y[rings[i].first], r = rings[i].second;
      for (const auto& [ux, uy] : unit) {
        px[at] = x + r * ux;
        py[at++] = y + r * uy;
      }
      px[at] = nan;
      py[at++] = nan;
    }
    gfx::line({Value("Parent"), Value(hax), Value("XData"), xd, Value("YData"), yd, Value("Color"),
               colour, Value("HitTest"), hitoff, Value("Tag"), tag});
  }

  std::vector<double> bx, by;
  bx.reserve(boundPoints);
  by.reserve(boundPoints);
  for (std::size_t k = 0; k < n; ++k) {
    const double x = X[k], y = Y[k], R = W[k] * M[k], sectors = S[k];
    if (sectors <= 1 || !v.meets(x, y, R)) continue;
    for (double s = 1; s <= sectors; ++s) {
      double px = 0, py = 0;
      pointAt(x, y, R, B[k] + (s - 1) * 360 / sectors, px, py);
      if (!v.meetsSegment(x, y, px, py)) continue;
      bx.insert(bx.end(), {x, px, nan});
      by.insert(by.end(), {y, py, nan});
    }
  }
  if (!bx.empty())
    gfx::line({Value("Parent"), Value(hax), Value("XData"), Value::row(bx), Value("YData"),
               Value::row(by), Value("Color"), colour, Value("LineWidth"), Value(2),
               Value("HitTest"), hitoff, Value("Tag"), tag});
}

void redrawAntennasInView(gfx::Handle hax) {
  if (hax == 0 || !gfx::ishandle(hax)) return;
  const gfx::Handle hwin = gfx::figureOf(hax);
  deleteTagged(hwin, "antenna");
  const Value opt = dataOf(gfx::getappdata(hwin, "undodata"));
  const Value show = getcontent(opt, "antennashow");
  if (show.isEmpty() || show.scalarValue() != 1) return;
  const Value u = gfx::get(hwin, "UserData");
  if (!u.isStruct() || !u.isField("ud")) return;
  drawAntennaMap(hax, getcontent(dataOf(u.field("ud")), "antennadata"));
}

Value ringSectorPoints(const Value& network, const Value& antennadata, double a, double t, double s,
                       double maxgap) {
  const Value none = Value::zeros(0, 2);
  const AntennaTableView tab = antennaTable(antennadata);
  if (!(a >= 1 && a <= static_cast<double>(tab.rows()))) return none;
  const std::size_t r = static_cast<std::size_t>(a) - 1;
  const double x = tab.at(r, ANT_X), y = tab.at(r, ANT_Y), Rmax = tab.at(r, ANT_STEP) * t;
  const Value nds = getcontent(network, "nds"), lnks = getcontent(network, "lnks");
  if (nds.isEmpty() || lnks.isEmpty()) return none;

  // The links that touch the square around the outer circle.
  const Renumbered rn = renumber(nds, lnks);
  const Value xd = Value::row({x - Rmax, x - Rmax, x + Rmax, x + Rmax, x - Rmax});
  const Value yd = Value::row({y - Rmax, y + Rmax, y + Rmax, y - Rmax, y - Rmax});
  const std::vector<double> f = link_inarea(rn.nds, rn.lnks, xd, yd, 1).f.toDoubles();
  if (f.empty()) return none;
  std::vector<std::size_t> rows0(f.size());
  for (std::size_t k = 0; k < f.size(); ++k) rows0[k] = static_cast<std::size_t>(f[k]) - 1;
  const Value sub = netdetail::takeRows(lnks, rows0);
  const TableView subLinks(sub, kLinkTable);
  const std::span<const double> km = subLinks.col(LNKLEN);
  std::vector<double> len(km.size());
  for (std::size_t k = 0; k < km.size(); ++k) len[k] = 1000 * km[k];
  const Value lengths = Value::col(len);

  const Value pnts = derive_pnts(nds, sub, lengths, lengths, maxgap, Value(),
                                 std::numeric_limits<double>::infinity(), kPointBudget);
  const std::size_t n = pnts.rows();
  if (n == 0) return none;
  const double* p = pnts.data<double>();
  Eigen::MatrixXd xy(static_cast<Eigen::Index>(n), 2);
  for (std::size_t i = 0; i < n; ++i) {
    xy(static_cast<Eigen::Index>(i), 0) = p[i];
    xy(static_cast<Eigen::Index>(i), 1) = p[n + i];
  }
  const Eigen::MatrixXd cell = xy2antenna(xy, tab.value().toEigen());
  std::vector<std::size_t> in;
  for (std::size_t i = 0; i < n; ++i) {
    const auto e = static_cast<Eigen::Index>(i);
    if (cell(e, 0) == a && cell(e, 1) == t && cell(e, 2) == s) in.push_back(i);
  }
  Value out = Value::zeros(in.size(), 2);
  double* o = out.mutableData<double>();
  for (std::size_t k = 0; k < in.size(); ++k) {
    o[k] = p[in[k]];
    o[in.size() + k] = p[n + in[k]];
  }
  return out;
}

void drawAntennaSector(RefreshContext& c) {
  deleteTagged(c.HWIN, "ant_indic");
  if (!antennashow(c) || c.hax == 0 || !gfx::ishandle(c.hax)) return;
  const gfx::Handle hsector = byTag(c, "sectorantenna");
  if (hsector == 0) return;
  const double row = firstSelected(hsector);
  const Value ud = gfx::get(hsector, "UserData");
  if (!(row >= 1) || ud.isEmpty() || ud.cols() < 3 || row > static_cast<double>(ud.rows())) return;
  const std::size_t i = static_cast<std::size_t>(row) - 1, nu = ud.rows();
  const double a = ud.numAt0(i), t = ud.numAt0(nu + i), s = ud.numAt0(2 * nu + i);
  const Value antennadata = getcontent(c.udnew, "antennadata");
  const AntennaTableView tab = antennaTable(antennadata);
  // A ring sector of an antenna that the table no longer holds shows nothing.
  if (!(a >= 1 && a <= static_cast<double>(tab.rows()) && a == std::floor(a))) return;
  const std::size_t r = static_cast<std::size_t>(a) - 1;
  const double x = tab.at(r, ANT_X), y = tab.at(r, ANT_Y), sectors = tab.at(r, ANT_SECTORS),
               start = tab.at(r, ANT_START), step = tab.at(r, ANT_STEP);
  const double Rmax = step * t, Rmin = step * (t - 1);
  const double anglemin = start + (s - 1) * 360 / sectors, anglemax = start + s * 360 / sectors;

  // The outline: the inner arc out, the outer arc back, closed.
  std::vector<double> bearings(kArcSteps + 1);
  for (int k = 0; k <= kArcSteps; ++k)
    bearings[k] = anglemin + k * (anglemax - anglemin) / kArcSteps;
  bearings[kArcSteps] = anglemax;
  std::vector<double> ox, oy;
  ox.reserve(2 * kArcSteps + 3);
  oy.reserve(2 * kArcSteps + 3);
  for (int k = 0; k <= kArcSteps; ++k) {
    double px = 0, py = 0;
    pointAt(x, y, Rmin, bearings[k], px, py);
    ox.push_back(px);
    oy.push_back(py);
  }
  for (int k = kArcSteps; k >= 0; --k) {
    double px = 0, py = 0;
    pointAt(x, y, Rmax, bearings[k], px, py);
    ox.push_back(px);
    oy.push_back(py);
  }
  ox.push_back(ox.front());
  oy.push_back(oy.front());
  const Value colour = red();
  const Value tag("ant_indic");
  gfx::line({Value("Parent"), Value(c.hax), Value("XData"), Value::row(ox), Value("YData"),
             Value::row(oy), Value("Color"), colour, Value("LineWidth"), Value(3), Value("Tag"),
             tag});
  gfx::line({Value("Parent"), Value(c.hax), Value("XData"), Value(x), Value("YData"), Value(y),
             Value("ZData"), Value(kMarkerHeight), Value("Marker"), Value("p"),
             Value("MarkerFaceColor"), colour, Value("Color"), colour, Value("MarkerSize"),
             Value(20), Value("Tag"), tag});

  Value maxgap = getcontent(getcontent(c.udnew, "siminput"), "maxgap");
  if (maxgap.isEmpty()) maxgap = emptysiminput().field("maxgap");
  const Value pts =
      ringSectorPoints(getcontent(c.udnew, "network"), antennadata, a, t, s, maxgap.scalarValue());
  const std::size_t n = pts.rows();
  if (n == 0) return;
  const double* p = pts.data<double>();
  gfx::line({Value("Parent"), Value(c.hax), Value("XData"),
             Value::row(std::span<const double>(p, n)), Value("YData"),
             Value::row(std::span<const double>(p + n, n)), Value("LineStyle"), Value("none"),
             Value("Marker"), Value("x"), Value("LineWidth"), Value(2), Value("Color"), colour,
             Value("MarkerSize"), Value(14), Value("Tag"), tag});
}

void antennaBlock(RefreshContext& c) {
  showAntennaLists(c);
  if (networkFollows(c))
    deleteTagged(c.HWIN, "antenna");
  else
    drawAntennas(c);
}

void antennaSelectBlock(RefreshContext& c) {
  if (networkFollows(c))
    deleteTagged(c.HWIN, "ant_indic");
  else
    drawAntennaSector(c);
}

}  // namespace pelmora
