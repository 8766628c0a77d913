/*
 * Turns the first valid row of a link selection into seventeen texts and a plot, working from the
 * workspace in the refresh context. showLinkProperties finds the text controls through the
 * window's "uihandles" and the plot by its tag, reads the row through a TableView, and derives
 * load ratio, travel time and speed when the network holds a volume for that row. Missing numbers
 * travel as NaN up to the text helpers, which show them as "-". define_linkprops must have built
 * the controls beforehand, since its field order is the index used here.
 */
#include "mainwindow/panels/linkprops.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/object.h"
#include "network/netconst.h"
#include "network/table_view.h"
#include "network/ttcompute.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace pelmora {

using rt::Value;
using rt::ValueList;

namespace {

// Must equal the number of value controls that define_linkprops stores in "uihandles".
constexpr std::size_t kFields = 17;
// Added to the capacity before dividing, so that zero volume on zero capacity gives a ratio of 0
// instead of NaN.
constexpr double kEps = 2.220446049250313e-16;

// A static object, because setField takes its default colour by reference.
const Value& black() {
  static const Value c = Value::row({0, 0, 0});
  return c;
}

// The value texts of the panel, in the order of the fields; empty when the window has none.
std::vector<gfx::Handle> fieldHandles(gfx::Handle win) {
  std::vector<gfx::Handle> out;
  const Value h = gfx::getappdata(win, "uihandles");
  if (h.isEmpty() || !h.isDenseNumberLike()) return out;
  for (double d : h.toDoubles()) out.push_back(static_cast<gfx::Handle>(d));
  return out;
}

// The colour is written with each text, so the red or green of a previous link's load ratio does
// not linger on a field that now shows "-". An index beyond the handles, or a deleted control, is
// skipped.
void setField(const std::vector<gfx::Handle>& fields, std::size_t k, const std::string& text,
              const Value& colour = black()) {
  if (k >= fields.size() || !gfx::ishandle(fields[k])) return;
  gfx::set(fields[k], "String", Value(text));
  gfx::set(fields[k], "ForegroundColor", colour);
}

std::string integerText(double x) {
  return rt::format("%d", x);
}

// The whole-number test comes before the cast to an index: 3 gives names[2], "Acces", while 2.5 is
// printed as a number.
std::string directionText(double kind) {
  static const char* const names[] = {"Forward", "Backlink", "Acces", "Egress"};
  if (kind >= 1 && kind <= 4 && kind == std::floor(kind))
    return names[static_cast<std::size_t>(kind) - 1];
  // A kind outside the four is shown as the number it is.
  return rt::num2str(kind);
}

// The travel time (tt with penalty, tt) of one link at volume v; NaN when it has none.
std::pair<double, double> linkTime(const Value& lnkrow, const Value& speedflow, double v) {
  try {
    // The function receives a one-row link table, so the two results it returns belong to this
    // link alone.
    const Value speeddat = Value::record({{"C", tolvaconstantes()},
                                          {"lnks", lnkrow},
                                          {"speedflow", speedflow},
                                          {"Speedfactvec", Value::empty()},
                                          {"Delayvec", Value::empty()}});
    const ValueList tt = pelvo_ttfun(Value(v), speeddat);
    return {tt.at(0).scalarValue(), tt.at(1).scalarValue()};
  } catch (const rt::Error&) {
    // A runtime error in the travel-time function costs just the time and speed texts; the rest of
    // the panel is still filled.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
}

// Tests for NaN alone, so an infinite value goes on to num2str.
std::string numberText(double x) {
  return std::isnan(x) ? std::string("-") : rt::num2str(x);
}

void deleteTagged(gfx::Handle win, const char* tag) {
  for (gfx::Handle h : gfx::findByTag(tag, win, true))
    if (gfx::ishandle(h)) gfx::deleteObject(h);
}

// The type is checked as well as the tag, because the result is used as a line's parent and has
// axis limits set on it. Returns 0 when no such axes exist.
gfx::Handle speedflowAxes(gfx::Handle win) {
  for (gfx::Handle h : gfx::findByTag("speedflow", win, true))
    if (gfx::typeOf(h) == gfx::Type::Axes) return h;
  return 0;
}

// The shared tag lets the next refresh find and delete these lines while the axes, title and
// labels stay.
void plotLine(gfx::Handle hax, const Value& x, const Value& y, ValueList more) {
  ValueList args{Value("Parent"), Value(hax), Value("XData"), x,
                 Value("YData"),  y,          Value("Tag"),   Value("spdflwlines")};
  args.insert(args.end(), more.begin(), more.end());
  gfx::line(args);
}

}  // namespace

// Type 4 is its own and gives names[3], "on/off ramp"; 3, 2.5, 12 and NaN fail the test and take
// index 2, "other".
std::string roadTypeName(double t) {
  static const char* const names[] = {"ASW120", "ASW100", "other",   "on/off ramp", "red",
                                      "yellow", "white",  "foreign", "boorlink"};
  const bool own = t == 1 || t == 2 || (t >= 4 && t <= 9 && t == std::floor(t));
  return names[own ? static_cast<std::size_t>(t) - 1 : 2];
}

// Exact match on the type, so 3, fractions and NaN run through the table unmatched and end as
// "Other".
std::string roadCategory(double t) {
  static const char* const categories[] = {"Motorway", "Main road", "Secondary road", "Other"};
  const struct {
    double type;
    std::size_t category;
  } table[] = {{1, 0}, {2, 0}, {4, 0}, {5, 1}, {6, 2}, {7, 2}, {8, 3}, {9, 3}};
  for (const auto& e : table)
    if (e.type == t) return categories[e.category];
  return categories[3];
}

void showLinkProperties(RefreshContext& c, const std::vector<double>& sel) {
  const std::vector<gfx::Handle> fields = fieldHandles(c.HWIN);
  const gfx::Handle hax = speedflowAxes(c.HWIN);
  const Value nw = getcontent(c.udnew, "network");
  const Value lnks = getcontent(nw, "lnks");
  const std::size_t m = lnks.isEmpty() ? 0 : lnks.rows();
  std::size_t r = 0;  // 1-based row of the link shown, 0 for none
  // The first usable row wins. With five links and a selection of 0, 7, 3, the 0 and the 7 fall
  // outside the table and row 3 is shown.
  for (double s : sel)
    if (s >= 1 && s <= static_cast<double>(m) && s == std::floor(s)) {
      r = static_cast<std::size_t>(s);
      break;
    }
  // Returning here also avoids the row lookups below, which subtract 1 from r.
  if (r == 0) {
    for (std::size_t k = 0; k < kFields; ++k) setField(fields, k, "-");
    return;
  }
  const TableView links(lnks, kLinkTable);
  const std::size_t ncols = links.cols();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The link's value in column j, NaN when the table is narrower.
  auto value = [&](std::size_t j) { return links.has(j) ? links.col(j)[r - 1] : nan; };
  // NaN must be caught before the %d formatting, which is meant for numbers.
  auto intText = [](double x) { return std::isnan(x) ? std::string("-") : integerText(x); };

  // Fields 1 to 11: the link's attributes.
  setField(fields, 0, intText(value(LNKID)));
  setField(fields, 1, intText(value(LNKFROM)));
  setField(fields, 2, intText(value(LNKTO)));
  setField(fields, 3, numberText(value(LNKLEN)));
  setField(fields, 4, intText(value(LNKTYPE)));
  setField(fields, 5, numberText(value(LNKTIME)));
  setField(fields, 6, numberText(value(LNKCAP)));
  const double kind = value(LNKKIND);
  setField(fields, 7, std::isnan(kind) ? std::string("-") : directionText(kind));
  setField(fields, 8, numberText(value(LNKLANE)));
  // This type drives both the class name and the category; the curve further down is chosen by
  // LNKTYPE instead.
  const double roadtype = value(LNKCAT);
  setField(fields, 9,
           std::isnan(roadtype) ? std::string("-")
                                : rt::num2str(roadtype) + " (" + roadTypeName(roadtype) + ")");
  setField(fields, 10, std::isnan(roadtype) ? std::string("-") : roadCategory(roadtype));

  // Fields 12 to 16: the assigned load, when there is one for this link.
  const Value uev = getcontent(nw, "ue_volumes");
  const Value speedflow = getcontent(nw, "speedflow");
  bool loaded = false;
  double IC = nan, speed = nan;
  // Volumes are matched to links by row number, so a vector shorter than the row counts as no load
  // for this link.
  if (!uev.isEmpty() && uev.numel() >= r) {
    loaded = true;
    const double v = uev.numAt0(r - 1);
    // A volume of 1500 on a capacity of 1000 gives 1.5, which is shown in red; 1 and lower are
    // green.
    IC = v / (value(LNKCAP) + kEps);
    // The link's whole row, for the travel-time function.
    Value lnkrow = Value::zeros(1, ncols);
    for (std::size_t j = 1; j <= ncols; ++j) lnkrow.setNumAt0(j - 1, value(j));
    const auto [ttpen, tt] = linkTime(lnkrow, speedflow, v);
    // Length per minute times 60 gives speed per hour: length 2 in 1.5 minutes is 80. A NaN time
    // stays NaN, and a zero time gives a non-finite speed that the plot leaves out.
    speed = 60 * value(LNKLEN) / tt;
    setField(fields, 11, numberText(v));
    setField(fields, 12, numberText(IC), IC > 1 ? Value::row({1, 0, 0}) : Value::row({0, 0.5, 0}));
    setField(fields, 13, numberText(tt));
    setField(fields, 14, numberText(ttpen));
    setField(fields, 15, numberText(speed));
  } else {
    for (std::size_t k = 11; k <= 15; ++k) setField(fields, k, "-");
  }

  // Field 17: the link's network density, "-" when there is none for this network.
  const Value dens = getcontent(nw, "networkdens");
  setField(
      fields, 16,
      !dens.isEmpty() && dens.numel() >= r ? numberText(dens.numAt0(r - 1)) : std::string("-"));

  // The speed-flow plot.
  deleteTagged(c.HWIN, "spdflwlines");
  // The old lines are already gone at this point, so a network without a usable speed-flow table
  // shows an empty plot rather than the previous link's curve.
  if (hax == 0 || speedflow.isEmpty() || speedflow.cols() < 3) return;
  const TableView curves(speedflow, kSpeedflowTable);
  const std::span<const double> cls = curves.col(SFCLASS), ratio = curves.col(SFRATIO),
                                kmh = curves.col(SFSPEED);
  const double linkClass = value(LNKTYPE);
  std::vector<double> xs, ys;
  // Points keep the order of the table rows, and the line joins them in that order. A NaN class
  // equals nothing and selects no points.
  for (std::size_t i = 0; i < cls.size(); ++i)
    if (cls[i] == linkClass) {
      xs.push_back(ratio[i]);
      ys.push_back(kmh[i]);
    }
  const bool hasSpeed = loaded && std::isfinite(speed);
  // Without a curve for the class, a level line at the computed speed stands in, drawn over the
  // ratio range 0 to 2.
  if (!xs.empty())
    plotLine(hax, Value::row(std::span<const double>(xs)), Value::row(std::span<const double>(ys)),
             {Value("LineWidth"), Value(2)});
  else if (hasSpeed)
    plotLine(hax, Value::row({0, 2}), Value::row({speed, speed}), {Value("LineWidth"), Value(2)});
  if (loaded && !std::isnan(IC)) {
    if (hasSpeed) {
      // Two dotted lines meet at the link's working point: for ratio 1.5 and speed 80, one rises
      // from (1.5, 0) and one runs from (0, 80), both to (1.5, 80).
      const ValueList red{Value("Color"), Value::row({1, 0, 0}), Value("LineStyle"), Value(":")};
      plotLine(hax, Value::row({IC, IC}), Value::row({0, speed}), red);
      plotLine(hax, Value::row({0, IC}), Value::row({speed, speed}), red);
    }
    // Shows at least 0 to 2 and widens in whole steps: ratio 1.5 keeps 2, ratio 2.3 gives 3.
    gfx::set(hax, "XLim", Value::row({0, std::max(2.0, std::ceil(IC))}));
  } else {
    // Releases limits that an earlier loaded link may have fixed.
    gfx::set(hax, "XLimMode", Value("auto"));
  }
  gfx::set(hax, "YLimMode", Value("auto"));
}

}  // namespace pelmora
