#include "mainwindow/panels/antennas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backgroundmap/antennas/antenna_panel.h"
#include "graphics/events.h"
#include "graphics/object.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/viewer_fixture.h"
#include "network/netconst.h"
#include "network/workspace_store.h"
#include "probesim/records.h"
#include "runtime/registry.h"
#include "runtime/value.h"
#include "testdata/gfx_session.h"
#include "vokutils/frames.h"
#include "vokutils/labels.h"

namespace {
using gfx::Handle;
using rt::Value;

constexpr double kPi = 3.14159265358979323846;

// Two antennas: A at the origin, four sectors from north, rings of 100 m, three of them; B at
// (500, 0), one sector, rings of 200 m, two of them.
Value twoAntennas() {
  return Value::matrix({{0, 0, 4, 0, 100, 3}, {500, 0, 1, 45, 200, 2}});
}

// A small network with free node IDs: link 1 from (0, 150) to (400, 150) of 400 m (points at
// x = 50, 150, 250, 350 with a spacing of 100 m), link 2 of 28 m whose one point is (180, 240),
// at exactly 300 m from A, and link 3 far away.
Value smallNetwork() {
  const Value nds = Value::matrix({{11, 0, 150},
                                   {12, 400, 150},
                                   {21, 170, 230},
                                   {22, 190, 250},
                                   {31, 5000, 5000},
                                   {32, 5100, 5000}});
  const Value lnks = Value::matrix({{1, 11, 12, 0.4, 0, 1, 1, 0, 1, 1, 1},
                                    {2, 21, 22, 0.028, 0, 1, 1, 0, 1, 1, 1},
                                    {3, 31, 32, 0.1, 0, 1, 1, 0, 1, 1, 1}});
  Value net = pelmora::emptynetwork();
  net.setField("nds", nds);
  net.setField("lnks", lnks);
  return net;
}

std::vector<std::string> strings(Handle h) {
  const Value v = gfx::get(h, "String");
  if (v.isEmpty()) return {};
  return v.isCell() ? v.cellTexts() : v.charRows();
}

std::vector<double> doubles(const Value& v) {
  return v.isEmpty() ? std::vector<double>{} : v.toDoubles();
}

// The refresh blocks on a bare window holding the map axes and the antenna panel's controls.
class AntennaDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fig = gfx::figure({Value("Tag"), Value("PROBEWINTAG")});
    ax = gfx::axes({Value("Parent"), Value(fig), Value("Tag"), Value("KAART")});
    gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("checkbox"), Value("Tag"),
                    Value("antennashow")});
    list = gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("listbox"),
                           Value("Max"), Value(2), Value("Tag"), Value("listantenna")});
    sector = gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("listbox"),
                             Value("Max"), Value(1), Value("Tag"), Value("sectorantenna")});
    c.HWIN = fig;
    c.hax = ax;
    c.C = Value::record({{"APPLICATION", Value(3.0)}});
    c.opt = Value::record({{"antennashow", Value(1.0)}});
    Value si = pelmora::emptysiminput();
    si.setField("maxgap", Value(100.0));
    c.udnew = Value::record(
        {{"network", smallNetwork()}, {"siminput", si}, {"antennadata", twoAntennas()}});
  }
  void TearDown() override {
    for (const char* p :
         {"antennabutton", "antenna", "antenna:map", "antennaselect", "antennaselect:map"})
      pelmora::setRefreshPart(p, {});
  }
  // The entries of a flag, as probeview runs them: "antenna" and "antennaselect" for "antenna".
  void refresh(const std::string& flag) {
    c.upd = Value::record({{flag, Value(1.0)}});
    for (const auto& e : pelmora::refreshTable())
      if (c.flag(e.flag) && e.part.find(':') == std::string::npos) e.body(c);
  }
  std::vector<Handle> tagged(const char* tag) { return gfx::findByTag(tag, fig, true); }
  // The objects of a tag of one type, in the order drawn (children list the newest first).
  std::vector<Handle> tagged(const char* tag, gfx::Type type) {
    std::vector<Handle> out;
    for (Handle h : tagged(tag))
      if (gfx::typeOf(h) == type) out.push_back(h);
    std::reverse(out.begin(), out.end());
    return out;
  }
  // The overlay object drawn with a marker.
  Handle overlayWithMarker(const char* marker) {
    for (Handle h : tagged("ant_indic"))
      if (gfx::get(h, "Marker").toString() == marker) return h;
    return 0;
  }
  void selectAntennas(std::vector<double> rows) {
    gfx::set(list, "Value", rows.empty() ? Value::empty() : Value::row(rows));
  }

  gfxkit::Session s_;
  Handle fig = 0, ax = 0, list = 0, sector = 0;
  pelmora::RefreshContext c;
};

