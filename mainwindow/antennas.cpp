/*
 * Shows the antenna table of the workspace in the main window: the show button, a list of
 * antennas, a list of the chosen antenna's ring sectors, and the map drawings. The refresh calls
 * the parts registered at the end, passing one context along. The two lists must be filled before
 * the chosen ring sector is drawn, because the drawing reads antenna, ring and sector from the
 * rows kept in the sector list's UserData. Map objects are found again only by their tags,
 * "antenna" and "ant_indic", so a drawing first deletes what carries its tag and then draws anew.
 */
#include "mainwindow/antennas.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "backgroundmap/antenna_geometry.h"
#include "graphics/object.h"
#include "network/area.h"
#include "network/renumber.h"
#include "probesim/matching.h"
#include "probesim/records.h"
#include "runtime/format.h"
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
// Steps between the two bearings of a ring sector's arcs.
constexpr int kArcSteps = 100;

// Antenna markers lie above the network's node markers (heights 0.5 and 1), which would hide
// the star of an antenna placed at a node.
constexpr double kMarkerHeight = 2;

Value red() {
  return Value::row({1, 0, 0});
}

// Gives 0 when the window has no control with this tag; callers test for 0 before they use the
// handle. Of several matches the first counts.
gfx::Handle byTag(const RefreshContext& c, const char* tag) {
  const Value h = gch(Value(tag), c.HWIN);
  return h.isEmpty() ? 0 : h.numAt0(0);
}

// The handles are collected before the first deletion, and deleting one object can take others
// with it, so each is tested again before it is deleted.
void deleteTagged(gfx::Handle win, const char* tag) {
  for (gfx::Handle h : gfx::findByTag(tag, win, true))
    if (gfx::ishandle(h)) gfx::deleteObject(h);
}

// A missing option counts as off, as does a value other than 1.
bool antennashow(const RefreshContext& c) {
  const Value v = getcontent(c.opt, "antennashow");
  return !v.isEmpty() && v.scalarValue() == 1;
}

// The antenna table of the workspace, by rows: x, y, sectors, start bearing, step, steps.
struct AntennaTable {
  std::size_t n = 0;
  std::vector<double> d;  // column-major, n rows
  // Row and column are 0-based and unchecked, so callers keep row below n. With n = 3, at(1, 2)
  // reads d[7], the sector count of the second antenna.
  double at(std::size_t row, std::size_t col) const { return d[col * n + row]; }
};

// An empty table gives n = 0, which makes the loops over it run zero times. Fewer than six columns
// raise an error, since at() would read past the end; columns after the sixth do no harm, because
// the first six come first in column-major order.
AntennaTable antennaTable(const Value& antennadata) {
  AntennaTable t;
  if (antennadata.isEmpty()) return t;
  if (antennadata.cols() < 6) throw rt::Error("Index exceeds matrix dimensions.");
  t.n = antennadata.rows();
  t.d = antennadata.toDoubles();
  return t;
}

// The point at distance R from (x, y) in the compass bearing b (degrees).
void pointAt(double x, double y, double R, double b, double& px, double& py) {
  // A compass bearing runs clockwise from north, hence sine for x and cosine for y: bearing 90
  // with R = 2 gives (x + 2, y).
  const double r = 2 * kPi * b / 360;
  px = x + R * std::sin(r);
  py = y + R * std::cos(r);
}

// The 1-based first value of a list's selection, or 0.
double firstSelected(gfx::Handle list) {
  const Value v = gfx::get(list, "Value");
  return v.isEmpty() ? 0 : v.numAt0(0);
}

// The map parts of blocks 4 and 5 that run before the network drawing of the same refresh only
// delete their objects: that drawing clears the map and draws them again afterwards.
bool networkFollows(const RefreshContext& c) {
  return c.flag("shownet");
}

}  // namespace

void showAntennaButton(RefreshContext& c) {
  const gfx::Handle h = byTag(c, "antennashow");
  if (h == 0) return;
  const Value v = getcontent(c.opt, "antennashow");
  gfx::set(h, "Value", Value(v.isEmpty() ? 0.0 : v.scalarValue()));
}

