// The probe pipeline end to end on the study area of tests/data/pipeline: text files to an
// assigned network, two trip simulations, and the golden results of each stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>

#include "graphics/waitbar.h"
#include "kit/scratch.h"
#include "network/linkclass.h"
#include "network/ttcompute.h"
#include "pipeline/pipeline_fixture.h"
#include "probesim/estimation.h"
#include "probesim/indicators.h"
#include "probesim/origintree.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "runtime/matfile.h"
#include "runtime/random.h"
#include "runtime/textscan.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "testdata/lcg.h"
#if __has_include("probesim/matching.h")
#include "probesim/matching.h"
#endif
#if __has_include("batch/batchwindow.h")
#include "batch/batchwindow.h"
#include "batch/engine.h"
#include "batch/jobfile.h"
#include "graphics/dialogs.h"
#include "graphics/register.h"
#include "vokutils/frames.h"
#include "vokutils/register.h"
#include "vokutils/undo.h"
#endif

namespace {

using rt::Value;

constexpr double kSpecialNodes[6] = {15282, 15281, 15303, 15302, 15280, 14956};

std::size_t rowOf(const Value& nds, double id) {
  for (std::size_t i = 0; i < nds.rows(); ++i)
    if (nds.numAt0(i) == id) return i;
  return nds.rows();
}

// The chain's stages, each computed once per test program.
const Value& imported() {
  static const Value net = [] {
    gfxkit::Session s;
    return pipeline::importNetwork(pipeline::dataDir() + "/pipeline.ctr");
  }();
  return net;
}

const Value& assigned() {
  static const Value net = [] {
    gfxkit::Session s;
    return pelmora::assignNetwork(imported());
  }();
  return net;
}

// Records the texts of the progress windows while a stage runs.
struct BarTexts : gfx::ModelListener {
  std::vector<std::string> texts;
  BarTexts() { gfx::addListener(this); }
  ~BarTexts() override { gfx::removeListener(this); }
  void drawnow() override {
    for (gfx::Handle h : gfx::findByTag("Waitbar", 0, true)) {
      const gfx::Handle ax = gfx::findByTag("WaitbarAxes", h, true).at(0);
      const std::string t = gfx::get(gfx::get(ax, "Title").scalarValue(), "String").toString();
      if (texts.empty() || texts.back() != t) texts.push_back(t);
    }
  }
};

// The two simulations: the default input, and one without speed noise and location errors.
struct Simulation {
  Value siminput, result;
  std::vector<std::string> bars;
};

Value exactInput() {
  Value in = pelmora::emptysiminput();
  in.setField("sigmaspeedfact", Value(0));
  in.setField("stdlocerr", Value(0));
  return in;
}

Simulation simulate(const Value& siminput) {
  const Value& net = assigned();
  gfxkit::Session s;
  BarTexts bars;
  rt::resetRandomGenerators();
  Simulation r{siminput, pelmora::maketrips(net, siminput), {}};
  r.bars = bars.texts;
  return r;
}

const Simulation& simulation(bool exact) {
  static const Simulation runs[2] = {simulate(pelmora::emptysiminput()), simulate(exactInput())};
  return runs[exact ? 1 : 0];
}

// ---- the imported network
// ------------------------------------------------------------------------

TEST(Pipeline, ImportGivesTheStudyArea) {
  const Value& net = imported();
  const Value nds = net.field("nds"), lnks = net.field("lnks");
  const std::size_t N = nds.rows(), L = lnks.rows();
  // 4 zones first, then 64 road nodes; 8 feeders each way, 112 sections of which 2 one-way.
  ASSERT_EQ(N, 68u);
  ASSERT_EQ(L, 16u + 112 + 110);
  EXPECT_EQ(net.field("origs").toDoubles(), (std::vector<double>{101, 212, 323, 434}));
  for (std::size_t z = 0; z < 4; ++z) EXPECT_EQ(nds.numAt0(z), net.field("origs").numAt0(z));
  for (double id : kSpecialNodes) EXPECT_LT(rowOf(nds, id), N) << id;
  // Access and egress links of class -1 with their column-7 times; road links with a curve
  // class or FIXTT with a positive fixed time.
  std::set<double> classes;
  for (std::size_t l = 0; l < L; ++l) {
    EXPECT_EQ(lnks.numAt0(l), l + 1.0);
    const double kind = lnks.numAt0(8 * L + l), cls = lnks.numAt0(5 * L + l);
    const double t = lnks.numAt0(6 * L + l);
    classes.insert(cls);
    if (kind >= 3) {
      EXPECT_EQ(cls, -1);
      EXPECT_GT(t, 0);
    } else if (cls == -2) {
      EXPECT_GT(t, 0);
    }
  }
  EXPECT_EQ(classes, (std::set<double>{-2, -1, 1, 2, 3}));
  const Value od = net.field("OD");
  ASSERT_EQ(od.rows(), 4u);
  ASSERT_EQ(od.cols(), 4u);
  for (std::size_t z = 0; z < 4; ++z) EXPECT_EQ(od.numAt0(5 * z), 0);
  const std::vector<double> trips = od.toDoubles();
  EXPECT_EQ(std::accumulate(trips.begin(), trips.end(), 0.0), 6000);
}

// ---- the assigned network
// -------------------------------------------------------------------------

const std::vector<std::string> kAssignmentFields{
    "ue_volumes", "ue_Origvolumes", "ue_Origfactors", "FWlinks", "BWlinks", "ue_ODdst", "ue_ODcst"};

TEST(Pipeline, AssignmentIsOurGoldenAssignedNetwork) {
  const Value& net = assigned();
  const std::string path = pipeline::goldenDir() + "/assigned.mat";
  if (pipeline::writingGolden()) {
    rt::NamedValues vars{{"network", net}};
    rt::saveMat(path, vars);
    return;
  }
  const Value golden = rt::loadMat(path).at(0).second;
  for (const std::string& f : golden.fieldNames()) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(net.isField(f));
    const Value& a = golden.field(f);
    const Value& b = net.field(f);
    if (!a.isNumeric() || a.isEmpty()) {
      EXPECT_TRUE(rt::isequal(a, b));
      continue;
    }
    ASSERT_EQ(a.classId(), b.classId());
    ASSERT_EQ(a.rows(), b.rows());
    ASSERT_EQ(a.cols(), b.cols());
    for (std::size_t i = 0; i < a.numel(); ++i) {
      const double x = a.numAt0(i), y = b.numAt0(i);
      ASSERT_LE(std::abs(x - y), 1e-9 * std::max(std::abs(x), std::abs(y))) << "entry " << i;
    }
  }
}

