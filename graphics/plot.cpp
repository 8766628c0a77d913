/*
 * Turns command-style argument lists into labels, lines and bars inside axes, and sorts data into
 * histogram bins. The label functions and plot first settle which axes they work on, falling back
 * to the current ones when none are named. plot then splits its arguments into groups of x, y and
 * style, clears the axes as NextPlot demands, and creates one line object per column of y. The
 * line style parser doubles as the test for whether a text is a style at all. Binning and drawing
 * of histograms share no state: the caller carries the centres and counts from histCounts to
 * histBars.
 */
#include "graphics/plot.h"

#include <algorithm>
#include <cmath>

#include "graphics/model_state.h"

namespace gfx {

using namespace detail;

namespace {

// Anything in first place that is neither text nor a cell is read as the axes handle, so a numeric
// label needs the axes before it. The label object exists already as a property of the axes; its
// text and the remaining pairs are set on it.
Handle label(const char* which, const ValueList& args) {
  std::size_t i = 0;
  Handle ax = 0;
  if (!args.empty() && !args[0].isChar() && !args[0].isCell()) {
    ax = args[0].scalarValue();
    i = 1;
  }
  if (ax == 0) ax = gca();
  if (i >= args.size()) throw rt::Error("Not enough input arguments.");
  const Handle t = get(ax, which).scalarValue();
  set(t, "String", args[i]);
  set(t, ValueList(args.begin() + i + 1, args.end()));
  return t;
}

bool isNumber(const Value& v) {
  return v.isDenseNumberLike() && !v.isChar();
}

}  // namespace

Handle title(const ValueList& a) {
  return label("Title", a);
}
Handle xlabel(const ValueList& a) {
  return label("XLabel", a);
}
Handle ylabel(const ValueList& a) {
  return label("YLabel", a);
}

// Runs the whole parser and discards the result, so the test and the parse cannot disagree about
// what a style is.
bool isLineSpec(const std::string& s) {
  try {
    parseLineSpec(s);
    return true;
  } catch (const rt::Error&) {
    return false;
  }
}

LineSpec parseLineSpec(const std::string& s) {
  LineSpec r;
  static const std::string colors = "bgrcmykw";
  static const std::string markers = ".ox+*sdv^<>ph";
  // Reads left to right: "r--o" gives red, then takes "--" as one style and skips its second dash,
  // then marker "o". A dot right after a dash belongs to the dash, so "-." is a line style while
  // ".-" is a point marker with a solid line.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '-') {
      if (i + 1 < s.size() && (s[i + 1] == '-' || s[i + 1] == '.')) {
        r.lineStyle = s.substr(i, 2);
        ++i;
      } else {
        r.lineStyle = "-";
      }
    } else if (c == ':') {
      // Only the first colour letter counts as a colour. A second one fails this test, is no
      // marker either, and raises, as in "rb".
      r.lineStyle = ":";
    } else if (colors.find(c) != std::string::npos && r.color.isEmpty()) {
      static const double rgb[8][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 1},
                                       {1, 0, 1}, {1, 1, 0}, {0, 0, 0}, {1, 1, 1}};
      const auto k = colors.find(c);
      r.color = Value::row({rgb[k][0], rgb[k][1], rgb[k][2]});
    } else if (markers.find(c) != std::string::npos) {
      r.marker = std::string(1, c);
    } else {
      throw rt::Error("Error in color/linetype argument");
    }
  }
  // A marker without a line style means unconnected points; "o" therefore yields "none", while "r"
  // leaves the style empty and plot does not pass one.
  if (!r.marker.empty() && r.lineStyle.empty()) r.lineStyle = "none";
  return r;
}

