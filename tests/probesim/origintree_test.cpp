#include "probesim/origintree.h"

#include <gtest/gtest.h>

#include "kit/scratch.h"
#include "network/spttree.h"

namespace {

using pelmora::hb2flows;
using rt::Value;

// Node table of n nodes with IDs 1..n (or the given IDs) at made-up coordinates.
Value nodes(std::vector<double> ids) {
  std::vector<double> d(ids.size() * 3, 0.0);
  for (std::size_t i = 0; i < ids.size(); ++i) d[i] = ids[i];
  return Value::matrix(ids.size(), 3, d);
}
Value nodes(int n) {
  std::vector<double> ids;
  for (int i = 1; i <= n; ++i) ids.push_back(i);
  return nodes(ids);
}

// Link table rows {from, to, length}: numbered 1.. in row order, eleven columns.
Value links(std::vector<std::array<double, 3>> rows) {
  std::size_t L = rows.size();
  Value m = Value::zeros(L, 11);
  double* d = m.mutableData<double>();
  for (std::size_t i = 0; i < L; ++i) {
    d[i] = static_cast<double>(i + 1);
    d[L + i] = rows[i][0];
    d[2 * L + i] = rows[i][1];
    d[3 * L + i] = rows[i][2];
  }
  return m;
}

std::vector<double> vec(const Value& v) {
  return v.toDoubles();
}

Value u16col(std::vector<double> x) {
  return Value::col(x).as(rt::ClassId::UInt16);
}

// A tree: 1 -> 2, then 2 -> 3 and 2 -> 4; origin 1, destinations 3 and 4.
struct Tree {
  Value nds = nodes(4);
  Value lnks = links({{1, 2, 1}, {2, 3, 1}, {2, 4, 2}});
  Value origs = Value(1);
  Value destis = Value::col({3, 4});
  Value factors = Value::col({1, 1, 1});
  Value bw = u16col({3, 2, 1});  // descending cost of the to-node
};

TEST(Hb2flowsTest, LoadsTheTreeLikeAllOrNothing) {
  Tree t;
  EXPECT_EQ(vec(hb2flows(t.origs, t.nds, t.lnks, t.destis, Value::col({5, 7}), t.factors, t.bw)),
            (std::vector<double>{12, 5, 7}));
  // A subset of destinations loads only those pairs.
  EXPECT_EQ(vec(hb2flows(t.origs, t.nds, t.lnks, Value(4), Value(7), t.factors, t.bw)),
            (std::vector<double>{7, 0, 7}));
  // Zero and negative demand load nothing.
  EXPECT_EQ(vec(hb2flows(t.origs, t.nds, t.lnks, t.destis, Value::col({0, -3}), t.factors, t.bw)),
            (std::vector<double>{0, 0, 0}));
  // A link of factor 0 carries nothing and passes nothing upstream.
  EXPECT_EQ(vec(hb2flows(t.origs, t.nds, t.lnks, t.destis, Value::col({5, 7}),
                         Value::col({1, 1, 0}), t.bw)),
            (std::vector<double>{5, 5, 0}));
}

TEST(Hb2flowsTest, AddsOriginsAndTranslatesNodeIds) {
  // Two origins (IDs 10 and 40) on the same tree with free IDs: flows add up.
  Value nds = nodes({10, 20, 30, 40});
  Value lnks = links({{10, 20, 1}, {20, 30, 1}, {40, 20, 1}});
  Value origs = Value::row({10, 40});
  Value destis = Value(30);
  Value factors = Value::matrix({{1, 0}, {1, 1}, {0, 1}});
  Value bw = Value::matrix({{2, 2}, {1, 3}, {3, 1}}).as(rt::ClassId::UInt32);
  EXPECT_EQ(vec(hb2flows(origs, nds, lnks, destis, Value::row({4, 6}), factors, bw)),
            (std::vector<double>{4, 10, 6}));
}

TEST(Hb2flowsTest, RejectsIndicesOutsideTheTables) {
  Tree t;
  EXPECT_THROW(
      hb2flows(t.origs, t.nds, t.lnks, t.destis, Value::col({5, 7}), t.factors, u16col({3, 2, 9})),
      rt::Error);
  EXPECT_THROW(
      hb2flows(t.origs, t.nds, t.lnks, Value::col({3, 8}), Value::col({5, 7}), t.factors, t.bw),
      rt::Error);
  EXPECT_THROW(hb2flows(t.origs, t.nds, t.lnks, t.destis, Value::col({5, 7, 1}), t.factors, t.bw),
               rt::Error);
}

// The link orders and factors are read where they are stored: every class gives the same flows and
// times, and a bad entry is named in the same words.
TEST(Hb2flowsTest, SameResultsForEveryStoredClassOfTheTables) {
  Value nds = nodes({10, 20, 30, 40});
  Value lnks = links({{10, 20, 1}, {20, 30, 1}, {40, 20, 1}});
  const Value origs = Value::row({10, 40}), destis = Value(30), od = Value::row({4, 6});
  const Value factors = Value::matrix({{1, 0}, {0.5, 1}, {0, 1}});
  const Value bw = Value::matrix({{2, 2}, {1, 3}, {3, 1}});
  const Value fw = Value::matrix({{1, 3}, {2, 1}, {3, 2}});
  const std::vector<double> flows = vec(hb2flows(origs, nds, lnks, destis, od, factors, bw));
  EXPECT_EQ(flows, (std::vector<double>{2, 8, 6}));
  const Value whole = Value::matrix({{1, 0}, {1, 1}, {0, 1}});  // factors any class holds
  const auto times =
      pelmora::route2tt(origs, nds, lnks, destis, factors, fw, Value::col({1, 2, 3}));
  for (rt::ClassId c : {rt::ClassId::UInt16, rt::ClassId::UInt32, rt::ClassId::Double,
                        rt::ClassId::Int32, rt::ClassId::Single}) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_EQ(vec(hb2flows(origs, nds, lnks, destis, od, factors, bw.as(c))), flows);
    EXPECT_EQ(vec(hb2flows(origs, nds, lnks, destis, od, whole.as(c), bw.as(c))),
              (std::vector<double>{4, 10, 6}));
    const auto r =
        pelmora::route2tt(origs, nds, lnks, destis, factors, fw.as(c), Value::col({1, 2, 3}));
    EXPECT_EQ(vec(r.travtms), vec(times.travtms));
    EXPECT_EQ(vec(r.odtravtms), vec(times.odtravtms));
    Value bad = bw.as(c);
    bad.setNumAt0(4, 0);
    try {
      hb2flows(origs, nds, lnks, destis, od, factors, bad);
      ADD_FAILURE();
    } catch (const rt::Error& e) {
      EXPECT_STREQ(e.what(), "BWlinks holds 0, which is not a link of the network");
    }
  }
  try {
    hb2flows(origs, nds, lnks, destis, od, factors, Value::col({1, 2, 3}));
    ADD_FAILURE();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "BWlinks must have one row per link and one column per origin");
  }
}

