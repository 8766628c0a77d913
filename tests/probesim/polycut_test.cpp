#include "probesim/polycut.h"

#include <gtest/gtest.h>

#include <map>

#include "network/area.h"
#include "network/renumber.h"
#include "probesim/origintree.h"
#include "runtime/parallel.h"
#include "testdata/assigned_national.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

// A two-way road of four nodes 100 m apart with zones at both ends: 10 trips from the west zone
// to the east zone and 6 back. Node IDs are 10, 20, 30, 40 (not row numbers).
struct Corridor {
  Value nds = Value::matrix({{10, 0, 0}, {20, 100, 0}, {30, 200, 0}, {40, 300, 0}});
  Value lnks;
  Value origs = Value::row({10, 40});
  Value destis = Value::col({10, 40});
  Value vols;
  Value fw;
  Corridor() {
    const double rows[6][2] = {{10, 20}, {20, 30}, {30, 40}, {40, 30}, {30, 20}, {20, 10}};
    lnks = Value::zeros(6, 11);
    for (std::size_t i = 0; i < 6; ++i) {
      lnks.setNumAt0(i, static_cast<double>(i + 1));
      lnks.setNumAt0(6 + i, rows[i][0]);
      lnks.setNumAt0(12 + i, rows[i][1]);
      lnks.setNumAt0(18 + i, 0.1);
    }
    vols = Value::matrix({{10, 0}, {10, 0}, {10, 0}, {0, 6}, {0, 6}, {0, 6}});
    fw = pelmora::fwbwlinks(nds, lnks, vols).FWlinks;
  }
  pelmora::PolygonCut cut(double x0, double x1) const {
    return pelmora::project_od(nds, lnks, origs, destis, vols, fw, Value::row({x0, x1, x1, x0, x0}),
                               Value::row({-50, -50, 50, 50, -50}));
  }
};

std::vector<double> vec(const Value& v) {
  return v.toDoubles();
}

TEST(ProjectOdTest, PolygonAroundEverythingKeepsTheAssignment) {
  gfxkit::Session s;
  Corridor c;
  auto r = c.cut(-50, 350);
  EXPECT_EQ(vec(r.neworigs), vec(c.origs));
  EXPECT_EQ(vec(r.newdestis), vec(c.destis));
  EXPECT_TRUE(rt::isequal(r.newlnks, c.lnks));
  EXPECT_EQ(vec(r.newnds), vec(c.nds));
  EXPECT_EQ(vec(r.newOD), (std::vector<double>{0, 10, 6, 0}));
  EXPECT_EQ(vec(r.ue_volumes), (std::vector<double>{10, 10, 10, 6, 6, 6}));
  // The cut's own factors and link orders load its OD matrix back onto its volumes.
  Value flows = pelmora::hb2flows(r.neworigs, r.newnds, r.newlnks, r.newdestis, r.newOD,
                                  r.ue_Origfactors, r.BWlinks);
  EXPECT_EQ(vec(flows), vec(r.ue_volumes));
}

TEST(ProjectOdTest, ZonesOutsideEnterAndLeaveAtTheBoundary) {
  gfxkit::Session s;
  Corridor c;
  // Only the two middle nodes inside: the zones are both external origins and destinations,
  // and as origins of the full network they keep their own trees, cut at the exits.
  auto r = c.cut(50, 250);
  EXPECT_EQ(vec(r.neworigs), (std::vector<double>{10, 40}));
  EXPECT_EQ(vec(r.newdestis), (std::vector<double>{10, 40}));
  EXPECT_EQ(vec(r.newOD), (std::vector<double>{0, 10, 6, 0}));
  EXPECT_EQ(vec(r.ue_volumes), (std::vector<double>{10, 10, 10, 6, 6, 6}));
}

TEST(ProjectOdTest, LinksCrossingWithoutANodeInside) {
  gfxkit::Session s;
  Corridor c;
  // A strip between nodes 20 and 30: both links between them cross it. Their from-nodes become
  // entry nodes and their to-nodes exits, listed in node-table order with the full IDs.
  auto r = c.cut(140, 160);
  EXPECT_EQ(vec(Value::fromEigen(r.newlnks.toEigen().col(0))), (std::vector<double>{2, 5}));
  EXPECT_EQ(vec(r.neworigs), (std::vector<double>{20, 30}));
  EXPECT_EQ(vec(r.newdestis), (std::vector<double>{20, 30}));
  EXPECT_EQ(vec(Value::fromEigen(r.newnds.toEigen().col(0))), (std::vector<double>{20, 30}));
  EXPECT_EQ(vec(r.newOrigflows), (std::vector<double>{10, 0, 0, 6}));
  // An exit that is also an entry node keeps its own outflow.
  EXPECT_EQ(vec(r.newOD), (std::vector<double>{0, 10, 6, 0}));
}