TEST(Pipeline, AssignedNetworkCarriesEveryResult) {
  const Value& net = assigned();
  const std::size_t L = net.field("lnks").rows(), O = 4;
  for (const std::string& f : kAssignmentFields) EXPECT_FALSE(net.field(f).isEmpty()) << f;
  EXPECT_EQ(net.field("FWlinks").classId(), rt::ClassId::UInt16);
  EXPECT_EQ(net.field("BWlinks").classId(), rt::ClassId::UInt16);
  EXPECT_EQ(net.field("ue_Origvolumes").rows(), L);
  EXPECT_EQ(net.field("ue_Origvolumes").cols(), O);
  // The calibrated origin volumes add up to the equilibrium volumes (within the calibration's
  // convergence: a tenth of a trip).
  const Value V = net.field("ue_Origvolumes"), ue = net.field("ue_volumes");
  for (std::size_t l = 0; l < L; ++l) {
    double s = 0;
    for (std::size_t o = 0; o < O; ++o) s += V.numAt0(o * L + l);
    EXPECT_NEAR(s, ue.numAt0(l), 0.1 + 1e-3 * ue.numAt0(l)) << "link " << l + 1;
  }
  // Every road class of the indicators occurs at the equilibrium volumes.
  const pelmora::LinkTypes types = pelmora::getlinktype(net.field("lnks"), ue);
  EXPECT_FALSE(types.f_motor.isEmpty());
  EXPECT_FALSE(types.f_main.isEmpty());
  EXPECT_FALSE(types.f_sec.isEmpty());
  EXPECT_FALSE(types.f_other.isEmpty());
  // OD costs: positive between zones, nothing on the diagonal.
  const Value c = net.field("ue_ODcst");
  for (std::size_t o = 0; o < O; ++o)
    for (std::size_t d = 0; d < O; ++d)
      if (o != d) {
        EXPECT_GT(c.numAt0(o * O + d), 0);
      }
}

// ---- the simulations
// -------------------------------------------------------------------------------

class PipelineSimulation : public ::testing::TestWithParam<bool> {};

