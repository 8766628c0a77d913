// A hand-made network with a simulation result for the Graphs menu, and look-ups in the graph
// windows.
//
//   graphkit::Net n(4);                 // links 1..4 in a row, IDs 101.., road type 7
//   n.count = {2, 3, 10, 10};          // matched trips per link
//   graphkit::Graphs g(n.record());    // main window stand-in holding it
//   pelmora::SIM_showlink({}, {}, 0, 0);
//   g.points("estimated versus observed travel time")
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "network/register.h"
#include "network/shiftlnk.h"
#include "network/workspace_fixture.h"
#include "plotting/register.h"
#include "runtime/value.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"

namespace graphkit {

using gfx::Handle;
using rt::Value;

// Describes the links through one vector per quantity, all indexed by link. The length of count
// decides how many links there are, so a test that replaces count must keep the other vectors at
// least as long.
struct Net {
  explicit Net(std::size_t n)
      : count(n, 10), simTT(n, 10), estTT(n, 10), simFlows(n, 2000), roadType(n, 7) {}
  std::vector<double> count, simTT, estTT, simFlows, roadType;
  bool withEstimate = true, withSimulation = true;
  Value teletrips;
  double sampled = 0;

  // Fills the matrix column by column, so c * n + k is row k of column c + 1. For the second of
  // four links (k = 1) this gives number 102, running from node 2 to node 3; its simulated time
  // lands in column 7 and its road type in column 11. Columns not written stay zero.
  Value lnks() const {
    const std::size_t n = count.size();
    Value l = Value::zeros(n, 11);
    for (std::size_t k = 0; k < n; ++k) {
      l.setNumAt0(k, 101 + static_cast<double>(k));
      l.setNumAt0(n + k, 1 + static_cast<double>(k));
      l.setNumAt0(2 * n + k, 2 + static_cast<double>(k));
      l.setNumAt0(3 * n + k, 1);
      l.setNumAt0(5 * n + k, 1);
      l.setNumAt0(6 * n + k, simTT[k]);
      l.setNumAt0(8 * n + k, 1);
      l.setNumAt0(10 * n + k, roadType[k]);
    }
    return l;
  }
  // A chain of n links needs n + 1 nodes. They lie 1000 apart in the second column, while the
  // third alternates between 0 and 100.
  Value nds() const {
    const std::size_t n = count.size() + 1;
    Value m = Value::zeros(n, 3);
    for (std::size_t k = 0; k < n; ++k) {
      m.setNumAt0(k, 1 + static_cast<double>(k));
      m.setNumAt0(n + k, 1000.0 * static_cast<double>(k));
      m.setNumAt0(2 * n + k, 100.0 * static_cast<double>(k % 2));
    }
    return m;
  }
  // Without a simulation the result stays empty and withEstimate has no effect, because the
  // estimate is a field of that result. Its first column holds the counts and its second the
  // estimated times.
  Value record() const {
    const std::size_t n = count.size();
    Value est = Value::zeros(n, 2);
    for (std::size_t k = 0; k < n; ++k) {
      est.setNumAt0(k, count[k]);
      est.setNumAt0(n + k, estTT[k]);
    }
    Value sr;
    if (withSimulation) {
      sr = Value::record({{"simOD", Value(sampled)},
                          {"simFlows", Value::col(simFlows)},
                          {"simTT", Value::col(simTT)},
                          {"teletrips", teletrips}});
      if (withEstimate) sr.setField("estimate", est);
    }
    // The only origin is node 1 and the only destination node n + 1, so the route between them
    // covers the whole chain.
    return Value::record({{"nds", nds()},
                          {"lnks", lnks()},
                          {"origs", Value::row({1})},
                          {"destis", Value::col({static_cast<double>(n + 1)})},
                          {"simresult", sr},
                          {"networkdens", Value()}});
  }
};

class GraphsTest : public ::testing::Test {
 protected:
  GraphsTest() { testkit::registerLayersUpTo<testkit::Layer::Plotting>(); }
  void open(const Value& network) {
    stub_.reset();
    stub_ = std::make_unique<nettest::MainWindowStub>(network);
  }
  // Puts a field into the data of the open window. Every level is written back in turn, so the
  // change does not depend on the nested values being shared. Call open() first, as stub_ is null
  // until then.
  void setWorkspaceField(const std::string& f, const Value& v) {
    Value rec = gfx::get(stub_->fig, "UserData");
    Value ud = rec.field("ud");
    Value data = ud.field("data");
    data.setField(f, v);
    ud.setField("data", data);
    rec.setField("ud", ud);
    gfx::set(stub_->fig, "UserData", rec);
  }
  std::vector<Handle> windows(const std::string& name) const {
    return gfx::findall({Value("Type"), Value("figure"), Value("Name"), Value(name)});
  }
  // Throws unless exactly one window has the name, so a look-up also fails on a missing or doubled
  // graph.
  Handle window(const std::string& name) const {
    const auto w = windows(name);
    if (w.size() != 1) throw gfx::ScriptFailure("not one window " + name);
    return w.front();
  }
  // The point lines of a graph window (one marker each), in creation order.
  std::vector<Handle> points(const std::string& name, const char* marker = ".") const {
    std::vector<Handle> out;
    // Reference lines have more than one x value, which is how they are kept apart from the
    // points.
    for (Handle h : gfx::findall({Value("Type"), Value("line"), Value("Marker"), Value(marker)}))
      if (gfx::figureOf(h) == window(name) && gfx::get(h, "XData").numel() == 1) out.push_back(h);
    std::reverse(out.begin(), out.end());
    return out;
  }
  // Takes the label from the third entry of the line's click callback. A line with another kind of
  // callback, or with fewer entries, gives an empty string.
  static std::string labelOf(Handle h) {
    const Value cb = gfx::get(h, "ButtonDownFcn");
    return cb.isCell() && cb.numel() >= 3 ? cb.cell(3).toString() : std::string();
  }
  static double x(Handle h) { return gfx::get(h, "XData").scalarValue(); }
  static double y(Handle h) { return gfx::get(h, "YData").scalarValue(); }
  static std::vector<double> color(Handle h) { return gfx::get(h, "Color").toDoubles(); }
  std::vector<std::string> menus(Handle fig) const {
    std::vector<std::string> out;
    for (Handle h : gfx::children(fig))
      if (gfx::typeOf(h) == gfx::Type::UIMenu) out.push_back(gfx::get(h, "Label").toString());
    std::reverse(out.begin(), out.end());
    return out;
  }
  // Valid only after at least one dialog has been asked, since back() needs a non-empty list.
  const gfx::DialogRequest& lastDialog() const { return s_.dialogsAsked().back(); }

  gfxkit::Session s_;
  // Declared after the session so that it is destroyed first, while the session still exists.
  std::unique_ptr<nettest::MainWindowStub> stub_;
};

}  // namespace graphkit
