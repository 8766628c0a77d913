// The main map through the real refresh of the viewer: the display modes and the end of every
// drawing, a failing drawing, the link click, and which list clicks redraw the network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/events.h"
#include "mainwindow/viewer_fixture.h"
#include "network/register.h"
#include "plotting/register.h"
#include "runtime/errors.h"
#include "runtime/matfile.h"
#include "runtime/substruct.h"
#include "testdata/assigned_network.h"
#include "vokutils/undo.h"

namespace {

using namespace pelmora;
using rt::Value;

rt::Chain path(std::initializer_list<const char*> fields) {
  rt::Chain c;
  for (const char* f : fields) c.push_back(rt::Subscript::field(f));
  return c;
}

class MapRefresh : public mwtest::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    useReal("zoomtool");
    // The real zoom tool, whose scale command shifts the links of the network plot.
    record("dxfplot");
  }
  void start() {
    hwin = startViewer(3);
    C = rt::Globals::get("ApplicConstantes");
  }
  // Stores a network as one step; `draw` 0 leaves the map as it is.
  void setNetwork(const Value& nw, int draw = 1) {
    Value u = gfx::get(hwin, "UserData");
    u.setField("ud",
               voksubsasgn(u.field("ud"), path({"network"}), nw,
                           {Value("menustring"), Value("set"), Value("drawnow"), Value(draw)}));
    gfx::set(hwin, "UserData", u);
  }
  void setMode(const std::string& m) {
    Value store = gfx::getappdata(hwin, "undodata");
    store = voksubsasgn(store, path({"displaymode"}), Value(m),
                        {Value("menustring"), Value("mode"), Value("drawnow"), Value(1)});
    gfx::setappdata(hwin, "undodata", store);
  }
  std::string mode(const char* key) { return C.field("DISPMODE").field(key).toString(); }
  void observe() {
    runs.clear();
    setRefreshObserver([this](const std::string& part) { runs.push_back(part); });
  }
  bool ran(const std::string& part) const { return std::count(runs.begin(), runs.end(), part) > 0; }
  std::vector<std::string> rowsOf(const char* tag) {
    return gfx::get(s().byTag(tag), "String").charRows();
  }

  gfx::Handle hwin = 0;
  Value C;
  std::vector<std::string> runs;
};

TEST_F(MapRefresh, EveryDrawingEndsWithOneBackgroundMapRedraw) {
  start();
  setNetwork(assignedkit::grid3x3());
  for (const char* key : {"EFF", "EFFOBASED", "EFFOD", "DET", "DETFLOW", "DETOBASED", "DETOD"}) {
    SCOPED_TRACE(key);
    setMode(mode(key));
    calls["dxfplot"].clear();
    observe();
    updateview(Value(), Value(), {"shownet"});
    EXPECT_EQ(runs, (std::vector<std::string>{"shownet", "nodeslist", "linkslist", "origmarker",
                                              "markdest", "contour"}));
    ASSERT_EQ(calls["dxfplot"].size(), 1u);
    EXPECT_EQ(calls["dxfplot"][0][2].scalarValue(), s().byTag("KAART"));
  }
}

TEST_F(MapRefresh, AChangeOfModeRedrawsTheZoneMarkersAndContours) {
  start();
  setNetwork(assignedkit::grid3x3());
  for (const char* key : {"DETFLOW", "EFF"}) {
    SCOPED_TRACE(key);
    observe();
    setMode(mode(key));
    EXPECT_EQ(runs, (std::vector<std::string>{"shownet", "nodeslist", "linkslist", "displaymode",
                                              "origmarker", "markdest", "contour"}));
  }
}

TEST_F(MapRefresh, EfficientFromTheSettingsFileShowsNoPopupSelection) {
  rt::saveMat("viewsettings.stt", {{"opt", Value::record({{"displaymode", Value("efficient")}})}});
  start();
  setNetwork(assignedkit::grid3x3());
  EXPECT_TRUE(gfx::get(s().byTag("displaymode"), "Value").isEmpty());
  EXPECT_FALSE(gfx::findByTag("LINES", s().byTag("KAART"), true).empty());
  EXPECT_TRUE(gfx::findByTag("NETWLINK", s().byTag("KAART"), true).empty());
}