TEST(ProjectOdTest, PolygonWithoutTrafficIsAnError) {
  gfxkit::Session s;
  Corridor c;
  EXPECT_THROW(c.cut(1000, 2000), rt::Error);
}

// The cut's origin-based flows, one walk of the full network's trees per kept origin with
// subtree (per zone its own origin; per entry node every origin, the other entry nodes stopping
// the flow too), as the cut computed them one pivot at a time.
Value flowsPivotByPivot(const Value& net, const Value& xs, const Value& ys) {
  const pelmora::Renumbered r = pelmora::renumber(net.field("nds"), net.field("lnks"),
                                                  net.field("origs"), net.field("destis"));
  const pelmora::AreaCut cut = pelmora::in_2d_area(r.nds, r.lnks, r.origs, r.destis, xs, ys);
  const Value vols = net.field("ue_Origvolumes"), fw = net.field("FWlinks").as(rt::ClassId::Double);
  const std::size_t L = r.lnks.rows(), O = vols.cols(), Ln = cut.newlnks.rows();
  std::map<double, std::size_t> row;
  for (std::size_t i = 0; i < L; ++i) row.emplace(r.lnks.numAt0(i), i);
  const auto org = r.origs.toDoubles(), norg = cut.neworigs.toDoubles();
  std::vector<double> orgExternal, dstExternal;
  for (double k : cut.f_org_external.toDoubles())
    orgExternal.push_back(norg.at(std::size_t(k) - 1));
  for (double k : cut.f_dst_external.toDoubles())
    dstExternal.push_back(cut.newdestis.numAt0(std::size_t(k) - 1));
  auto column = [](const Value& m, std::size_t c) {
    std::vector<double> d(m.rows());
    for (std::size_t i = 0; i < m.rows(); ++i) d[i] = m.numAt0(c * m.rows() + i);
    return Value::col(d);
  };
  Value out = Value::zeros(Ln, norg.size());
  for (std::size_t i = 0; i < norg.size(); ++i) {
    const auto zone = std::find(org.begin(), org.end(), norg[i]);
    if (zone != org.end()) {
      const std::size_t o = static_cast<std::size_t>(zone - org.begin());
      const Value nf = pelmora::subtree(Value(norg[i]), r.nds, r.lnks, Value::col(dstExternal),
                                        column(vols, o), column(fw, o))
                           .NewFlows;
      for (std::size_t k = 0; k < Ln; ++k)
        out.setNumAt0(i * Ln + k, nf.numAt0(row.at(cut.newlnks.numAt0(k))));
    } else {
      std::vector<double> stops = dstExternal;
      for (double e : orgExternal)
        if (e != norg[i]) stops.push_back(e);
      const Value nf =
          pelmora::subtree(Value(norg[i]), r.nds, r.lnks, Value::col(stops), vols, fw).NewFlows;
      for (std::size_t o = 0; o < O; ++o)
        for (std::size_t k = 0; k < Ln; ++k)
          out.setNumAt0(i * Ln + k,
                        out.numAt0(i * Ln + k) + nf.numAt0(o * L + row.at(cut.newlnks.numAt0(k))));
    }
  }
  return out;
}

// On an assigned grid with zones inside and outside the contour (entry nodes where flow crosses
// it), the flows are those of the pivot-by-pivot walks to the bit, for any number of threads.
TEST(ProjectOdTest, FlowsAreThoseOfEachPivotsWalkForAnyThreadCount) {
  gfxkit::Session s;
  const Value net = assignedkit::generatedGrid(14, 24, 500, 300);
  const Value xs = Value::row({1600, 4900, 4900, 1600, 1600}),
              ys = Value::row({1400, 1400, 5100, 5100, 1400});
  const Value reference = flowsPivotByPivot(net, xs, ys);
  ASSERT_GT(reference.cols(), 4u);
  for (int threads : {1, 2, 5, 0}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    rt::setThreadCount(threads);
    const pelmora::PolygonCut cut = pelmora::project_od(
        net.field("nds"), net.field("lnks"), net.field("origs"), net.field("destis"),
        net.field("ue_Origvolumes"), net.field("FWlinks"), xs, ys);
    EXPECT_EQ(cut.newOrigflows.dims(), reference.dims());
    EXPECT_EQ(cut.newOrigflows.toDoubles(), reference.toDoubles());
  }
  rt::setThreadCount(0);
}

}  // namespace