TEST_F(AntennaDisplayTest, TheAntennaListShowsRowNumbersAndTheSixColumnsWhole) {
  c.udnew.setField("antennadata",
                   Value::matrix({{1234.6, 20.4, 3, 0, 500, 4}, {5, 61000, 1, 45.5, 1000, 12}}));
  refresh("antenna");
  const auto rows = strings(list);
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::vector<std::string>> words;
  for (const std::string& r : rows) {
    std::vector<std::string> w;
    for (std::size_t p = 0; p < r.size();) {
      const std::size_t q = std::min(r.find(' ', p), r.size());
      if (q > p) w.push_back(r.substr(p, q - p));
      p = q + 1;
    }
    words.push_back(w);
  }
  EXPECT_EQ(words[0], (std::vector<std::string>{"1", "1235", "20", "3", "0", "500", "4"}));
  EXPECT_EQ(words[1], (std::vector<std::string>{"2", "5", "61000", "1", "46", "1000", "12"}));
  EXPECT_EQ(rows[0].size(), rows[1].size());  // aligned columns
}

TEST_F(AntennaDisplayTest, RingAndSectorRowsBelongToTheFirstSelectedAntenna) {
  const struct {
    std::vector<double> selected;
    std::vector<std::string> rows;
    std::vector<double> userdata;  // column-major
  } cases[] = {
      {{1, 2},
       {"TID= 1 SECTOR= 1", "TID= 1 SECTOR= 2", "TID= 1 SECTOR= 3", "TID= 1 SECTOR= 4",
        "TID= 2 SECTOR= 1", "TID= 2 SECTOR= 2", "TID= 2 SECTOR= 3", "TID= 2 SECTOR= 4",
        "TID= 3 SECTOR= 1", "TID= 3 SECTOR= 2", "TID= 3 SECTOR= 3", "TID= 3 SECTOR= 4"},
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
        2, 2, 3, 3, 3, 3, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}},
      // One sector: one row per ring.
      {{2, 1}, {"TID= 1 SECTOR= 1", "TID= 2 SECTOR= 1"}, {2, 2, 1, 2, 1, 1}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.selected[0]);
    selectAntennas(k.selected);
    refresh("antenna");
    EXPECT_EQ(strings(sector), k.rows);
    const Value ud = gfx::get(sector, "UserData");
    EXPECT_EQ(ud.cols(), 3u);
    EXPECT_EQ(doubles(ud), k.userdata);
  }
}