// A diamond: 1 -> 2 -> 4 and 1 -> 3 -> 4, times 1, 3 and 2, 4; node 5 unreached.
TEST(Route2ttTest, GivesFlowWeightedMeanTimes) {
  Value nds = nodes(5);
  Value lnks = links({{1, 2, 1}, {1, 3, 1}, {2, 4, 1}, {3, 4, 1}});
  Value weights = Value::col({1, 1, 0.75, 0.25});
  Value fw = u16col({1, 2, 3, 4});
  auto r = pelmora::route2tt(Value(1), nds, lnks, Value::col({4, 5, 4}), weights, fw,
                             Value::col({1, 2, 3, 4}));
  EXPECT_EQ(vec(r.travtms), (std::vector<double>{0, 1, 2, 4.5, 0}));
  // One row per listed destination, an unreached one 0.
  EXPECT_EQ(vec(r.odtravtms), (std::vector<double>{4.5, 0, 4.5}));
  // With lengths as link values the result is in kilometres.
  auto km = pelmora::route2tt(Value(1), nds, lnks, Value(4), weights, fw, Value::col({2, 2, 2, 2}));
  EXPECT_EQ(km.odtravtms.scalarValue(), 4.0);
}

TEST(MakestarTest, ListsLinksLeavingAndEnteringEachNode) {
  Value star = pelmora::makestar(nodes(3), links({{2, 1, 1}, {1, 2, 1}, {2, 2, 1}, {1, 3, 1}}));
  ASSERT_EQ(star.dims().toString(), "3x1");
  EXPECT_EQ(vec(star.field("fw", 1)), (std::vector<double>{2, 4}));
  EXPECT_EQ(vec(star.field("bw", 1)), (std::vector<double>{1}));
  // The self-loop 2 -> 2 is in both lists of node 2.
  EXPECT_EQ(vec(star.field("fw", 2)), (std::vector<double>{1, 3}));
  EXPECT_EQ(vec(star.field("bw", 2)), (std::vector<double>{2, 3}));
  EXPECT_TRUE(star.field("fw", 3).isEmpty());
  EXPECT_EQ(star.fieldNames(), (std::vector<std::string>{"fw", "bw"}));
}

