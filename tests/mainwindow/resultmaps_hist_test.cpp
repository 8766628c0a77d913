/*
 * Checks the network maps and histograms that the menu draws from a workspace, by reading the
 * patches, labels and dialogs that result. A test fills a Net, opens its record as the workspace,
 * runs SIM_shownet, SIM_showcat or SIM_hist and looks up the window by its title. The helpers turn
 * patches back into numbers: layer gives a colour and a link count, bars gives counts and centres.
 * Changes to a Net reach the workspace only through another open, and a warning needs its answer
 * queued before the call that raises it.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <numeric>

#include "mainwindow/actions/graphs.h"
#include "mainwindow/graphs_fixture.h"

namespace {

using gfx::Handle;
using graphkit::GraphsTest;
using graphkit::Net;
using rt::Value;

// Builds one struct element per entry of busy, with IDs from 1. A shorter reports list is allowed:
// trips beyond its end get an empty value, so trips(busy, {}) gives trips without reports.
Value trips(const std::vector<Value>& busy, const std::vector<Value>& reports) {
  const std::size_t n = busy.size();
  Value t = Value::structArray(rt::Dims(1, n), {"tripID", "busy", "reports"});
  for (std::size_t k = 0; k < n; ++k) {
    t.setField("tripID", Value(static_cast<double>(k + 1)), k + 1);
    t.setField("busy", busy[k], k + 1);
    t.setField("reports", k < reports.size() ? reports[k] : Value(), k + 1);
  }
  return t;
}

// A report row: time, true x, true y, time, measured x, measured y.
Value reports(const std::vector<std::array<double, 4>>& xyxy) {
  // Values are stored column by column, so column c, counted from 0, starts at c * n. With two
  // rows, the measured y of the second is at 5 * 2 + 1 = 11. The two time columns stay zero.
  Value r = Value::zeros(xyxy.size(), 6);
  const std::size_t n = xyxy.size();
  for (std::size_t k = 0; k < n; ++k) {
    r.setNumAt0(n + k, xyxy[k][0]);
    r.setNumAt0(2 * n + k, xyxy[k][1]);
    r.setNumAt0(4 * n + k, xyxy[k][2]);
    r.setNumAt0(5 * n + k, xyxy[k][3]);
  }
  return r;
}

class ResultMapsTest : public GraphsTest {
 protected:
  // The bars of a layer: colour and number of links.
  std::pair<std::vector<double>, std::size_t> layer(const std::string& window,
                                                    const std::string& tag) {
    // The search by tag covers all windows, so the figure and the type are checked as well. XData
    // has one column per bar, which makes cols() the number of links. A missing layer gives no
    // colour and zero links.
    for (Handle h : gfx::findall({Value("Tag"), Value(tag)}))
      if (gfx::figureOf(h) == this->window(window) && gfx::typeOf(h) == gfx::Type::Patch)
        return {gfx::get(h, "FaceColor").toDoubles(), gfx::get(h, "XData").cols()};
    return {{}, 0};
  }
};

TEST_F(ResultMapsTest, AcceptedAndRejectedLinks) {
  // Links 2 and 3 share the count 4 and differ in their estimates, 10.9 against 11.1, close
  // together so that a shifted tolerance shows up. The four links must split 1, 1 and 2 over the
  // blue, red and green layers.
  Net n(4);
  n.count = {3, 4, 4, 10};
  n.estTT = {10, 10.9, 11.1, 10};
  open(n.record());
  pelmora::SIM_shownet({}, {});
  EXPECT_EQ(windows("estimated versus observed travel time").size(), 1u);
  ASSERT_EQ(windows("Network plot").size(), 1u);
  EXPECT_EQ(layer("Network plot", "BARLAYER1"),
            (std::pair<std::vector<double>, std::size_t>{{0, 0, 1}, 1}));
  EXPECT_EQ(layer("Network plot", "BARLAYER2"),
            (std::pair<std::vector<double>, std::size_t>{{1, 0, 0}, 1}));
  EXPECT_EQ(layer("Network plot", "BARLAYER3"),
            (std::pair<std::vector<double>, std::size_t>{{0, 1, 0}, 2}));
  // The link with three trips is a point in the travel-time graph all the same.
  EXPECT_EQ(points("estimated versus observed travel time").size(), 4u);
  const Value menu =
      gfx::get(gfx::findByTag("PLOTMENU", window("Network plot"), true).at(0), "UserData");
  EXPECT_EQ(menu.field("MAXPATCHFACT").scalarValue(), 0.009);
  EXPECT_EQ(menus(window("Network plot")).front(), "Print");
}

TEST_F(ResultMapsTest, LinksByRoadClass) {
  Net n(4);
  n.roadType = {1, 5, 6, 9};
  n.simFlows = {10, 10, 10, 10};
  open(n.record());
  const Handle other = gfx::figure({Value("Name"), Value("Another plot")});
  pelmora::SIM_showcat({}, {});
  // The second call must replace the window of the first, leaving one with this title, while the
  // unrelated figure stays open.
  pelmora::SIM_showcat({}, {});
  const char* w = "Plot link by link category";
  EXPECT_EQ(windows(w).size(), 1u);
  EXPECT_TRUE(gfx::ishandle(other));
  // Only colours are compared here. The four links have four different road types, and a layer
  // that was not drawn would give an empty colour and fail.
  EXPECT_EQ(layer(w, "BARLAYER1").first, (std::vector<double>{1, 1, 0}));
  EXPECT_EQ(layer(w, "BARLAYER2").first, (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(layer(w, "BARLAYER3").first, (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(layer(w, "BARLAYER4").first, (std::vector<double>{0.7, 0.7, 0.7}));

  Value empty = n.record();
  empty.setField("lnks", Value());
  open(empty);
  s_.answer(gfx::DialogKind::Warning, Value("OK"));
  pelmora::SIM_showcat({}, {});
  EXPECT_EQ(lastDialog().title, "Show links by catagory");
  EXPECT_EQ(lastDialog().text.at(0), "No network data present");
}

class HistogramsTest : public ResultMapsTest {
 protected:
  // Bar counts and centres of the histogram in a window.
  std::pair<std::vector<double>, std::vector<double>> bars(const std::string& w) {
    for (Handle h : gfx::findall({Value("Type"), Value("patch")}))
      if (gfx::figureOf(h) == window(w)) {
        const Value X = gfx::get(h, "XData"), Y = gfx::get(h, "YData");
        std::vector<double> counts, centres;
        // Each column of the patch is one bar and its rows are the corners. The highest Y is the
        // count and the middle of the X extent is the centre, so a bar from 0 to 2 has centre 1.
        for (std::size_t c = 1; c <= X.cols(); ++c) {
          double mx = 0, lo = INFINITY, hi = -INFINITY;
          for (std::size_t r = 1; r <= X.rows(); ++r) {
            mx = std::max(mx, Y(r, c));
            lo = std::min(lo, X(r, c));
            hi = std::max(hi, X(r, c));
          }
          counts.push_back(mx);
          centres.push_back((lo + hi) / 2);
        }
        return {counts, centres};
      }
    return {};
  }
  std::string xlabel(const std::string& w) {
    // The label is an object of its own: the window gives its current axes, the axes give the
    // label handle, and that handle holds the text.
    const Handle ax = gfx::get(window(w), "CurrentAxes").scalarValue();
    return gfx::get(gfx::get(ax, "XLabel").scalarValue(), "String").toString();
  }
};

TEST_F(HistogramsTest, CallsCountEverySampledTrip) {
  Net n(2);
  n.sampled = 1000;
  std::vector<Value> busy;
  for (int k = 0; k < 300; ++k) {
    // The number of rows is the number of calls, so 300 trips give 100 each with one, two and
    // three calls.
    Value b = Value::zeros(1 + k % 3, 2);
    for (std::size_t r = 0; r < b.rows(); ++r) b.setNumAt0(b.rows() + r, 1.5);
    busy.push_back(b);
  }
  n.teletrips = trips(busy, {});
  open(n.record());
  pelmora::SIM_hist({}, {}, 1, 0);
  const auto b = bars("HistogramNumber of calls");
  ASSERT_EQ(b.first.size(), 3u);
  EXPECT_EQ(std::accumulate(b.first.begin(), b.first.end(), 0.0), 1000);
  // The 700 sampled trips without a record count as zero calls. The three bins span 0 to 3, and
  // the last takes both two and three calls: 700, 100 and 100 + 100 = 200.
  EXPECT_EQ(b.first, (std::vector<double>{700, 100, 200}));
  EXPECT_EQ(xlabel("HistogramNumber of calls"), "Number of calls");

  // Without any call there is still one bin.
  n.teletrips = trips({Value(), Value()}, {});
  // Two trips have a record without calls and the other three of the five have no record. All five
  // fall in the single bin.
  n.sampled = 5;
  open(n.record());
  pelmora::SIM_hist({}, {}, 1, 0);
  EXPECT_EQ(bars("HistogramNumber of calls").first, (std::vector<double>{5}));
}

TEST_F(HistogramsTest, RangesAndSectors) {
  Net n(2);
  n.sampled = 3;
  // The range of a trip is the largest distance between its reports. Trip 2 goes from (0, 0) to
  // (300, 400), which is 500, while its measured points are 50 apart. A single report gives 0, as
  // does a trip without reports.
  n.teletrips =
      trips({Value::row({0, 1}), Value::row({0, 1}), Value()},
            {reports({{10, 10, 0, 0}}), reports({{0, 0, 0, 0}, {300, 400, 30, 40}}), Value()});
  open(n.record());
  pelmora::SIM_hist({}, {}, 3, 0);
  auto b = bars("HistogramExact location range");
  EXPECT_EQ(b.first.size(), 30u);
  EXPECT_EQ(b.first.front(), 2);  // the one-report trip and the trip without reports
  EXPECT_EQ(b.first.back(), 1);
  // Thirty bins over 500 are 500 / 30 wide, so the last centre lies half a bin, 500 / 60, below
  // the maximum, at about 491.67.
  EXPECT_NEAR(b.second.back(), 500 - 500.0 / 60, 1e-9);
  EXPECT_EQ(xlabel("HistogramExact location range"), "Max generate-location range [m]");
  pelmora::SIM_hist({}, {}, 4, 0);
  EXPECT_NEAR(bars("HistogramReported location range").second.back(), 50 - 50.0 / 60, 1e-9);

  // Two reports in one sector of one antenna, in rings 1 and 2.
  n.teletrips = trips({Value::row({0, 1})}, {reports({{50, 10, 0, 0}, {150, 10, 0, 0}})});
  open(n.record());
  s_.answer(gfx::DialogKind::Warning, Value("OK"));
  // The first attempt comes before the antennas are set and must stop at the warning without
  // opening a window. The same call succeeds once setWorkspaceField has supplied them.
  pelmora::SIM_hist({}, {}, 5, 0);
  EXPECT_EQ(lastDialog().text.at(0), "Antenna data not yet specified");
  EXPECT_EQ(lastDialog().title, "Produce histogram");
  EXPECT_TRUE(windows("HistogramSector coverage").empty());
  setWorkspaceField("antennadata", Value::row({0, 0, 3, 0, 100, 10}));
  pelmora::SIM_hist({}, {}, 5, 0);
  b = bars("HistogramSector coverage");
  EXPECT_EQ(b.second, (std::vector<double>{1, 2}));
  // No sector has the value 1 and one sector has the value 2, so the empty first bin is kept.
  EXPECT_EQ(b.first, (std::vector<double>{0, 1}));
}

TEST_F(HistogramsTest, LinkFlowsWithoutSimulationAndByClass) {
  Net n(4);
  n.roadType = {1, 5, 5, 9};
  n.withSimulation = false;
  Value net = n.record();
  // Link flows come from the assignment volumes, so kind 6 works without a simulation result,
  // while kind 1 below must warn.
  net.setField("ue_volumes", Value::col({100, 200, 300, 400}));
  open(net);
  pelmora::SIM_hist({}, {}, 6, 1);
  pelmora::SIM_hist({}, {}, 6, 2);
  EXPECT_EQ(windows("HistogramLink flows").size(), 1u);
  EXPECT_EQ(xlabel("HistogramLink flows"), "Flow (main links)");
  const auto b = bars("HistogramLink flows");
  EXPECT_EQ(b.first.size(), 10u);
  // The last argument selects a road class: two of the four links are counted, still over ten
  // bins. The second call has also replaced the window of the first.
  EXPECT_EQ(std::accumulate(b.first.begin(), b.first.end(), 0.0), 2);
  s_.answer(gfx::DialogKind::Warning, Value("OK"));
  pelmora::SIM_hist({}, {}, 1, 0);
  EXPECT_EQ(lastDialog().text.at(0), "No simulation data present");
  EXPECT_EQ(lastDialog().title, "Show histogram");
  EXPECT_TRUE(windows("HistogramNumber of calls").empty());
}

TEST_F(HistogramsTest, Warnings) {
  struct Case {
    const char* what;
    double kind;
    std::function<void(Value&)> change;
    const char *text, *title, *window;
  };
  // An empty change means that the plain record of Net(3) already lacks what the kind needs. The
  // others remove a field first.
  const Case cases[] = {{"no links", 6, [](Value& v) { v.setField("lnks", Value()); },
                         "No network present", "Show histogram", "HistogramLink flows"},
                        {"no simulation", 2, [](Value& v) { v.setField("simresult", Value()); },
                         "No simulation data present", "Show histogram", "HistogramCall duration"},
                        {"no trips", 2, [](Value&) {}, "No trip data generated", "Show results",
                         "HistogramCall duration"},
                        {"no volumes", 6, [](Value&) {}, "No assignment available",
                         "Produce histogram", "HistogramLink flows"},
                        {"no density", 7, [](Value&) {}, "First compute network density",
                         "Produce histogram", "HistogramNetwork density"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh record for each case keeps one removal from affecting the next.
    Value net = Net(3).record();
    k.change(net);
    open(net);
    s_.answer(gfx::DialogKind::Warning, Value("OK"));
    pelmora::SIM_hist({}, {}, k.kind, 0);
    EXPECT_EQ(lastDialog().text.at(0), k.text);
    EXPECT_EQ(lastDialog().title, k.title);
    EXPECT_TRUE(windows(k.window).empty());
  }
}

}  // namespace
