#include "probesim/linktable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "kit/scratch.h"
#include "network/ttcompute.h"
#include "probesim/matching.h"
#include "probesim/matching_fixtures.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "runtime/format.h"
#include "runtime/random.h"
#include "testdata/assigned_national.h"
#include "testdata/assigned_network.h"
#include "testdata/gfx_session.h"
#include "testdata/lcg.h"

namespace {

using namespace pelmora;
using rt::Value;
constexpr double kInf = std::numeric_limits<double>::infinity();

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Inputs {
  Value nds, lnks, tt, factors, bw;
};

Inputs ofNetwork(const Value& net) {
  const Value tt = ttcompute(tolvaconstantes(), net.field("lnks"), net.field("speedflow"),
                             net.field("ue_volumes"))[1];
  return {net.field("nds"), net.field("lnks"), tt, net.field("ue_Origfactors"),
          net.field("BWlinks")};
}

// Every dense entry below the row bound is in the table with the same bits, none else; and the
// exact value of every pair is the dense entry.
void expectTableOfDense(const Inputs& in, double hi0) {
  gfxkit::Session s;
  const LinkToLinkMap dense = tree2tt_map(in.nds, in.lnks, in.tt, in.factors, in.bw);
  const BoundedLinkMap table = tree2tt_bounded(in.nds, in.lnks, in.tt, in.factors, in.bw, hi0);
  const std::vector<double> tt = in.tt.toDoubles();
  const std::size_t L = dense.links();
  ASSERT_EQ(table.links(), L);
  std::size_t expected = 0;
  for (std::size_t i = 0; i < L; ++i) {
    const double beta = std::nextafter(hi0 + tt[i], kInf);
    for (std::size_t j = 0; j < L; ++j) {
      const double d = dense.at(i, j);
      const double t = table.lookup(i, j);
      if (d < beta) {
        ++expected;
        ASSERT_TRUE(sameBits(d, t)) << i << " " << j << ": " << d << " " << t;
      } else {
        ASSERT_EQ(t, kInf) << i << " " << j << ": " << d << " " << t;
      }
      ASSERT_TRUE(sameBits(d, table.exact(i, j))) << i << " " << j;
    }
  }
  EXPECT_EQ(table.entryCount(), expected);
}

// Nodes 1..8. Link 1 (1-2, the link i) and its short sibling 2 (1-3, 0.1 min); link 3 (3-6)
// leaves node 3, which the tree reaches from node 2 only over the detour 2-4-5-3 (links 4-6, 5
// minutes each). Links 7 (2-7) and 8 (7-8) lie in no tree.
Inputs detour() {
  Inputs in;
  in.nds = Value::matrix(
      {{1, 0, 0}, {2, 1, 0}, {3, 0, 1}, {4, 2, 0}, {5, 2, 1}, {6, 0, 2}, {7, 1, 1}, {8, 1, 2}});
  in.lnks = Value::matrix({{1, 1, 2, 0},
                           {2, 1, 3, 0},
                           {3, 3, 6, 0},
                           {4, 2, 4, 0},
                           {5, 4, 5, 0},
                           {6, 5, 3, 0},
                           {7, 2, 7, 0},
                           {8, 7, 8, 0}});
  in.tt = Value::col({1, 0.1, 1, 5, 5, 5, 0.2, 0.3});
  in.factors = Value::col({1, 1, 1, 1, 1, 1, 0, 0});
  in.bw = Value::col({3, 2, 6, 5, 4, 1, 8, 7});
  return in;
}

TEST(BoundedLinkMapTest, TheShortTimeOverASiblingWhereTheTreeReachesOnlyOverADetour) {
  gfxkit::Session s;
  const Inputs in = detour();
  const LinkToLinkMap dense = tree2tt_map(in.nds, in.lnks, in.tt, in.factors, in.bw);
  const BoundedLinkMap table = tree2tt_bounded(in.nds, in.lnks, in.tt, in.factors, in.bw, 0);
  // Link 1 to link 3: 0.1 min over the sibling, though only the detour leads from link 1 there.
  EXPECT_EQ(dense.at(0, 2), 0.1);
  EXPECT_EQ(table.lookup(0, 2), 0.1);
  EXPECT_EQ(table.exact(0, 2), 0.1);
  // The sibling itself does not lie behind link 1; the links outside the trees stay +Inf.
  for (auto [i, j] : {std::pair{0, 1}, {0, 6}, {6, 7}, {0, 7}, {3, 6}}) {
    SCOPED_TRACE(testing::Message() << i << " " << j);
    EXPECT_EQ(dense.at(i, j), kInf);
    EXPECT_EQ(table.lookup(i, j), kInf);
    EXPECT_EQ(table.exact(i, j), kInf);
  }
  // Link 4 to link 3 takes the detour (15 min): beyond the bound of link 4's row (5 min).
  EXPECT_EQ(dense.at(3, 2), 15);
  EXPECT_EQ(table.lookup(3, 2), kInf);
  EXPECT_EQ(table.exact(3, 2), 15);
  for (double hi0 : {0.0, 0.5, 4.0, 1e9}) {
    SCOPED_TRACE(hi0);
    expectTableOfDense(in, hi0);
  }
}

TEST(BoundedLinkMapTest, EqualsTheDenseMapBelowItsBoundOnAssignedNetworks) {
  const std::vector<std::pair<const char*, Value>> nets{{"grid", assignedkit::grid3x3()},
                                                        {"corridor", matchfix::corridor()},
                                                        {"diamond", assignedkit::diamond(0.3)}};
  for (const auto& [name, net] : nets) {
    for (double hi0 : {0.0, 0.65, 6.5, 1e9}) {
      SCOPED_TRACE(testing::Message() << name << " " << hi0);
      expectTableOfDense(ofNetwork(net), hi0);
    }
  }
}

// Blocks of moves beyond the table's bound, computed from the trees for random sets of links:
// every dense entry below the row bound of the move with the same bits, the others +Inf or the
// dense entry; with the node positions (the searches then stop where no source can arrive in
// time) and without.
TEST(BoundedLinkMapTest, BlocksBeyondTheBoundHoldTheDenseValuesBelowEachRowBound) {
  gfxkit::Session s;
  const Value net = assignedkit::generatedGrid(12, 10, 500, 150);
  const Inputs in = ofNetwork(net);
  const LinkToLinkMap dense = tree2tt_map(in.nds, in.lnks, in.tt, in.factors, in.bw);
  BoundedLinkMap table = tree2tt_bounded(in.nds, in.lnks, in.tt, in.factors, in.bw, 0);
  const std::vector<double> tt = in.tt.toDoubles();
  const std::size_t L = dense.links(), N = in.nds.rows();
  std::vector<double> x(N), y(N);
  for (std::size_t v = 0; v < N; ++v) x[v] = in.nds.numAt0(N + v), y[v] = in.nds.numAt0(2 * N + v);
  testdata::Lcg lcg(35);
  auto someLinks = [&](std::size_t n) {
    std::vector<std::int32_t> l(n);
    for (auto& e : l) e = static_cast<std::int32_t>(lcg.next24() * static_cast<double>(L));
    return l;
  };
  std::size_t below = 0;
  for (bool positions : {false, true}) {
    if (positions) table.setNodePositions(x, y);
    for (int trial = 0; trial < 40; ++trial) {
      const std::vector<std::int32_t> I = someLinks(1 + trial % 7);
      // Targets that the trees reach from the first source, and some anywhere.
      std::vector<std::int32_t> J = someLinks(1 + trial % 3);
      for (std::size_t j = 0; j < L && J.size() < 12; ++j)
        if (dense.at(I[0], j) < kInf && lcg.next24() < 0.3)
          J.push_back(static_cast<std::int32_t>(j));
      for (double hi : {0.3, 1.5, 4.0, 12.0}) {
        SCOPED_TRACE(testing::Message() << positions << " " << trial << " " << hi);
        std::vector<double> out;
        table.block(I, J, hi, out);
        for (std::size_t a = 0; a < I.size(); ++a)
          for (std::size_t b = 0; b < J.size(); ++b) {
            const double d = dense.at(I[a], J[b]), v = out[a * J.size() + b];
            if (d < std::nextafter(hi + tt[I[a]], kInf)) {
              ++below;
              ASSERT_TRUE(sameBits(d, v)) << I[a] << " " << J[b] << ": " << d << " " << v;
            } else {
              ASSERT_TRUE(v == kInf || sameBits(d, v)) << I[a] << " " << J[b];
            }
          }
      }
    }
  }
  EXPECT_GT(below, 100u);
}

TEST(BoundedLinkMapTest, ANegativeBoundKeepsNothingAndLargeOneEverything) {
  gfxkit::Session s;
  const Inputs in = ofNetwork(assignedkit::grid3x3());
  const BoundedLinkMap none = tree2tt_bounded(in.nds, in.lnks, in.tt, in.factors, in.bw, -1e9);
  EXPECT_EQ(none.entryCount(), 0u);
  const LinkToLinkMap dense = tree2tt_map(in.nds, in.lnks, in.tt, in.factors, in.bw);
  const BoundedLinkMap all = tree2tt_bounded(in.nds, in.lnks, in.tt, in.factors, in.bw, 1e9);
  std::size_t finite = 0;
  for (std::size_t i = 0; i < dense.links(); ++i)
    for (std::size_t j = 0; j < dense.links(); ++j) finite += dense.at(i, j) < kInf;
  EXPECT_EQ(all.entryCount(), finite);
}

// The same table, tree bits and ranks for any thread count: on a small network, and on one with
// enough origins that the workers take them 16 at a time before the last ones one by one (the
// blocks beyond the bound read the bits and ranks of every origin).
TEST(BoundedLinkMapTest, SameTableForAnyThreadCount) {
  gfxkit::Session s;
  const std::vector<std::pair<const char*, Value>> nets{
      {"grid", assignedkit::grid3x3()},
      {"160 origins", assignedkit::generatedGrid(10, 160, 500, 150)}};
  for (const auto& [name, net] : nets) {
    const Inputs in = ofNetwork(net);
    testkit::ScopedThreads threads(1);
    const BoundedLinkMap a = tree2tt_bounded(in.nds, in.lnks, in.tt, in.factors, in.bw, 2);
    const std::size_t L = a.links();
    std::vector<std::int32_t> I, J;
    for (std::size_t l = 0; l < L; l += 7) I.push_back(static_cast<std::int32_t>(l));
    for (std::size_t l = 3; l < L; l += 5) J.push_back(static_cast<std::int32_t>(l));
    std::vector<double> blockA, blockB;
    a.block(I, J, 40, blockA);
    for (int n : {2, 3, 5}) {
      SCOPED_TRACE(testing::Message() << name << ", " << n << " threads");
      threads.set(n);
      const BoundedLinkMap b = tree2tt_bounded(in.nds, in.lnks, in.tt, in.factors, in.bw, 2);
      ASSERT_EQ(a.entryCount(), b.entryCount());
      for (std::size_t i = 0; i < L; ++i) {
        const auto ra = a.row(i), rb = b.row(i);
        ASSERT_EQ(ra.size(), rb.size());
        for (std::size_t e = 0; e < ra.size(); ++e) {
          EXPECT_EQ(ra[e].j, rb[e].j);
          EXPECT_TRUE(sameBits(ra[e].value, rb[e].value));
        }
      }
      b.block(I, J, 40, blockB);
      ASSERT_EQ(blockA.size(), blockB.size());
      for (std::size_t e = 0; e < blockA.size(); ++e)
        EXPECT_TRUE(sameBits(blockA[e], blockB[e])) << e;
      for (std::size_t i = 0; i < L; i += 11)
        for (std::size_t j = 0; j < L; j += 13) EXPECT_TRUE(sameBits(a.exact(i, j), b.exact(i, j)));
    }
    // And the values those threads found are the dense map's.
    threads.set(3);
    expectTableOfDense(in, 2);
  }
}

TEST(BoundedLinkMapTest, AnOrderThatDoesNotFollowItsTreeIsRefusedNamingTheOrigin) {
  gfxkit::Session s;
  Inputs in = detour();
  in.factors = Value::matrix({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {0, 0}});
  // Origin 2 lists link 1 (1-2) before link 4 (2-4), which leaves its end.
  in.bw = Value::matrix({{3, 3}, {2, 2}, {6, 6}, {5, 5}, {4, 1}, {1, 4}, {8, 8}, {7, 7}});
  try {
    tree2tt_bounded(in.nds, in.lnks, in.tt, in.factors, in.bw, 1);
    ADD_FAILURE();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(),
                 "The link order of origin 2 does not follow its tree: the bounded "
                 "link-to-link map cannot be built");
  }
  in.factors = Value::zeros(8, 0);
  in.bw = Value::zeros(8, 0);
  EXPECT_THROW(tree2tt_bounded(in.nds, in.lnks, in.tt, in.factors, in.bw, 1), rt::Error);
}