// The pieces of a polyline broken by NaN, as (x, y) point lists.
std::vector<std::vector<std::pair<double, double>>> pieces(Handle h) {
  const auto x = doubles(gfx::get(h, "XData")), y = doubles(gfx::get(h, "YData"));
  std::vector<std::vector<std::pair<double, double>>> out(1);
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (std::isnan(x[k])) {
      out.emplace_back();
      continue;
    }
    out.back().push_back({x[k], y[k]});
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

TEST_F(AntennaDisplayTest, EachAntennaGetsItsMarkerLabelRingsAndSectorBoundaries) {
  refresh("antenna");
  // Two markers, one polyline of the five rings, one of A's four boundaries (B has one sector).
  EXPECT_EQ(tagged("antenna").size(), 4u);
  std::vector<Handle> markers, lines;
  for (Handle h : tagged("antenna", gfx::Type::Line))
    (gfx::get(h, "Marker").toString() == "p" ? markers : lines).push_back(h);
  ASSERT_EQ(markers.size(), 2u);
  ASSERT_EQ(lines.size(), 2u);
  const Handle rings = lines[0], bounds = lines[1];
  for (Handle h : lines) {
    EXPECT_EQ(gfx::get(h, "HitTest").toString(), "off");
    EXPECT_EQ(doubles(gfx::get(h, "Color")), (std::vector<double>{1, 0, 0}));
  }
  EXPECT_EQ(gfx::get(bounds, "LineWidth").scalarValue(), 2);
  EXPECT_EQ(gfx::get(rings, "LineWidth").scalarValue(), 0.5);

  // Rings 100, 200, 300 m around A and 200, 400 m around B, each a closed polygon.
  const struct {
    double x, y, r;
  } want_rings[] = {{0, 0, 100}, {0, 0, 200}, {0, 0, 300}, {500, 0, 200}, {500, 0, 400}};
  const auto ringPieces = pieces(rings);
  ASSERT_EQ(ringPieces.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const auto& p = ringPieces[k];
    ASSERT_GE(p.size(), 9u);
    EXPECT_EQ(p.front(), p.back());
    for (const auto& [x, y] : p)
      EXPECT_NEAR(std::hypot(x - want_rings[k].x, y - want_rings[k].y), want_rings[k].r, 1e-9);
  }

  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const auto [name, extras] = mwtest::boundTo(gfx::get(markers[k], "ButtonDownFcn"));
    EXPECT_EQ(name, "showlabel");
    ASSERT_GE(extras.size(), 4u);
    EXPECT_EQ(extras[1].toString(), "GSM LOC: " + std::to_string(k + 1));
    EXPECT_EQ(extras[2].toString(), "mode");
    EXPECT_EQ(extras[3].toString(), "box");
    // The red label reads in a box of the colour behind the map.
    const auto bg = std::find_if(extras.begin(), extras.end(), [](const Value& v) {
      return v.isChar() && v.toString() == "BackgroundColor";
    });
    ASSERT_TRUE(bg != extras.end() && bg + 1 != extras.end());
    EXPECT_TRUE(rt::isequal(
        *(bg + 1), pelmora::labelBackdrop(Value::row({1, 0, 0}), pelmora::axesBackground(ax))));
    EXPECT_EQ(doubles(gfx::get(markers[k], "MarkerFaceColor")), (std::vector<double>{1, 0, 0}));
  }
  // Boundaries reach the outer ring in the bearings 0, 90, 180, 270.
  const double want[4][2] = {{0, 300}, {300, 0}, {0, -300}, {-300, 0}};
  const auto b = pieces(bounds);
  ASSERT_EQ(b.size(), 4u);
  for (std::size_t s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    ASSERT_EQ(b[s].size(), 2u);
    EXPECT_EQ(b[s][0], (std::pair<double, double>{0, 0}));
    EXPECT_NEAR(b[s][1].first, want[s][0], 1e-9);
    EXPECT_NEAR(b[s][1].second, want[s][1], 1e-9);
  }
}

