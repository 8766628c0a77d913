/*
 * Checks the drawing of the coast outline from a file in the working folder. Each test saves a set
 * of named coordinate vectors, calls plot_kaart on fresh axes and inspects the lines tagged
 * "Kustlijn". Good data must give three lines with fixed colours, while missing or damaged data
 * must raise an error and leave the axes empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "backgroundmap/dxf_fixture.h"
#include "backgroundmap/map/dxfplot.h"
#include "runtime/files.h"
#include "runtime/matfile.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

class PlotKaartTest : public ::testing::Test {
 protected:
  // plot_kaart is given no path and reads kuststrook.kst from the current folder, so the test
  // moves into a temporary one. The old folder is kept in a member and restored before that
  // temporary folder is destroyed.
  PlotKaartTest() : old(rt::pwd()) {
    rt::cd(dir.dir());
    ax = gfx::axes({Value("Parent"), Value(gfx::figure())});
  }
  ~PlotKaartTest() override { rt::cd(old); }
  void write(const rt::NamedValues& vars) { rt::saveMat("kuststrook.kst", vars); }
  // The order matters: the tests damage entries by index, with 5 being ygrens, 6 xrivier and the
  // last one yrivier.
  rt::NamedValues outline() const {
    return {{"x_lin", Value::col({0, 1, 2})},   {"y_lin", Value::col({0, 1, 0})},
            {"xijselm", Value::col({5, 6})},    {"yijselm", Value::col({5, 5})},
            {"xgrens", Value::col({9, 9, 10})}, {"ygrens", Value::col({0, 5, 9})},
            {"xrivier", Value::col({3, 4})},    {"yrivier", Value::col({1, 2})}};
  }
  std::vector<gfx::Handle> lines() const { return gfx::findByTag("Kustlijn", ax, true); }
  gfxkit::Session s;
  dxftest::TempDir dir{"kaart"};
  std::string old;
  gfx::Handle ax = 0;
};

TEST_F(PlotKaartTest, TheOutlineIsThreeLinesCoastBorderAndRivers) {
  write(outline());
  pelmora::plot_kaart(ax);
  std::vector<gfx::Handle> l = lines();
  ASSERT_EQ(l.size(), 3u);
  std::reverse(l.begin(), l.end());  // newest first
  const std::vector<double> x = gfx::get(l[0], "XData").toDoubles();
  // Two stretches share the first line, parted by a NaN: three x_lin values, the NaN and two
  // xijselm values make six.
  ASSERT_EQ(x.size(), 6u);
  EXPECT_TRUE(std::isnan(x[3]));
  EXPECT_EQ(x[4], 5);
  EXPECT_EQ(gfx::get(l[0], "Color").toDoubles(), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(gfx::get(l[1], "Color").toDoubles(), (std::vector<double>{0.5, 0.5, 0.5}));
  EXPECT_EQ(gfx::get(l[1], "YData").toDoubles(), (std::vector<double>{0, 5, 9}));
  EXPECT_EQ(gfx::get(l[2], "Color").toDoubles(), (std::vector<double>{0, 0, 1}));
  for (gfx::Handle h : l) EXPECT_EQ(gfx::get(h, "LineWidth").scalarValue(), 1);
}

TEST_F(PlotKaartTest, AMissingFileOrDamagedPairRaisesBeforeAnythingIsDrawn) {
  EXPECT_THROW(pelmora::plot_kaart(ax), rt::Error);
  EXPECT_TRUE(lines().empty());
  rt::NamedValues v = outline();
  v[5].second = Value::col({1, 2});  // ygrens shorter than xgrens
  write(v);
  try {
    pelmora::plot_kaart(ax);
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "Variables xgrens and ygrens of kuststrook.kst differ in length");
  }
  // The coast vectors are still good here, so an empty axes shows that all pairs are checked
  // before the first line is drawn.
  EXPECT_TRUE(lines().empty());
  v = outline();
  v[6].second = Value("abc");
  write(v);
  EXPECT_THROW(pelmora::plot_kaart(ax), rt::Error);
  v = outline();
  v.pop_back();
  write(v);
  try {
    pelmora::plot_kaart(ax);
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "Variabele yrivier niet aanwezig in file kuststrook.kst");
  }
  EXPECT_TRUE(lines().empty());
}

}  // namespace
