#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/scratch.h"
#include "network/assign_action.h"
#include "network/net_test_util.h"
#include "network/pelvooption.h"
#include "network/workspace_fixture.h"
#include "probesim/register.h"
#include "runtime/registry.h"
#include "testdata/assigned_network.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"

namespace {

using nettest::MainWindowStub;
using rt::Value;

const char* const kResults[] = {"ue_volumes", "ue_Origvolumes", "ue_Origfactors", "FWlinks",
                                "BWlinks",    "ue_ODdst",       "ue_ODcst"};

// The import options of an empty control file, with a short assignment.
Value options() {
  // The folder object outlives the return expression, so the file is still there while pelvooption
  // reads it.
  const testkit::ScratchFolder dir("assign");
  return pelmora::pelvooption(dir.write("options.ctr", "MAXITER 5\n"));
}

// The 3 x 3 grid with three zones as an import leaves it: no assignment results, zeros on the
// diagonal of the trip matrix.
Value unassigned() {
  Value net = assignedkit::grid3x3(Value::matrix({{0, 10, 20}, {10, 0, 10}, {30, 10, 0}}));
  Value plain = assignedkit::network(net.field("nds"), net.field("lnks"), net.field("origs"),
                                     net.field("destis"), net.field("OD"));
  plain.setField("Option", options());
  return plain;
}

class AssignAction : public ::testing::Test {
 protected:
  AssignAction() {
    // Registration comes first, because the lookup below dereferences the entry it finds.
    testkit::registerLayersUpTo<testkit::Layer::Probesim>();
    // Watches what the calibration is handed, then calibrates.
    const rt::FunctionInfo real = *rt::Registry::find("cmp_origflows");
    // real is a copy taken before the name is registered again, so the wrapper calls the
    // calibration and not itself. The lambda holds this and may run only while the fixture exists.
    rt::Registry::add("cmp_origflows", 9, 3, [this, real](const rt::ValueList& a, int n) {
      calibrationOD = a.at(5);
      return rt::Registry::invoke(real, a, n);
    });
  }
  // A line that was not printed gives lines().size(), one past the last valid index.
  std::size_t lineIndex(const std::string& l) const {
    const auto lines = s_.lines();
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), l) - lines.begin());
  }
  // Members are built in this order: the session before the window, and start before w_, which is
  // initialised from it.
  gfxkit::Session s_;
  Value start = unassigned();
  MainWindowStub w_{start};
  Value calibrationOD;
};

TEST_F(AssignAction, StoresTheSevenResultsAsOneStep) {
  pelmora::nw_assign();
  const Value net = w_.network();
  const std::size_t L = start.field("lnks").rows();
  // Tables over links have L rows and, except for ue_volumes, one column for each of the three
  // origins. The two OD tables are zone by zone.
  const struct {
    const char* field;
    std::size_t rows, cols;
    rt::ClassId cls;
  } shapes[] = {
      {"ue_volumes", L, 1, rt::ClassId::Double},     {"ue_Origvolumes", L, 3, rt::ClassId::Double},
      {"ue_Origfactors", L, 3, rt::ClassId::Double}, {"FWlinks", L, 3, rt::ClassId::UInt16},
      {"BWlinks", L, 3, rt::ClassId::UInt16},        {"ue_ODdst", 3, 3, rt::ClassId::Double},
      {"ue_ODcst", 3, 3, rt::ClassId::Double}};
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.field);
    ASSERT_TRUE(net.isField(s.field));
    EXPECT_EQ(net.field(s.field).rows(), s.rows);
    EXPECT_EQ(net.field(s.field).cols(), s.cols);
    EXPECT_EQ(net.field(s.field).classId(), s.cls);
  }
  // The stored trip matrix keeps its zeros; the calibration saw 1e-7 there.
  EXPECT_TRUE(nettest::same(net.field("OD"), start.field("OD")));
  EXPECT_EQ(calibrationOD(1, 1), 1e-7);
  EXPECT_EQ(calibrationOD(2, 1), 10);
  // Fields other than the results are those of the network before.
  for (const char* f : {"nds", "lnks", "origs", "destis", "speedflow"})
    EXPECT_TRUE(rt::isequal(net.field(f), start.field(f))) << f;
  const std::size_t a = lineIndex("Normalize assignment tree");
  const std::size_t b = lineIndex("Sort links in assignment tree");
  const std::size_t c = lineIndex("Compute weighted path lengths");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // With a < b < c, this last bound proves that all three lines were printed.
  EXPECT_LT(c, s_.lines().size());
  EXPECT_EQ(w_.labels(), (std::vector<std::string>{"DO UE_assignment", ""}));
  // Both entries share group 1, which is why the single undo below takes back the whole run.
  EXPECT_EQ(w_.groups(), (std::vector<double>{1, 1}));
  EXPECT_EQ(w_.shows, 1);
  // Path lengths are flow-weighted sums of link lengths, so a zone pair joined only over roads
  // of 1 km has a whole number of kilometres plus its feeder lengths.
  EXPECT_GT(net.field("ue_ODdst")(2, 1), 0);
  w_.undo();
  EXPECT_TRUE(rt::isequal(w_.network(), start));
}