// With the map zoomed in (limits set by hand) over a table of more than 2,000 antennas, only what
// reaches into the view is drawn, and the rings are polygons whose chords stay within a pixel of
// the circle.
TEST_F(AntennaDisplayTest, AZoomedMapDrawsOnlyWhatIsInViewAtItsResolution) {
  // A and B, then 2,000 antennas far away.
  const std::size_t n = 2002;
  Value table = Value::zeros(n, 6);
  const Value ab = twoAntennas();
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t col = 0; col < 6; ++col) {
      const double far[6] = {1e6 + 10.0 * static_cast<double>(k), 1e6, 3, 0, 5, 1};
      table.setNumAt0(col * n + k, k < 2 ? ab.numAt0(col * 2 + k) : far[col]);
    }
  c.udnew.setField("antennadata", table);
  gfx::set(fig, {Value("Units"), Value("pixels"), Value("Position"), Value::row({0, 0, 500, 500})});
  gfx::set(ax, {Value("Units"), Value("pixels"), Value("Position"), Value::row({0, 0, 400, 400})});
  struct Case {
    const char* what;
    std::vector<double> xlim, ylim;
    std::size_t markers, rings, bounds;
  };
  const Case cases[] = {
      // Around B only: B's marker and two rings; A's third ring and its east boundary reach in.
      {"around B", {250, 950}, {-350, 350}, 1, 3, 1},
      // Inside A's inner ring: no ring crosses the view, only the four boundaries from A.
      {"inside A's first ring", {-10, 10}, {-10, 10}, 1, 0, 4},
      // Far away: nothing.
      {"far away", {5000, 6000}, {5000, 6000}, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    gfx::set(ax, {Value("XLim"), Value::row(k.xlim), Value("YLim"), Value::row(k.ylim)});
    refresh("antenna");
    std::size_t markers = 0, rings = 0, bounds = 0;
    const double pixel = (k.xlim[1] - k.xlim[0]) / 400;
    for (Handle h : tagged("antenna", gfx::Type::Line)) {
      if (gfx::get(h, "Marker").toString() == "p") {
        ++markers;
      } else if (gfx::get(h, "LineWidth").scalarValue() == 2) {
        bounds += pieces(h).size();
      } else {
        for (const auto& p : pieces(h)) {
          ++rings;
          // The chord's middle lies within a pixel of the circle (around A or B) through its
          // ends.
          double r = 0;
          for (double cx : {0.0, 500.0})
            if (std::abs(std::hypot(p[0].first - cx, p[0].second) -
                         std::hypot(p[1].first - cx, p[1].second)) < 1e-6)
              r = std::hypot(p[0].first - cx, p[0].second);
          ASSERT_GT(r, 0);
          const double chord = std::hypot(p[1].first - p[0].first, p[1].second - p[0].second);
          EXPECT_LE(r - std::sqrt(r * r - chord * chord / 4), pixel * 1.0001);
        }
      }
    }
    EXPECT_EQ(markers, k.markers);
    EXPECT_EQ(rings, k.rings);
    EXPECT_EQ(bounds, k.bounds);
  }
}

// A table of up to 2,000 antennas is drawn whole whatever the view, at the resolution of all its
// rings' extent.
TEST_F(AntennaDisplayTest, ASmallTableIsDrawnWholeWhateverTheView) {
  gfx::set(ax, {Value("XLim"), Value::row({5000, 6000}), Value("YLim"), Value::row({5000, 6000})});
  refresh("antenna");
  EXPECT_EQ(tagged("antenna").size(), 4u);
}

// Beyond 2,000 antennas in view the markers share one object (too many to label one by one);
// up to 2,000 each has its own, with its label.
TEST_F(AntennaDisplayTest, ManyAntennasInViewShareOneMarkerObject) {
  for (const std::size_t n : {std::size_t{2000}, std::size_t{2001}}) {
    SCOPED_TRACE(n);
    Value table = Value::zeros(n, 6);
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t col = 0; col < 6; ++col) {
        const double row[6] = {10.0 * static_cast<double>(k), 0, 1, 0, 5, 1};
        table.setNumAt0(col * n + k, row[col]);
      }
    c.udnew.setField("antennadata", table);
    refresh("antenna");
    std::vector<Handle> markers;
    for (Handle h : tagged("antenna", gfx::Type::Line))
      if (gfx::get(h, "Marker").toString() == "p") markers.push_back(h);
    if (n == 2000) {
      ASSERT_EQ(markers.size(), n);
      EXPECT_FALSE(gfx::get(markers.back(), "ButtonDownFcn").isEmpty());
    } else {
      ASSERT_EQ(markers.size(), 1u);
      EXPECT_EQ(gfx::get(markers[0], "XData").numel(), n);
      EXPECT_EQ(gfx::get(markers[0], "LineStyle").toString(), "none");
    }
  }
}