// ---- matching with either form ------------------------------------------------------------------

struct ScopedMapForm {
  LinkMapForm previous = link_map_form();
  explicit ScopedMapForm(LinkMapForm f) { set_link_map_form(f); }
  ~ScopedMapForm() { set_link_map_form(previous); }
};

struct MatchRun {
  Value trips;
  std::vector<std::string> lines;
};

MatchRun matchWith(LinkMapForm form, const Value& net, const Value& opt, const Value& antennas) {
  ScopedMapForm f(form);
  gfxkit::Session s;
  MatchRun r{matchtrips(net, opt, antennas), {}};
  r.lines = s.lines();
  return r;
}

// A generated grid of 4,840 links with 40 zones (small enough for the dense map), its simulated
// trips (calls of several reports apart by gaps) and antennas every 2 km.
const Value& simulatedGrid() {
  static const Value net = [] {
    Value net = assignedkit::generatedGrid(35, 40, 500, 150);
    gfxkit::Session s;
    rt::resetRandomGenerators();
    net.setField("simresult", maketrips(net, emptysiminput()));
    return net;
  }();
  return net;
}

Value antennasEvery2km(double side) {
  std::vector<double> all;
  std::vector<std::array<double, 6>> rows;
  for (double y = 1000; y < side; y += 2000)
    for (double x = 1000; x < side; x += 2000) rows.push_back({x, y, 3, 0, 500, 6});
  Value a = Value::zeros(rows.size(), 6);
  for (std::size_t k = 0; k < rows.size(); ++k)
    for (std::size_t j = 0; j < 6; ++j) a.setNumAt0(j * rows.size() + k, rows[k][j]);
  return a;
}