// The step is recorded all the same; only the network in it equals the one before.
TEST_F(AssignAction, EmptyOutputFileStoresTheNetworkUnchanged) {
  Value net = start;
  Value O = net.field("Option");
  O.setField("outputpelvo", Value(""));
  net.setField("Option", O);
  MainWindowStub w(net);
  pelmora::nw_assign();
  EXPECT_TRUE(rt::isequal(w.network(), net));
  EXPECT_EQ(w.labels(), (std::vector<std::string>{"DO UE_assignment", ""}));
  for (const char* f : kResults) EXPECT_FALSE(w.network().isField(f)) << f;
}

TEST_F(AssignAction, OriginWithoutLinksLeavesTheWorkspace) {
  // Zone 907 has an egress link only: nothing leaves it.
  Value net = start;
  Value nds = net.field("nds");
  // Values are stored column by column: element (r, c), counted from 0, is at c * rows + r. Zone
  // 907 takes row 0 and the old nodes move down one row.
  Value nds2 = Value::zeros(nds.rows() + 1, 3);
  for (std::size_t i = 0; i < nds.rows(); ++i)
    for (std::size_t c = 0; c < 3; ++c)
      nds2.setNumAt0(c * (nds.rows() + 1) + i + 1, nds(i + 1, c + 1));
  nds2.setNumAt0(0, 907);
  nds2.setNumAt0(nds.rows() + 1, 500);
  nds2.setNumAt0(2 * (nds.rows() + 1), 500);
  Value lnks = net.field("lnks");
  const std::size_t L = lnks.rows();
  Value l2 = Value::zeros(L + 1, 11);
  for (std::size_t k = 0; k < L; ++k)
    for (std::size_t c = 0; c < 11; ++c) l2.setNumAt0(c * (L + 1) + k, lnks(k + 1, c + 1));
  // The second and third entries are the from-node and the to-node, so the link runs from node 22
  // into zone 907.
  const double egress[11] = {double(L + 1), 22, 907, 0.1, 0, -1, 1, 0, 4, 1, 8};
  for (std::size_t c = 0; c < 11; ++c) l2.setNumAt0(c * (L + 1) + L, egress[c]);
  net.setField("nds", nds2);
  net.setField("lnks", l2);
  net.setField("origs", Value::row({901, 905, 909, 907}));
  net.setField("destis", Value::col({901, 905, 909, 907}));
  net.setField("OD", Value::zeros(4, 4));
  MainWindowStub w(net);
  // A recognisable callback shows below that a failed run leaves the button with the one it had.
  gfx::set(w.button, "Callback", Value("disp hello"));
  const Value before = w.ud();
  EXPECT_EQ(nettest::errorOf([] { pelmora::nw_assign(); }), "Origin 907 not connected to network");
  EXPECT_TRUE(rt::isequal(w.ud(), before));
  EXPECT_EQ(w.shows, 0);
  EXPECT_EQ(gfx::get(w.button, "Enable").toString(), "on");
  EXPECT_EQ(gfx::get(w.button, "Callback").toString(), "disp hello");
}

// -0.0 equals zero and is replaced, while 1e-9 stays although it is smaller than the 1e-7 put in:
// the test is for equality, not for a threshold.
TEST(AssignmentOd, ZeroCellsOnly) {
  EXPECT_TRUE(nettest::same(pelmora::assignment_od(Value::matrix({{0, 2}, {-0.0, 1e-9}})),
                            Value::matrix({{1e-7, 2}, {1e-7, 1e-9}})));
}

}  // namespace
