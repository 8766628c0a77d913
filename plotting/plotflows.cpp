// Flow bars of the network plot: filled quadrilaterals beside the links, as wide as the flow
// scaled to the network's extent; one patch per layer and pass, one face per link.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "plotting/plot_net.h"
#include "runtime/format.h"
#include "runtime/registry.h"

namespace pelmora {

namespace {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

// The colour matrix is column-major, so the three components of row r lie n apart: with 4 rows,
// row 1 is read from elements 1, 5 and 9. r must be below the row count.
Value colourRow(const Value& colours, std::size_t r) {
  const std::size_t n = colours.rows();
  return Value::row({colours.numAt0(r), colours.numAt0(n + r), colours.numAt0(2 * n + r)});
}

// Makes the DeleteFcn each patch carries, with the submenu as its extra argument. Several patches
// share one submenu, so the handle is tested first: once one patch has taken the submenu away, the
// next ones find nothing to delete.
Value deleteRef(Handle submenu) {
  return Value::cellRow({gfx::callback("deleteobj",
                                       [](const Value&, const Value&, const Value& h) {
                                         if (h.numel() == 1 && gfx::ishandle(h.scalarValue()))
                                           gfx::deleteObject(h.scalarValue());
                                       }),
                         Value(submenu)});
}

// Holds references, so the vectors must outlive it; in plotflows they are locals of the same call.
// X and Y keep a link's from and to ends in one column, whereas a column of N is the x and y part
// of its normal.
struct Geometry {
  const std::vector<double>& X;  // 2 by m
  const std::vector<double>& Y;
  const std::vector<double>& N;
  double fact;
};

// One patch for the links `rows` (0-based) with their flows.
void onelayer(const std::vector<std::size_t>& rows, const std::vector<double>& f,
              const Value& colour, const Geometry& g, Handle submenu, const std::string& tag) {
  const std::size_t n = rows.size();
  std::vector<double> X(2 * n), Y(2 * n), N(2 * n);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t r = 0; r < 2; ++r) {
      X[2 * j + r] = g.X[2 * rows[j] + r];
      Y[2 * j + r] = g.Y[2 * rows[j] + r];
      // The scale goes into the normals here, so getpatchcoord can multiply by the plain flow.
      N[2 * j + r] = g.fact * g.N[2 * rows[j] + r];
    }
  std::vector<double> Xc, Yc;
  getpatchcoord(f, N, X, Y, Xc, Yc);
  std::vector<double> z(5 * n);
  // The five corners of a face get the unscaled flow, so the patch's "zdata" holds real values and
  // not bar widths.
  for (std::size_t j = 0; j < n; ++j) std::fill_n(z.begin() + 5 * j, 5, f[j]);
  const Handle p =
      gfx::patch({Value("XData"), Value::matrix(5, n, Xc), Value("YData"), Value::matrix(5, n, Yc),
                  Value("FaceColor"), colour, Value("Tag"), Value(tag), Value("DeleteFcn"),
                  deleteRef(submenu), Value("ButtonDownFcn"),
                  Value::cellRow({Value("patchvalue"), Value("%.2f"), Value("point")})});
  gfx::setappdata(p, "zdata", Value::matrix(5, n, z));
}

}  // namespace

// A link from (0,0) to (10,0) with normal (0,0.5) and flow 2 gives the corners (0,1), (0,0),
// (10,0), (10,1), (0,1). A negative flow changes the sign of the shift and puts the bar on the
// other side.
void getpatchcoord(const std::vector<double>& flws, const std::vector<double>& normals,
                   const std::vector<double>& X, const std::vector<double>& Y,
                   std::vector<double>& Xc, std::vector<double>& Yc) {
  const std::size_t n = flws.size();
  Xc.resize(5 * n);
  Yc.resize(5 * n);
  for (std::size_t j = 0; j < n; ++j) {
    const double sx = flws[j] * normals[2 * j], sy = flws[j] * normals[2 * j + 1];
    const double x1 = X[2 * j], x2 = X[2 * j + 1], y1 = Y[2 * j], y2 = Y[2 * j + 1];
    double* xc = &Xc[5 * j];
    double* yc = &Yc[5 * j];
    xc[0] = x1 + sx, yc[0] = y1 + sy;
    xc[1] = x1, yc[1] = y1;
    xc[2] = x2, yc[2] = y2;
    xc[3] = x2 + sx, yc[3] = y2 + sy;
    xc[4] = xc[0], yc[4] = yc[0];
  }
}

