// The probe pipeline on a network extracted from the study area: the centre of the grid cut out
// of the assigned network with its own assignment, then simulated, matched by each method,
// estimated and reported. The extracted network keeps the link numbers of the full one, so row
// and link number differ: routes hold rows, matched routes (`R`) and matched points
// (`xy_match`) hold link numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/scratch.h"
#include "network/netconst.h"
#include "network/ttcompute.h"
#include "pipeline/pipeline_fixture.h"
#include "probesim/estimation.h"
#include "probesim/extract.h"
#include "probesim/indicators.h"
#include "probesim/matching.h"
#include "probesim/origintree.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "runtime/format.h"
#include "runtime/matfile.h"
#include "runtime/random.h"
#include "runtime/textscan.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

// The centre of the grid (nodes 1 km apart on 100000..107000 x 400000..407000).
const Value& extracted() {
  static const Value net = [] {
    gfxkit::Session s;
    const Value full = rt::loadMat(pipeline::goldenDir() + "/assigned.mat").at(0).second;
    return pelmora::extract_network(full, Value::col({101500, 105500, 105500, 101500, 101500}),
                                    Value::col({401500, 401500, 405500, 405500, 401500}));
  }();
  return net;
}

const Value& simulated() {
  static const Value r = [] {
    gfxkit::Session s;
    rt::resetRandomGenerators();
    return pelmora::maketrips(extracted(), pelmora::emptysiminput());
  }();
  return r;
}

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

const std::vector<std::string> kMethods{"point_based", "area_based", "area_approx"};

Value siminput(const std::string& method) {
  Value in = pelmora::emptysiminput();
  in.setField("detectmethod", Value::str(method));
  return in;
}

// The extracted network after simulation, matching by `method` and estimation.
const Value& finished(const std::string& method) {
  static std::map<std::string, Value> runs;
  auto it = runs.find(method);
  if (it != runs.end()) return it->second;
  Value net = extracted();
  Value sr = simulated();
  net.setField("simresult", sr);
  gfxkit::Session s;
  sr.setField("teletrips", pelmora::matchtrips(net, siminput(method), antennas()));
  net.setField("simresult", sr);
  sr.setField("estimate", pelmora::estimateflow(net));
  net.setField("simresult", sr);
  return runs.emplace(method, net).first->second;
}

struct Links {
  const Value lnks = extracted().field("lnks");
  const std::size_t L = lnks.rows();
  std::map<double, std::size_t> row;  // link number -> 0-based row
  Links() {
    for (std::size_t r = 0; r < L; ++r) row[lnks.numAt0(r)] = r;
  }
  double from(std::size_t r) const { return lnks.numAt0(L + r); }
  double to(std::size_t r) const { return lnks.numAt0(2 * L + r); }
};

TEST(PipelineExtraction, TheExtractedNetworkNumbersLinksApartFromRows) {
  const Links k;
  ASSERT_GT(k.L, 0u);
  std::size_t apart = 0;
  for (std::size_t r = 0; r < k.L; ++r) apart += k.lnks.numAt0(r) != static_cast<double>(r + 1);
  EXPECT_GT(apart, 0u);
  EXPECT_GT(extracted().field("origs").numel(), 0u);
}

TEST(PipelineExtraction, SimulationHoldsEveryInvariantWithRoutesOfRows) {
  const Value& net = extracted();
  const Value& r = simulated();
  ASSERT_FALSE(r.isEmpty());
  const Links k;
  const Value flows =
      pelmora::hb2flows(net.field("origs"), net.field("nds"), k.lnks, net.field("destis"),
                        r.field("simOD"), net.field("ue_Origfactors"), net.field("BWlinks"));
  EXPECT_TRUE(rt::isequal(flows, r.field("simFlows")));
  EXPECT_TRUE(rt::isequal(
      pelmora::ttcompute(pelmora::tolvaconstantes(), k.lnks, net.field("speedflow"), flows)[1],
      r.field("simTT")));
  std::set<double> origs, destis;
  for (double o : net.field("origs").toDoubles()) origs.insert(o);
  for (double d : net.field("destis").toDoubles()) destis.insert(d);
  const Value trips = r.field("teletrips");
  ASSERT_GT(trips.numel(), 0u);
  for (std::size_t t = 1; t <= trips.numel(); ++t) {
    SCOPED_TRACE("trip " + std::to_string(t));
    const std::vector<double> route = trips.field("route", t).toDoubles();
    const std::vector<double> cum = trips.field("cumTT", t).toDoubles();
    ASSERT_FALSE(route.empty());
    ASSERT_EQ(cum.size(), route.size());
    for (std::size_t i = 0; i < route.size(); ++i) {
      ASSERT_GE(route[i], 1);
      ASSERT_LE(route[i], static_cast<double>(k.L));
      ASSERT_EQ(route[i], std::floor(route[i]));
      if (i > 0) {
        EXPECT_EQ(k.to(route[i - 1] - 1), k.from(route[i] - 1));
        EXPECT_GE(cum[i], cum[i - 1]);
      }
    }
    EXPECT_TRUE(origs.count(k.from(route.front() - 1)));
    EXPECT_TRUE(destis.count(k.to(route.back() - 1)));
    const Value rep = trips.field("reports", t);
    ASSERT_EQ(rep.cols(), 6u);
    for (std::size_t i = 0; i < rep.rows(); ++i) {
      EXPECT_GE(rep.numAt0(i), 0);
      EXPECT_LE(rep.numAt0(i), cum.back() + 1e-9);
    }
  }
}