TEST_P(PipelineSimulation, Invariants) {
  const bool exact = GetParam();
  const Simulation& sim = simulation(exact);
  const Value& net = assigned();
  const Value& r = sim.result;
  ASSERT_FALSE(r.isEmpty());
  EXPECT_EQ(sim.bars, (std::vector<std::string>{"Sample routes", "Sample telecom traffic periods",
                                                "Sample telecom traffic measurements"}));
  const Value lnks = net.field("lnks");
  const std::size_t L = lnks.rows();
  // simOD: whole, non-negative trips; simFlows and simTT belong to it.
  const Value simOD = r.field("simOD");
  for (double x : simOD.toDoubles()) {
    EXPECT_GE(x, 0);
    EXPECT_EQ(x, std::round(x));
  }
  const Value flows =
      pelmora::hb2flows(net.field("origs"), net.field("nds"), lnks, net.field("destis"), simOD,
                        net.field("ue_Origfactors"), net.field("BWlinks"));
  EXPECT_TRUE(rt::isequal(flows, r.field("simFlows")));
  const rt::ValueList tt =
      pelmora::ttcompute(pelmora::tolvaconstantes(), lnks, net.field("speedflow"), flows);
  EXPECT_TRUE(rt::isequal(tt[1], r.field("simTT")));

  const Value trips = r.field("teletrips");
  const std::size_t K = trips.numel();
  EXPECT_GE(K, 300u);
  const double pp = sim.siminput.field("pollperiod").numAt0(0);
  const std::vector<double> simTT = r.field("simTT").toDoubles();
  std::set<double> zones;
  for (double z : net.field("origs").toDoubles()) zones.insert(z);
  for (std::size_t k = 0; k < K; ++k) {
    SCOPED_TRACE("trip " + std::to_string(k + 1));
    EXPECT_EQ(trips.field("tripID", k + 1).numAt0(0), k + 1.0);
    const std::vector<double> route = trips.field("route", k + 1).toDoubles();
    const std::vector<double> cum = trips.field("cumTT", k + 1).toDoubles();
    ASSERT_FALSE(route.empty());
    ASSERT_EQ(cum.size(), route.size());
    // Connected from an origin zone to another zone.
    auto at = [&](double row, int col) { return lnks.numAt0(col * L + (std::size_t)row - 1); };
    EXPECT_TRUE(zones.count(at(route.front(), 1)));
    EXPECT_TRUE(zones.count(at(route.back(), 2)));
    EXPECT_NE(at(route.front(), 1), at(route.back(), 2));
    double run = 0;
    for (std::size_t i = 0; i < route.size(); ++i) {
      if (i > 0) {
        EXPECT_EQ(at(route[i - 1], 2), at(route[i], 1));
        EXPECT_GT(cum[i], cum[i - 1]);
      }
      run += simTT[(std::size_t)route[i] - 1];
      if (exact) {
        EXPECT_EQ(cum[i], run);
      }
    }
    const double T = cum.back();
    // Call periods inside [0, T], ordered, apart.
    const Value busy = trips.field("busy", k + 1);
    ASSERT_GE(busy.rows(), 1u);
    const std::size_t B = busy.rows();
    for (std::size_t b = 0; b < B; ++b) {
      const double S = busy.numAt0(b), E = busy.numAt0(B + b);
      EXPECT_LE(0, S);
      EXPECT_LE(S, E);
      EXPECT_LE(E, T);
      if (b > 0) {
        EXPECT_GT(S, busy.numAt0(B + b - 1));
      }
    }
    // Reports: times in the call periods, columns 1 and 4 equal; no error when stdlocerr is 0.
    const Value rep = trips.field("reports", k + 1);
    const std::size_t n = rep.rows();
    ASSERT_EQ(rep.cols(), 6u);
    std::size_t inPeriods = 0;
    for (std::size_t b = 0; b < B; ++b) {
      const double S = busy.numAt0(b), E = busy.numAt0(B + b);
      const double steps = std::floor((E - S) / pp);
      const std::size_t want = (std::size_t)steps + 1 + (S + steps * pp < E ? 1 : 0);
      std::size_t got = 0;
      for (std::size_t i = 0; i < n; ++i) got += rep.numAt0(i) >= S && rep.numAt0(i) <= E;
      EXPECT_EQ(got, want) << "period " << b + 1;
      inPeriods += got;
    }
    EXPECT_EQ(inPeriods, n);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(rep.numAt0(i), rep.numAt0(3 * n + i));
      if (i > 0) {
        EXPECT_GE(rep.numAt0(i), rep.numAt0(i - 1));
      }
      if (exact) {
        EXPECT_EQ(rep.numAt0(n + i), rep.numAt0(4 * n + i));
        EXPECT_EQ(rep.numAt0(2 * n + i), rep.numAt0(5 * n + i));
      }
    }
  }
}

TEST_P(PipelineSimulation, IsOurGoldenSimulation) {
  const bool exact = GetParam();
  const Value& r = simulation(exact).result;
  ASSERT_FALSE(r.isEmpty());
  pipeline::GoldenText g;
  g.add("simOD", r.field("simOD"));
  g.add("simFlows", r.field("simFlows"));
  g.add("simTT", r.field("simTT"));
  const Value trips = r.field("teletrips");
  g.add("trips", std::vector<double>{static_cast<double>(trips.numel())});
  std::vector<double> duration;
  for (std::size_t k = 1; k <= trips.numel(); ++k)
    duration.push_back(trips.field("cumTT", k).toDoubles().back());
  g.add("duration", duration);
  for (std::size_t k = 1; k <= trips.numel(); ++k) {
    const std::string t = "trip" + std::to_string(k) + "_";
    g.add(t + "route", trips.field("route", k));
    g.add(t + "counts", std::vector<double>{static_cast<double>(trips.field("busy", k).rows()),
                                            static_cast<double>(trips.field("reports", k).rows())});
  }
  g.check(exact ? "simulation_exact.txt" : "simulation_default.txt");
}