// A table that no antenna file could hold is refused by the drawing's view of it, naming the
// antenna and the column.
TEST_F(AntennaDisplayTest, AnUnsoundTableIsRefusedNamingTheAntennaAndColumn) {
  const struct {
    const char* what;
    Value table;
    std::string message;
  } cases[] = {
      {"steps 1e308", Value::matrix({{0, 0, 4, 0, 100, 1e308}}),
       "The antenna table of the workspace: antenna 1: ANT_MAXSTEPS (1e+308) must be a whole "
       "number from 0 to 1000"},
      {"transposed", Value::matrix({{0}, {0}, {4}, {0}, {100}, {3}}),
       "The antenna table of the workspace has 1 columns where an antenna needs six"},
      {"NaN step", Value::matrix({{0, 0, 4, 0, 100, 3}, {0, 0, 4, 0, NAN, 3}}),
       "The antenna table of the workspace: antenna 2: ANT_STEP (NaN) is not a finite number"},
      {"no sectors", Value::matrix({{0, 0, 0, 0, 100, 3}}),
       "The antenna table of the workspace: antenna 1: ANT_SECTORS (0) must be a whole number "
       "from 1 to 360"},
      {"a text", Value("abcdef"),
       "The antenna table of the workspace must be a numeric table with one row per antenna"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    c.udnew.setField("antennadata", k.table);
    try {
      refresh("antenna");
      ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.message(), k.message);
    }
  }
}

TEST_F(AntennaDisplayTest, WithAntennashowOffTheListsAreRebuiltAndNothingIsDrawn) {
  selectAntennas({1});
  refresh("antenna");
  gfx::set(sector, "Value", Value(3.0));
  refresh("antenna");
  ASSERT_FALSE(tagged("antenna").empty());
  ASSERT_FALSE(tagged("ant_indic").empty());
  c.opt.setField("antennashow", Value(0.0));
  c.udnew.setField("antennadata", Value::matrix({{0, 0, 2, 0, 100, 1}}));
  refresh("antenna");
  EXPECT_EQ(strings(sector), (std::vector<std::string>{"TID= 1 SECTOR= 1", "TID= 1 SECTOR= 2"}));
  EXPECT_EQ(strings(list).size(), 1u);
  EXPECT_TRUE(tagged("antenna").empty());
  EXPECT_TRUE(tagged("ant_indic").empty());
}

TEST_F(AntennaDisplayTest, TheSelectedRingSectorShowsItsOutlineMarkerAndPoints) {
  selectAntennas({1});
  refresh("antenna");
  gfx::set(sector, "Value", Value(9.0));  // ring 3, sector 1
  refresh("antenna");
  const Handle outline = overlayWithMarker("none");
  ASSERT_NE(outline, 0.0);
  const auto ox = doubles(gfx::get(outline, "XData")), oy = doubles(gfx::get(outline, "YData"));
  ASSERT_EQ(ox.size(), 203u);
  EXPECT_EQ(gfx::get(outline, "LineWidth").scalarValue(), 3);
  // Inner arc from north to east at 200 m, outer arc back at 300 m, closed.
  EXPECT_NEAR(ox[0], 0, 1e-9);
  EXPECT_NEAR(oy[0], 200, 1e-9);
  EXPECT_NEAR(ox[100], 200, 1e-9);
  EXPECT_NEAR(ox[101], 300, 1e-9);
  EXPECT_NEAR(oy[201], 300, 1e-9);
  EXPECT_NEAR(ox[50], 200 * std::sin(kPi / 4), 1e-9);
  EXPECT_EQ(ox[202], ox[0]);
  EXPECT_EQ(oy[202], oy[0]);

  const Handle star = overlayWithMarker("p");
  ASSERT_NE(star, 0.0);
  EXPECT_EQ(gfx::get(star, "MarkerSize").scalarValue(), 20);
  EXPECT_EQ(doubles(gfx::get(star, "XData")), (std::vector<double>{0}));

  // (150, 150) at 212 m; (250, 150) as near to B as to A, so A's; (180, 240) at exactly 300 m.
  // Not (50, 150) in ring 2, nor (350, 150) nearer to B.
  const Handle pts = overlayWithMarker("x");
  ASSERT_NE(pts, 0.0);
  EXPECT_EQ(gfx::get(pts, "MarkerSize").scalarValue(), 14);
  EXPECT_EQ(gfx::get(pts, "LineStyle").toString(), "none");
  EXPECT_EQ(gfx::get(pts, "LineWidth").scalarValue(), 2);
  EXPECT_EQ(doubles(gfx::get(pts, "Color")), (std::vector<double>{1, 0, 0}));
  const auto px = doubles(gfx::get(pts, "XData")), py = doubles(gfx::get(pts, "YData"));
  ASSERT_EQ(px.size(), py.size());
  std::set<std::pair<double, double>> got;
  for (std::size_t k = 0; k < px.size(); ++k) got.insert({px[k], py[k]});
  EXPECT_EQ(got, (std::set<std::pair<double, double>>{{150, 150}, {250, 150}, {180, 240}}));
  EXPECT_EQ(tagged("ant_indic").size(), 3u);
}

