#include "mainwindow/actions/graphs.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <span>
#include <vector>

#include "backgroundmap/antennas/antenna_geometry.h"
#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/geometry.h"
#include "graphics/plot.h"
#include "graphics/waiting.h"
#include "network/linkclass.h"
#include "network/spttree.h"
#include "network/table_view.h"
#include "network/workspace_store.h"
#include "plotting/plot_net.h"
#include "plotting/print2file.h"
#include "plotting/zoomtool.h"
#include "probesim/estimation.h"
#include "probesim/records.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/registry.h"
#include "vokutils/labels.h"

namespace pelmora {

using rt::Value;
using rt::ValueList;

namespace {

Value workspace() {
  return gfx::get(mainwindow_handle(), "UserData").field("ud").field("data");
}

// The first element of the simulation result, empty when there is none.
Value simresultOf(const Value& network) {
  if (!network.isStruct() || !network.isField("simresult")) return Value();
  const Value sr = network.field("simresult");
  if (!sr.isStruct() || sr.isEmpty()) return Value();
  return sr.structElement0(0);
}

bool hasField(const Value& rec, const char* f) {
  return rec.isStruct() && rec.isField(f) && !rec.field(f).isEmpty();
}

void warnAndWait(const std::string& text, const std::string& title) {
  gfx::waitfor(gfx::warndlg({Value(text), Value(title)}));
}

// No estimate to compare: said before any window opens.
bool lacksEstimate(const Value& sr, const std::string& title) {
  if (hasField(sr, "estimate")) return false;
  warnAndWait("No estimation results present", title);
  return true;
}

// Link rows (1-based) of a class of getlinktype's result.
std::vector<double> classRows(const LinkTypes& t, int category) {
  const Value* v[] = {&t.f_all, &t.f_motor, &t.f_main, &t.f_sec, &t.f_other};
  return v[std::clamp(category, 0, 4)]->toDoubles();
}

gfx::Handle point(gfx::Handle ax, double x, double y, const Value& color, const char* marker,
                  double size) {
  ValueList args{Value("Parent"), Value(ax),    Value("XData"),     Value(x),
                 Value("YData"),  Value(y),     Value("LineStyle"), Value("none"),
                 Value("Marker"), Value(marker)};
  if (size > 0) {
    args.emplace_back("MarkerSize");
    args.emplace_back(size);
  }
  if (!color.isEmpty()) {
    args.emplace_back("Color");
    args.push_back(color);
  }
  return gfx::line(args);
}

void boxLabel(gfx::Handle h, const std::string& text) {
  voklabel(Value(h), Value(text), {Value("mode"), Value("box")});
}

void textLabel(gfx::Handle h, const std::string& text) {
  voklabel(Value(h), Value(text), {Value("mode"), Value("text"), Value("col"), Value("k")});
}

double upperLimit(gfx::Handle ax, const char* lim) {
  return gfx::get(ax, lim).toDoubles().at(1);
}

void labels(gfx::Handle ax, const char* x, const char* y) {
  gfx::xlabel({Value(ax), Value(x)});
  gfx::ylabel({Value(ax), Value(y)});
}

void installZoom() {
  zoomtool({});
}

gfx::Handle graphAxes(gfx::Handle fig) {
  const gfx::Handle ax = gfx::axes({Value("Parent"), Value(fig), Value("NextPlot"), Value("add")});
  return ax;
}

}  // namespace

namespace {

// Application data of a graph window: the number of its opening, counted over the run.
constexpr const char* kGraphMark = "graphwindow";
double graphsOpened = 0;

// Where a new graph window goes (pixels): a title bar's height right of and below the graph
// window opened last that is still open, so that windows opened one after another do not hide
// each other; back at the default place when that would cross the screen's edge.
Value cascadedPosition(const Value& own) {
  gfx::Handle last = 0;
  double latest = 0;
  for (gfx::Handle h : gfx::findall({Value("Type"), Value("figure")}))
    if (gfx::isappdata(h, kGraphMark) && gfx::getappdata(h, kGraphMark).scalarValue() > latest) {
      latest = gfx::getappdata(h, kGraphMark).scalarValue();
      last = h;
    }
  if (last == 0) return own;
  const gfx::Rect lp = gfx::pixelPosition(last);
  const double step = gfx::decorationSizes().title;
  const double w = own.numAt0(2), h = own.numAt0(3);
  const double x = lp.x + step, y = lp.y + lp.h - step - h;
  const std::vector<double> screen = gfx::get(0, "ScreenSize").toDoubles();
  if (screen.size() == 4 && (x + w > screen[0] - 1 + screen[2] || y < screen[1])) return own;
  return Value::row({x, y, w, h});
}

}  // namespace

gfx::Handle graphwindow(const std::string& name) {
  for (gfx::Handle h : gfx::findall({Value("Type"), Value("figure"), Value("Name"), Value(name)}))
    if (gfx::ishandle(h)) gfx::deleteObject(h);
  const gfx::Handle fig = gfx::figure({Value("Name"), Value(name), Value("MenuBar"), Value("none"),
                                       Value("Units"), Value("pixels")});
  gfx::set(fig, "Position", cascadedPosition(gfx::get(fig, "Position")));
  gfx::setappdata(fig, kGraphMark, Value(++graphsOpened));
  gfx::uimenu({Value("Parent"), Value(fig), Value("Label"), Value("Print"), Value("Callback"),
               gfx::callback("print2file", [](const ValueList& a) { return print2file(a); })});
  return fig;
}

void bglines() {
  const gfx::Handle ax = gfx::gca();
  const double mx = std::max(upperLimit(ax, "XLim"), upperLimit(ax, "YLim"));
  const gfx::Handle diag = gfx::line(
      {Value("Parent"), Value(ax), Value("XData"), Value::row({0, mx}), Value("YData"),
       Value::row({0, mx}), Value("LineStyle"), Value(":"), Value("Color"), Value::row({0, 0, 0})});
  textLabel(diag, "y=x");
  std::vector<double> x(1001), up(1001), down(1001);
  for (int k = 0; k <= 1000; ++k) {
    x[k] = mx * k / 1000.0;
    up[k] = x[k] + std::sqrt(x[k] / 10);
    down[k] = x[k] - std::sqrt(x[k] / 10);
  }
  const struct {
    const std::vector<double>* y;
    const char* label;
  } bands[] = {{&up, "y=x+sqrt(x/10)"}, {&down, "y=x-sqrt(x/10)"}};
  for (const auto& b : bands) {
    const gfx::Handle h = gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row(x),
                                     Value("YData"), Value::row(*b.y), Value("LineStyle"),
                                     Value("-"), Value("Color"), Value::row({0, 0, 0})});
    textLabel(h, b.label);
  }
}