INSTANTIATE_TEST_SUITE_P(DefaultAndExact, PipelineSimulation, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Exact" : "Default"; });

// ---- matching, estimation, indicators
// -------------------------------------------------------------

#if __has_include("probesim/matching.h")

Value antennas() {
  const rt::ValueList c = rt::textread(pipeline::dataDir() + "/antennas.txt", "%f %f %f %f %f %f",
                                       rt::TextReadOptions{1, "\\t", "", 0});
  std::vector<double> all;
  for (const Value& v : c) {
    const std::vector<double> x = v.toDoubles();
    all.insert(all.end(), x.begin(), x.end());
  }
  return Value::matrix(c[0].numel(), 6, all);
}

// One matching run: the trips of a simulation matched by a method, with the console lines.
struct Matching {
  Value siminput, trips;
  std::vector<std::string> lines;
};

Matching match(bool exact, const std::string& method) {
  const Simulation& sim = simulation(exact);
  Value net = assigned();
  net.setField("simresult", sim.result);
  gfxkit::Session s;
  Matching m{sim.siminput, {}, {}};
  m.siminput.setField("detectmethod", Value::str(method));
  m.trips = pelmora::matchtrips(net, m.siminput, antennas());
  m.lines = s.lines();
  return m;
}

// The runs: the default simulation by each method, the exact one by position.
const std::vector<std::string> kMethods{"point_based", "area_based", "area_approx"};

const Matching& matching(bool exact, const std::string& method) {
  static std::map<std::pair<bool, std::string>, Matching> runs;
  auto it = runs.find({exact, method});
  if (it == runs.end())
    it = runs.emplace(std::make_pair(exact, method), match(exact, method)).first;
  return it->second;
}

double matchedShare(const Value& trips) {
  std::size_t n = 0;
  for (std::size_t k = 1; k <= trips.numel(); ++k) n += !trips.field("xy_match", k).isEmpty();
  return static_cast<double>(n) / static_cast<double>(trips.numel());
}

class PipelineMatching : public ::testing::TestWithParam<std::string> {};

TEST_P(PipelineMatching, EveryTripSkippedWithItsLineOrMatchedOnAConnectedRoute) {
  const Matching& m = matching(false, GetParam());
  const Value& trips = m.trips;
  const Value lnks = assigned().field("lnks");
  const std::size_t L = lnks.rows();
  ASSERT_EQ(trips.numel(), simulation(false).result.field("teletrips").numel());
  std::map<double, std::size_t> row;
  for (std::size_t l = 0; l < L; ++l) row[lnks.numAt0(l)] = l;
  // The console lines of the trips: "Match trip k", then a skip line or nothing.
  std::vector<bool> skipped(trips.numel() + 1, false);
  std::size_t k = 0;
  const std::string skip = GetParam() == "point_based" ? "Range = " : "Number of sectors = ";
  for (const std::string& line : m.lines) {
    if (line.rfind("Match trip ", 0) == 0) k = std::stoul(line.substr(11));
    if (line.rfind(skip, 0) == 0 &&
        line.find("Possibly stationary user, data not used") != std::string::npos) {
      ASSERT_GE(k, 1u);
      skipped[k] = true;
    }
  }
  EXPECT_EQ(k, trips.numel());
  std::size_t matched = 0;
  for (std::size_t t = 1; t <= trips.numel(); ++t) {
    SCOPED_TRACE("trip " + std::to_string(t));
    const Value xy = trips.field("xy_match", t), R = trips.field("R", t);
    if (skipped[t]) {
      EXPECT_TRUE(xy.isEmpty());
      EXPECT_TRUE(R.isEmpty());
      continue;
    }
    if (xy.isEmpty()) {  // left unmatched by its matcher
      EXPECT_TRUE(R.isEmpty());
      continue;
    }
    ++matched;
    EXPECT_EQ(xy.rows(), trips.field("reports", t).rows());
    ASSERT_EQ(xy.cols(), 4u);
    const std::vector<double> r = R.toDoubles();
    ASSERT_FALSE(r.empty());
    for (std::size_t i = 0; i < r.size(); ++i) {
      ASSERT_TRUE(row.count(r[i])) << r[i];
      if (i > 0) {
        EXPECT_EQ(lnks.numAt0(2 * L + row[r[i - 1]]), lnks.numAt0(L + row[r[i]]));
      }
    }
    // Every matched point lies on a link of the matched route.
    const std::set<double> onRoute(r.begin(), r.end());
    for (std::size_t i = 0; i < xy.rows(); ++i)
      EXPECT_TRUE(onRoute.count(xy.numAt0(2 * xy.rows() + i)));
  }
  EXPECT_GT(matched, 0u);
}

INSTANTIATE_TEST_SUITE_P(Methods, PipelineMatching, ::testing::ValuesIn(kMethods));

TEST(Pipeline, PointMatchingFindsTheTrueLinkWithoutLocationErrors) {
  const Value trips = matching(true, "point_based").trips;
  const Value lnks = assigned().field("lnks");
  std::size_t reports = 0, same = 0;
  for (std::size_t k = 1; k <= trips.numel(); ++k) {
    const Value xy = trips.field("xy_match", k);
    if (xy.isEmpty()) continue;
    const Value rep = trips.field("reports", k);
    std::vector<double> t(rep.rows());
    for (std::size_t i = 0; i < rep.rows(); ++i) t[i] = rep.numAt0(i);
    const std::vector<double> truth =
        pelmora::time2route(trips.field("route", k), trips.field("cumTT", k), t);
    for (std::size_t i = 0; i < t.size(); ++i) {
      ++reports;
      same += xy.numAt0(2 * xy.rows() + i) == lnks.numAt0(static_cast<std::size_t>(truth[i]) - 1);
    }
  }
  ASSERT_GT(reports, 0u);
  EXPECT_GE(static_cast<double>(same), 0.95 * static_cast<double>(reports));
}

TEST(Pipeline, AreaMatchingOnTrueCellsIsNeverWorseThanOnMeasuredCells) {
  EXPECT_GE(matchedShare(matching(false, "area_based").trips),
            matchedShare(matching(false, "area_approx").trips));
}

TEST_P(PipelineMatching, IsOurGoldenMatching) {
  const Value& trips = matching(false, GetParam()).trips;
  pipeline::GoldenText g;
  for (std::size_t k = 1; k <= trips.numel(); ++k) {
    const std::string t = "trip" + std::to_string(k) + "_";
    g.add(t + "R", trips.field("R", k));
    const Value xy = trips.field("xy_match", k);
    std::vector<double> links;
    for (std::size_t i = 0; i < xy.rows(); ++i) links.push_back(xy.numAt0(2 * xy.rows() + i));
    g.add(t + "links", links);
  }
  g.check("matching_" + GetParam() + ".txt");
}

// The bounded link-to-link table against the dense map on the assigned study area: every dense
// entry below a row's bound is in the table, bit for bit, and nothing else; the values computed on
// demand are the dense map's everywhere.
TEST(Pipeline, BoundedLinkTableHoldsTheDenseEntriesBelowItsBound) {
  const Value& net = assigned();
  gfxkit::Session s;
  const Value nds = net.field("nds"), lnks = net.field("lnks");
  const Value tt = pelmora::ttcompute(pelmora::tolvaconstantes(), lnks, net.field("speedflow"),
                                      net.field("ue_volumes"))[1];
  const Value &f = net.field("ue_Origfactors"), &bw = net.field("BWlinks");
  const pelmora::LinkToLinkMap dense = pelmora::tree2tt_map(nds, lnks, tt, f, bw);
  const std::vector<double> t = tt.toDoubles();
  const std::size_t L = dense.links();
  const double maxrelspeed = pelmora::emptysiminput().field("maxrelspeed").scalarValue();
  const double pollperiod = pelmora::emptysiminput().field("pollperiod").scalarValue();
  auto bits = [](double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  std::size_t finite = 0;
  for (std::size_t i = 0; i < L; ++i)
    for (std::size_t j = 0; j < L; ++j) finite += dense.at(i, j) < INFINITY;
  for (double D0 : {0.0, pollperiod, 5.0, 1e6}) {
    SCOPED_TRACE(D0);
    const double hi0 = maxrelspeed * D0;
    const pelmora::BoundedLinkMap table = pelmora::tree2tt_bounded(nds, lnks, tt, f, bw, hi0);
    std::size_t expected = 0;
    for (std::size_t i = 0; i < L; ++i) {
      const double beta = std::nextafter(hi0 + t[i], INFINITY);
      for (std::size_t j = 0; j < L; ++j) {
        const double d = dense.at(i, j);
        if (d < beta) {
          ++expected;
          ASSERT_EQ(bits(table.lookup(i, j)), bits(d)) << i << " " << j;
        } else {
          ASSERT_EQ(table.lookup(i, j), INFINITY) << i << " " << j;
        }
      }
    }
    EXPECT_EQ(table.entryCount(), expected);
    if (D0 == 1e6) {
      EXPECT_EQ(table.entryCount(), finite);
      // The values on demand, for every pair.
      for (std::size_t i = 0; i < L; ++i)
        for (std::size_t j = 0; j < L; ++j)
          ASSERT_EQ(bits(table.exact(i, j)), bits(dense.at(i, j))) << i << " " << j;
    }
  }
}

// Blocks of moves computed on demand, for random sources, targets and elapsed times: exact where
// the dense entry is below the source's bound, and either +Inf or exact elsewhere.
TEST(Pipeline, BoundedLinkBlocksOnDemandAgreeWithTheDenseMap) {
  const Value& net = assigned();
  gfxkit::Session s;
  const Value nds = net.field("nds"), lnks = net.field("lnks");
  const Value tt = pelmora::ttcompute(pelmora::tolvaconstantes(), lnks, net.field("speedflow"),
                                      net.field("ue_volumes"))[1];
  const Value &f = net.field("ue_Origfactors"), &bw = net.field("BWlinks");
  const pelmora::LinkToLinkMap dense = pelmora::tree2tt_map(nds, lnks, tt, f, bw);
  const pelmora::BoundedLinkMap table = pelmora::tree2tt_bounded(nds, lnks, tt, f, bw, 0.65);
  const std::vector<double> t = tt.toDoubles();
  const std::size_t L = dense.links();
  testdata::Lcg lcg(35);
  std::vector<double> out;
  std::size_t below = 0;
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<std::int32_t> I, J;
    const std::size_t nI = 1 + lcg.bits() % 12, nJ = 1 + lcg.bits() % 12;
    for (std::size_t a = 0; a < nI; ++a) I.push_back(static_cast<std::int32_t>(lcg.bits() % L));
    for (std::size_t b = 0; b < nJ; ++b) J.push_back(static_cast<std::int32_t>(lcg.bits() % L));
    const double hi = trial % 10 == 0 ? 0.3 : 40 * lcg.next53();
    table.block(I, J, hi, out);
    for (std::size_t a = 0; a < nI; ++a)
      for (std::size_t b = 0; b < nJ; ++b) {
        SCOPED_TRACE(testing::Message() << I[a] << " " << J[b] << " " << hi);
        const double d = dense.at(I[a], J[b]), v = out[a * nJ + b];
        if (d < std::nextafter(hi + t[I[a]], INFINITY)) {
          ++below;
          ASSERT_EQ(std::memcmp(&d, &v, sizeof d), 0) << d << " " << v;
        } else {
          ASSERT_TRUE(v == INFINITY || std::memcmp(&d, &v, sizeof d) == 0) << d << " " << v;
        }
      }
  }
  EXPECT_GT(below, 100u);
}

// The matching of both simulations by every method with the bounded table instead of the dense
// map: the same trips and the same console lines.
struct ScopedMapForm {
  pelmora::LinkMapForm previous = pelmora::link_map_form();
  explicit ScopedMapForm(pelmora::LinkMapForm f) { pelmora::set_link_map_form(f); }
  ~ScopedMapForm() { pelmora::set_link_map_form(previous); }
};

TEST_P(PipelineMatching, BoundedTableMatchesAsTheDenseMap) {
  for (bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact simulation" : "default simulation");
    const Matching& dense = matching(exact, GetParam());
    Matching bounded;
    {
      ScopedMapForm form(pelmora::LinkMapForm::Bounded);
      bounded = match(exact, GetParam());
    }
    EXPECT_EQ(bounded.lines, dense.lines);
    ASSERT_EQ(bounded.trips.numel(), dense.trips.numel());
    for (std::size_t k = 1; k <= dense.trips.numel(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(
          rt::isequal(bounded.trips.field("xy_match", k), dense.trips.field("xy_match", k)));
      EXPECT_TRUE(rt::isequal(bounded.trips.field("R", k), dense.trips.field("R", k)));
    }
  }
}

// The trips stream through the workers and are reported in trip order: one thread and several
// give the same trips and the same console lines, with both forms of the link-to-link map.
TEST_P(PipelineMatching, SameTripsAndLinesForAnyThreadCount) {
  const Matching& many = matching(false, GetParam());
  for (const pelmora::LinkMapForm f : {pelmora::LinkMapForm::Dense, pelmora::LinkMapForm::Bounded})
    for (int threads : {1, 3}) {
      SCOPED_TRACE(std::to_string(threads) + " threads" +
                   (f == pelmora::LinkMapForm::Dense ? ", dense map" : ", bounded table"));
      Matching m;
      {
        ScopedMapForm form(f);
        testkit::ScopedThreads scoped(threads);
        m = match(false, GetParam());
      }
      EXPECT_EQ(m.lines, many.lines);
      ASSERT_EQ(m.trips.numel(), many.trips.numel());
      for (std::size_t k = 1; k <= many.trips.numel(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(rt::isequal(m.trips.field("xy_match", k), many.trips.field("xy_match", k)));
        EXPECT_TRUE(rt::isequal(m.trips.field("R", k), many.trips.field("R", k)));
      }
    }
}

// The network of a finished job: simulated, matched by the method and estimated.
struct Job {
  Value network, siminput;
};

Job estimated(bool exact, const std::string& method) {
  const Matching& m = matching(exact, method);
  Job j{assigned(), m.siminput};
  Value sr = simulation(exact).result;
  sr.setField("teletrips", m.trips);
  j.network.setField("simresult", sr);
  gfxkit::Session s;
  sr.setField("estimate", pelmora::estimateflow(j.network));
  j.network.setField("simresult", sr);
  return j;
}

const Job& job(bool exact, const std::string& method) {
  static std::map<std::pair<bool, std::string>, Job> jobs;
  auto it = jobs.find({exact, method});
  if (it == jobs.end())
    it = jobs.emplace(std::make_pair(exact, method), estimated(exact, method)).first;
  return it->second;
}

TEST(Pipeline, EstimateCountsTheMatchedTripsOfEveryLink) {
  for (const std::string& method : kMethods) {
    SCOPED_TRACE(method);
    const Value& net = job(false, method).network;
    const Value est = net.field("simresult").field("estimate");
    const Value lnks = net.field("lnks"), trips = net.field("simresult").field("teletrips");
    const std::size_t L = lnks.rows();
    ASSERT_EQ(est.rows(), L);
    ASSERT_EQ(est.cols(), 2u);
    std::vector<double> count(L, 0);
    std::map<double, std::size_t> row;
    for (std::size_t l = 0; l < L; ++l) row[lnks.numAt0(l)] = l;
    for (std::size_t k = 1; k <= trips.numel(); ++k) {
      if (trips.field("xy_match", k).isEmpty()) continue;
      const std::vector<double> R = trips.field("R", k).toDoubles();
      for (double id : std::set<double>(R.begin(), R.end())) ++count[row.at(id)];
    }
    for (std::size_t l = 0; l < L; ++l) {
      EXPECT_EQ(est.numAt0(l), count[l]) << "link " << l + 1;
      EXPECT_TRUE(std::isfinite(est.numAt0(L + l))) << "link " << l + 1;
    }
  }
}

TEST(Pipeline, EstimatesAreOurGoldenEstimates) {
  pipeline::GoldenText g;
  for (const std::string& method : kMethods)
    g.add(method, job(false, method).network.field("simresult").field("estimate"));
  g.add("exact", job(true, "point_based").network.field("simresult").field("estimate"));
  g.check("estimates.txt");
}

TEST(Pipeline, ExactProbesEstimateTheSimulatedLinkTimes) {
  const Job& j = job(true, "point_based");
  const Value sr = j.network.field("simresult");
  const Value est = sr.field("estimate"), simTT = sr.field("simTT");
  const double minsample = j.siminput.field("minsample").numAt0(0);
  const std::size_t L = est.rows();
  std::size_t n = 0;
  for (std::size_t l = 0; l < L; ++l) {
    if (est.numAt0(l) < minsample || simTT.numAt0(l) == 0) continue;
    ++n;
    EXPECT_NEAR(est.numAt0(L + l), simTT.numAt0(l), 0.05 * simTT.numAt0(l)) << "link " << l + 1;
  }
  EXPECT_GE(n, 20u);
}

TEST(Pipeline, FlowsFromProbeCountsAreFiniteAndNearTheSimulatedFlows) {
  for (const std::string& method : kMethods) {
    SCOPED_TRACE(method);
    const Job& j = job(false, method);
    gfxkit::Session s;
    const std::vector<double> est = pelmora::correctflow(j.network, j.siminput).toDoubles();
    const std::vector<double> sim = j.network.field("simresult").field("simFlows").toDoubles();
    ASSERT_EQ(est.size(), sim.size());
    double a = 0, b = 0;
    for (std::size_t l = 0; l < est.size(); ++l) {
      EXPECT_TRUE(std::isfinite(est[l])) << "link " << l + 1;
      EXPECT_GE(est[l], 0);
      a += est[l];
      b += sim[l];
    }
    EXPECT_GT(a, 0.2 * b);
    EXPECT_LT(a, 5 * b);
  }
}

// ---- job files and the indicator report
// ------------------------------------------------------------

// A job file as the batch job manager leaves it: the workspace record and the stage record with
// every stage done.
void writeJob(const std::string& path, const Job& j) {
  const Value ws = Value::record({{"timeofchange", Value(0)},
                                  {"locked", Value(1)},
                                  {"network", j.network},
                                  {"siminput", j.siminput},
                                  {"cntr", Value()},
                                  {"dxf_config", Value()},
                                  {"antennadata", antennas()}});
  const Value bc = Value::record({{"gentrips", Value(4)},
                                  {"matchtrips", Value(4)},
                                  {"esttime", Value(4)},
                                  {"time", Value(0)}});
  rt::saveMat(path, {{"ud", ws}, {"batchcommand", bc}});
}

// The report lines of a run: from the line that names the jobs to the end.
std::vector<std::string> reportLines(const std::vector<std::string>& lines) {
  auto first = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("name;", 0) == 0; });
  return {first, lines.end()};
}

class PipelineReport : public ::testing::TestWithParam<int> {};

TEST_P(PipelineReport, TwoJobsSideBySide) {
  const int mode = GetParam();
  const testkit::ScratchFolder scratch("pipeline_jobs");
  const std::string dir = scratch.dir().string();
  const std::string a = dir + "/jobA.mat", b = dir + "/jobB.mat";
  writeJob(a, job(false, "point_based"));
  writeJob(b, job(false, "area_based"));
  gfxkit::Session s;
  const Value records = pelmora::performance({a, b}, 1, mode);
  const std::vector<std::string> lines = reportLines(s.lines());
  const std::size_t want[3] = {78, 168, 186};
  ASSERT_EQ(lines.size(), want[mode]);
  EXPECT_EQ(lines[0], "name;jobA;jobB");
  EXPECT_TRUE(s.allByTag("Waitbar").empty());
  // Counts print as whole numbers; the matched share is the share of matched trips.
  for (const std::string& l : lines) {
    const std::string name = l.substr(0, l.find(';'));
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, "_N") == 0) {
      EXPECT_EQ(l.find('.'), std::string::npos) << l;
    }
  }
  const auto matchedLine = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("other_matched;", 0) == 0;
  });
  ASSERT_NE(matchedLine, lines.end());
  auto share = [](const Job& j) {
    return rt::sprintf(
        "%.2f",
        {Value(std::round(10000 * matchedShare(j.network.field("simresult").field("teletrips"))) /
               100)});
  };
  EXPECT_EQ(*matchedLine, "other_matched;" + share(job(false, "point_based")) + ";" +
                              share(job(false, "area_based")));
  pipeline::checkGoldenLines("report_mode" + std::to_string(mode) + ".txt", lines);
}

