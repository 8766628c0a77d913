#include "probesim/matching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "kit/console_hook.h"
#include "kit/scratch.h"
#include "network/netconst.h"
#include "network/ttcompute.h"
#include "probesim/matching_fixtures.h"
#include "probesim/records.h"
#include "runtime/format.h"
#include "testdata/gfx_session.h"

namespace {

using namespace pelmora;
using rt::Value;
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- link-to-link map ---------------------------------------------------------------------------

// Nodes 1..4; links 1: 1-2 (1 min), 2: 2-3 (1), 3: 1-3 (1.5), 4: 3-4 (1), 5: 4-1 (1). Origin 1's
// tree holds links 1-4, origin 2's links 1, 2 and 4; link 5 is in no tree.
struct SmallTrees {
  Value nds = Value::matrix({{1, 0, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}});
  Value lnks =
      Value::matrix({{1, 1, 2, 0}, {2, 2, 3, 0}, {3, 1, 3, 0}, {4, 3, 4, 0}, {5, 4, 1, 0}});
  Value tt = Value::col({1, 1, 1.5, 1, 1});
  Value factors = Value::matrix({{1, 1}, {1, 1}, {1, 0}, {1, 1}, {0, 0}});
  Value bw = Value::matrix({{4, 4}, {2, 2}, {3, 3}, {1, 1}, {5, 5}});
};

TEST(Tree2ttTest, TimesBetweenStartNodesAlongTheTrees) {
  SmallTrees s;
  const Value m = tree2tt(s.nds, s.lnks, s.tt, s.factors, s.bw);
  auto at = [&](int i, int j) { return m.numAt0((j - 1) * 5 + (i - 1)); };
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(at(i, i), 0);
  EXPECT_EQ(at(1, 2), 1);    // link 2 directly behind link 1
  EXPECT_EQ(at(1, 4), 1.5);  // start of 4 reached faster over link 3 than through link 1
  EXPECT_EQ(at(3, 4), 1.5);
  EXPECT_EQ(at(2, 4), 1);
  EXPECT_EQ(at(1, 3), kInf);  // link 3 leaves the start node of link 1, not its end
  EXPECT_EQ(at(4, 1), kInf);  // only over link 5, which is in no tree
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(at(5, j), kInf);
    EXPECT_EQ(at(j, 5), kInf);
  }
  // Origin 2 alone reaches link 4 from link 1 in 2 minutes; the minimum keeps 1.5.
  Value f2 = Value::col({1, 1, 0, 1, 0});
  EXPECT_EQ(tree2tt(s.nds, s.lnks, s.tt, f2, Value::col({4, 2, 3, 1, 5})).numAt0(3 * 5), 2);
}

TEST(Tree2ttTest, NoOriginsAndTheSizeGuardRaise) {
  SmallTrees s;
  EXPECT_THROW(tree2tt(s.nds, s.lnks, s.tt, Value::zeros(5, 0), Value::zeros(5, 0)), rt::Error);
  const std::size_t old = l2l_limit();
  set_l2l_limit(4);
  try {
    tree2tt(s.nds, s.lnks, s.tt, s.factors, s.bw);
    ADD_FAILURE();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(),
                 "The link-to-link travel-time map of 5 links exceeds the limit of 4 links");
  }
  set_l2l_limit(old);
}

TEST(Tree2ttTest, SameMapForAnyThreadCount) {
  const Value net = assignedkit::grid3x3();
  const Value tt = ttcompute(tolvaconstantes(), net.field("lnks"), net.field("speedflow"),
                             net.field("ue_volumes"))[1];
  const Value nds = net.field("nds"), lnks = net.field("lnks");
  testkit::ScopedThreads threads(1);
  const Value a = tree2tt(nds, lnks, tt, net.field("ue_Origfactors"), net.field("BWlinks"));
  threads.set(5);
  const Value b = tree2tt(nds, lnks, tt, net.field("ue_Origfactors"), net.field("BWlinks"));
  EXPECT_EQ(a.toDoubles(), b.toDoubles());
  std::size_t finite = 0;
  for (double v : a.toDoubles()) finite += v > 0 && v < kInf;
  EXPECT_GT(finite, 0u);
}