TEST(NormflowsTest, SharesOfTheInflowPerOrigin) {
  // Links 1 and 2 enter node 3 with 30 and 10; link 3 enters node 4 alone; node 2 gets nothing
  // from the second origin.
  Value lnks = links({{1, 3, 1}, {2, 3, 1}, {3, 4, 1}, {1, 2, 1}});
  Value vols = Value::matrix({{30, 0}, {10, 0}, {5, 0}, {7, 0}});
  Value f = pelmora::normflows(nodes(4), lnks, vols);
  EXPECT_EQ(vec(f), (std::vector<double>{0.75, 0.25, 1, 1, 0, 0, 0, 0}));
}

TEST(Obflows2odflowsTest, InflowMinusThroughFlow) {
  // Origin 1 sends 10 through node 2 on to node 3; origin 2 starts at node 2 and sends 4 to 3.
  Value lnks = links({{1, 2, 1}, {2, 3, 1}});
  Value flows = Value::matrix({{10, 0}, {10, 4}});
  Value od = pelmora::obflows2odflows(lnks, Value::row({1, 2}), Value::col({2, 3, 3}), flows);
  // Node 2: origin 1 passes through (0); origin 2's own outflow is not subtracted (0 inflow).
  EXPECT_EQ(vec(od), (std::vector<double>{0, 10, 10, 0, 4, 4}));
}

TEST(FwbwlinksTest, RanksFollowTheFlowLinks) {
  std::vector<std::int32_t> from{3, 2, 1}, to{2, 1, 0};  // 4 -> 3 -> 2 -> 1, 0-based
  std::vector<double> flow{1, 1, 1};
  EXPECT_EQ(pelmora::sortnodes(flow, from, to, 4, 0), (std::vector<double>{4, 3, 2, 1}));
  std::vector<std::int32_t> f2{0, 1, 2}, t2{1, 2, 3};
  EXPECT_EQ(pelmora::sortnodes(flow, f2, t2, 4, 0), (std::vector<double>{1, 2, 3, 4}));
  // Without flow every node n ranks n + 1000.
  EXPECT_EQ(pelmora::sortnodes(std::vector<double>{0, 0, 0}, f2, t2, 4, 0),
            (std::vector<double>{1001, 1002, 1003, 1004}));
}