INSTANTIATE_TEST_SUITE_P(Modes, PipelineReport, ::testing::Values(0, 1, 2));

#endif

#if __has_include("batch/batchwindow.h")

// ---- the same jobs run by the batch window
// ---------------------------------------------------------

// The batch window over job files of the assigned network, run with the real stages; each
// job's simulation starts from the generators' start state, as the simulations above do.
class ExecbatchRealStages : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::registerLayersUpTo<testkit::Layer::Vokutils>();
    pelmora::BatchStages st = pelmora::realStages();
    st.maketrips = [](const Value& n, const Value& si) {
      rt::resetRandomGenerators();
      return pelmora::maketrips(n, si);
    };
    previous_ = pelmora::setBatchStages(st);
    scratch_ = std::make_unique<testkit::ScratchFolder>("pipeline_batch");
    dir_ = scratch_->dir().string();
  }
  void TearDown() override {
    pelmora::setBatchStages(previous_);
    scratch_.reset();
  }
  std::string writeScheduled(const std::string& name, const std::string& method,
                             const Value& antennadata) {
    Value net = assigned();
    net.setField("simresult", Value());
    Value si = pelmora::emptysiminput();
    si.setField("detectmethod", Value::str(method));
    const Value ws = Value::record({{"timeofchange", Value(0)},
                                    {"locked", Value(1)},
                                    {"network", net},
                                    {"siminput", si},
                                    {"cntr", Value()},
                                    {"dxf_config", Value()},
                                    {"antennadata", antennadata}});
    const std::string f = dir_ + "/" + name + ".bjb";
    pelmora::writeJob(f, ws, pelmora::makeBatchcommand(1, 1, 1, 731900));
    return f;
  }
  void run(const std::vector<std::string>& jobs) {
    const gfx::Handle HWIN = pelmora::batchrun();
    rt::ValueList names;
    for (const std::string& j : jobs) names.emplace_back(j);
    Value store = gfx::get(HWIN, "UserData");
    store = pelmora::voksubsasgn(store, {rt::Subscript::field("jobfiles")}, Value::cellRow(names));
    gfx::set(HWIN, "UserData", store);
    gfx::click(gfx::findall({Value(HWIN), Value("String"), Value("Execute batchjob")}).front());
  }
  gfxkit::Session s;
  std::unique_ptr<testkit::ScratchFolder> scratch_;
  std::string dir_;

 private:
  pelmora::BatchStages previous_;
};