// ---- candidate points ---------------------------------------------------------------------------

TEST(DerivePntsTest, PointsAtPieceCentres) {
  const Value nds = Value::matrix({{1, 0, 0}, {2, 120, 0}, {3, 220, 0}});
  const Value lnks = Value::matrix({{7, 1, 2}, {8, 2, 3}, {9, 3, 3}});
  const Value p = derive_pnts(nds, lnks, Value::col({120, 100, 0}), Value::col({1.2, 1, 0}), 50,
                              Value(), kInf, 3000);
  ASSERT_EQ(p.rows(), 6u);
  const std::vector<double> lam{1.0 / 6, 0.5, 5.0 / 6, 0.25, 0.75, 0.5};
  const std::vector<double> row{1, 1, 1, 2, 2, 3}, id{7, 7, 7, 8, 8, 9};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(p.numAt0(3 * 6 + i), lam[i]);
    EXPECT_EQ(p.numAt0(4 * 6 + i), row[i]);
    EXPECT_EQ(p.numAt0(2 * 6 + i), id[i]);
  }
  EXPECT_DOUBLE_EQ(p.numAt0(0), 20);
  EXPECT_DOUBLE_EQ(p.numAt0(5 * 6 + 1), 0.6);
  // A finite distance limit without reports keeps nothing.
  const Value none = derive_pnts(nds, lnks, Value::col({120, 100, 0}), Value::col({1, 1, 0}), 50,
                                 Value(), 800, 3000);
  EXPECT_EQ(none.rows(), 0u);
  EXPECT_EQ(none.cols(), 6u);
  // A point at exactly the limit is dropped: the point at x = 20 against a report at x = 120.
  const Value txy = Value::matrix({{0, 120, 0}});
  const Value near =
      derive_pnts(nds, lnks, Value::col({120, 100, 0}), Value::col({1, 1, 0}), 50, txy, 100, 3000);
  ASSERT_EQ(near.rows(), 4u);
  EXPECT_DOUBLE_EQ(near.numAt0(0), 60);
  EXPECT_DOUBLE_EQ(near.numAt0(3), 195);
}

TEST(DerivePntsTest, SpacingGrowsUntilTheBudgetHoldsOrEveryLinkHasOnePoint) {
  gfxkit::Session s;
  const Value nds = Value::matrix({{1, 0, 0}, {2, 150050, 0}});
  const Value lnks = Value::matrix({{1, 1, 2}});
  const Value p = derive_pnts(nds, lnks, Value(150050), Value(1), 50, Value(), kInf, 3000);
  EXPECT_EQ(s.lines(), std::vector<std::string>{
                           "maxgap increased to 55.018333 to accomodate size of network"});
  EXPECT_EQ(p.rows(), 2728u);
  s.clearConsole();
  EXPECT_EQ(derive_pnts(nds, lnks, Value(150000), Value(1), 50, Value(), kInf, 3000).rows(), 3000u);
  EXPECT_TRUE(s.lines().empty());
  // Four links of 10 m against a budget of 2: one point each is as far as the spacing goes.
  const Value n4 = Value::matrix({{1, 0, 0}, {2, 10, 0}});
  const Value l4 = Value::matrix({{1, 1, 2}, {2, 2, 1}, {3, 1, 2}, {4, 2, 1}});
  const Value q = derive_pnts(n4, l4, Value::col({10, 10, 10, 10}), Value::col({1, 1, 1, 1}), 50,
                              Value(), kInf, 2);
  EXPECT_EQ(q.rows(), 4u);
  EXPECT_TRUE(s.lines().empty());
}

