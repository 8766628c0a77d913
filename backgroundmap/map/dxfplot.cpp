/*
 * Draws one map display, chosen by the visible area of an axes, as patch and line objects, and
 * separately a fixed outline read from a data file. dxfplot clears earlier objects, orders the
 * displays and then the layers through stableOrder, and hands each layer with its level to
 * plotpatches. There visibleColumns picks the polylines in view and columns copies them into plot
 * data. No map state is kept between calls: the tags toppatch and topline are the link to what was
 * drawn before, so drawing and deleting must use the same tags.
 */
#include "backgroundmap/map/dxfplot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <string>

#include "backgroundmap/map/topdata.h"
#include "vokutils/files.h"

namespace pelmora {

using rt::Value;

namespace {

// Indices 0..n-1 ordered by key, equal keys in their original order.
std::vector<std::size_t> stableOrder(const std::vector<double>& key) {
  std::vector<std::size_t> idx(key.size());
  std::iota(idx.begin(), idx.end(), std::size_t{0});
  // The keys must hold no NaN, since a NaN would break the ordering the sort relies on; number()
  // refuses it before either key list gets here. Keys {5, 2, 5} give the indices 1, 0, 2.
  std::stable_sort(idx.begin(), idx.end(),
                   [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
  return idx;
}

// The columns j of a group whose bounding box reaches into the view.
std::vector<std::size_t> visibleColumns(const GroupView& g, const double xlim[2],
                                        const double ylim[2]) {
  const std::span<const std::int32_t> a = g.minx(), b = g.maxx(), c = g.miny(), d = g.maxy();
  std::vector<std::size_t> cols;
  // The tests are strict, so a box that only touches the view is left out: with x limits 0 and 10,
  // a box from 10 to 12 fails 10 < 10. A box may pass although none of its points lies in the
  // view.
  for (std::size_t j = 0; j < g.polylines(); ++j)
    if (c[j] < ylim[1] && d[j] > ylim[0] && a[j] < xlim[1] && b[j] > xlim[0]) cols.push_back(j);
  return cols;
}

// The chosen columns of xdata (or ydata) as doubles; `gap` adds a NaN row under every column.
Value columns(const GroupView& g, bool ofX, const std::vector<std::size_t>& cols, bool gap) {
  const std::size_t L = g.points();
  const std::size_t R = L + (gap ? 1 : 0);
  // With gaps all polylines follow one another in a single row; without, each polyline is a matrix
  // column, which a patch takes as one face. Two polylines of three points give 1x8 with NaN at
  // positions 4 and 8, or 3x2. Storage runs column by column, so one offset k * R serves both
  // shapes.
  Value out = gap ? Value::zeros(1, R * cols.size()) : Value::zeros(L, cols.size());
  double* o = out.mutableData<double>();
  for (std::size_t k = 0; k < cols.size(); ++k) {
    const std::span<const std::int32_t> s = ofX ? g.x(cols[k]) : g.y(cols[k]);
    double* t = o + k * R;
    std::copy(s.begin(), s.end(), t);
    if (gap) t[L] = std::numeric_limits<double>::quiet_NaN();
  }
  return out;
}

// A number of the configuration that the drawing needs (an area, a level, the base level).
double number(const Value& v, const char* what) {
  // Infinity passes: an area of Inf makes a display that qualifies for a view of any finite size.
  // NaN is refused because it can be neither sorted nor compared.
  if (!v.isDenseNumberLike() || v.isChar() || v.numel() != 1 || std::isnan(v.numAt0(0)))
    throw rt::Error(std::string("The background map's ") + what + " is not a number");
  return v.numAt0(0);
}

// A level per vertex, in the dimensions of the x data, so that ZData matches XData and YData.
Value filled(const rt::Dims& d, double z) {
  Value v = Value::zeros(rt::ClassId::Double, d);
  std::fill_n(v.mutableData<double>(), v.numel(), z);
  return v;
}

// The static empty value stands in for a group kind that is absent, so that a reference can be
// returned in either case.
const Value& groupsOf(const Value& dxfdata, const char* name) {
  static const Value none;
  return dxfdata.isField(name) ? dxfdata.field(name) : none;
}

// Raises unless both are numeric vectors of one length. Two empty variables pass; text and
// logicals do not.
void checkPair(const Value& x, const Value& y, const std::string& xn, const std::string& yn) {
  const auto numeric = [](const Value& v) {
    return v.isDenseNumberLike() && !v.isChar() && !v.isLogical() && v.ndims() == 2 &&
           (v.isEmpty() || v.isVector());
  };
  if (!numeric(x) || !numeric(y))
    throw rt::Error("Variables " + xn + " and " + yn +
                    " of kuststrook.kst are not numeric vectors");
  if (x.numel() != y.numel())
    throw rt::Error("Variables " + xn + " and " + yn + " of kuststrook.kst differ in length");
}

// The parts one after another in one column, a NaN for each missing part (a break in the line).
Value stackedColumn(const std::vector<const Value*>& parts) {
  // A null part counts as one row for its NaN: parts of 3 and 2 values with a null between them
  // take 6 rows, the NaN in row 4.
  std::size_t n = 0;
  for (const Value* p : parts) n += p ? p->numel() : 1;
  Value out = Value::zeros(n, 1);
  double* o = out.mutableData<double>();
  for (const Value* p : parts) {
    if (!p) {
      *o++ = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    for (std::size_t i = 0; i < p->numel(); ++i) *o++ = p->numAt0(i);
  }
  return out;
}

}  // namespace

// The strict test of visibleColumns along one axis, for bounds held in plain values. A NaN bound
// compares false and so gives no overlap.
std::vector<bool> overlap(const Value& mn, const Value& mx, const double lim[2]) {
  const auto numeric = [](const Value& v) { return v.isDenseNumberLike() && !v.isChar(); };
  if (!numeric(mn) || !numeric(mx) || mn.numel() != mx.numel())
    throw rt::Error("The bounds of a background-map group are not two numeric rows of one length");
  std::vector<bool> out(mn.numel());
  for (std::size_t j = 0; j < out.size(); ++j)
    out[j] = mn.numAt0(j) < lim[1] && mx.numAt0(j) > lim[0];
  return out;
}

// Creates at most one graphics object per group, however many polylines it holds, and none for a
// group wholly out of view. The style is checked only once there is geometry, so a layer without
// geometry may lack one.
void plotpatches(const Value& layer, gfx::Handle hax, const double xlim[2], const double ylim[2],
                 double z) {
  const Value& dxfdata = layer.field("dxfdata");
  if (!dxfdata.isStruct() || dxfdata.isEmpty()) return;  // a layer without geometry
  const Value& p = layer.field("props");
  if (!p.isStruct() || p.numel() != 1) throw rt::Error("A background-map layer has no style");
  const GroupArrayView patches(groupsOf(dxfdata, "multipatch"));
  for (std::size_t k = 0; k < patches.size(); ++k) {
    const GroupView g = patches.at(k);
    const std::vector<std::size_t> cols = visibleColumns(g, xlim, ylim);
    if (cols.empty()) continue;
    const Value xd = columns(g, true, cols, false);
    const Value yd = columns(g, false, cols, false);
    const Value zd = filled(xd.dims(), z);
    gfx::patch({Value("FaceColor"),
                p.field("FaceColor"),
                Value("LineStyle"),
                p.field("LineStyle"),
                Value("EdgeColor"),
                p.field("EdgeColor"),
                Value("LineWidth"),
                p.field("LineWidth"),
                Value("Marker"),
                p.field("Marker"),
                Value("MarkerSize"),
                p.field("MarkerSize"),
                Value("MarkerEdgeColor"),
                p.field("MarkerEdgeColor"),
                Value("Tag"),
                Value("toppatch"),
                Value("HitTest"),
                Value("off"),
                Value("Parent"),
                Value(hax),
                Value("XData"),
                xd,
                Value("YData"),
                yd,
                Value("ZData"),
                zd});
  }
  const GroupArrayView lines(groupsOf(dxfdata, "multiline"));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const GroupView g = lines.at(k);
    const std::vector<std::size_t> cols = visibleColumns(g, xlim, ylim);
    if (cols.empty()) continue;
    const Value xd = columns(g, true, cols, true);
    const Value yd = columns(g, false, cols, true);
    // Layers lie 0.001 apart in dxfplot, so the extra 0.3 puts the lines of every layer above the
    // polygons of all layers, up to 300 of them. Layer 1's lines are at base + 0.301, layer 2's
    // polygons at base + 0.002.
    const Value zd = filled(xd.dims(), z + 0.3);
    // The style record is shared with the patches: its EdgeColor becomes the line's Color and its
    // FaceColor is not used.
    gfx::line({Value("LineStyle"),
               p.field("LineStyle"),
               Value("Color"),
               p.field("EdgeColor"),
               Value("LineWidth"),
               p.field("LineWidth"),
               Value("Marker"),
               p.field("Marker"),
               Value("MarkerSize"),
               p.field("MarkerSize"),
               Value("MarkerEdgeColor"),
               p.field("MarkerEdgeColor"),
               Value("Tag"),
               Value("topline"),
               Value("HitTest"),
               Value("off"),
               Value("Parent"),
               Value(hax),
               Value("XData"),
               xd,
               Value("YData"),
               yd,
               Value("ZData"),
               zd});
  }
}

void dxfplot(gfx::Handle hax, const Value& topdata) {
  // Deleting comes before any check, so an empty configuration, or a view for which no display
  // fits, leaves the axes without a map.
  for (const char* tag : {"toppatch", "topline"})
    gfx::deleteObjects(gfx::handlesValue(gfx::findByTag(tag, hax, true)));
  if (topdata.isEmpty()) return;
  if (!topdata.isStruct()) throw rt::Error("The background map is not a configuration");
  const double base = topdata.isField("rank") ? number(topdata.field("rank"), "rank") : -1000.0;
  if (!topdata.isField("display")) return;
  const Value& displays = topdata.field("display");
  if (!displays.isStruct() || displays.isEmpty()) return;
  // Every display's area is checked, not just the chosen one's, so a single bad area raises before
  // anything is drawn.
  std::vector<double> areas;
  for (std::size_t k = 1; k <= displays.numel(); ++k)
    areas.push_back(number(displays.field("area", k), "area"));
  const Value xl = gfx::get(hax, "XLim"), yl = gfx::get(hax, "YLim");
  const double xlim[2] = {xl.numAt0(0), xl.numAt0(1)};
  const double ylim[2] = {yl.numAt0(0), yl.numAt0(1)};
  // A view of 20000 by 10000 metres gives 200.
  const double visible = (xlim[1] - xlim[0]) * (ylim[1] - ylim[0]) / 1e6;
  const std::vector<std::size_t> order = stableOrder(areas);
  // The order is ascending, so the first hit is the smallest area that exceeds the view. With
  // areas {500, 50, 300} and 200 visible, the order is 1, 2, 0 and index 2 is chosen.
  const auto chosen =
      std::find_if(order.begin(), order.end(), [&](std::size_t k) { return areas[k] > visible; });
  if (chosen == order.end()) return;
  const Value& layers = displays.field("layer", *chosen + 1);
  if (!layers.isStruct() || layers.isEmpty()) return;
  std::vector<double> levels;
  for (std::size_t k = 1; k <= layers.numel(); ++k)
    levels.push_back(number(layers.field("z", k), "layer level"));
  const std::vector<std::size_t> lorder = stableOrder(levels);
  // The level follows the position in the sorted order, not the value of z: layers with z 5 and 90
  // are drawn at base + 0.001 and base + 0.002.
  for (std::size_t k = 0; k < lorder.size(); ++k)
    plotpatches(layers.structElement0(lorder[k]), hax, xlim, ylim, base + double(k + 1) / 1000.0);
}

void dxfplot(const Value&, const Value&, gfx::Handle hax, const Value& topdata) {
  dxfplot(hax, topdata);
}

void plot_kaart(gfx::Handle hax) {
  const std::vector<std::string> names = {"x_lin",  "y_lin",  "xijselm", "yijselm",
                                          "xgrens", "ygrens", "xrivier", "yrivier"};
  // The values come in the order of the names, x and y alternating; the indices used below depend
  // on that order.
  const rt::ValueList v = load_cmp("kuststrook.kst", names, names.size());
  for (std::size_t i = 0; i < names.size(); i += 2)
    checkPair(v[i], v[i + 1], names[i], names[i + 1]);
  const auto draw = [&](const Value& x, const Value& y, const Value& colour) {
    gfx::line({Value("XData"), x, Value("YData"), y, Value("Color"), colour, Value("LineWidth"),
               Value(1), Value("Parent"), Value(hax), Value("Tag"), Value("Kustlijn")});
  };
  // The null part puts a NaN at the same row of x and y, so two separate outlines share one line
  // object without a stroke joining them.
  draw(stackedColumn({&v[0], nullptr, &v[2]}), stackedColumn({&v[1], nullptr, &v[3]}),
       Value::row({0, 0, 1}));
  draw(stackedColumn({&v[4]}), stackedColumn({&v[5]}), Value::row({0.5, 0.5, 0.5}));
  draw(stackedColumn({&v[6]}), stackedColumn({&v[7]}), Value::row({0, 0, 1}));
}

}  // namespace pelmora
