/*
 * Imports a private copy of the fixture after a test has altered its files or options, then
 * inspects the tables, the console lines and the error text. Three outcomes are told apart:
 * success gives rc 1 and a record S, a named file that does not exist gives rc 0 without an error,
 * and bad content raises rt::Error. Most of this goes through a helper that reads the control file
 * anew at each call, so changes to files must come before it; tests of single options call
 * importdata directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kit/error_text.h"
#include "network/import_fixture.h"
#include "network/importdata.h"
#include "network/net_test_util.h"
#include "network/pelvooption.h"
#include "runtime/console.h"
#include "vokutils/console_log.h"
#include "vokutils/lists.h"

namespace {

using importtest::ImportFolder;
using pelmora::importdata;
using pelmora::ImportResult;
using rt::Value;

class ImportData : public ::testing::Test {
 protected:
  // The run log is not owned by the fixture, and one test compares its length with the console
  // lines, so it has to start empty.
  void SetUp() override { pelmora::dumpstr_clear(); }
  // Runs the import over the control file; console lines in lines_, error text in error_.
  ImportResult run() {
    // The capture must be in place before the import starts. Its lines are fetched after the
    // catch, so those printed before a failure are kept too.
    rt::ConsoleCapture cap;
    // Stays as constructed when an error is thrown, which is why failing imports are expected to
    // show rc 0 and an empty S.
    ImportResult r;
    try {
      // pelvooption is inside the try as well, so an error in the control file also ends up in
      // error_.
      r = importdata(pelmora::pelvooption(f_.ctr()), f_.dir());
    } catch (const rt::Error& e) {
      // Written only on failure. A successful run leaves an earlier text in place, so a test with
      // several runs has to clear it or expect a text that the run before cannot have left.
      error_ = e.what();
    }
    lines_ = cap.lines();
    return r;
  }
  // Index of a console line, or -1.
  long find(const std::string& line) const {
    const auto it = std::find(lines_.begin(), lines_.end(), line);
    return it == lines_.end() ? -1 : it - lines_.begin();
  }
  bool has(const std::string& line) const { return find(line) >= 0; }
  // The lines that follow `line`, n of them.
  std::vector<std::string> after(const std::string& line, std::size_t n) const {
    const long k = find(line);
    if (k < 0 || static_cast<std::size_t>(k) + n >= lines_.size() + 1) return {};
    return {lines_.begin() + k + 1, lines_.begin() + k + 1 + static_cast<long>(n)};
  }

  ImportFolder f_;
  std::vector<std::string> lines_;
  std::string error_;
};

TEST_F(ImportData, FixtureHeaderStepsAndCounts) {
  const ImportResult r = run();
  ASSERT_EQ(error_, "");
  ASSERT_EQ(r.rc, 1);
  // The counts agree with the link table in FixtureTables: 3 one-way and 2 two-way links give its
  // 7 road rows. The two links of type 9 are rows 9 and 13, which carry their own times, 0.8 and
  // 1.2, and 0 as capacity.
  const std::vector<std::string> header = {
      "INPUT FILES",
      "===========",
      "Zones file         : " + f_.path("fixture.zon"),
      "Feeders file       : " + f_.path("fixture.fdr"),
      "Nodes file         : " + f_.path("fixture.nod"),
      "Links file         : " + f_.path("fixture.lnk"),
      "Matrix file        : " + f_.path("fixture.mat"),
      "Speedflow file     : " + f_.path("fixture.sfl"),
      " ",
      "PARAMETERS",
      "==========",
      "Max. Iterations    : 200",
      "Min. Duality Gap   : 0.001%",
      "Max. search dim.   : 10",
      " ",
      "OUTPUT FILES",
      "============",
      "Link results       : linkresult.txt",
      "OD results         : odresult.txt",
      "Log file           : mylog.txt",
      "Intermediate saves : no",
      " ",
      "read zones...",
      "read feeders...",
      "read nodes...",
      "read links...",
      "read matrix...",
      "read speedflow...",
      "Create origins and destinations ...",
      "Process matrix ...",
      "Create nodes ...",
      "Create links ...",
      "Number of unidirectional links: 3",
      "Number of bidirectional links:  2",
      "For link type 9 no speed-flow curve exists (2 links)",
      "2 links found with infinite capacity (feeder links excluded)",
  };
  // More lines follow these, so the list is compared as a prefix; the size check keeps the
  // iterators in range.
  ASSERT_GE(lines_.size(), header.size());
  EXPECT_EQ(std::vector<std::string>(lines_.begin(), lines_.begin() + header.size()), header);
  EXPECT_TRUE(has("Deleting 1 nodes that are never used"));
  // Everything written is in the run log too.
  EXPECT_EQ(pelmora::dumpstr_lines().size(), lines_.size());
}

TEST_F(ImportData, FixtureTables) {
  const ImportResult r = run();
  ASSERT_EQ(r.rc, 1) << error_;
  const Value& S = r.S;
  // This fixes the order of the fields as well as their presence.
  EXPECT_EQ(S.fieldNames(),
            (std::vector<std::string>{"origs", "destis", "OD", "speedflow", "nds", "lnks"}));
  // The zone without feeders is gone from the zones and the matrix.
  EXPECT_TRUE(nettest::same(S.field("origs"), Value::col({1, 2, 3})));
  EXPECT_TRUE(nettest::same(S.field("destis"), Value::col({1, 2, 3})));
  // Rows are destinations, columns origins; the repeated pair 1 -> 3 keeps the later 60.
  EXPECT_TRUE(nettest::same(S.field("OD"), Value::matrix({{0, 80, 40}, {100, 7, 30}, {60, 0, 0}})));
  // The second column of the file is divided by 100: the loads 80 and 120 of class 1 become 0.8
  // and 1.2.
  EXPECT_TRUE(nettest::same(
      S.field("speedflow"),
      Value::matrix({{1, 0, 100}, {1, 0.8, 80}, {1, 1.2, 30}, {2, 0, 70}, {2, 1, 20}})));
  // Node 16 lies at the left edge only in another test; zone 4 is deleted.
  EXPECT_TRUE(nettest::same(S.field("nds"), Value::matrix({{1, 0, 1000},
                                                           {2, 2000, 0},
                                                           {3, 0, -1000},
                                                           {11, 0, 500},
                                                           {12, 1000, 500},
                                                           {13, 1500, 0},
                                                           {14, 1000, -500},
                                                           {15, 0, -500},
                                                           {16, -200, 0}})));
  const Value lnks = Value::matrix({
      {1, 1, 11, 0.5, 0, -1, 1.5, 0, 3, 0, -1},
      {2, 2, 13, 0.25, 0, -1, 1.25, 0, 3, 0, -1},
      {3, 3, 15, 0.75, 0, -1, 1.75, 0, 3, 0, -1},
      {4, 11, 1, 0.5, 0, -1, 2.5, 0, 4, 0, -1},
      {5, 13, 2, 0.25, 0, -1, 2.25, 0, 4, 0, -1},
      {6, 15, 3, 0.75, 0, -1, 2.75, 0, 4, 0, -1},
      {7, 11, 12, 1.0, 0, 1, 0, 2000, 1, 2, 1},
      {8, 12, 13, 0.6, 0, 2, 0, 1000, 1, 1, 2},
      {9, 13, 14, 0.6, 0, -2, 0.8, 0, 1, 1, 2},
      {10, 14, 15, 1.0, 0, 1, 0, 2000, 1, 2, 1},
      {11, 15, 16, 0.5, 0, 2, 0, 800, 1, 1, 3},
      {12, 12, 11, 1.0, 0, 1, 0, 2000, 2, 2, 1},
      {13, 15, 14, 1.0, 0, -2, 1.2, 0, 2, 2, 1},
  });
  EXPECT_TRUE(nettest::same(S.field("lnks"), lnks));
}

TEST_F(ImportData, MatrixWithoutTripsForTheLastZoneFitsTheZones) {
  // No line names zone 3, neither as origin nor as destination.
  f_.write("fixture.mat", "o\td\ttrips\n1\t2\t100\n2\t1\t80\n");
  const ImportResult r = run();
  ASSERT_EQ(r.rc, 1) << error_;
  // The size comes from the three zones and not from the highest number in the matrix file, so
  // zone 3 gets a zero row and column. The 100 trips from 1 to 2 stand in row 2, column 1.
  EXPECT_TRUE(nettest::same(r.S.field("OD"), Value::matrix({{0, 80, 0}, {100, 0, 0}, {0, 0, 0}})));
}

TEST_F(ImportData, NodeOnTheRangeEdgeIsCutWithItsLinks) {
  // Node 16 has x = -200 exactly, so a node on the bound counts as outside.
  f_.append("fixture.ctr", "XMIN\t-200\n");
  const ImportResult r = run();
  ASSERT_EQ(r.rc, 1) << error_;
  const Value& nds = r.S.field("nds");
  ASSERT_EQ(nds.rows(), 8u);
  for (std::size_t i = 0; i < nds.rows(); ++i) EXPECT_NE(nds(i + 1, 1), 16);
  const Value& lnks = r.S.field("lnks");
  ASSERT_EQ(lnks.rows(), 12u);
  // Link 11 ran from node 15 to 16 and goes with its end node. The others keep their numbers: had
  // the 12 rows been numbered afresh, one of them would be 11.
  for (std::size_t k = 0; k < lnks.rows(); ++k) EXPECT_NE(lnks(k + 1, 1), 11);
}

TEST_F(ImportData, InformativeLinesDoNotStopTheImport) {
  // A zero length and a class without curve whose links all have a time.
  f_.replace("fixture.lnk", "15\t16\t0.5", "15\t16\t0");
  const ImportResult r = run();
  ASSERT_EQ(r.rc, 1) << error_;
  EXPECT_TRUE(has("Some links have zero length, No speed data will be available for these links"));
  // Both links of the class without a curve have a time, 0.8 and 1.2, so there is nothing to list.
  EXPECT_FALSE(has("Within this speed flow class the following links have zero travel time:"));
}

TEST_F(ImportData, MissingNamedFileGivesReturnCodeZero) {
  f_.replace("fixture.ctr", "fixture.nod", "nothere.nod");
  const ImportResult r = run();
  EXPECT_EQ(error_, "");
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(r.S.isEmpty());
  EXPECT_EQ(lines_.back(), "File " + f_.path("nothere.nod") + " not found");
  // The named files are looked for before the first one is read, so no reading step is announced.
  EXPECT_FALSE(has("read zones..."));
}

TEST_F(ImportData, ANameWithANulNamesNoFileAndIsShownWhole) {
  using namespace std::string_literals;
  // The name cut at the NUL is a file of the fixture: it must not be read in its place.
  Value opt = pelmora::pelvooption(f_.ctr());
  // The s suffix builds the string with its full length; from a plain literal, the part after the
  // NUL would be lost.
  const std::string name = f_.path("fixture.nod") + "\0.bak"s;
  opt.setField("nodes", Value(name));
  rt::ConsoleCapture cap;
  const ImportResult r = importdata(opt, f_.dir());
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(r.S.isEmpty());
  ASSERT_FALSE(cap.lines().empty());
  EXPECT_EQ(cap.lines().back(), "File " + name + " not found");
  // The fifth header line comes after the title, its underline, the zones file and the feeders
  // file.
  EXPECT_EQ(cap.lines()[4], "Nodes file         : " + name);
}

// One change to one file and the report it must cause. Paths are filled in at run time, because
// each test has a fresh folder.
struct FailureCase {
  const char* name;
  const char* file;  // file to change
  const char* from;  // text replaced (empty: `to` is appended)
  const char* to;
  std::vector<std::string> lines;  // consecutive console lines (file names as "@")
  const char* error;
};

class ImportFailure : public ImportData, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ImportFailure, ReportsAndRaises) {
  const FailureCase& c = GetParam();
  if (std::string(c.from).empty())
    f_.append(c.file, c.to);
  else
    f_.replace(c.file, c.from, c.to);
  const ImportResult r = run();
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(r.S.isEmpty());
  std::string error = c.error;
  // Just the first @ is replaced, so a text can hold the path once. The same goes for the console
  // lines below.
  if (const auto p = error.find('@'); p != std::string::npos) error.replace(p, 1, f_.path(c.file));
  EXPECT_EQ(error_, error);
  std::vector<std::string> want = c.lines;
  for (auto& l : want) {
    const auto p = l.find('@');
    if (p != std::string::npos) l.replace(p, 1, f_.path(c.file));
  }
  ASSERT_FALSE(want.empty());
  // The first wanted line is looked up anywhere in the output and the others must follow it
  // directly. What comes after them is not compared, so most cases leave out the note on record
  // numbers that AccessTime spells out.
  const auto got = after(want.front(), want.size() - 1);
  EXPECT_EQ(std::vector<std::string>(want.begin() + 1, want.end()), got) << "after " << want[0];
}

const std::string kBadOrigin =
    "ERROR AS008: the OD table refers to the following nonexistent origin zones:";

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportFailure,
    ::testing::Values(
        FailureCase{"AccessTime",
                    "fixture.fdr",
                    "2\t13\t0.25\t1.25",
                    "2\t13\t0.25\t0",
                    {"ERROR: invalid access time", "Check the following lines in file: @", "2 ",
                     "(record numbers: data lines counted from 1 after the header lines, empty "
                     "lines not counted)"},
                    "ERROR: invalid access time"},
        FailureCase{"EgressTime",
                    "fixture.fdr",
                    "2.75",
                    "-1",
                    {"ERROR: invalid egress time", "Check the following lines in file: @", "3 "},
                    "ERROR: invalid egress time"},
        FailureCase{"UnknownDestinations",
                    "fixture.mat",
                    "",
                    "1\t8\t5\n",
                    {"ERROR AS008: the OD table refers to the following nonexistent destination "
                     "zones:",
                     "8"},
                    "ERROR AS008 in file @, data line 8"},
        FailureCase{"FeederLengthNegative",
                    "fixture.fdr",
                    "2\t13\t0.25",
                    "2\t13\t-0.25",
                    {"ERROR: invalid feeder length", "Check the following lines in file: @", "2 "},
                    "ERROR: invalid feeder length in file @, data line 2"},
        FailureCase{"FeederLengthNaN",
                    "fixture.fdr",
                    "3\t15\t0.75",
                    "3\t15\tNaN",
                    {"ERROR: invalid feeder length", "Check the following lines in file: @", "3 "},
                    "ERROR: invalid feeder length in file @, data line 3"},
        FailureCase{"LinkLengthInf",
                    "fixture.lnk",
                    "12\t13\t0.6",
                    "12\t13\tInf",
                    {"ERROR: invalid link length", "Check the following lines in file: @", "2 "},
                    "ERROR: invalid link length in file @, data line 2"},
        FailureCase{
            "LinkTimeNaN",
            "fixture.lnk",
            "9\t0.8",
            "9\tNaN",
            {"ERROR: invalid link travel time", "Check the following lines in file: @", "3 "},
            "ERROR: invalid link travel time in file @, data line 3"},
        FailureCase{
            "LinkTimeNegative",
            "fixture.lnk",
            "9\t0.8",
            "9\t-0.8",
            {"ERROR: invalid link travel time", "Check the following lines in file: @", "3 "},
            "ERROR: invalid link travel time in file @, data line 3"},
        FailureCase{"CapacityNegative",
                    "fixture.lnk",
                    "1\t0\t2000\t1",
                    "1\t0\t-2000\t1",
                    {"ERROR: invalid link capacity", "Check the following lines in file: @", "1 "},
                    "ERROR: invalid link capacity in file @, data line 1"},
        FailureCase{"BackwardCapacityNegative",
                    "fixture.lnk",
                    "1\t0\t2000\ta",
                    "1\t0\t-5\ta",
                    {"ERROR: invalid link capacity", "Check the following lines in file: @", "1 "},
                    "ERROR: invalid link capacity in file @, data line 1"},
        FailureCase{
            "LanesNegative",
            "fixture.lnk",
            "11\t12\t1.0\t1\t2",
            "11\t12\t1.0\t1\t-2",
            {"ERROR: invalid number of lanes", "Check the following lines in file: @", "1 "},
            "ERROR: invalid number of lanes in file @, data line 1"},
        FailureCase{"SpeedZero",
                    "fixture.sfl",
                    "1\t80\t80",
                    "1\t80\t0",
                    {"ERROR: invalid speed in the speed-flow table",
                     "Check the following lines in file: @", "2 "},
                    "ERROR: invalid speed in the speed-flow table in file @, data line 2"},
        FailureCase{"SpeedNaN",
                    "fixture.sfl",
                    "1\t120\t30",
                    "1\t120\tNaN",
                    {"ERROR: invalid speed in the speed-flow table",
                     "Check the following lines in file: @", "3 "},
                    "ERROR: invalid speed in the speed-flow table in file @, data line 3"},
        FailureCase{"SpeedNegative",
                    "fixture.sfl",
                    "1\t0\t100",
                    "1\t0\t-100",
                    {"ERROR: invalid speed in the speed-flow table",
                     "Check the following lines in file: @", "1 "},
                    "ERROR: invalid speed in the speed-flow table in file @, data line 1"},
        FailureCase{"InfiniteTrips",
                    "fixture.mat",
                    "3\t2\t30",
                    "3\t2\tInf",
                    {"ERROR AS009: the OD table contains entries"},
                    "ERROR AS009 in file @, data line 6"},
        FailureCase{"NegativeTrips",
                    "fixture.mat",
                    "3\t2\t30",
                    "3\t2\t-30",
                    {"ERROR AS009: the OD table contains entries"},
                    "ERROR AS009 in file @, data line 6"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each round cuts other files down to their header and restores all six before the next. In the
// first round nodes, links and zones are all missing, and the nodes are the ones reported.
TEST_F(ImportData, AnEmptyNetworkIsRefused) {
  const char* files[] = {"fixture.zon", "fixture.fdr", "fixture.nod",
                         "fixture.lnk", "fixture.mat", "fixture.sfl"};
  std::vector<std::string> originals;
  for (const char* f : files) originals.push_back(f_.read(f));
  // Header lines only in every file, then without feeders and links only.
  for (const char* f : files) f_.write(f, f_.read(f).substr(0, f_.read(f).find('\n') + 1));
  ImportResult r = run();
  EXPECT_EQ(error_, "ERROR: the network has no nodes");
  EXPECT_TRUE(r.S.isEmpty());
  for (std::size_t k = 0; k < 6; ++k) f_.write(files[k], originals[k]);
  // Cutting one past the first newline keeps the header with its line end. Nodes and zones stay,
  // so the import gets as far as the missing links.
  for (const char* f : {"fixture.fdr", "fixture.lnk"})
    f_.write(f, f_.read(f).substr(0, f_.read(f).find('\n') + 1));
  f_.write("fixture.mat", "o\td\ttrips\n");
  error_.clear();
  r = run();
  EXPECT_EQ(error_, "ERROR: the network has no links");
  EXPECT_TRUE(
      has("No links found in files " + f_.path("fixture.fdr") + " and " + f_.path("fixture.lnk")));
  EXPECT_TRUE(r.S.isEmpty());
  // Feeders but no road links.
  for (std::size_t k = 0; k < 6; ++k) f_.write(files[k], originals[k]);
  // The feeders alone still fill rows of the link table, so this case is distinct from having no
  // links at all.
  f_.write("fixture.lnk", f_.read("fixture.lnk").substr(0, f_.read("fixture.lnk").find('\n') + 1));
  error_.clear();
  r = run();
  EXPECT_EQ(error_, "ERROR: the network has no road links");
  EXPECT_TRUE(has("No road links found in file " + f_.path("fixture.lnk")));
  EXPECT_TRUE(r.S.isEmpty());
  // Nodes and links but no zones (and so no feeders and no trips).
  for (std::size_t k = 0; k < 6; ++k) f_.write(files[k], originals[k]);
  // Feeders and trips refer to zones by number. Left in place, they would name zones that no
  // longer exist, which is an error of its own.
  for (const char* f : {"fixture.zon", "fixture.fdr", "fixture.mat"})
    f_.write(f, f_.read(f).substr(0, f_.read(f).find('\n') + 1));
  error_.clear();
  r = run();
  EXPECT_EQ(error_, "ERROR: the network has no zones");
  EXPECT_TRUE(has("No zones found in file " + f_.path("fixture.zon")));
  EXPECT_TRUE(r.S.isEmpty());
}

TEST_F(ImportData, HeaderlinesMustBeASmallWholeNumber) {
  for (double h : {1.5, 1e30, -1.0}) {
    SCOPED_TRACE(h);
    Value opt = pelmora::pelvooption(f_.ctr());
    // The value is set after the control file was read, so importdata itself has to refuse a
    // fraction, a huge number and a negative one.
    opt.setField("headerlines", Value(h));
    error_ = testkit::errorOf([&] { importdata(opt, f_.dir()); });
    EXPECT_EQ(error_, "Illegal value for headerlines parameter");
  }
  Value opt = pelmora::pelvooption(f_.ctr());
  opt.setField("xmin", Value("west"));
  EXPECT_EQ(testkit::errorOf([&] { importdata(opt, f_.dir()); }),
            "Illegal value for xmin parameter");
  // The assignment's parameters are numbers too.
  const struct {
    const char* key;
    Value v;
  } params[] = {{"maxiter", Value("many")}, {"maxiter", Value(-1.0)},  {"maxiter", Value(2.5)},
                {"maxdim", Value("ten")},   {"mindg", Value("small")}, {"mindg", Value(NAN)}};
  // Each value goes into fresh options, so only the named key can be at fault, and the message
  // must name that key.
  for (const auto& p : params) {
    SCOPED_TRACE(p.key);
    Value o = pelmora::pelvooption(f_.ctr());
    o.setField(p.key, p.v);
    EXPECT_EQ(testkit::errorOf([&] { importdata(o, f_.dir()); }),
              std::string("Illegal value for ") + p.key + " parameter");
  }
}

TEST_F(ImportData, EveryClassWithoutCurveIsListedBeforeTheFailure) {
  // Both links of type 9 get a zero time and the first also moves to type 8, so two classes
  // without a curve have a faulty link each.
  f_.replace("fixture.lnk", "13\t14\t0.6\t2\t1\t9\t0.8", "13\t14\t0.6\t2\t1\t8\t0");
  f_.replace("fixture.lnk", "9\t1.2\t0", "9\t0\t0");
  run();
  EXPECT_EQ(error_, "ERROR: invalid fixed travel time in links table");
  // The short lines hold link numbers, not types: 13 to 14 is link 9, now of type 8, and 15 to 14
  // is link 13, still of type 9. An import that stopped at the first bad class would not print the
  // last three lines.
  const std::vector<std::string> want = {
      "For link type 8 no speed-flow curve exists (1 links)",
      "Within this speed flow class the following links have zero travel time:",
      "9 ",
      "For link type 9 no speed-flow curve exists (1 links)",
      "Within this speed flow class the following links have zero travel time:",
      "13 "};
  ASSERT_GE(lines_.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(lines_.end() - 6, lines_.end()), want);
}

TEST_F(ImportData, UnknownOriginsAreListedOnceAscending) {
  f_.append("fixture.mat", "9\t1\t5\n7\t2\t5\n9\t3\t1\n");
  run();
  EXPECT_EQ(error_, "ERROR AS008 in file " + f_.path("fixture.mat") + ", data line 8");
  ASSERT_GE(lines_.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines_.end() - 3, lines_.end()),
            (std::vector<std::string>{kBadOrigin, "7", "9"}));
}

TEST_F(ImportData, ReaderErrorsNameFileAndLine) {
  const struct {
    const char* file;
    const char* from;
    const char* to;
    const char* line;
  } cases[] = {
      {"fixture.nod", "12\t1000", "12\tx1000", "line 3"},                    // a letter in a number
      {"fixture.fdr", "1\t11\t0.5\t1.5\t2.5", "1\t11\t0.5\t1.5", "line 2"},  // a column short
      {"fixture.lnk", "\ta\tb\tc\td\te\n15", "\n15", "line 5"},              // a truncated line
      {"fixture.mat", "3\t1\t40", "3\t1\t40\t5", "line 6"},                  // a column too many
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Restored at the end of the round, so that each case has just one fault.
    const std::string original = f_.read(c.file);
    f_.replace(c.file, c.from, c.to);
    run();
    // Every case uses another file, so a text left by the round before could not pass here.
    EXPECT_NE(error_.find(f_.path(c.file)), std::string::npos) << error_;
    EXPECT_NE(error_.find(c.line), std::string::npos) << error_;
    f_.write(c.file, original);
  }
}

TEST_F(ImportData, ANodeNumberBeyondTheRangeOfNumbersIsRefused) {
  // 400 nines exceed the largest double, about 1.8e308, so the number has no finite value. The
  // message quotes just the first 40 characters of the field.
  f_.replace("fixture.nod", "12\t1000", std::string(400, '9') + "\t1000");
  const ImportResult r = run();
  EXPECT_TRUE(r.S.isEmpty());
  EXPECT_EQ(error_, "File " + f_.path("fixture.nod") + ", line 3: field 1 \"" +
                        std::string(40, '9') + "\" is an integer too large to be read");
}

TEST_F(ImportData, NetworkCheckDumpsTheLinkTable) {
  // Node 12 twice: the check reports it and the whole link table follows.
  f_.append("fixture.nod", "12\t1000\t400\n");
  run();
  EXPECT_EQ(error_, "Error found in network, Link table has been dumped to logfile");
  ASSERT_GE(lines_.size(), 13u);
  // Holds the first and last of the 13 link rows; only the last, link 13, is compared with the
  // dump.
  const Value table = pelmora::real2str(Value::matrix({
      {1, 1, 11, 0.5, 0, -1, 1.5, 0, 3, 0, -1},
      {13, 15, 14, 1.0, 0, -2, 1.2, 0, 2, 2, 1},
  }));
  // The columns align over the whole table, so compare the words of the last row.
  auto words = [](const std::string& s) {
    std::vector<std::string> w;
    std::string cur;
    // The added blank ends the last word, which would otherwise stay in cur and be lost.
    for (char ch : s + " ")
      if (ch == ' ') {
        if (!cur.empty()) w.push_back(cur), cur.clear();
      } else {
        cur += ch;
      }
    return w;
  };
  EXPECT_EQ(words(lines_.back()), words(table.charRows().back()));
}

}  // namespace
