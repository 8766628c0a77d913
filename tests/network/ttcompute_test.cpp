/*
 * Checks link travel times in minutes, computed from a link table, speed-flow curves and volumes.
 * Volume over capacity picks a speed from the curve of the link's class, and length * 60 / speed
 * gives the time; classes -1 and -2 take their time straight from the table. Result 1 holds that
 * time, and result 0 the same with 120 added on access and egress links. pelvo_ttfun gets these
 * inputs packed in a record and must agree with ttcompute after any of the record changes tried
 * here.
 */
#include "network/ttcompute.h"

#include <gtest/gtest.h>

#include <limits>

#include "network/net_test_util.h"
#include "network/netconst.h"

namespace {

using rt::Value;

// Link table rows {length, class, time, capacity}; other columns 0.
Value linkTable(std::initializer_list<std::array<double, 4>> rows) {
  const std::size_t m = rows.size();
  // Values are stored column by column: with m rows, the cell in row i of column k, both from 0,
  // is at k * m + i. So 3 * m + i is the length in the fourth column.
  Value l = Value::zeros(m, 11);
  std::size_t i = 0;
  for (const auto& r : rows) {
    l.setNumAt0(i, i + 1.0);
    l.setNumAt0(3 * m + i, r[0]);
    l.setNumAt0(5 * m + i, r[1]);
    l.setNumAt0(6 * m + i, r[2]);
    l.setNumAt0(7 * m + i, r[3]);
    ++i;
  }
  return l;
}

// Class 1: 100 km/h at ratio 0 down to 50 km/h at ratio 1 (rows given out of order).
const Value kCurves = Value::matrix({{1, 1.0, 50}, {2, 0, 80}, {1, 0, 100}, {2, 1, 40}});

struct TtCase {
  const char* name;
  std::array<double, 4> link;
  double volume;
  double ttsec, tt;
};

TEST(TtcomputeTest, TimesPerLinkKind) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  // At 500 of 1000 the speed is 75 km/h, halfway from 100 to 50, so 10 km takes 10 * 60 / 75 = 8
  // minutes. At 3000 the curve's line would fall to 100 - 3 * 50 = -50 km/h, so the floor speed
  // applies: 6000 minutes for 10 km is 0.1 km/h. The class 2 link runs 4 km at 60 km/h, which is 4
  // minutes.
  const std::vector<TtCase> cases = {
      {"access/egress time", {1, -1, 2, 0}, 50, 2, 122},
      {"fixed time", {1, -2, 5, 0}, 50, 5, 5},
      {"free flow", {10, 1, 0, 1000}, 0, 6, 6},
      {"interpolated", {10, 1, 0, 1000}, 500, 8, 8},
      {"capacity 0 runs free", {10, 1, 0, 0}, 5000, 6, 6},
      {"extrapolated below MINSPEED", {10, 1, 0, 1000}, 3000, 6000, 6000},
      {"volume NaN gives MINSPEED", {10, 1, 0, 1000}, NaN, 6000, 6000},
      {"second class", {4, 2, 0, 100}, 50, 4, 4},
  };
  Value C = pelmora::tolvaconstantes();
  for (const auto& c : cases) {
    auto r = pelmora::ttcompute(C, linkTable({c.link}), kCurves, Value(c.volume));
    EXPECT_DOUBLE_EQ(r[1].scalarValue(), c.ttsec) << c.name;
    EXPECT_DOUBLE_EQ(r[0].scalarValue(), c.tt) << c.name;
  }
}

TEST(TtcomputeTest, PelvoTtfunAtZeroVolumesDiffersByLargetimeOnAccessEgress) {
  Value lnks = linkTable({{1, -1, 3, 0}, {10, 1, 0, 1000}, {2, -2, 7, 0}, {1, -1, 4, 0}});
  Value full = Value::record({{"C", pelmora::tolvaconstantes()},
                              {"lnks", lnks},
                              {"speedflow", kCurves},
                              {"Speedfactvec", Value()},
                              {"Delayvec", Value()}});
  // Leaving out the speed factors and delays must give the same times as passing them empty.
  Value bare =
      Value::record({{"C", pelmora::tolvaconstantes()}, {"lnks", lnks}, {"speedflow", kCurves}});
  auto a = pelmora::pelvo_ttfun(Value::zeros(4, 1), full);
  auto b = pelmora::pelvo_ttfun(Value::zeros(4, 1), bare);
  EXPECT_TRUE(nettest::same(a[0], b[0]));
  EXPECT_TRUE(nettest::same(a[1], b[1]));
  EXPECT_TRUE(nettest::same(a[1], Value::col({3, 6, 7, 4})));
  const std::vector<double> diff = {120, 0, 0, 120};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(a[0].numAt0(i) - a[1].numAt0(i), diff[i]);
}