void plotflows(const std::vector<double>& flws, std::size_t c, const Value& flwcolor,
               const Value& u) {
  const std::size_t m = c > 0 ? flws.size() / c : 0;
  // The scale: the largest value, NaN left out; when no value is positive the largest
  // magnitude, so that negative flows still get bars on their own side.
  double largest = -INFINITY, magnitude = 0;
  // A working copy: NaN becomes 0 in it, and the stacking loop below uses it up by zeroing what it
  // has drawn.
  std::vector<double> f(flws);
  for (double& v : f) {
    if (std::isnan(v)) {
      v = 0;
      continue;
    }
    largest = std::max(largest, v);
    magnitude = std::max(magnitude, std::fabs(v));
  }
  // Flows -4 and -2 have no positive value, so the scale is 4. Flows that are all zero or NaN
  // leave it at 0, which ends the function after the menu is built.
  const double reduce = largest > 0 ? largest : magnitude;

  const Handle fig = gfx::gcf();
  Handle menu = 0;
  for (Handle h : gfx::findByTag("PLOTMENU", fig, true))
    if (gfx::typeOf(h) == gfx::Type::UIMenu) menu = h;
  const Handle submenu =
      gfx::uimenu({Value("Parent"), Value(menu ? menu : fig), Value("Label"), Value("Loop Flows")});
  for (std::size_t k = 1; k <= c; ++k)
    gfx::uimenu({Value("Parent"), Value(submenu), Value("Label"),
                 Value("Loop Flows Layer " + std::to_string(k)), Value("UserData"),
                 Value(double(k)), Value("Checked"), Value("on"), Value("Tag"), Value("BARLAYER"),
                 Value("Callback"), Value("redisplay")});
  // The test comes after the menu items, so a network without flow still has its layer switches;
  // it also keeps the division by reduce below from dividing by zero.
  if (!(reduce > 0) || m == 0) return;

  const std::vector<double> X = u.field("Xcoord").toDoubles();
  const std::vector<double> Y = u.field("Ycoord").toDoubles();
  const std::vector<double> N = u.field("normals").toDoubles();
  // With MAXPATCHFACT 0.1, maxdist 500 and a largest flow of 25 the factor is 2, so that flow is
  // shifted by 50 times its normal.
  const double fact =
      u.field("MAXPATCHFACT").scalarValue() * u.field("maxdist").scalarValue() / reduce;
  const Geometry g{X, Y, N, fact};
  const std::size_t ncol = flwcolor.rows();

  if (c == 1) {
    std::vector<std::size_t> rows;
    std::vector<double> vals;
    for (std::size_t k = 0; k < m; ++k)
      if (f[k] != 0) {
        rows.push_back(k);
        vals.push_back(f[k]);
      }
    if (rows.empty()) return;
    // A patch takes a single face colour, so colours per link need a patch per link. They share
    // one tag and so still count as one layer.
    if (ncol == m) {
      for (std::size_t j = 0; j < rows.size(); ++j)
        onelayer({rows[j]}, {vals[j]}, colourRow(flwcolor, rows[j]), g, submenu, "BARLAYER1");
    } else {
      onelayer(rows, vals, colourRow(flwcolor, 0), g, submenu, "BARLAYER1");
    }
    return;
  }

  // Stacked: each pass draws every link's largest remaining value(s), narrower bars over the
  // wider ones of earlier passes.
  std::vector<double> rowMax(m);
  // Starting from 0 makes the loop end once no positive value is left.
  auto remainingMax = [&] {
    double best = 0;
    for (double v : f) best = std::max(best, v);
    return best;
  };
  // For a link with flows 3, 5, 2 the first pass draws 5 at layer 2 and the second draws 3 and
  // then 2, so the narrow bars end up on top. Each pass zeroes at least the largest value left, so
  // the loop ends.
  while (remainingMax() > 0) {
    for (std::size_t k = 0; k < c; ++k) {
      // The maxima are taken again for each layer because the layer before may have zeroed some.
      // That also lets equal flows be drawn one after the other in the same pass.
      for (std::size_t r = 0; r < m; ++r) {
        double best = -INFINITY;
        for (std::size_t q = 0; q < c; ++q) best = std::max(best, f[q * m + r]);
        rowMax[r] = best;
      }
      std::vector<std::size_t> rows;
      std::vector<double> vals;
      for (std::size_t r = 0; r < m; ++r) {
        const double v = f[k * m + r];
        if (v > 0 && v == rowMax[r]) {
          rows.push_back(r);
          vals.push_back(v);
        }
      }
      if (rows.empty()) continue;
      // Colours repeat when there are fewer rows than layers: with 3 rows, layer 4 takes row 0
      // again.
      onelayer(rows, vals, colourRow(flwcolor, ncol ? k % ncol : 0), g, submenu,
               "BARLAYER" + std::to_string(k + 1));
      for (std::size_t r : rows) f[k * m + r] = 0;
    }
  }
}

}  // namespace pelmora