void SIM_showlink(const Value&, const Value&, double TEST, double CATEGORY) {
  const Value network = workspace().field("network");
  const Value lnks = network.field("lnks");
  const Value sr = simresultOf(network);
  if (sr.isEmpty()) {
    warnAndWait("No simulation data present", "Show link results");
    return;
  }
  if (lacksEstimate(sr, "Show link results")) return;
  const Value est = sr.field("estimate");
  const std::vector<double> simTT = sr.field("simTT").toDoubles();
  const std::vector<double> rows =
      classRows(getlinktype(lnks, sr.field("simFlows")), static_cast<int>(CATEGORY));
  const TableView estimate(est, kEstimateTable);
  const std::span<const double> count = estimate.col(ESTCOUNT), estTT = estimate.col(ESTTIME);
  const TableView links(lnks, kLinkTable);
  const std::span<const double> linkIds =
      rows.empty() ? std::span<const double>() : links.col(LNKID);
  for (double r : rows)
    if (r < 1 || r > static_cast<double>(std::min({count.size(), simTT.size(), lnks.rows()})))
      throw rt::Error("Index exceeds matrix dimensions.");

  const gfx::Handle fig = graphwindow("estimated versus observed travel time");
  const gfx::Handle ax = graphAxes(fig);
  static const double limits[] = {0, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
  std::size_t total = 0;
  for (int k = 3; k <= 14; ++k) {
    const Value classColor = Value::row({1 - k / 14.0, k / 14.0, 0});
    for (double r : rows) {
      const std::size_t i = static_cast<std::size_t>(r) - 1;
      const double n = count[i];
      if (!(n > limits[k - 2] && n <= limits[k - 1])) continue;
      const double ref = simTT[i], e = estTT[i];
      const Value c = TEST == 0                                  ? classColor
                      : std::abs(ref - e) < std::sqrt(0.1 * ref) ? Value::row({0, 1, 0})
                                                                 : Value::row({1, 0, 0});
      boxLabel(point(ax, ref, e, c, ".", 15), rt::format("LinkID=%d", linkIds[i]));
      ++total;
    }
  }
  bglines();
  labels(ax, "Referentie reistijd [min]", "Geschatte reistijd [min]");
  installZoom();
  rt::Console::line(rt::format("Observations available for %d out of %d links",
                               static_cast<double>(total), static_cast<double>(rows.size())));
}

void SIM_showroute(const Value&, const Value&) {
  const Value network = workspace().field("network");
  const Value sr = simresultOf(network);
  if (sr.isEmpty()) {
    warnAndWait("No simulation data present", "Show route results");
    return;
  }
  if (lacksEstimate(sr, "Show route results")) return;
  const Value est = sr.field("estimate");
  std::vector<double> ref = sr.field("simTT").toDoubles();
  const TableView estimate(est, kEstimateTable);
  const std::span<const double> estimated = estimate.col(ESTTIME);
  std::vector<double> estTT(estimated.begin(), estimated.end());
  const std::span<const double> count = estimate.col(ESTCOUNT);
  const std::size_t m = std::min({ref.size(), estTT.size(), count.size()});
  for (std::size_t l = 0; l < m; ++l)
    if (count[l] < 4) ref[l] = estTT[l] = 0;

  const Value nds = network.field("nds"), lnks = network.field("lnks");
  const std::vector<double> origs = network.field("origs").toDoubles();
  const std::vector<double> destis = network.field("destis").toDoubles();
  const gfx::Handle fig = graphwindow("estimated versus observed route-travel time");
  const gfx::Handle ax = graphAxes(fig);
  // One tree per origin: the search settles nodes in the order a search per pair would, so the
  // path read back from the tree to each destination is that pair's shortest path.
  const SptProblem p = sptprepare({network.field("origs"), nds, lnks}, false);
  const TableView nodes(nds, kNodeTable);
  const std::span<const double> ids = nds.isEmpty() ? std::span<const double>() : nodes.col(NDSID);
  auto rowOf = [&](double id) -> std::int32_t {
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<std::int32_t>(it - ids.begin());
  };
  std::vector<std::int32_t> destRows;
  for (double d : destis) destRows.push_back(rowOf(d));
  const Value blue = Value::row({0, 0, 1});
  SptSearch search(p.net.nodes());
  const auto& from = p.net.from();
  for (std::size_t o = 0; o < origs.size(); ++o) {
    search.run(p.net, p.origins[o]);
    for (std::size_t d = 0; d < destis.size(); ++d) {
      double x = 0, y = 0;
      std::int32_t v = destRows[d];
      if (v >= 0 && search.settled(v)) {
        for (std::int32_t l = search.pred(v); l >= 0; l = search.pred(v)) {
          if (static_cast<std::size_t>(l) < m) {
            x += ref[l];
            y += estTT[l];
          }
          v = from[l];
        }
      }
      boxLabel(point(ax, x, y, blue, ".", 15),
               rt::format("Origin=%d Destination=%d", origs[o], destis[d]));
    }
  }
  bglines();
  gfx::set(ax, "YLim", Value::row({0, upperLimit(ax, "YLim")}));
  labels(ax, "Referentie reistijd [min]", "Geschatte reistijd [min]");
  installZoom();
}

void SIM_showlinkflow(const Value&, const Value&) {
  const Value ws = workspace();
  const Value network = ws.field("network");
  const Value sr = simresultOf(network);
  if (sr.isEmpty()) {
    warnAndWait("No simulation data present", "Show link flows");
    return;
  }
  if (lacksEstimate(sr, "Show link flows")) return;
  const std::vector<double> ref = sr.field("simFlows").toDoubles();
  const std::vector<double> flows = correctflow(network, ws.field("siminput")).toDoubles();
  const Value lnks = network.field("lnks");
  const gfx::Handle fig = graphwindow("estimated versus observed link-flow");
  const gfx::Handle ax = graphAxes(fig);
  const std::size_t n = std::min({ref.size(), flows.size(), lnks.rows()});
  const Value defaultColor = Value::row({0, 0, 1});
  const TableView links(lnks, kLinkTable);
  const std::span<const double> ids = n > 0 ? links.col(LNKID) : std::span<const double>();
  for (std::size_t k = 0; k < n; ++k)
    boxLabel(point(ax, ref[k], flows[k], defaultColor, "x", 0), rt::format("LinkID=%d", ids[k]));
  const double mx = std::max(upperLimit(ax, "XLim"), upperLimit(ax, "YLim"));
  const gfx::Handle diag = gfx::line({Value("Parent"), Value(ax), Value("XData"),
                                      Value::row({0, mx}), Value("YData"), Value::row({0, mx})});
  textLabel(diag, "x=y");
  labels(ax, "Referentie intensiteit [vtg]", "Geschatte intensiteit [vtg]");
  installZoom();
}

namespace {

Value barOptions() {
  return Value::record({{"MAXPATCHFACT", Value(0.009)}});
}

void plotBars(const Value& network, const std::vector<int>& category, std::size_t columns,
              const Value& colours) {
  const std::size_t n = category.size();
  Value bars = Value::zeros(n, columns);
  for (std::size_t k = 0; k < n; ++k)
    bars.setNumAt0(static_cast<std::size_t>(category[k]) * n + k, 0.1);
  plot_net({network.field("nds"), network.field("lnks"), bars, colours, barOptions()});
}

}  // namespace

void SIM_shownet(const Value& source, const Value& event) {
  const Value network = workspace().field("network");
  const Value sr = simresultOf(network);
  if (sr.isEmpty()) {
    warnAndWait("No simulation data present", "Show accepted links");
    return;
  }
  if (lacksEstimate(sr, "Show accepted links")) return;
  SIM_showlink(source, event, 1, 0);
  graphwindow("Network plot");
  const Value est = sr.field("estimate");
  const std::vector<double> simTT = sr.field("simTT").toDoubles();
  const std::size_t n = network.field("lnks").rows();
  if (est.rows() < n || simTT.size() < n) throw rt::Error("Index exceeds matrix dimensions.");
  std::vector<int> cat(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double e = est(k + 1, 2);
    if (est(k + 1, 1) < 4)
      cat[k] = 0;
    else
      cat[k] = std::abs(simTT[k] - e) < std::sqrt(0.1 * simTT[k]) ? 2 : 1;
  }
  plotBars(network, cat, 3, Value::matrix({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}));
}

void SIM_showcat(const Value&, const Value&) {
  const Value network = workspace().field("network");
  const Value lnks =
      network.isStruct() && network.isField("lnks") ? network.field("lnks") : Value();
  if (lnks.isEmpty()) {
    warnAndWait("No network data present", "Show links by catagory");
    return;
  }
  graphwindow("Plot link by link category");
  const LinkTypes t = getlinktype(lnks);
  std::vector<int> cat(lnks.rows(), 3);
  const Value* classes[] = {&t.f_motor, &t.f_main, &t.f_sec};
  for (int c = 0; c < 3; ++c)
    for (double r : classes[c]->toDoubles()) cat[static_cast<std::size_t>(r) - 1] = c;
  plotBars(network, cat, 4, Value::matrix({{1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0.7, 0.7, 0.7}}));
}

namespace {

const char* const kHistLabels[] = {
    "Number of calls", "Call duration", "Exact location range", "Reported location range",
    "Sector coverage", "Link flows",    "Network density"};
const char* const kClassNames[] = {"all", "motorway", "main", "secondary", "other"};

// The positions of columns cx, cy of a trip's reports (n x 2).
Value positions(const Value& reports, std::size_t cx, std::size_t cy) {
  const std::size_t n = reports.rows();
  Value p = Value::zeros(n, 2);
  for (std::size_t r = 0; r < n; ++r) {
    p.setNumAt0(r, reports(r + 1, cx));
    p.setNumAt0(n + r, reports(r + 1, cy));
  }
  return p;
}

bool usableReports(const Value& reports, std::size_t cols) {
  return reports.isDenseNumberLike() && !reports.isEmpty() && reports.cols() >= cols;
}

double spread(const Value& trip, std::size_t cx, std::size_t cy) {
  const Value reports = trip.isField("reports") ? trip.field("reports") : Value();
  if (!usableReports(reports, std::max(cx, cy))) return 0;
  const Eigen::MatrixXd p = positions(reports, cx, cy).toEigen();
  const Eigen::MatrixXd d = xy2distance(p, p);
  return std::sqrt(std::max(0.0, d.maxCoeff()));
}

double sectors(const Value& trip, const Value& antennadata) {
  const Value reports = trip.isField("reports") ? trip.field("reports") : Value();
  if (!usableReports(reports, 3)) return 0;
  const Eigen::MatrixXd a = xy2antenna(positions(reports, 2, 3).toEigen(), antennadata.toEigen());
  std::set<std::vector<double>> seen;
  for (Eigen::Index r = 0; r < a.rows(); ++r) seen.insert({a(r, 0), a(r, 1), a(r, 2)});
  return static_cast<double>(seen.size());
}

void drawHist(gfx::Handle ax, const std::vector<double>& values, const Value& bins) {
  if (values.empty()) return;
  std::vector<double> counts, centers;
  gfx::histCounts(Value::col(values), bins, counts, centers);
  gfx::histBars(ax, centers, counts);
}

}  // namespace

void SIM_hist(const Value&, const Value&, double FIGMODE, double ROADTYPE) {
  const int kind = static_cast<int>(FIGMODE);
  if (kind < 1 || kind > 7) throw rt::Error(rt::format("Optie %d nog niet aanwezig", FIGMODE));
  const Value ws = workspace();
  const Value network = ws.field("network");
  const Value lnks =
      network.isStruct() && network.isField("lnks") ? network.field("lnks") : Value();
  if (lnks.isEmpty()) {
    warnAndWait("No network present", "Show histogram");
    return;
  }
  Value trips;
  std::vector<double> calls;
  if (kind <= 5) {
    const Value sr = simresultOf(network);
    if (sr.isEmpty()) {
      warnAndWait("No simulation data present", "Show histogram");
      return;
    }
    trips = sr.isField("teletrips") ? sr.field("teletrips") : Value();
    if (trips.isEmpty()) {
      warnAndWait("No trip data generated", "Show results");
      return;
    }
    for (std::size_t t = 1; t <= trips.numel(); ++t) {
      const Value busy = trips.field("busy", t);
      calls.push_back(busy.isEmpty() ? 0 : static_cast<double>(busy.rows()));
    }
  }
  const gfx::Handle fig = graphwindow(std::string("Histogram") + kHistLabels[kind - 1]);
  const gfx::Handle ax = graphAxes(fig);
  const auto giveUp = [&](const char* text) {
    warnAndWait(text, "Produce histogram");
    if (gfx::ishandle(fig)) gfx::deleteObject(fig);
  };
  std::string xl, yl = "Number of report-sequences";
  switch (kind) {
    case 1: {
      const Value simOD =
          simresultOf(network).isField("simOD") ? simresultOf(network).field("simOD") : Value();
      double total = 0;
      for (double x : simOD.toDoubles()) total += x;
      std::vector<double> v(static_cast<std::size_t>(std::max(total, 0.0)), 0.0);
      for (std::size_t k = 0; k < calls.size(); ++k) {
        if (k < v.size())
          v[k] = calls[k];
        else
          v.push_back(calls[k]);
      }
      const double mx = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
      // A run without calls still gets one bin.
      drawHist(ax, v, Value(std::max(1.0, mx)));
      xl = "Number of calls";
      yl = "Number of trips";
      break;
    }
    case 2: {
      std::vector<double> d;
      for (std::size_t t = 1; t <= trips.numel(); ++t) {
        const Value busy = trips.field("busy", t);
        if (busy.isEmpty() || busy.cols() < 2) continue;
        for (std::size_t r = 1; r <= busy.rows(); ++r) d.push_back(busy(r, 2) - busy(r, 1));
      }
      drawHist(ax, d, Value(30));
      xl = "Call duration [min]";
      yl = "Number of calls";
      break;
    }
    case 3:
    case 4: {
      std::vector<double> d;
      for (std::size_t t = 1; t <= trips.numel(); ++t)
        d.push_back(kind == 3 ? spread(trips.structElement0(t - 1), 2, 3)
                              : spread(trips.structElement0(t - 1), 5, 6));
      drawHist(ax, d, Value(30));
      xl = kind == 3 ? "Max generate-location range [m]" : "Max reported range [m]";
      break;
    }
    case 5: {
      const Value ant = ws.isField("antennadata") ? ws.field("antennadata") : Value();
      if (ant.isEmpty()) {
        giveUp("Antenna data not yet specified");
        return;
      }
      std::vector<double> d;
      for (std::size_t t = 1; t <= trips.numel(); ++t)
        d.push_back(sectors(trips.structElement0(t - 1), ant));
      const double mx = *std::max_element(d.begin(), d.end());
      std::vector<double> centers;
      for (double c = 1; c <= std::max(1.0, mx); ++c) centers.push_back(c);
      drawHist(ax, d, Value::row(centers));
      xl = "Message sector coverage [number of sectors]";
      break;
    }
    default: {
      const char* field = kind == 6 ? "ue_volumes" : "networkdens";
      const Value v = network.isField(field) ? network.field(field) : Value();
      if (v.isEmpty()) {
        giveUp(kind == 6 ? "No assignment available" : "First compute network density");
        return;
      }
      const int cls = std::clamp(static_cast<int>(ROADTYPE), 0, 4);
      const std::vector<double> all = v.toDoubles();
      std::vector<double> d;
      for (double r : classRows(getlinktype(lnks), cls)) {
        const std::size_t i = static_cast<std::size_t>(r) - 1;
        if (i >= all.size()) throw rt::Error("Index exceeds matrix dimensions.");
        d.push_back(all[i]);
      }
      drawHist(ax, d, Value(10));
      xl = rt::format(kind == 6 ? "Flow (%s links)" : "Network density (%s links)",
                      kClassNames[cls]);
      yl = "Number of links";
    }
  }
  labels(ax, xl.c_str(), yl.c_str());
  installZoom();
}

}  // namespace pelmora