TEST_F(ExecbatchRealStages, RunsBothJobsToTheEndWithThePipelinesResults) {
  const std::string a = writeScheduled("jobA", "point_based", antennas());
  const std::string b = writeScheduled("jobB", "area_based", antennas());
  run({a, b});
  EXPECT_TRUE(s.dialogsAsked().empty());
  for (const std::string& f : {a, b}) {
    SCOPED_TRACE(f);
    const pelmora::Job job = pelmora::readJob(f);
    for (const char* code : pelmora::kStageFields)
      EXPECT_EQ(pelmora::stageCode(job.batchcommand, code), 4) << code;
    const Value sr = job.ud.field("network").field("simresult");
    for (const char* field : {"simOD", "simFlows", "simTT", "teletrips", "estimate"})
      EXPECT_TRUE(sr.isField(field) && !sr.field(field).isEmpty()) << field;
    EXPECT_TRUE(sr.field("teletrips").isField("xy_match"));
  }
  // The matched routes are those of the pipeline's own point matching.
  const Value pointTrips =
      pelmora::readJob(a).ud.field("network").field("simresult").field("teletrips");
  const Value& reference = job(false, "point_based").network.field("simresult").field("teletrips");
  ASSERT_EQ(pointTrips.numel(), reference.numel());
  for (std::size_t k = 1; k <= reference.numel(); ++k)
    ASSERT_TRUE(rt::isequal(pointTrips.field("R", k), reference.field("R", k))) << "trip " << k;
  for (int mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    s.clearConsole();
    pelmora::performance({a, b}, 1, mode);
    pipeline::checkGoldenLines("report_mode" + std::to_string(mode) + ".txt",
                               reportLines(s.lines()));
  }
}

TEST_F(ExecbatchRealStages, SectorMatchingWithoutAntennasAbortsTheMatchAndAsksNothing) {
  const std::string f = writeScheduled("noantennas", "area_based", Value());
  run({f});
  EXPECT_TRUE(s.dialogsAsked().empty());
  const pelmora::Job job = pelmora::readJob(f);
  EXPECT_EQ(pelmora::stageCode(job.batchcommand, "gentrips"), 4);
  EXPECT_EQ(pelmora::stageCode(job.batchcommand, "matchtrips"), 3);
  EXPECT_EQ(pelmora::stageCode(job.batchcommand, "esttime"), 1);
  EXPECT_FALSE(job.ud.field("network").field("simresult").isField("estimate"));
  const auto lines = s.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "First define antenna locations!"), lines.end());
}

#endif

}  // namespace