// Fills the antenna list first, because the sector list depends on the antenna selected there.
// Without an antenna list the selection stays 0 and the sector list is emptied.
void showAntennaLists(RefreshContext& c) {
  const AntennaTable t = antennaTable(getcontent(c.udnew, "antennadata"));
  const gfx::Handle hlist = byTag(c, "listantenna");
  const gfx::Handle hsector = byTag(c, "sectorantenna");
  double a = 0;
  if (hlist != 0) {
    if (t.n == 0) {
      gfx::set(hlist, "String", Value::cellstr({}));
    } else {
      // Column 1 is the antenna's row number and columns 2 to 7 are the table. Both are
      // column-major, so the whole table moves over by one column of n values: with n = 2, d[0]
      // lands in m[2].
      Value M = Value::zeros(t.n, 7);
      double* m = M.mutableData<double>();
      for (std::size_t k = 0; k < t.n; ++k) m[k] = static_cast<double>(k + 1);
      for (std::size_t i = 0; i < 6 * t.n; ++i) m[t.n + i] = t.d[i];
      gfx::set(hlist, "String", real2str(M, 0));
    }
    // The new rows may be fewer than before, so the selection is read only after validval has
    // treated the list.
    validval(hlist);
    a = firstSelected(hlist);
  }
  if (hsector == 0) return;
  std::vector<std::string> rows;
  std::vector<double> ud;  // by rows: antenna, ring, sector
  // The selection becomes an array index below, so it has to be a whole number within the table.
  if (a >= 1 && a <= static_cast<double>(t.n) && a == std::floor(a)) {
    const std::size_t r = static_cast<std::size_t>(a) - 1;
    // Rings run outside and sectors inside: 2 rings of 3 sectors give 6 rows, and row 4 is ring 2,
    // sector 1.
    for (double ring = 1; ring <= t.at(r, 5); ++ring)
      for (double sector = 1; sector <= t.at(r, 2); ++sector) {
        rows.push_back(rt::format("TID=%2d SECTOR=%2d", ring, sector));
        ud.insert(ud.end(), {a, ring, sector});
      }
  }
  if (rows.empty()) {
    gfx::set(hsector, "UserData", Value::empty());
    gfx::set(hsector, "String", Value::cellstr({}));
  } else {
    // UserData and String get the same number of rows in the same order, so that the selected row
    // of the list is also the row to look up in UserData. The loop turns the row-wise triples into
    // the column-major layout of the matrix.
    const std::size_t n = rows.size();
    Value U = Value::zeros(n, 3);
    double* u = U.mutableData<double>();
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < 3; ++j) u[j * n + i] = ud[3 * i + j];
    gfx::set(hsector, "UserData", U);
    gfx::set(hsector, "String", Value::cellstr(rows));
  }
  validval(hsector);
}