TEST(PipelineExtraction, MatchingGivesLinkNumbersOnConnectedRoutes) {
  const Links k;
  for (const std::string& method : kMethods) {
    SCOPED_TRACE(method);
    const Value trips = finished(method).field("simresult").field("teletrips");
    ASSERT_EQ(trips.numel(), simulated().field("teletrips").numel());
    std::size_t matched = 0;
    for (std::size_t t = 1; t <= trips.numel(); ++t) {
      const Value xy = trips.field("xy_match", t), R = trips.field("R", t);
      if (xy.isEmpty()) {
        EXPECT_TRUE(R.isEmpty());
        continue;
      }
      ++matched;
      const std::vector<double> r = R.toDoubles();
      ASSERT_FALSE(r.empty());
      for (std::size_t i = 0; i < r.size(); ++i) {
        ASSERT_TRUE(k.row.count(r[i])) << "trip " << t << ": " << r[i] << " is no link number";
        if (i > 0) {
          EXPECT_EQ(k.to(k.row.at(r[i - 1])), k.from(k.row.at(r[i])));
        }
      }
      const std::set<double> onRoute(r.begin(), r.end());
      ASSERT_EQ(xy.cols(), 4u);
      for (std::size_t i = 0; i < xy.rows(); ++i)
        EXPECT_TRUE(onRoute.count(xy.numAt0(2 * xy.rows() + i))) << "trip " << t;
    }
    EXPECT_GT(matched, 0u);
  }
}

TEST(PipelineExtraction, EstimateCountsTheMatchedTripsOfEveryRow) {
  const Links k;
  for (const std::string& method : kMethods) {
    SCOPED_TRACE(method);
    const Value sr = finished(method).field("simresult");
    const Value est = sr.field("estimate"), trips = sr.field("teletrips");
    ASSERT_EQ(est.rows(), k.L);
    ASSERT_EQ(est.cols(), 2u);
    std::vector<double> count(k.L, 0);
    for (std::size_t t = 1; t <= trips.numel(); ++t) {
      if (trips.field("xy_match", t).isEmpty()) continue;
      const std::vector<double> R = trips.field("R", t).toDoubles();
      for (double id : std::set<double>(R.begin(), R.end())) ++count[k.row.at(id)];
    }
    for (std::size_t l = 0; l < k.L; ++l) {
      EXPECT_EQ(est.numAt0(l), count[l]) << "row " << l + 1;
      EXPECT_TRUE(std::isfinite(est.numAt0(k.L + l))) << "row " << l + 1;
    }
  }
}

TEST(PipelineExtraction, IndicatorsReportTheExtractedJobs) {
  const testkit::ScratchFolder scratch("pipeline_extraction_jobs");
  const std::string dir = scratch.dir().string();
  std::vector<std::string> files;
  for (const std::string& method : {std::string("point_based"), std::string("area_based")}) {
    const Value ws = Value::record({{"timeofchange", Value(0)},
                                    {"locked", Value(1)},
                                    {"network", finished(method)},
                                    {"siminput", siminput(method)},
                                    {"cntr", Value()},
                                    {"dxf_config", Value()},
                                    {"antennadata", antennas()}});
    const Value bc = Value::record({{"gentrips", Value(4)},
                                    {"matchtrips", Value(4)},
                                    {"esttime", Value(4)},
                                    {"time", Value(0)}});
    files.push_back(dir + "/" + method + ".mat");
    rt::saveMat(files.back(), {{"ud", ws}, {"batchcommand", bc}});
  }
  gfxkit::Session s;
  const Value records = pelmora::performance(files, 1, 1);
  ASSERT_EQ(records.numel(), 2u);
  const std::vector<std::string> lines = s.lines();
  auto first = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("name;", 0) == 0; });
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(*first, "name;point_based;area_based");
  // As many indicators as for the full network, each with the values of both jobs.
  EXPECT_EQ(lines.end() - first, 168);
  for (auto it = first; it != lines.end(); ++it)
    EXPECT_EQ(std::count(it->begin(), it->end(), ';'), 2) << *it;
  // The matched share counts the trips of the extracted network.
  auto share = [](const std::string& method) {
    const Value trips = finished(method).field("simresult").field("teletrips");
    std::size_t n = 0;
    for (std::size_t k = 1; k <= trips.numel(); ++k) n += !trips.field("xy_match", k).isEmpty();
    return rt::sprintf(
        "%.2f",
        {Value(std::round(10000.0 * static_cast<double>(n) / static_cast<double>(trips.numel())) /
               100)});
  };
  EXPECT_NE(std::find(first, lines.end(),
                      "other_matched;" + share("point_based") + ";" + share("area_based")),
            lines.end());
}

}  // namespace
