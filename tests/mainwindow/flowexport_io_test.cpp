/*
 * Runs the flow export, the pairwise comparison and the reading of flow files against a small
 * assigned network, with scripted dialog answers in place of a user. Answers are queued before the
 * action that asks for them, so their order must match the order of the dialogs. The exports are
 * checked through the text and MAT files they leave in a scratch folder, the comparison through
 * the console lines it prints. Both the reader and the join are also called directly, to pin down
 * error texts and column order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/scratch.h"
#include "mainwindow/actions/network_utilities.h"
#include "network/workspace_fixture.h"
#include "runtime/matfile.h"
#include "runtime/prefs.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

// Three links with numbers 11 to 13 and two origins, 5 and 9. Storage runs column by column, so
// with three rows index 3 + k is row k of the second column. In the first two origin-volume rows
// the parts add up to the link's total: 60 + 40 = 100 and 0 + 200.5 = 200.5.
Value assigned() {
  Value lnks = Value::zeros(3, 11);
  const double ids[] = {11, 12, 13};
  for (int k = 0; k < 3; ++k) {
    lnks.setNumAt0(k, ids[k]);
    lnks.setNumAt0(3 + k, 1);
    lnks.setNumAt0(6 + k, 2);
    lnks.setNumAt0(9 + k, 1.5);
  }
  return Value::record({{"nds", Value::matrix({{1, 0, 0}, {2, 1000, 0}})},
                        {"lnks", lnks},
                        {"origs", Value::row({5, 9})},
                        {"destis", Value::col({5, 9})},
                        {"ue_volumes", Value::col({100, 200.5, 300})},
                        {"ue_Origvolumes", Value::matrix({{60, 40}, {0, 200.5}, {300, 0}})},
                        {"ue_Origfactors", Value::matrix({{1, 0}, {0.25, 0.75}, {0, 1}})},
                        {"simresult", Value()},
                        {"networkdens", Value()}});
}

class FlowExportsTest : public ::testing::Test {
 protected:
  FlowExportsTest() { rt::setPrefDir(dir_.string()); }
  std::string file(const std::string& n) const { return (dir_ / n).string(); }
  static std::string read(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The answer has to be queued first, because the export asks for its file name while it runs.
  void exportAs(const std::string& name, double kind) {
    s_.answer(gfx::DialogKind::FileSave, Value(file(name)));
    pelmora::NW_expflows({}, {}, kind);
  }

  gfxkit::Session s_;
  testkit::ScratchFolder scratch_{"flows"};
  // Must stay declared after scratch_, since members are initialised in order of declaration and
  // this one is read from it.
  const std::filesystem::path dir_ = scratch_.dir();
};

TEST_F(FlowExportsTest, ExportKinds) {
  nettest::MainWindowStub w(assigned());
  // The name is given without an extension, yet both origins.txt and origins.mat are expected from
  // the one answer.
  exportAs("origins", 2);
  const std::string text = read(file("origins.txt"));
  const std::string first = text.substr(0, text.find('\n'));
  // The text was read in binary mode, so the carriage return before the newline is still there to
  // be checked.
  EXPECT_EQ(first.back(), '\r');
  std::istringstream ls(first);
  double a, b, c;
  ls >> a >> b >> c;
  // The header row holds 0 above the link numbers and then the origin numbers 5 and 9.
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(c, 9);
  const Value M = rt::loadMat(file("origins.mat")).at(0).second;
  EXPECT_EQ(M.rows(), 3u);
  EXPECT_EQ(M(1, 1), 11);
  EXPECT_EQ(M(1, 2), 60);
  // Row 2, column 3 is link 12 with the second origin: column 1 holds the link number, so origin
  // volumes start at column 2.
  EXPECT_EQ(M(2, 3), 200.5);

  exportAs("flows.txt", 1);
  const std::string t1 = read(file("flows.txt"));
  std::istringstream s1(t1);
  s1 >> a >> b;
  EXPECT_EQ(a, 11);
  EXPECT_EQ(b, 100);
  EXPECT_EQ(std::count(t1.begin(), t1.end(), '\n'), 3);
  // Nothing is written when the dialog is cancelled or the network is not assigned.
  s_.answer(gfx::DialogKind::FileSave, Value());
  pelmora::NW_expflows({}, {}, 3);
  Value net = assigned();
  net.setField("ue_Origfactors", Value());
  nettest::MainWindowStub w2(net);
  s_.answer(gfx::DialogKind::FileSave, Value(file("factors.txt")));
  // Empty factors must raise the error before either output file is made, even though a file name
  // has been answered.
  EXPECT_THROW(pelmora::NW_expflows({}, {}, 3), rt::Error);
  EXPECT_FALSE(std::filesystem::exists(file("factors.txt")));
  EXPECT_FALSE(std::filesystem::exists(file("factors.mat")));
}

// Only links 11 and 13 occur in both files, so 12 and 14 drop out. The rows follow the first
// file's order although the second lists 13 before 11, and each line holds the first file's row
// followed by the second file's remaining columns.
TEST_F(FlowExportsTest, CompareJoinsOnLinkNumbers) {
  rt::saveMat(file("a.mat"), {{"M", Value::matrix({{11, 1}, {12, 2}, {13, 3}})}});
  rt::saveMat(file("b.mat"), {{"M", Value::matrix({{13, 30, 31}, {11, 10, 11}, {14, 40, 41}})}});
  nettest::MainWindowStub w(assigned());
  s_.answer(gfx::DialogKind::FileOpen, Value(file("a.mat")));
  s_.answer(gfx::DialogKind::FileOpen, Value(file("b.mat")));
  s_.clearConsole();
  pelmora::NW_compare({}, {});
  const auto lines = s_.lines();
  ASSERT_EQ(lines.size(), 2u);
  std::istringstream l0(lines[0]), l1(lines[1]);
  std::vector<double> r0{std::istream_iterator<double>(l0), {}},
      r1{std::istream_iterator<double>(l1), {}};
  EXPECT_EQ(r0, (std::vector<double>{11, 1, 10, 11}));
  EXPECT_EQ(r1, (std::vector<double>{13, 3, 30, 31}));
  EXPECT_EQ(s_.dialogsAsked().back().title, "Compare pairs");

  // Either dialog cancelled: nothing printed.
  s_.clearConsole();
  s_.answer(gfx::DialogKind::FileOpen, Value(file("a.mat")));
  s_.answer(gfx::DialogKind::FileOpen, Value());
  pelmora::NW_compare({}, {});
  // One answer is enough here, as it is the first of the two dialogs that is cancelled.
  s_.answer(gfx::DialogKind::FileOpen, Value());
  pelmora::NW_compare({}, {});
  EXPECT_TRUE(s_.lines().empty());
}

TEST_F(FlowExportsTest, UnusableFlowFiles) {
  rt::saveMat(file("nom.mat"), {{"X", Value(1)}});
  rt::saveMat(file("text.mat"), {{"M", Value("abc")}});
  std::ofstream(file("junk.mat")) << "not a mat file at all";
  struct Case {
    const char* name;
    const char* message;
  };
  // The empty message for junk.mat is found in any text, so that case only checks that an
  // rt::Error is thrown.
  for (const Case& k : {Case{"nom.mat", "Variabele M niet aanwezig in file"},
                        Case{"text.mat", "is geen matrix"}, Case{"junk.mat", ""}}) {
    SCOPED_TRACE(k.name);
    try {
      pelmora::read_flowfile(file(k.name));
      ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) {
      EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(FlowExportsTest, JoinOfTwoKindsSideBySide) {
  const Value J = pelmora::join_flows(Value::matrix({{11, 1, 2}, {12, 3, 4}}),
                                      Value::matrix({{12, 9}, {11, 8}}));
  // The values are listed column by column: the joined rows are 11 1 2 8 and 12 3 4 9.
  EXPECT_EQ(J.toDoubles(), (std::vector<double>{11, 12, 1, 3, 2, 4, 8, 9}));
  EXPECT_TRUE(pelmora::join_flows(Value::matrix({{1, 2}}), Value::matrix({{3, 4}})).isEmpty());
}

}  // namespace