// The deletion comes before the test of the show option, so that switching the antennas off clears
// them from the map.
void drawAntennas(RefreshContext& c) {
  deleteTagged(c.HWIN, "antenna");
  if (!antennashow(c) || c.hax == 0 || !gfx::ishandle(c.hax)) return;
  const AntennaTable t = antennaTable(getcontent(c.udnew, "antennadata"));
  const Value colour = red();
  const Value tag("antenna");
  for (std::size_t k = 0; k < t.n; ++k) {
    const double x = t.at(k, 0), y = t.at(k, 1), sectors = t.at(k, 2), start = t.at(k, 3),
                 step = t.at(k, 4), steps = t.at(k, 5);
    const gfx::Handle hm =
        gfx::line({Value("Parent"), Value(c.hax), Value("XData"), Value(x), Value("YData"),
                   Value(y), Value("ZData"), Value(kMarkerHeight), Value("Marker"), Value("p"),
                   Value("MarkerFaceColor"), colour, Value("Color"), colour, Value("Tag"), tag});
    // The number in the label is the same 1-based row number that the antenna list shows in its
    // first column.
    voklabel(Value(hm), Value(rt::format("GSM LOC: %d", static_cast<double>(k + 1))),
             {Value("mode"), Value("box"), Value("Color"), colour});
    // A rectangle with full curvature is a circle. For a step of 500, ring 2 has R = 1000 and a
    // box 2000 wide. HitTest is off so that clicks pass through to what lies below.
    for (double ring = 1; ring <= steps; ++ring) {
      const double R = ring * step;
      gfx::rectangle({Value("Parent"), Value(c.hax), Value("Position"),
                      Value::row({x - R, y - R, 2 * R, 2 * R}), Value("Curvature"),
                      Value::row({1, 1}), Value("EdgeColor"), colour, Value("HitTest"),
                      Value("off"), Value("Tag"), tag});
    }
    // A single sector covers the whole circle and needs no dividing lines. Otherwise one line per
    // sector runs from the antenna to the outermost ring: 3 sectors from bearing 30 give lines at
    // 30, 150 and 270.
    if (sectors > 1) {
      const double R = step * steps;
      for (double s = 1; s <= sectors; ++s) {
        double px = 0, py = 0;
        pointAt(x, y, R, start + (s - 1) * 360 / sectors, px, py);
        gfx::line({Value("Parent"), Value(c.hax), Value("XData"), Value::row({x, px}),
                   Value("YData"), Value::row({y, py}), Value("Color"), colour, Value("LineWidth"),
                   Value(2), Value("HitTest"), Value("off"), Value("Tag"), tag});
      }
    }
  }
}

