/*
 * Checks the network report and the density computation on a stub main window that holds a small
 * hand-made network. square() builds the network record, MainWindowStub takes it, and the
 * callbacks are called with empty arguments, so they have to reach the network through the window.
 * The tests then read the outcome from the session's printed lines, the axes and the stub's
 * network, labels and groups.
 */
#include <gtest/gtest.h>

#include "mainwindow/actions/network_utilities.h"
#include "network/workspace_fixture.h"
#include "runtime/errors.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

// The nodes are the corners of a 2000 by 3000 rectangle, which the report gives as 6 km2. The
// fourth link column holds 2.4 and 1.2, and their sum of 3.6 is printed as 4 km.
Value square(const Value& OD) {
  Value lnks = Value::zeros(2, 11);
  const double rows[2][4] = {{1, 1, 2, 2.4}, {2, 2, 3, 1.2}};
  // Linear indexes run down the columns, so with two rows entry (r, c) sits at c * 2 + r: the 2.4
  // in row 0, column 3 goes to index 6. The other seven columns stay zero.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) lnks.setNumAt0(c * 2 + r, rows[r][c]);
  return Value::record(
      {{"nds", Value::matrix({{1, 0, 0}, {2, 2000, 0}, {3, 2000, 3000}, {4, 0, 3000}})},
       {"lnks", lnks},
       {"origs", Value::row({1, 3})},
       {"destis", Value::col({4})},
       {"OD", OD},
       {"simresult", Value()},
       {"networkdens", Value()}});
}

class NetworkReportTest : public ::testing::Test {
 protected:
  gfxkit::Session s_;
};

TEST_F(NetworkReportTest, ReportAfterTheHullIsGone) {
  nettest::MainWindowStub w(square(Value::matrix({{7, 4}})));
  bool hullSeen = false;
  // Runs while NW_report is still busy, because the hull is gone once it returns. Finding no
  // printed lines at that moment shows that the hull is drawn before the text.
  s_.atNextEvent("", [&] {
    for (gfx::Handle h : gfx::findall({Value("Type"), Value("line")}))
      if (gfx::get(h, "Parent").scalarValue() == w.ax &&
          gfx::get(h, "LineStyle").toString() == ":" && gfx::get(h, "LineWidth").scalarValue() == 3)
        hullSeen = s_.lines().empty();
  });
  const double t0 = s_.clock().now();
  pelmora::NW_report({}, {});
  EXPECT_TRUE(hullSeen);
  EXPECT_GE(s_.clock().now() - t0, 2.0);
  EXPECT_TRUE(gfx::children(w.ax).empty());
  const std::vector<std::string> expected{"Network charasterics",
                                          "Number of nodes        : 4",
                                          "Number of links        : 2",
                                          "Number of origins      : 2",
                                          "Number of destinations : 1",
                                          "Number of trips        : 11",
                                          "Totale schakel lengte  : 4 km",
                                          "Opgespannen oppervlak  : 6 km2",
                                          "=====Word table format===",
                                          "Number of nodes:;4",
                                          "Number of links:;2",
                                          "Number of origins:;2",
                                          "Number of destinations:;1",
                                          "Number of trips:;11",
                                          "Totale schakel lengte:;4 km",
                                          "Opgespannen oppervlak:;6 km2"};
  EXPECT_EQ(s_.lines(), expected);
}

TEST_F(NetworkReportTest, NetworkWithoutTrips) {
  nettest::MainWindowStub w(square(Value()));
  pelmora::NW_report({}, {});
  EXPECT_EQ(s_.lines().at(5), "Number of trips        : 0");
  EXPECT_EQ(s_.lines().at(13), "Number of trips:;0");
}

TEST_F(NetworkReportTest, DensityJoinsThePreviousGroup) {
  nettest::MainWindowStub w(square(Value()));
  // An earlier change in a group of its own.
  Value rec = gfx::get(w.fig, "UserData");
  rec.setField("ud", pelmora::voksubsasgn(rec.field("ud"), {rt::Subscript::field("locked")},
                                          Value(1), {Value("menustring"), Value("Lock")}));
  gfx::set(w.fig, "UserData", rec);
  gfx::set(w.fig, "Pointer", Value("arrow"));
  pelmora::NW_dens({}, {});
  // One density for each of the two links.
  EXPECT_EQ(w.network().field("networkdens").numel(), 2u);
  // The density step, then the mark of the first change since the save; one group with the
  // change before them.
  const auto labels = w.labels();
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[labels.size() - 2], "Compute network density");
  const auto g = w.groups();
  // Equal first and last groups tie the lock change to the density step, so the single undo below
  // also puts locked back to 0.
  EXPECT_EQ(g.back(), g.front());
  EXPECT_EQ(gfx::get(w.fig, "Pointer").toString(), "arrow");
  w.undo();
  EXPECT_TRUE(w.network().field("networkdens").isEmpty());
  EXPECT_EQ(w.ud().field("data").field("locked").scalarValue(), 0);
}

TEST_F(NetworkReportTest, FailedDensityGivesThePointerBack) {
  Value net = square(Value());
  // Link 1 leads to node 99, while the nodes are numbered 1 to 4.
  net.setField("lnks", Value::matrix({{1, 1, 99, 1}}));
  nettest::MainWindowStub w(net);
  gfx::set(w.fig, "Pointer", Value("arrow"));
  EXPECT_THROW(pelmora::NW_dens({}, {}), rt::Error);
  EXPECT_EQ(gfx::get(w.fig, "Pointer").toString(), "arrow");
  EXPECT_TRUE(w.labels().empty());
  EXPECT_TRUE(w.network().field("networkdens").isEmpty());
}

}  // namespace