TEST_F(MapRefresh, AFailingDrawingStopsTheRefreshAndTheWindowsRespond) {
  start();
  setNetwork(assignedkit::grid3x3());
  setMode(mode("EFFOBASED"));
  // A destination that is not a node, stored without a redraw.
  Value nw = workspace().field("network");
  nw.setField("destis", Value::col({901, 905, 99}));
  setNetwork(nw, 0);
  observe();
  calls["dxfplot"].clear();
  s().clearConsole();
  // An origin click redraws the network in this mode; the dispatcher reports the error.
  gfx::selectRows(s().byTag("origlist"), {2});
  EXPECT_EQ(runs, (std::vector<std::string>{"destislist", "shownet"}));
  const std::vector<std::string> lines = s().lines();
  const auto at = std::find(lines.begin(), lines.end(), "SHOWNET ERROR:");
  ASSERT_NE(at, lines.end());
  ASSERT_NE(at + 1, lines.end());
  EXPECT_NE((at + 1)->find("99"), std::string::npos) << *(at + 1);
  EXPECT_TRUE(calls["dxfplot"].empty());
  // The windows respond again: a click in the node list runs its block.
  EXPECT_EQ(gfx::get(s().byTag("nodeslist"), "Enable").toString(), "on");
  observe();
  gfx::selectRows(s().byTag("nodeslist"), {1});
  EXPECT_EQ(runs, (std::vector<std::string>{"nodeslist"}));
}

// Counts the String assignments of two controls.
struct StringWrites : gfx::ModelListener {
  gfx::Handle a = 0, b = 0;
  int na = 0, nb = 0;
  StringWrites(gfx::Handle a_, gfx::Handle b_) : a(a_), b(b_) { gfx::addListener(this); }
  ~StringWrites() override { gfx::removeListener(this); }
  void changed(gfx::Handle h, const std::string& prop) override {
    if (prop != "String") return;
    na += h == a;
    nb += h == b;
  }
};

TEST_F(MapRefresh, TheNodeAndLinkListsAreEachSetOnce) {
  start();
  setNetwork(assignedkit::grid3x3());
  gfx::set(s().byTag("linkslist"), "Value", Value::row({1, 2, 3}));
  gfx::set(s().byTag("nodeslist"), "Value", Value::row({1, 2}));
  for (const char* t : {"nodeslist", "linkslist"}) gfx::set(s().byTag(t), "String", Value("x"));
  StringWrites w(s().byTag("nodeslist"), s().byTag("linkslist"));
  updateview(Value(), Value(), {"shownet"});
  EXPECT_EQ(w.na, 1);
  EXPECT_EQ(w.nb, 1);
}

class LinkSelect : public MapRefresh {
 protected:
  void SetUp() override {
    MapRefresh::SetUp();
    start();
    setNetwork(assignedkit::grid3x3());
  }
  // A press on the drawn line of link row r, a quarter along it (clear of the arrow label at
  // the middle of a selected link), pushed `away` pixels further from the straight line
  // between its nodes (where the marker of a selected link lies).
  void clickLink(double r, double away = 0) {
    const gfx::Handle ax = s().byTag("KAART");
    for (gfx::Handle h : gfx::findByTag("NETWLINK", ax, true)) {
      const std::vector<double> rows = gfx::get(h, "UserData").toDoubles();
      const auto it = std::find(rows.begin(), rows.end(), r);
      if (it == rows.end()) continue;
      const std::size_t k = static_cast<std::size_t>(it - rows.begin());
      const std::vector<double> X = gfx::get(h, "XData").toDoubles();
      const std::vector<double> Y = gfx::get(h, "YData").toDoubles();
      double px = 0, py = 0, ux = 0, uy = 0;
      gfx::dataToFigurePixels(ax, 0.75 * X[3 * k] + 0.25 * X[3 * k + 1],
                              0.75 * Y[3 * k] + 0.25 * Y[3 * k + 1], px, py);
      const Value nw = workspace().field("network");
      const Value nds = nw.field("nds"), lnks = nw.field("lnks");
      double mx = 0, my = 0;
      for (std::size_t c : {std::size_t(1), std::size_t(2)}) {
        const double id = lnks.numAt0(c * lnks.rows() + std::size_t(r) - 1);
        for (std::size_t i = 0; i < nds.rows(); ++i)
          if (nds.numAt0(i) == id) {
            const double w = c == 1 ? 0.75 : 0.25;
            mx += w * nds.numAt0(nds.rows() + i);
            my += w * nds.numAt0(2 * nds.rows() + i);
          }
      }
      gfx::dataToFigurePixels(ax, mx, my, ux, uy);
      const double d = std::hypot(px - ux, py - uy);
      if (d > 0) {
        px += away * (px - ux) / d;
        py += away * (py - uy) / d;
      }
      gfx::pressMouse(hwin, px, py);
      return;
    }
    FAIL() << "no line holds link row " << r;
  }
  std::vector<double> selection() { return gfx::get(s().byTag("linkslist"), "Value").toDoubles(); }
};