// Spreads candidate points along the links near antenna a and keeps those that xy2antenna assigns
// to exactly this antenna, ring t and sector s. The result has x and y columns, and zero rows when
// the table, the network or the ring sector yields nothing.
Value ringSectorPoints(const Value& network, const Value& antennadata, double a, double t, double s,
                       double maxgap) {
  const Value none = Value::zeros(0, 2);
  const AntennaTable tab = antennaTable(antennadata);
  if (!(a >= 1 && a <= static_cast<double>(tab.n))) return none;
  const std::size_t r = static_cast<std::size_t>(a) - 1;
  const double x = tab.at(r, 0), y = tab.at(r, 1), Rmax = tab.at(r, 4) * t;
  const Value nds = getcontent(network, "nds"), lnks = getcontent(network, "lnks");
  if (nds.isEmpty() || lnks.isEmpty()) return none;

  // The links that touch the square around the outer circle.
  const Renumbered rn = renumber(nds, lnks);
  const Value xd = Value::row({x - Rmax, x - Rmax, x + Rmax, x + Rmax, x - Rmax});
  const Value yd = Value::row({y - Rmax, y + Rmax, y + Rmax, y - Rmax, y - Rmax});
  // The square is only a coarse selection that keeps the number of candidates down; the exact test
  // follows per point. The area test works on renumbered links, but the rows it finds are taken
  // from the original links, which belong with the original nodes. This relies on renumber keeping
  // the links in order.
  const std::vector<double> f = link_inarea(rn.nds, rn.lnks, xd, yd, 1).f.toDoubles();
  if (f.empty()) return none;
  std::vector<std::size_t> rows0(f.size());
  for (std::size_t k = 0; k < f.size(); ++k) rows0[k] = static_cast<std::size_t>(f[k]) - 1;
  const Value sub = netdetail::takeRows(lnks, rows0);
  const std::size_t L = sub.rows();
  std::vector<double> len(L);
  // Index 3 * L + k is the fourth column of row k. A value of 0.25 there becomes a length of 250.
  for (std::size_t k = 0; k < L; ++k) len[k] = 1000 * sub.numAt0(3 * L + k);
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
  const Eigen::MatrixXd cell = xy2antenna(xy, antennadata.toEigen());
  std::vector<std::size_t> in;
  for (std::size_t i = 0; i < n; ++i) {
    const auto e = static_cast<Eigen::Index>(i);
    // The three values are whole numbers held as doubles, so exact comparison works. A point
    // inside this ring sector that xy2antenna gives to another antenna is left out.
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

// Draws the outline of the ring sector selected in the list, a larger star on its antenna and
// crosses on the network points that belong to it.
void drawAntennaSector(RefreshContext& c) {
  deleteTagged(c.HWIN, "ant_indic");
  if (!antennashow(c) || c.hax == 0 || !gfx::ishandle(c.hax)) return;
  const gfx::Handle hsector = byTag(c, "sectorantenna");
  if (hsector == 0) return;
  const double row = firstSelected(hsector);
  const Value ud = gfx::get(hsector, "UserData");
  // The negated comparison also rejects a NaN selection. The upper bound matters because the row
  // indexes UserData directly.
  if (!(row >= 1) || ud.isEmpty() || ud.cols() < 3 || row > static_cast<double>(ud.rows())) return;
  const std::size_t i = static_cast<std::size_t>(row) - 1, nu = ud.rows();
  const double a = ud.numAt0(i), t = ud.numAt0(nu + i), s = ud.numAt0(2 * nu + i);
  const Value antennadata = getcontent(c.udnew, "antennadata");
  const AntennaTable tab = antennaTable(antennadata);
  // A ring sector of an antenna that the table no longer holds shows nothing.
  if (!(a >= 1 && a <= static_cast<double>(tab.n) && a == std::floor(a))) return;
  const std::size_t r = static_cast<std::size_t>(a) - 1;
  const double x = tab.at(r, 0), y = tab.at(r, 1), sectors = tab.at(r, 2), start = tab.at(r, 3),
               step = tab.at(r, 4);
  // With a step of 500, ring 2 lies between 500 and 1000. For ring 1 the inner radius is 0, so the
  // inner arc shrinks to the antenna's own position and the outline becomes a pie slice.
  const double Rmax = step * t, Rmin = step * (t - 1);
  // Sector 2 of 3 from start bearing 30 runs from 150 to 270.
  const double anglemin = start + (s - 1) * 360 / sectors, anglemax = start + s * 360 / sectors;

  // The outline: the inner arc out, the outer arc back, closed.
  std::vector<double> bearings(kArcSteps + 1);
  for (int k = 0; k <= kArcSteps; ++k)
    bearings[k] = anglemin + k * (anglemax - anglemin) / kArcSteps;
  // Set outright, so that rounding in the division cannot move the end of the arc.
  bearings[kArcSteps] = anglemax;
  std::vector<double> ox, oy;
  // Two arcs of 101 points and the closing point make 203.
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
  // A workspace without this parameter uses the default of a new simulation input.
  if (maxgap.isEmpty()) maxgap = emptysiminput().field("maxgap");
  const Value pts =
      ringSectorPoints(getcontent(c.udnew, "network"), antennadata, a, t, s, maxgap.scalarValue());
  const std::size_t n = pts.rows();
  // The outline and the star stay on the map even when no network point falls into the ring
  // sector.
  if (n == 0) return;
  const double* p = pts.data<double>();
  gfx::line({Value("Parent"), Value(c.hax), Value("XData"),
             Value::row(std::span<const double>(p, n)), Value("YData"),
             Value::row(std::span<const double>(p + n, n)), Value("LineStyle"), Value("none"),
             Value("Marker"), Value("x"), Value("LineWidth"), Value(2), Value("Color"), colour,
             Value("MarkerSize"), Value(14), Value("Tag"), tag});
}

// The map drawings are registered twice: the plain part runs in its own turn, the ":map" part when
// the network drawing restores the map. The "antenna" part fills the lists in both cases, since
// the sector drawing needs their rows.
void installAntennaDisplays() {
  setRefreshPart("antennabutton", showAntennaButton);
  setRefreshPart("antenna", [](RefreshContext& c) {
    showAntennaLists(c);
    if (networkFollows(c))
      deleteTagged(c.HWIN, "antenna");
    else
      drawAntennas(c);
  });
  setRefreshPart("antenna:map", drawAntennas);
  setRefreshPart("antennaselect", [](RefreshContext& c) {
    if (networkFollows(c))
      deleteTagged(c.HWIN, "ant_indic");
    else
      drawAntennaSector(c);
  });
  setRefreshPart("antennaselect:map", drawAntennaSector);
}

}  // namespace pelmora