std::vector<Handle> plot(const ValueList& args) {
  std::size_t i = 0;
  Handle ax = 0;
  // A leading number is taken as axes only when more arguments follow and it is a live axes
  // handle. A lone scalar is thus plotted as data even if it equals a handle.
  if (args.size() >= 2 && isNumber(args[0]) && args[0].numel() == 1 &&
      ishandle(args[0].numAt0(0)) && typeOf(args[0].numAt0(0)) == Type::Axes) {
    ax = args[0].numAt0(0);
    i = 1;
  }
  if (ax == 0) ax = gca();
  struct Group {
    Value x, y;
    LineSpec style;
  };
  std::vector<Group> groups;
  while (i < args.size() && isNumber(args[i])) {
    Group g;
    if (i + 1 < args.size() && isNumber(args[i + 1])) {
      g.x = args[i];
      g.y = args[i + 1];
      i += 2;
    } else {
      g.y = args[i];
      ++i;
    }
    // A text longer than two characters that also matches a line property and has an argument
    // after it starts the property pairs instead of being a style.
    if (i < args.size() && args[i].isChar() && isLineSpec(args[i].toString()) &&
        !(i + 1 < args.size() && typeTable(Type::Line).tryFind(args[i].toString()) >= 0 &&
          args[i].toString().size() > 2)) {
      g.style = parseLineSpec(args[i].toString());
      ++i;
    }
    groups.push_back(std::move(g));
  }
  const ValueList pairs(args.begin() + i, args.end());
  Object& a = *object(ax);
  // "add" keeps what is there. Other values delete the visible children, and only "replace" also
  // hands limits and ticks back to automatic.
  if (rawText(a, "NextPlot") != "add") {
    for (Handle k : children(ax)) deleteObject(k);
    if (rawText(a, "NextPlot") == "replace") {
      for (const char* m : {"XLimMode", "YLimMode", "XTickMode", "YTickMode"})
        set(ax, m, Value("auto"));
    }
  }
  const Value order = get(ax, "ColorOrder");
  std::size_t colorIndex = 0;
  std::vector<Handle> out;
  for (const Group& g : groups) {
    Value y = g.y;
    // A vector becomes one column whatever its direction, so it gives one line rather than one
    // line per element.
    if (y.isVector()) y.reshape(rt::Dims(y.numel(), 1));
    const std::size_t n = y.rows(), cols = y.cols();
    Value x = g.x;
    if (x.isEmpty()) {
      x = Value::zeros(n, 1);
      for (std::size_t r = 0; r < n; ++r) x.setNumAt0(r, double(r + 1));
    }
    if (x.isVector()) x.reshape(rt::Dims(x.numel(), 1));
    if (x.rows() != n) throw rt::Error("Vectors must be the same lengths.");
    for (std::size_t c = 0; c < cols; ++c) {
      Value xs = Value::zeros(1, n), ys = Value::zeros(1, n);
      // Columns of x and y are paired when their numbers match; otherwise the first column of x
      // serves all columns of y.
      const std::size_t xc = x.cols() == cols ? c : 0;
      for (std::size_t r = 0; r < n; ++r) {
        xs.setNumAt0(r, x.numAt0(xc * n + r));
        ys.setNumAt0(r, y.numAt0(c * n + r));
      }
      Value color = g.style.color;
      if (color.isEmpty()) {
        // The index runs on across groups and advances only for lines without a colour of their
        // own. It wraps at the end of ColorOrder, whose red, green and blue values lie one column
        // apart in storage.
        const std::size_t k = colorIndex++ % order.rows();
        color = Value::row(
            {order.numAt0(k), order.numAt0(order.rows() + k), order.numAt0(2 * order.rows() + k)});
      }
      ValueList props = {Value("Parent"), Value(ax), Value("XData"), xs,
                         Value("YData"),  ys,        Value("Color"), color};
      if (!g.style.lineStyle.empty()) {
        props.push_back(Value("LineStyle"));
        props.push_back(Value(g.style.lineStyle));
      }
      if (!g.style.marker.empty()) {
        props.push_back(Value("Marker"));
        props.push_back(Value(g.style.marker));
      }
      props.insert(props.end(), pairs.begin(), pairs.end());
      out.push_back(line(props));
    }
  }
  return out;
}

void histCounts(const Value& y, const Value& bins, std::vector<double>& counts,
                std::vector<double>& centers) {
  std::vector<double> data;
  for (double v : y.toDoubles())
    if (!std::isnan(v)) data.push_back(v);
  centers.clear();
  if (bins.numel() <= 1) {
    const int nb = bins.isEmpty() ? 10 : int(bins.scalarValue());
    double lo = 0, hi = 0;
    if (!data.empty()) {
      lo = *std::min_element(data.begin(), data.end());
      hi = *std::max_element(data.begin(), data.end());
    }
    // Equal or missing data would give bins of zero width. Widening by half the bin count on both
    // sides makes them one unit wide: the value 3 with 10 bins spans -2 to 8.
    if (lo == hi) {
      lo -= nb / 2.0;
      hi += nb / 2.0;
    }
    const double w = (hi - lo) / nb;
    for (int k = 0; k < nb; ++k) centers.push_back(lo + w * (k + 0.5));
  } else {
    // Given centres must ascend, because the search below stops at the first edge above the value.
    centers = bins.toDoubles();
  }
  counts.assign(centers.size(), 0);
  for (double v : data) {
    // Nearest centre; edges halfway between neighbouring centres, ties to the upper bin.
    std::size_t k = 0;
    while (k + 1 < centers.size() && v >= (centers[k] + centers[k + 1]) / 2) ++k;
    counts[k] += 1;
  }
}

Handle histBars(Handle ax, const std::vector<double>& centers, const std::vector<double>& counts) {
  const std::size_t n = centers.size();
  Value xd = Value::zeros(4, n), yd = Value::zeros(4, n);
  for (std::size_t k = 0; k < n; ++k) {
    // Inner edges lie halfway between centres, and an outer bar mirrors its inner half. Centres 1,
    // 2, 4 give the edges 0.5, 1.5, 3, 5; a single centre gets a bar of width 1.
    const double left =
        k == 0 ? (n > 1 ? centers[0] - (centers[1] - centers[0]) / 2 : centers[0] - 0.5)
               : (centers[k - 1] + centers[k]) / 2;
    const double right =
        k + 1 == n ? (n > 1 ? centers[k] + (centers[k] - centers[k - 1]) / 2 : centers[k] + 0.5)
                   : (centers[k] + centers[k + 1]) / 2;
    const double xs[4] = {left, left, right, right}, ys[4] = {0, counts[k], counts[k], 0};
    for (int r = 0; r < 4; ++r) {
      xd.setNumAt0(k * 4 + r, xs[r]);
      yd.setNumAt0(k * 4 + r, ys[r]);
    }
  }
  if (rawText(*object(ax), "NextPlot") != "add")
    for (Handle k : children(ax)) deleteObject(k);
  return patch({Value("Parent"), Value(ax), Value("XData"), xd, Value("YData"), yd,
                Value("FaceColor"), Value::row({0, 0, 0.5625}), Value("EdgeColor"), Value("w")});
}

}  // namespace gfx