TEST_F(LinkSelect, AClickTogglesTheClickedLinkAsTheOnlySelection) {
  ASSERT_FALSE(gfx::findByTag("NETWLINK", s().byTag("KAART"), true).empty());
  gfx::set(s().byTag("linkslist"), "Value", Value::row({1, 2, 3}));
  observe();
  // Row 7 runs from node 12 to 13, far from rows 1 to 3 (11-12 both ways, 11-21).
  clickLink(7);
  const std::vector<double> sel = selection();
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_TRUE(sel[0] == 7 || sel[0] == 8) << sel[0];
  EXPECT_EQ(runs, (std::vector<std::string>{"linkslist"}));
  // Again, beside the magenta marker that now lies over the link's nodes.
  observe();
  clickLink(sel[0], 2);
  EXPECT_TRUE(selection().empty());
  EXPECT_EQ(runs, (std::vector<std::string>{"linkslist"}));
}

class ZoneListClicks : public MapRefresh {
 protected:
  void SetUp() override {
    MapRefresh::SetUp();
    start();
    setNetwork(assignedkit::grid3x3(Value::matrix({{2, 10, 10}, {10, 2, 100}, {10, 10, 2}})));
  }
};

TEST_F(ZoneListClicks, WhichClicksRedrawTheNetwork) {
  const struct {
    const char* key;
    const char* list;
    bool redraws;
  } cases[] = {
      {"DET", "origlist", false},         {"EFF", "origlist", false},
      {"DETOD", "origlist", true},        {"DETOD", "destislist", true},
      {"EFFOD", "destislist", true},      {"DETOBASED", "origlist", true},
      {"DETOBASED", "destislist", false}, {"EFFOBASED", "destislist", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.list);
    setMode(mode(c.key));
    observe();
    gfx::selectRows(s().byTag(c.list), {std::string(c.list) == "origlist" ? 2.0 : 3.0});
    EXPECT_EQ(ran("shownet"), c.redraws);
    // The markers follow every click.
    EXPECT_TRUE(ran(std::string(c.list) == "origlist" ? "origmarker" : "markdest"));
    gfx::selectRows(s().byTag(c.list), {1});
  }
}

TEST_F(ZoneListClicks, AnotherOriginChangesOnlyTheCounts) {
  gfx::selectRows(s().byTag("origlist"), {1});
  gfx::selectRows(s().byTag("destislist"), {2});
  EXPECT_EQ(rowsOf("destislist"), (std::vector<std::string>{"901 ( 2)", "905 (10)", "909 (10)"}));
  gfx::selectRows(s().byTag("origlist"), {3});
  EXPECT_EQ(rowsOf("destislist"),
            (std::vector<std::string>{"901 ( 10)", "905 (100)", "909 (  2)"}));
  EXPECT_EQ(gfx::get(s().byTag("destislist"), "Value").scalarValue(), 2);
}

TEST_F(ZoneListClicks, CountsOnlyWithASelectedOriginAndAFittingMatrix) {
  // No origin selected.
  gfx::set(s().byTag("origlist"), "Value", Value::empty());
  updateview(Value(), Value(), {"destislist"});
  EXPECT_EQ(rowsOf("destislist"), (std::vector<std::string>{"901", "905", "909"}));
  // A matrix with a column more, or a row fewer, than there are zones.
  for (const Value& OD : {Value::zeros(3, 4), Value::zeros(2, 3), Value()}) {
    Value nw = workspace().field("network");
    nw.setField("OD", OD);
    setNetwork(nw);
    gfx::selectRows(s().byTag("origlist"), {1});
    EXPECT_EQ(rowsOf("destislist"), (std::vector<std::string>{"901", "905", "909"}));
  }
}

}  // namespace