TEST(CmpTravtmTest, DiagonalZeroBackwardInfinite) {
  const Value pnts =
      Value::matrix({{0, 0, 5, 0.25, 1, 0.25}, {0, 0, 5, 0.75, 1, 0.75}, {0, 0, 6, 0.5, 2, 0.2}});
  const Value L2L = Value::matrix({{0, 1}, {kInf, 0}});
  const Value t = cmp_travtm(pnts, L2L);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(t.numAt0(i * 3 + i), 0);
  EXPECT_DOUBLE_EQ(t.numAt0(3), 0.5);  // (1, 2): forward on one link
  EXPECT_EQ(t.numAt0(1), kInf);        // (2, 1): backward
  EXPECT_DOUBLE_EQ(t.numAt0(6), 1 - 0.25 + 0.2);
  EXPECT_EQ(t.numAt0(2), kInf);  // link 2 to link 1: no tree
  const std::vector<double> tt{0, 0.5, 1.5};
  EXPECT_NEAR(getmaxdist(tt, 130), 2166.6667, 1e-4);
  EXPECT_EQ(getmaxdist(std::vector<double>{3}, 130), 0);
}

TEST(CreateLinksTest, NodesPerDistinctCandidateLinksPerPair) {
  const rt::ValueList r = create_links(Value::col({4, 5, 6}), Value::col({7, 3, 7}),
                                       Value::col({0.1, 0.2, 0.3}), 9, 20, 2);
  EXPECT_EQ(r[0].toDoubles(), (std::vector<double>{10, 11, 3, 7, 2, 2}));
  EXPECT_EQ(r[1].toDoubles(),
            (std::vector<double>{21, 22, 23, 4, 5, 6, 11, 10, 11, 0.1, 0.2, 0.3}));
}

// ---- matched route ------------------------------------------------------------------------------

