// A small network for the network plot tests, and recording stand-ins for the layer engine's
// functions that plot_net reaches by name.
#pragma once

#include <string>
#include <vector>

#include "graphics/object.h"
#include "network/register.h"
#include "network/shiftlnk.h"
#include "plotting/register.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"

namespace plotnettest {

using gfx::Handle;
using rt::Value;

// Nodes 1 (0, 0), 2 (10, 0), 3 (10, 10); links 1: 1→2 (west to east), 2: 2→1, 3: 2→3.
inline Value nodes() {
  return Value::matrix({{1, 0, 0}, {2, 10, 0}, {3, 10, 10}});
}
// Each row starts with the link's ID, its from node and its to node. Links 1 and 2 join the same
// nodes in opposite directions, so their normals must point opposite ways.
inline Value links() {
  return Value::matrix({{1, 1, 2, 1}, {2, 2, 1, 1}, {3, 2, 3, 1}});
}

class PlotNetBase : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::registerLayersUpTo<testkit::Layer::Plotting>();
    // The recorder captures this, so it must not stay registered after the fixture is gone;
    // TearDown removes it.
    rt::Registry::add("redisplay", -1, 0, [this](const rt::ValueList& a, int) -> rt::ValueList {
      std::string c;
      // Joins the arguments with commas, so a call with "map" and "current" is stored as
      // "map,current".
      for (const Value& v : a) c += (c.empty() ? "" : ",") + v.toString();
      redisplays.push_back(c);
      return {};
    });
    fig = gfx::figure(
        {Value("Units"), Value("pixels"), Value("Position"), Value::row({0, 0, 500, 400})});
  }
  void TearDown() override {
    // The registry is shared between tests, so names left here would be seen by the next one.
    for (const char* n : {"zoomtool", "plot_net", "func_shiftlnk", "redisplay"})
      rt::Registry::remove(n);
  }
  void plot(const rt::ValueList& args) { rt::Registry::feval("plot_net", args, 0); }
  Handle mapMenu() const { return s.byTag("PLOTMENU"); }
  // Read afresh from the menu on each call, so a test sees the state after its latest plot. A menu
  // must exist already.
  Value record() const { return gfx::get(mapMenu(), "UserData"); }
  Handle plotAxes() const { return record().field("PLOTAX").scalarValue(); }
  std::vector<Handle> bars(const std::string& tag) const {
    std::vector<Handle> out;
    auto all = gfx::allChildren(plotAxes());
    // Children come newest first, hence the reverse walk.
    for (auto it = all.rbegin(); it != all.rend(); ++it)  // creation order
      if (gfx::get(*it, "Tag").toString() == tag) out.push_back(*it);
    return out;
  }

  gfxkit::Session s;
  Handle fig = 0;
  std::vector<std::string> redisplays;
};

}  // namespace plotnettest