TEST(FwbwlinksTest, OrdersLinksPerOriginAndRejectsCycles) {
  Value nds = nodes(4);
  Value lnks = links({{4, 3, 1}, {3, 2, 1}, {2, 1, 1}});
  auto o = pelmora::fwbwlinks(nds, lnks, Value::matrix({{1, 0}, {1, 0}, {1, 0}}));
  EXPECT_EQ(o.FWlinks.classId(), rt::ClassId::UInt16);
  // Origin 1 (flows): from-node ranks 1 (node 4), 2, 3 -> links 1, 2, 3.
  // Origin 2 (no flow): ranks n + 1000: from-nodes 4, 3, 2 -> links 3, 2, 1.
  EXPECT_EQ(vec(o.FWlinks), (std::vector<double>{1, 2, 3, 3, 2, 1}));
  EXPECT_EQ(vec(o.BWlinks), (std::vector<double>{3, 2, 1, 1, 2, 3}));

  Value cyc = links({{1, 2, 1}, {2, 1, 1}});
  EXPECT_THROW(pelmora::fwbwlinks(nodes(2), cyc, Value::col({1, 1})), rt::Error);
  EXPECT_THROW(pelmora::fwbwlinks(nodes(2), links({{1, 1, 1}}), Value(1)), rt::Error);
  EXPECT_THROW(pelmora::fwbwlinks(nodes(2), cyc, Value::zeros(2, 0)), rt::Error);
}

// The pivot (node 2) receives 40 of the origin's flow and passes 30 to node 3 and 10 to node 4;
// node 4 also gets 10 by way of node 5 and sends 20 on to node 6.
struct Subtree {
  Value nds = nodes(6);
  Value lnks = links({{1, 2, 1}, {2, 3, 1}, {2, 4, 1}, {5, 4, 1}, {1, 5, 1}, {4, 6, 1}});
  Value flows = Value::col({40, 30, 10, 10, 10, 20});
  Value fw = pelmora::fwbwlinks(nds, lnks, flows).FWlinks;
};

TEST(SubtreeTest, FollowsThePivotFlowToTheStopNodes) {
  Subtree s;
  auto r = pelmora::subtree(Value(2), s.nds, s.lnks, Value::col({3, 6}), s.flows, s.fw);
  EXPECT_EQ(vec(r.NewFlows), (std::vector<double>{0, 30, 10, 0, 0, 10}));
  // The pivot among the stop nodes is no stop; a stop passed through passes nothing on.
  auto r2 = pelmora::subtree(Value(2), s.nds, s.lnks, Value::col({2, 4}), s.flows, s.fw);
  EXPECT_EQ(vec(r2.NewFlows), (std::vector<double>{0, 30, 10, 0, 0, 0}));
  // A flow that does not pass the pivot gives a zero column.
  auto r3 =
      pelmora::subtree(Value(5), s.nds, s.lnks, Value(6), Value::col({0, 0, 0, 0, 0, 0}), s.fw);
  EXPECT_EQ(vec(r3.NewFlows), (std::vector<double>(6, 0.0)));
  // The returned node lists give the same flows when passed back.
  auto r4 = pelmora::subtree(Value(2), s.nds, s.lnks, Value::col({3, 6}), s.flows, s.fw, &r.star);
  EXPECT_EQ(vec(r4.NewFlows), vec(r.NewFlows));
}

TEST(OriginKernelsTest, SameResultsForAnyNumberOfThreads) {
  // A fan of 50 origins over a chain: every thread count gives bit-identical flows.
  const int O = 50;
  Value nds = nodes(O + 2);
  std::vector<std::array<double, 3>> rows;
  for (int o = 1; o <= O; ++o) rows.push_back({double(o), double(O + 1), 1});
  rows.push_back({double(O + 1), double(O + 2), 1});
  Value lnks = links(rows);
  const std::size_t L = rows.size();
  Value origs = Value::zeros(1, O), od = Value::zeros(1, O), fac = Value::zeros(L, O),
        bw = Value::zeros(L, O);
  for (int o = 0; o < O; ++o) {
    origs.setNumAt0(o, o + 1);
    od.setNumAt0(o, 0.1 * (o + 1));
    fac.setNumAt0(o * L + o, 1);
    fac.setNumAt0(o * L + L - 1, 1);
    for (std::size_t k = 0; k < L; ++k) bw.setNumAt0(o * L + k, double(L - k));
  }
  testkit::ScopedThreads threads(1);
  auto one = vec(hb2flows(origs, nds, lnks, Value(O + 2), od, fac, bw));
  threads.set(7);
  auto many = vec(hb2flows(origs, nds, lnks, Value(O + 2), od, fac, bw));
  EXPECT_EQ(one, many);
}

}  // namespace