// Nodes 1..5; link IDs 11: 1-2, 12: 2-3, 15: 3-4, 13: 2-5, 14: 5-3, 16: 4-5.
struct RouteNet {
  Value nds = Value::matrix({{1, 0, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {5, 1.5, 1}});
  Value lnks = Value::matrix(
      {{11, 1, 2, 9}, {12, 2, 3, 9}, {15, 3, 4, 9}, {13, 2, 5, 9}, {14, 5, 3, 9}, {16, 4, 5, 9}});
  Value tt = Value::col({1, 1, 1, 0.4, 0.4, 1});
};

Value matched(std::initializer_list<double> ids) {
  Value m = Value::zeros(ids.size(), 4);
  std::size_t r = 0;
  for (double id : ids) m.setNumAt0(2 * ids.size() + r++, id);
  return m;
}

TEST(Match2routeTest, RoutesAndGaps) {
  gfxkit::Session s;
  RouteNet n;
  struct Case {
    Value xy;
    std::vector<double> R;
  } cases[] = {
      {matched({11, 11, 12, 12, 15}), {11, 12, 15}},
      {matched({11, 15}), {11, 13, 14, 15}},
      {matched({12, 12, 12}), {12}},
      {Value(), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(match2route(c.xy, n.nds, n.lnks, n.tt).toDoubles(), c.R);
  EXPECT_TRUE(s.lines().empty());
  // Node 1 cannot be reached: the trip is left unmatched with a line, nothing raised.
  EXPECT_TRUE(match2route(matched({15, 11}), n.nds, n.lnks, n.tt).isEmpty());
  EXPECT_EQ(s.lines(),
            std::vector<std::string>{"No route from link 15 to link 11: trip not matched"});
}

// ---- point-based matching -----------------------------------------------------------------------

struct CorridorRun {
  Value net = matchfix::corridor();
  Value tt = ttcompute(tolvaconstantes(), net.field("lnks"), net.field("speedflow"),
                       net.field("ue_volumes"))[1];
  Value pen = ttcompute(tolvaconstantes(), net.field("lnks"), net.field("speedflow"),
                        net.field("ue_volumes"))[0];
  Value map = tree2tt(net.field("nds"), net.field("lnks"), tt, net.field("ue_Origfactors"),
                      net.field("BWlinks"));
  rt::ValueList match(const Value& txy, double stdlocerr = 300, double maxlocerr = 800) {
    const auto rn = renumberedNet();
    return mapmatch(txy, rn.first, rn.second, tt, pen, map, stdlocerr, maxlocerr, 50, 0, 1.3);
  }
  std::pair<Value, Value> renumberedNet() {
    // Node IDs 100, 200, 1..11 become rows.
    Value nds = net.field("nds"), lnks = net.field("lnks");
    const std::size_t N = nds.rows(), L = lnks.rows();
    for (std::size_t l = 0; l < L; ++l)
      for (std::size_t c = 1; c <= 2; ++c) {
        const double id = lnks.numAt0(c * L + l);
        for (std::size_t i = 0; i < N; ++i)
          if (nds.numAt0(i) == id) lnks.setNumAt0(c * L + l, double(i + 1));
      }
    for (std::size_t i = 0; i < N; ++i) nds.setNumAt0(i, double(i + 1));
    return {nds, lnks};
  }
};

TEST(MapmatchTest, OneReportTakesTheNearestCandidate) {
  gfxkit::Session s;
  CorridorRun c;
  for (double std : {0.0, 300.0, 5000.0}) {
    const rt::ValueList r = c.match(Value::matrix({{0, 1230, 40}}), std);
    ASSERT_EQ(r[0].rows(), 1u);
    EXPECT_EQ(r[0].numAt0(0), 1225);  // x of the nearest point, on eastward link 3
    EXPECT_EQ(r[0].numAt0(2), 3);
    EXPECT_EQ(r[1].toDoubles(), std::vector<double>{3});
  }
  EXPECT_TRUE(s.lines().empty());
}

TEST(MapmatchTest, OutOfScopeCases) {
  gfxkit::Session s;
  CorridorRun c;
  struct Case {
    Value txy;
    double maxlocerr;
  } cases[] = {
      {Value::matrix({{0, 1000, 2000}}), 800},               // no link near the report
      {Value::matrix({{0, 1000, 0}, {0, 3000, 0}}), 800},    // equal times, a jump east
      {Value::matrix({{0, 1000, 0}, {0.1, 4000, 0}}), 800},  // too fast
      {Value::matrix({{0, 1000, 0}}), 0},                    // no search area at all
  };
  for (const Case& k : cases) {
    s.clearConsole();
    const rt::ValueList r = c.match(k.txy, 300, k.maxlocerr);
    EXPECT_TRUE(r[0].isEmpty());
    EXPECT_TRUE(r[1].isEmpty());
    EXPECT_EQ(s.lines(), std::vector<std::string>{"Reported position out of scope"});
  }
}

// ---- sector-based matching ----------------------------------------------------------------------

// The corridor's points every 2.5 m (200 per link). Three cells: eastward links 1-5 in sector 1,
// 6-10 in 2, westward links in 3; four cells: eastward links 1-3 in 1, 4-6 in 2, 7-10 in 3,
// westward links in 4. `extraA` westward points are moved into sector 1.
struct SectorRun {
  CorridorRun c;
  std::unique_ptr<MatchNetwork> net;
  std::unique_ptr<SectorPoints> sp;
  explicit SectorRun(std::size_t extraA, bool four = false) {
    const auto rn = c.renumberedNet();
    net = std::make_unique<MatchNetwork>(rn.first, rn.second, c.tt.toDoubles(), c.pen.toDoubles(),
                                         LinkToLinkMap::fromValue(c.map));
    PointLinks pl;
    for (std::size_t l = 0; l < 20; ++l) {
      pl.xa.push_back(net->x[net->from[l]]);
      pl.ya.push_back(0);
      pl.xb.push_back(net->x[net->to[l]]);
      pl.yb.push_back(0);
      pl.id.push_back(net->id[l]);
      pl.length.push_back(net->length[l]);
      pl.tt.push_back(net->linktt[l]);
    }
    std::vector<std::string> log;
    std::vector<CandPoint> p = derive_pnts_kernel(pl, 2.5, {}, {}, kInf, 500000, log);
    const std::size_t P = p.size();
    std::vector<double> cells(3 * P, 1);
    std::size_t moved = 0;
    for (std::size_t i = 0; i < P; ++i) {
      const std::int32_t r = p[i].row;
      double cell = four ? (r < 3 ? 1 : r < 6 ? 2 : r < 10 ? 3 : 4) : (r < 5 ? 1 : r < 10 ? 2 : 3);
      if (r >= 10 && moved < extraA) cell = 1, ++moved;
      cells[2 * P + i] = cell;
    }
    sp = std::make_unique<SectorPoints>(std::move(p), cells);
  }
  TripMatch run(const std::vector<double>& sectors, const std::vector<double>& t,
                std::vector<std::string>& log, double minrel = 0) {
    std::vector<Cell> cells;
    for (double s : sectors) cells.push_back({1, 1, s});
    SptSearch search(net->N);
    MatchParams p{300, 800, 50, minrel, 1.3};
    return mapmatch_sector_kernel(*net, *sp, search, cells, t, p, log);
  }
};

TEST(MapmatchSectorTest, TwoThousandCandidatesInOnePieceMoreSplit) {
  {
    SectorRun s(0);
    std::vector<std::string> log;
    const TripMatch m = s.run({1, 2}, {0, 10}, log);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(m.xy.size(), 8u);
    EXPECT_LE(m.xy[2], 5);
    EXPECT_GE(m.xy[6], 6);
    EXPECT_FALSE(m.R.empty());
  }
  {
    // 2001 candidates and two messages: that trip alone stays unmatched.
    SectorRun s(1);
    std::vector<std::string> log;
    EXPECT_FALSE(s.run({1, 2}, {0, 10}, log).matched());
    EXPECT_EQ(log, (std::vector<std::string>{"No brak up possible below three messages",
                                             "Reported position out of scope"}));
  }
  {
    // Three messages over 2001 candidates split into 1-2 and 2-3, each within the limit; the
    // join takes messages 1-2 of the first part and 3 of the second.
    SectorRun t(1, true);
    std::vector<std::string> log;
    const TripMatch m = t.run({1, 2, 3}, {0, 5, 10}, log);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(m.xy.size(), 12u);
    EXPECT_LE(m.xy[2], 3);
    EXPECT_TRUE(m.xy[6] >= 4 && m.xy[6] <= 6);
    EXPECT_GE(m.xy[10], 7);
    EXPECT_LE(m.xy[10], 10);
  }
}

TEST(MapmatchSectorTest, UnmatchedMessagesAndSpeedBounds) {
  SectorRun s(0);
  std::vector<std::string> log;
  EXPECT_FALSE(s.run({4, 1}, {0, 1}, log).matched());
  EXPECT_EQ(log, (std::vector<std::string>{"Message 1 can not be matched",
                                           "Reported position out of scope"}));
  log.clear();
  // Equal times: only a negative time would do, and none exists eastward from A to B.
  EXPECT_FALSE(s.run({1, 2}, {0, 0}, log).matched());
  EXPECT_EQ(log, (std::vector<std::string>{"Message 2 can not be matched",
                                           "Reported position out of scope"}));
  // minrelspeed 0.5 with 2 minutes: every step takes strictly between 1 and 2.6 minutes.
  log.clear();
  const TripMatch m = s.run({1, 2}, {0, 2}, log, 0.5);
  ASSERT_TRUE(m.matched());
  const double t = (m.xy[4] - m.xy[0]) / 500 * s.net->linktt[0];
  EXPECT_GT(t, 1);
  EXPECT_LT(t, 2.6);
}

// Split trips on a hand-made network: nodes 1-2-3 with link A (row 0, 1 -> 2) and link B (row 1,
// 2 -> 3), and one isolated filler link per message. Message i (time i) has its own cell holding
// A_i = A at lambda i / (n + 1) while i <= twothird, B_i = B at the same lambda while
// i >= onethird, and fillers up to `size` points. The map joins no two different links, so a part
// starting at message 1 can only follow A and a part ending at message n only B: the joined
// result shows which part each message came from.
struct SplitRun {
  std::size_t n;
  std::unique_ptr<MatchNetwork> net;
  std::unique_ptr<SectorPoints> sp;
  // dropA / dropB: a message whose A or B point is left out (0 for none).
  SplitRun(std::size_t n_, std::size_t size, std::size_t onethird, std::size_t twothird,
           std::size_t dropA = 0, std::size_t dropB = 0)
      : n(n_) {
    std::vector<std::array<double, 3>> nrows{
        {1, 0, 0}, {2, 1000, 0}, {3, 2000, 0}, {4, 0, 500}, {5, 0, 600}};
    std::vector<std::vector<double>> lrows{{1, 1, 2, 1}, {2, 2, 3, 1}};
    for (std::size_t i = 1; i <= n; ++i) lrows.push_back({double(i + 2), 4, 5, 0.1});
    Value nds = Value::zeros(5, 3), lnks = Value::zeros(lrows.size(), 4);
    for (std::size_t r = 0; r < 5; ++r)
      for (std::size_t c = 0; c < 3; ++c) nds.setNumAt0(c * 5 + r, nrows[r][c]);
    for (std::size_t r = 0; r < lrows.size(); ++r)
      for (std::size_t c = 0; c < 4; ++c) lnks.setNumAt0(c * lrows.size() + r, lrows[r][c]);
    const std::size_t L = lrows.size();
    net = std::make_unique<MatchNetwork>(nds, lnks, std::vector<double>(L, 1.0),
                                         std::vector<double>(L, 1.0), LinkToLinkMap(L));
    std::vector<CandPoint> p;
    std::vector<double> sector;
    for (std::size_t i = 1; i <= n; ++i) {
      const double lam = double(i) / double(n + 1);
      const std::size_t first = p.size();
      if (i <= twothird && i != dropA) p.push_back({1000 * lam, 0, 1, lam, 0, lam});
      if (i >= onethird && i != dropB) p.push_back({1000 + 1000 * lam, 0, 2, lam, 1, lam});
      while (p.size() - first < size)
        p.push_back({0, 550, double(i + 2), 0.5, static_cast<std::int32_t>(i + 1), 0.5});
      sector.resize(p.size(), double(i));
    }
    const std::size_t P = p.size();
    std::vector<double> cells(3 * P, 1);
    std::copy(sector.begin(), sector.end(), cells.begin() + 2 * P);
    sp = std::make_unique<SectorPoints>(std::move(p), cells);
  }
  TripMatch run(std::vector<std::string>& log) {
    std::vector<Cell> cells;
    std::vector<double> t;
    for (std::size_t i = 1; i <= n; ++i) cells.push_back({1, 1, double(i)}), t.push_back(i);
    SptSearch search(net->N);
    return mapmatch_sector_kernel(*net, *sp, search, cells, t, MatchParams{}, log);
  }
};

TEST(MapmatchSectorTest, SplitTable) {
  gfxkit::Session s;
  struct Case {
    std::size_t n, half, onethird, twothird;
  } cases[] = {{3, 2, 2, 2}, {4, 2, 2, 3}, {5, 3, 3, 3}, {7, 4, 3, 5}, {10, 5, 4, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // Each part's cells hold at most 2000 points, the whole trip's more.
    const std::size_t size = 2000 / std::max(c.twothird, c.n - c.onethird + 1);
    ASSERT_GT(c.n * size, 2000u);
    {
      SplitRun r(c.n, size, c.onethird, c.twothird);
      std::vector<std::string> log;
      const TripMatch m = r.run(log);
      EXPECT_TRUE(log.empty());
      ASSERT_EQ(m.xy.size(), 4 * c.n);
      for (std::size_t i = 1; i <= c.n; ++i) {
        const double lam = double(i) / double(c.n + 1);
        EXPECT_EQ(m.xy[4 * (i - 1) + 2], i <= c.half ? 1 : 2) << "message " << i;
        EXPECT_EQ(m.xy[4 * (i - 1) + 3], lam) << "message " << i;
      }
      EXPECT_EQ(m.R, (std::vector<double>{1, 2}));
    }
    {
      // The first part reaches message twothird: without A there it cannot be matched.
      SplitRun r(c.n, size, c.onethird, c.twothird, c.twothird);
      std::vector<std::string> log;
      EXPECT_FALSE(r.run(log).matched());
      EXPECT_EQ(log,
                (std::vector<std::string>{rt::format("Message %d can not be matched", c.twothird),
                                          "Reported position out of scope"}));
    }
    {
      // The second part starts at message onethird: without B there it follows A, which ends
      // after message twothird.
      SplitRun r(c.n, size, c.onethird, c.twothird, 0, c.onethird);
      std::vector<std::string> log;
      EXPECT_FALSE(r.run(log).matched());
      EXPECT_EQ(log, (std::vector<std::string>{
                         rt::format("Message %d can not be matched", c.twothird + 2 - c.onethird),
                         "Reported position out of scope"}));
    }
  }
  EXPECT_TRUE(s.lines().empty());
}

// Noisy reports that step back along the eastward links: the match never goes back on a link; a
// backward pair shares the point that least squares allows.
TEST(MapmatchTest, LambdaNeverDecreasesOnOneLink) {
  gfxkit::Session s;
  CorridorRun c;
  const double tt = c.tt.numAt0(0);
  const std::vector<double> xs{25, 425, 825, 1290, 1240, 1710, 2110, 2060, 2510};
  Value txy = Value::zeros(xs.size(), 3);
  for (std::size_t r = 0; r < xs.size(); ++r) {
    txy.setNumAt0(r, 0.8 * tt * double(r));
    txy.setNumAt0(xs.size() + r, xs[r]);
  }
  const rt::ValueList m = c.match(txy);
  const std::size_t k = xs.size();
  ASSERT_EQ(m[0].rows(), k);
  auto at = [&](std::size_t r, std::size_t col) { return m[0].numAt0(col * k + r); };
  for (std::size_t r = 1; r < k; ++r) {
    if (at(r, 2) != at(r - 1, 2)) continue;
    EXPECT_GE(at(r, 3), at(r - 1, 3)) << r;
  }
  for (std::size_t r = 0; r < k; ++r) EXPECT_LE(at(r, 2), 10) << r;  // eastward throughout
  // 1290 then 1240: both at x = 1275 on link 3; 2110 then 2060: both at 2075 on link 5.
  EXPECT_EQ(at(3, 0), 1275);
  EXPECT_EQ(at(4, 0), 1275);
  EXPECT_EQ(at(4, 2), 3);
  EXPECT_EQ(at(6, 0), 2075);
  EXPECT_EQ(at(7, 0), 2075);
  EXPECT_EQ(at(7, 2), 5);
  EXPECT_EQ(m[1].toDoubles(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(s.lines().empty());
}

}  // namespace

namespace {

// A trip with reports near both ends of the corridor: the middle links lie in its search area
// but far from every report. With a spacing so small that the budget of 3000 points is exceeded,
// the spacing is raised as derive_pnts raises it over the links of the area, each line once.
TEST(MapmatchTest, SpacingRaisedOverTheWholeSearchAreaOnce) {
  gfxkit::Session s;
  CorridorRun c;
  const auto rn = c.renumberedNet();
  const Value txy = Value::matrix({{0, 100, 0}, {6, 4900, 0}});
  const std::size_t L = rn.second.rows();
  Value lengths = Value::zeros(L, 1);
  for (std::size_t l = 0; l < L; ++l)
    lengths.setNumAt0(l, 1000 * rn.second.numAt0(colStart(LNKLEN, L) + l));
  derive_pnts(rn.first, rn.second, lengths, c.tt, 0.1, txy, 800, 3000);
  std::vector<std::string> expected = s.lines();
  ASSERT_FALSE(expected.empty());
  s.clearConsole();
  const rt::ValueList r =
      mapmatch(txy, rn.first, rn.second, c.tt, c.pen, c.map, 300, 800, 0.1, 0, 1.3);
  std::vector<std::string> lines = s.lines();
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  for (std::size_t k = expected.size(); k < lines.size(); ++k)
    EXPECT_EQ(lines[k].find("maxgap"), std::string::npos) << lines[k];
  // With the default spacing the same trip keeps only points within 800 m of its reports.
  const rt::ValueList m = c.match(txy);
  ASSERT_EQ(m[0].rows(), 2u);
  EXPECT_LE(std::fabs(m[0].numAt0(0) - 100), 800);
  EXPECT_LE(std::fabs(m[0].numAt0(1) - 4900), 800);
}

}  // namespace