TEST_F(AntennaDisplayTest, RingOneIsAPieSliceAndAnEmptySectorShowsOnlyOutlineAndMarker) {
  selectAntennas({1});
  refresh("antenna");
  gfx::set(sector, "Value", Value(3.0));  // ring 1, sector 3 (south-east to south-west)
  refresh("antenna");
  const Handle outline = overlayWithMarker("none");
  ASSERT_NE(outline, 0.0);
  const auto ox = doubles(gfx::get(outline, "XData")), oy = doubles(gfx::get(outline, "YData"));
  for (std::size_t k = 0; k <= 100; ++k) {
    EXPECT_EQ(ox[k], 0);
    EXPECT_EQ(oy[k], 0);
  }
  EXPECT_NEAR(ox[101], -100, 1e-9);  // the outer arc starts at the last bearing, 270
  EXPECT_NEAR(oy[101], 0, 1e-9);
  EXPECT_NEAR(ox[201], 0, 1e-9);
  EXPECT_NEAR(oy[201], -100, 1e-9);
  EXPECT_EQ(overlayWithMarker("x"), 0.0);
  EXPECT_EQ(tagged("ant_indic").size(), 2u);
}

TEST_F(AntennaDisplayTest, AShorterRebuiltSectorListKeepsASelectionOnItsLastRow) {
  selectAntennas({1});
  refresh("antenna");
  gfx::set(sector, "Value", Value(2.0));
  selectAntennas({2});
  refresh("antenna");
  // Row 2 still exists: it stays selected, now ring 2 of B.
  EXPECT_EQ(gfx::get(sector, "Value").scalarValue(), 2);
  selectAntennas({1});
  refresh("antenna");
  gfx::set(sector, "Value", Value(11.0));
  selectAntennas({2});
  refresh("antenna");
  EXPECT_EQ(gfx::get(sector, "Value").scalarValue(), 2);
  // The overlay is B's ring 2: its outer arc lies 400 m from B.
  const Handle outline = overlayWithMarker("none");
  ASSERT_NE(outline, 0.0);
  const auto ox = doubles(gfx::get(outline, "XData")), oy = doubles(gfx::get(outline, "YData"));
  EXPECT_NEAR(std::hypot(ox[101] - 500, oy[101]), 400, 1e-9);
  EXPECT_NEAR(std::hypot(ox[0] - 500, oy[0]), 200, 1e-9);
}

TEST_F(AntennaDisplayTest, WithoutAnAntennaSelectionTheSectorListEmptiesAndNoOverlayIsDrawn) {
  selectAntennas({1});
  refresh("antenna");
  gfx::set(sector, "Value", Value(5.0));
  refresh("antenna");
  ASSERT_FALSE(tagged("ant_indic").empty());
  selectAntennas({});
  refresh("antenna");
  EXPECT_TRUE(strings(sector).empty());
  EXPECT_TRUE(gfx::get(sector, "UserData").isEmpty());
  EXPECT_TRUE(gfx::get(sector, "Value").isEmpty());
  EXPECT_TRUE(tagged("ant_indic").empty());
  EXPECT_EQ(tagged("antenna").size(), 4u);
}