// The travel-time function keeps its model of a record between calls: a record changed in
// place, a copy changed, and records taking turns all get the times of their own contents.
TEST(TtcomputeTest, PelvoTtfunFollowsEveryChangeOfItsRecord) {
  Value C = pelmora::tolvaconstantes();
  Value speeddat = Value::record(
      {{"C", C}, {"lnks", linkTable({{10, 1, 0, 1000}, {4, 2, 0, 100}})}, {"speedflow", kCurves}});
  const Value v = Value::col({500, 50});
  auto direct = [&](const Value& d) {
    return pelmora::ttcompute(d.field("C"), d.field("lnks"), d.field("speedflow"), v)[1];
  };
  EXPECT_TRUE(nettest::same(pelmora::pelvo_ttfun(v, speeddat)[1], Value::col({8, 4})));
  Value copy = speeddat;
  copy.fieldMut("lnks").setNumAt0(3 * 2 + 0, 20);  // first link's length 20 in the copy only
  Value curves = speeddat;
  curves.fieldMut("speedflow").setNumAt0(2 * 4 + 0, 25);  // class 1 at ratio 1: 25 km/h
  Value slow = speeddat;
  slow.fieldMut("C").setField("MINSPEED", Value(60));
  // speeddat stands both first and last, so the second round begins with the same record twice in
  // a row, while the other steps switch to different contents.
  for (int round = 0; round < 2; ++round)
    for (const Value* d : {&speeddat, &copy, &curves, &slow, &speeddat}) {
      SCOPED_TRACE(round);
      EXPECT_TRUE(nettest::same(pelmora::pelvo_ttfun(v, *d)[1], direct(*d)));
    }
  // 20 km at 75 km/h takes 16 minutes; the original record keeps its 10 km and 8 minutes.
  EXPECT_TRUE(nettest::same(pelmora::pelvo_ttfun(v, copy)[1], Value::col({16, 4})));
  speeddat.fieldMut("lnks").setNumAt0(7 * 2 + 0, 500);  // capacity 500 in place
  EXPECT_TRUE(nettest::same(pelmora::pelvo_ttfun(v, speeddat)[1], direct(speeddat)));
  // Volume 500 on capacity 500 is ratio 1, so 10 km at 50 km/h takes 12 minutes.
  EXPECT_TRUE(nettest::same(pelmora::pelvo_ttfun(v, speeddat)[1], Value::col({12, 4})));
}

TEST(TtcomputeTest, DelaysAndSpeedFactorsBoundByTheFreeFlowTime) {
  Value C = pelmora::tolvaconstantes();
  Value lnks = linkTable({{10, 1, 0, 1000}, {10, 1, 0, 1000}, {1, -1, 2, 0}});
  Value vol = Value::col({0, 3000, 0});
  // The delay of 3 is added to the uncongested times: 6 + 3 = 9 and 2 + 3 = 5. The congested link
  // stays at 6000, not 6003, which is the larger of its loaded time and its delayed free-flow time
  // of 9.
  auto d = pelmora::ttcompute(C, lnks, kCurves, vol, Value(), Value(3));
  EXPECT_TRUE(nettest::same(d[1], Value::col({9, 6000, 5})));
  EXPECT_TRUE(nettest::same(d[0], Value::col({9, 6000, 125})));
  // Factor 0.5 halves the speed, so 6 minutes become 12. The access link keeps its given 2 minutes
  // whatever its factor.
  auto f = pelmora::ttcompute(C, lnks, kCurves, vol, Value::col({0.5, 1, 2}));
  EXPECT_TRUE(nettest::same(f[1], Value::col({12, 6000, 2})));
}

TEST(TtcomputeTest, LinksWithoutTimeRaise) {
  Value C = pelmora::tolvaconstantes();
  const std::string msg = "Some links with unassigned travel times";
  // A class with neither a curve nor a special code; a NaN length; surplus volumes.
  EXPECT_EQ(nettest::errorOf([&] {
              pelmora::ttcompute(C, linkTable({{1, 7, 0, 10}}), kCurves, Value(0));
            }),
            msg);
  EXPECT_EQ(nettest::errorOf([&] {
              pelmora::ttcompute(C, linkTable({{std::nan(""), 1, 0, 10}}), kCurves, Value(0));
            }),
            msg);
  EXPECT_EQ(nettest::errorOf([&] {
              pelmora::ttcompute(C, linkTable({{1, 1, 0, 10}}), kCurves, Value::col({0, 0}));
            }),
            msg);
  // A curve without links changes nothing.
  auto r = pelmora::ttcompute(C, linkTable({{1, -2, 5, 0}}), kCurves, Value(0));
  EXPECT_EQ(r[1].scalarValue(), 5);
}

}  // namespace