TEST(BoundedLinkMapTest, MatchtripsGivesTheSameTripsAndLinesWithEitherForm) {
  const Value& net = simulatedGrid();
  const Value trips = net.field("simresult").field("teletrips");
  ASSERT_GT(trips.numel(), 20u);
  // Call gaps: consecutive reports further apart than one poll period.
  const double poll = emptysiminput().field("pollperiod").scalarValue();
  std::size_t gaps = 0;
  for (std::size_t k = 1; k <= trips.numel(); ++k) {
    const Value rep = trips.field("reports", k);
    for (std::size_t r = 1; r < rep.rows(); ++r) gaps += rep.numAt0(r) - rep.numAt0(r - 1) > poll;
  }
  ASSERT_GT(gaps, 0u);
  const Value antennas = antennasEvery2km(35 * 500);
  // The lower speed bound also, whose moves must take some time.
  const struct {
    const char* method;
    double minrelspeed;
  } runs[] = {{"point_based", 0}, {"point_based", 0.2}, {"area_based", 0}, {"area_approx", 0}};
  for (const auto& [method, minrelspeed] : runs) {
    SCOPED_TRACE(rt::format("%s, minrelspeed %g", method, minrelspeed));
    Value opt = emptysiminput();
    opt.setField("detectmethod", Value(method));
    opt.setField("minrelspeed", minrelspeed);
    const MatchRun dense = matchWith(LinkMapForm::Dense, net, opt, antennas);
    const MatchRun bounded = matchWith(LinkMapForm::Bounded, net, opt, antennas);
    ASSERT_EQ(dense.trips.numel(), trips.numel());
    EXPECT_EQ(bounded.lines, dense.lines);
    std::size_t matched = 0;
    for (std::size_t k = 1; k <= trips.numel(); ++k) {
      SCOPED_TRACE(k);
      matched += !dense.trips.field("xy_match", k).isEmpty();
      EXPECT_TRUE(
          rt::isequal(bounded.trips.field("xy_match", k), dense.trips.field("xy_match", k)));
      EXPECT_TRUE(rt::isequal(bounded.trips.field("R", k), dense.trips.field("R", k)));
    }
    EXPECT_GT(matched, 0u);
  }
}

// Above the dense map's size limit matchtrips matches with the bounded table instead of refusing.
TEST(BoundedLinkMapTest, AboveTheDenseLimitMatchtripsUsesTheBoundedTable) {
  const Value net = matchfix::withTrips(
      matchfix::corridor(),
      {matchfix::reports({{0, 25, 0}, {0.5, 425, 0}, {1, 825, 0}, {6, 2825, 0}, {6.5, 3225, 0}})});
  Value opt = emptysiminput();
  const MatchRun dense = matchWith(LinkMapForm::Dense, net, opt, Value());
  const std::size_t old = l2l_limit();
  set_l2l_limit(4);
  const MatchRun automatic = matchWith(LinkMapForm::Automatic, net, opt, Value());
  set_l2l_limit(old);
  EXPECT_EQ(automatic.lines, dense.lines);
  ASSERT_EQ(dense.trips.field("xy_match", 1).rows(), 5u);
  EXPECT_TRUE(rt::isequal(automatic.trips.field("xy_match", 1), dense.trips.field("xy_match", 1)));
  EXPECT_TRUE(rt::isequal(automatic.trips.field("R", 1), dense.trips.field("R", 1)));
}

}  // namespace