TEST_F(AntennaDisplayTest, AnEmptyTableEmptiesBothListsAndTheMap) {
  selectAntennas({1});
  refresh("antenna");
  gfx::set(sector, "Value", Value(5.0));
  refresh("antenna");
  c.udnew.setField("antennadata", Value::empty());
  refresh("antenna");
  EXPECT_TRUE(strings(list).empty());
  EXPECT_TRUE(gfx::get(list, "Value").isEmpty());
  EXPECT_TRUE(strings(sector).empty());
  EXPECT_TRUE(tagged("antenna").empty());
  EXPECT_TRUE(tagged("ant_indic").empty());
}

TEST_F(AntennaDisplayTest, TheCheckBoxFollowsTheOption) {
  const Handle box = tagged("antennashow").at(0);
  for (double v : {0.0, 1.0}) {
    c.opt.setField("antennashow", Value(v));
    refresh("antennabutton");
    EXPECT_EQ(gfx::get(box, "Value").scalarValue(), v);
  }
}

TEST_F(AntennaDisplayTest, ANetworkDrawingLaterInTheRefreshDrawsTheMapPartsOnce) {
  selectAntennas({1});
  refresh("antenna");
  gfx::set(sector, "Value", Value(9.0));
  c.upd = Value::record({{"antenna", Value(1.0)}, {"shownet", Value(1.0)}});
  for (const auto& e : pelmora::refreshTable())
    if (e.flag == "antenna" || e.flag == "antennaselect") e.body(c);
  // Blocks 4 and 5 leave the drawing to the map parts after the network.
  EXPECT_TRUE(tagged("antenna").empty());
  EXPECT_TRUE(tagged("ant_indic").empty());
  EXPECT_EQ(strings(sector).size(), 12u);
}

// The blocks in the running viewer, with the antenna panel built.
class AntennaDisplayViewerTest : public mwtest::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    record("redisplay");
    record("func_shiftlnk");
  }
  Handle tagged(const char* tag) { return s().byTag(tag); }
  std::size_t count(const char* tag) { return s().allByTag(tag).size(); }
};

TEST_F(AntennaDisplayViewerTest, AClickInTheSectorListRunsTheAntennaBlocksOnly) {
  const Handle win = startViewer(3);
  Value si = pelmora::emptysiminput();
  si.setField("maxgap", Value(100.0));
  pelmora::store_workspace(win, {rt::Subscript::field("network")}, smallNetwork(), "network");
  // The map, fitted to the network, is moved to show both antennas whole.
  gfx::set(tagged("KAART"),
           {Value("XLim"), Value::row({-1000, 1000}), Value("YLim"), Value::row({-1000, 1000})});
  pelmora::store_workspace(win, {rt::Subscript::field("siminput")}, si, "siminput");
  pelmora::store_workspace(win, {rt::Subscript::field("antennadata")}, twoAntennas(), "antennas");
  EXPECT_EQ(strings(tagged("listantenna")).size(), 2u);
  EXPECT_EQ(count("antenna"), 4u);

  gfx::selectRows(tagged("listantenna"), {1});
  ASSERT_EQ(strings(tagged("sectorantenna")).size(), 12u);
  std::vector<std::string> entries;
  pelmora::setRefreshObserver([&](const std::string& part) { entries.push_back(part); });
  gfx::selectRows(tagged("sectorantenna"), {9});
  pelmora::setRefreshObserver({});
  EXPECT_EQ(entries, (std::vector<std::string>{"antenna", "antennaselect"}));
  EXPECT_EQ(count("ant_indic"), 3u);

  // An "all" refresh clears the map with the network drawing; the antennas and the selected
  // ring sector come back from the current selections.
  entries.clear();
  pelmora::probeshow(workspace(), Value("all"));
  EXPECT_EQ(count("antenna"), 4u);
  EXPECT_EQ(count("ant_indic"), 3u);
  const Handle ax = tagged("KAART");
  for (Handle h : s().allByTag("ant_indic")) EXPECT_EQ(gfx::get(h, "Parent").scalarValue(), ax);
  EXPECT_EQ(gfx::get(tagged("sectorantenna"), "Value").scalarValue(), 9);
}

}  // namespace
