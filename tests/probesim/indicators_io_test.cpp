// Indicators of job files: job files written through the MAT layer in a temporary directory,
// read back by `performance`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "kit/error_text.h"
#include "kit/scratch.h"
#include "network/spttree.h"
#include "probesim/estimation.h"
#include "probesim/indicators.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "runtime/matfile.h"
#include "testdata/assigned_network.h"
#include "testdata/gfx_session.h"
#include "testdata/perfect_match.h"

namespace {

using rt::Value;

// A 3 x 3 grid of road nodes whose IDs include the six nodes of the fixed paths, 1 km apart with
// links both ways, and two zones at opposite corners.
Value fixedPathGrid() {
  // Row r of the table lies at y = 1000 r and column c at x = 1000 c, so 15280 is at the origin
  // and 103 at (2000, 2000). Each zone sits 300 m outside one of these two corners.
  const double ids[3][3] = {{15280, 15281, 15282}, {15302, 15303, 14956}, {101, 102, 103}};
  std::vector<std::array<double, 3>> rows{{901, -300, -300}, {909, 2300, 2300}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rows.push_back({ids[r][c], 1000.0 * c, 1000.0 * r});
  const Value nds = assignedkit::nodeTable(rows);
  std::vector<assignedkit::LinkSpec> specs;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Each node adds the links to its right and upper neighbours in both directions, so a pair
      // of neighbours is visited once. The conditions c < 2 and r < 2 keep the index inside the
      // table; the result is 12 pairs, or 24 road links.
      if (c < 2) {
        specs.push_back({ids[r][c], ids[r][c + 1]});
        specs.push_back({ids[r][c + 1], ids[r][c]});
      }
      if (r < 2) {
        specs.push_back({ids[r][c], ids[r + 1][c]});
        specs.push_back({ids[r + 1][c], ids[r][c]});
      }
    }
  specs.push_back({901, 15280, assignedkit::kAccess});
  specs.push_back({15280, 901, assignedkit::kEgress});
  specs.push_back({909, 103, assignedkit::kAccess});
  specs.push_back({103, 909, assignedkit::kEgress});
  Value lnks = assignedkit::linkTable(nds, specs);
  // Road types 1, 5, 6 and 8 in turn, so that every road class has links.
  const double types[4] = {1, 5, 6, 8};
  // Tables are stored column by column, so 10 * rows + l is row l of the eleventh column. The zone
  // links are overwritten too.
  for (std::size_t l = 0; l < lnks.rows(); ++l) lnks.setNumAt0(10 * lnks.rows() + l, types[l % 4]);
  return assignedkit::assign(assignedkit::network(nds, lnks, Value::row({901, 909}),
                                                  Value::col({901, 909}),
                                                  Value::matrix({{0, 3000}, {3000, 0}})));
}

// Two job files that share one matched network and differ in their siminput: jobA carries
// minsample = 2, jobB has no such field. The network stays available in net, so that tests can
// derive damaged jobs from it.
struct Jobs {
  testkit::ScratchFolder scratch{"jobs"};
  // Members are initialised in the order of their declaration, so scratch must stay above dir,
  // which reads the folder from it.
  const std::filesystem::path dir = scratch.dir();
  std::string jobA, jobB;
  Value net;
  Jobs() {
    Value si = pelmora::emptysiminput();
    si.setField("probGSM", 1);
    si.setField("minsample", 2);
    net = assignedkit::matchedNetwork(fixedPathGrid(), si);
    jobA = write("jobA", net, si);
    Value siB = si;
    siB.removeField("minsample");
    jobB = write("jobB", net, siB);
  }
  // Writes the two variables that a job file needs, ud and batchcommand, and returns the full
  // path. The name without folder and extension is what the report later shows in its heading, and
  // a second call with the same name targets the same file.
  std::string write(const std::string& name, const Value& network, const Value& siminput) const {
    Value ud = Value::record(
        {{"timeofchange", 0}, {"locked", 1}, {"network", network}, {"siminput", siminput}});
    Value bc = Value::record({{"gentrips", 4}, {"matchtrips", 4}, {"esttime", 4}, {"time", 0}});
    const std::string path = (dir / (name + ".bjb")).string();
    rt::saveMat(path, {{"ud", ud}, {"batchcommand", bc}});
    return path;
  }
};

// The report: the lines from "name;" to the end.
std::vector<std::string> report(const std::vector<std::string>& lines) {
  // rfind with start position 0 tests for a prefix only. Without a heading line the result is
  // empty, so callers must check that before they take the first element.
  auto it = std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.rfind("name;", 0) == 0; });
  return {it, lines.end()};
}

TEST(PerformanceTest, ReportLinesPerMode) {
  gfxkit::Session s;
  Jobs jobs;
  // The report has one line per leaf field, however many jobs stand side by side. Adding or
  // dropping an indicator field therefore changes these counts.
  const std::size_t expected[3] = {78, 168, 186};
  for (int mode = 0; mode < 3; ++mode) {
    // Without this the lines of the previous mode would remain, report would start at the older
    // heading and the counts below would add up over the modes.
    s.clearConsole();
    Value recs = pelmora::performance({jobs.jobA, jobs.jobB}, 1, mode);
    EXPECT_EQ(recs.numel(), 2u);
    const auto lines = s.lines();
    const auto rep = report(lines);
    EXPECT_EQ(rep.size(), expected[mode]) << "mode " << mode;
    ASSERT_FALSE(rep.empty());
    EXPECT_EQ(rep[0], "name;jobA;jobB");
    // The fallback to 5 is announced for jobB, which lacks the field; jobA brings its own value
    // and adds no such line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "minsample set to 5"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Evaluate path 1"), mode == 2 ? 4 : 0);
    for (const auto& l : rep)
      if (l.rfind("lnk_est_N;", 0) == 0) {
        // Counts are whole numbers and must be printed without decimals, even where other
        // indicators in the same report show two.
        EXPECT_EQ(l.find('.'), std::string::npos) << l;
      }
    EXPECT_FALSE(s.exists("Waitbar"));
  }
  // The matched share of the report is 100 x matched / total.
  const Value other = pelmora::performance({jobs.jobA}, 0, 0).field("other");
  EXPECT_EQ(other.field("matched").scalarValue(), 100);
  EXPECT_EQ(other.field("OKlink").scalarValue(), 100);
  EXPECT_EQ(other.field("OKroute").scalarValue(), 100);
  EXPECT_EQ(other.field("relerror").scalarValue(), 0);  // matched exactly on the true positions
}

TEST(PerformanceTest, JobsWithoutMatchesAndMissingNodesGoOn) {
  gfxkit::Session s;
  Jobs jobs;
  // A job in which no trip is matched still gets its record.
  Value net = jobs.net;
  // The trips are changed in two nested records, so they go back from the inside out: first into
  // sr, then sr into net.
  Value sr = net.field("simresult");
  Value trips = sr.field("teletrips");
  for (std::size_t k = 0; k < trips.numel(); ++k)
    trips.fieldAt0Mut(k, static_cast<std::size_t>(trips.fieldIndex("xy_match"))) = Value();
  sr.setField("teletrips", trips);
  net.setField("simresult", sr);
  const std::string none = jobs.write("jobNone", net, pelmora::emptysiminput());
  Value recs = pelmora::performance({jobs.jobA, none}, 0, 0);
  // Index 0 is jobA, index 1 the job without matches. Its share is a real 0 because the total
  // still counts the trips, while the relative error has no matched trip to be taken over and
  // becomes NaN.
  const Value other = recs.structElement0(1).field("other");
  EXPECT_TRUE(std::isnan(other.field("relerror").scalarValue()));
  EXPECT_EQ(other.field("matched").scalarValue(), 0);
  // A network without the fixed nodes skips their paths with a console line and NaN records.
  Value grid = assignedkit::matchedNetwork(assignedkit::grid3x3(), pelmora::emptysiminput());
  const std::string plain = jobs.write("plain", grid, pelmora::emptysiminput());
  s.clearConsole();
  // Mode 2 is needed here, since it is the one that evaluates the fixed paths.
  Value r = pelmora::performance({plain}, 0, 2);
  const Value path = r.field("spec_est").field("traject1");
  EXPECT_TRUE(std::isnan(path.field("true").scalarValue()));
  EXPECT_EQ(path.field("N").scalarValue(), 0);
  // A skipped path keeps the full list of fields in the same order. Records with differing fields
  // cannot be put side by side, so a shorter one would stop the report of a run that mixes
  // networks.
  EXPECT_EQ(path.fieldNames(), (std::vector<std::string>{"org", "dest", "true", "est", "std", "rel",
                                                         "normsq", "normbias", "N"}));
}

TEST(PerformanceTest, MissingJobVariableEndsTheRunAndClosesTheWindow) {
  gfxkit::Session s;
  Jobs jobs;
  const std::string bad = (jobs.dir / "bad.bjb").string();
  // The file has ud but no batchcommand, so reading fails after the run has started.
  rt::saveMat(bad, {{"ud", Value::record({{"network", jobs.net}})}});
  try {
    pelmora::performance({bad}, 1, 0);
    // FAIL returns from the test and throws nothing that the handler below would catch, so a run
    // without an error is reported as such.
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(std::string(e.what()), "Variabele batchcommand niet aanwezig in file " + bad);
  }
  // The run was left through an exception, so the window must have been closed on the error path
  // as well as at a normal end.
  EXPECT_FALSE(s.exists("Waitbar"));
}

TEST(IndicatorTest, StatisticsAndTrueLinks) {
  // y = 0 is left out; rounding to two and three decimals.
  Value st = pelmora::performance_link({1.5, 2, 9}, {1, 2, 0});
  // The pair (9, 0) drops out, which leaves the differences 0.5 and 0.
  EXPECT_EQ(st.field("N").scalarValue(), 2);
  EXPECT_EQ(st.field("std").scalarValue(), 0.35);  // sqrt(0.25 / 2)
  // The mean of 0.5 / 1 and 0 / 2, in percent.
  EXPECT_EQ(st.field("rel").scalarValue(), 25);
  EXPECT_EQ(st.field("normsq").scalarValue(), 0.125);
  // The sums are compared here: 100 x (3.5 - 3) / 3 = 16.67. Had the third pair counted, the
  // result would be far above 100.
  EXPECT_EQ(st.field("normbias").scalarValue(), 16.67);
  // The single pair is left out, so nothing remains to average: NaN for the statistic, but a
  // proper 0 for the count.
  Value none = pelmora::performance_link({1}, {0});
  EXPECT_TRUE(std::isnan(none.field("std").scalarValue()));
  EXPECT_EQ(none.field("N").scalarValue(), 0);
  // A time belongs to the first link whose end time is not below it. Time 2 equals the end of link
  // 7 and still gives 7, while 2.5 gives 8.
  EXPECT_EQ(pelmora::time2route(Value::col({7, 8, 9}), Value::col({2, 5, 9}), {0, 2, 2.5, 9}),
            (std::vector<double>{7, 7, 8, 9}));
  // Time 3 lies beyond the last end time, 2, so there is no link to return and the call must
  // throw.
  EXPECT_THROW(pelmora::time2route(Value::col({7}), Value::col({2}), {3}), rt::Error);
}

TEST(IndicatorTest, ReportFormatsValuesAndFlattensRecords) {
  rt::ConsoleCapture cap;
  auto job = [](const char* name, double n) {
    return Value::record({{"name", name},
                          {"a", Value::record({{"N", n},
                                               {"x", 0.8},
                                               {"empty", Value::record({})},
                                               {"low", Value::record({{"v", -1.5}})}})},
                          {"big", 1e6},
                          {"nan", NAN}});
  };
  pelmora::structurepresent(rt::horzcat({job("jobA", 12), job("jobB", 3)}));
  // Nested names are joined with underscores, and the empty record leaves no line. Whole numbers
  // are printed in full without an exponent, other values with two decimals.
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"name;jobA;jobB", "a_N;12;3", "a_x;0.80;0.80",
                                                   "a_low_v;-1.50;-1.50", "big;1000000;1000000",
                                                   "nan;NaN;NaN"}));
  // Records that cannot be put side by side stop the report before any line.
  cap.clear();
  // Both records have the same outer fields; the mismatch sits one level down, inside siminput.
  auto withInput = [](const char* name, const char* field) {
    return Value::record({{"name", name}, {"siminput", Value::record({{field, 1}})}});
  };
  EXPECT_THROW(
      pelmora::structurepresent(rt::horzcat({withInput("jobA", "p"), withInput("jobC", "q")})),
      rt::Error);
  EXPECT_TRUE(cap.lines().empty());
}

}  // namespace

namespace {

TEST(PerformanceTest, BoundsDensityClassesAndDetectionMethod) {
  gfxkit::Session s;
  Value si = pelmora::emptysiminput();
  // The matching runs with the default settings. The later changes to si reach performance1 but
  // not the matched trips.
  Value net = assignedkit::matchedNetwork(fixedPathGrid(), si);
  // Only the busiest link has an estimate (minsample = its count); its estimate is 0, so the
  // bound at 130 km/h applies, and its road density is exactly 3.
  Value sr = net.field("simresult");
  // The first column holds the counts at index l, the second the estimated times at index L + l.
  Value est = sr.field("estimate");
  const std::size_t L = est.rows();
  std::size_t busiest = 0;
  for (std::size_t l = 1; l < L; ++l)
    if (est.numAt0(l) > est.numAt0(busiest)) busiest = l;
  // Other links may share the highest count. One more makes this link strictly the highest, so
  // that a minsample equal to its count excludes the rest and also tests that the limit itself is
  // enough.
  est.setNumAt0(busiest, est.numAt0(busiest) + 1);  // the one link that reaches minsample
  est.setNumAt0(L + busiest, 0);
  sr.setField("estimate", est);
  net.setField("simresult", sr);
  Value dens = Value::zeros(L, 1);
  dens.setNumAt0(busiest, 3);
  net.setField("networkdens", dens);
  si.setField("minsample", est.numAt0(busiest));
  si.setField("detectmethod", "area_based");
  const Value rec = pelmora::performance1(net, "job", si, 1);
  const Value lnk = rec.field("lnk_est");
  EXPECT_EQ(lnk.field("N").scalarValue(), 1);
  // Length in km over speed in km/h, times 60 for minutes: a 1 km link gives 60 / 130 = 0.46.
  const double tmin = 60 * net.field("lnks").numAt0(3 * L + busiest) / 130;
  const double ttrue = sr.field("simTT").numAt0(busiest);
  // With a single link the root of the mean square is the absolute difference itself. The
  // tolerance is half a unit of the second decimal, to which the indicator is rounded.
  EXPECT_NEAR(lnk.field("std").scalarValue(), std::abs(tmin - ttrue), 0.005);
  EXPECT_EQ(lnk.field("low").field("N").scalarValue(), 0);
  EXPECT_EQ(lnk.field("mid").field("N").scalarValue(), 0);
  EXPECT_EQ(lnk.field("hgh").field("N").scalarValue(), 1);
  EXPECT_EQ(rec.field("other").field("relerror").scalarValue(), 0);
  EXPECT_FALSE(rec.isField("spec_est"));
  // A density of exactly 1.5 counts as middle.
  dens.setNumAt0(busiest, 1.5);
  // The density is set in the network again after the change, before the indicators are computed
  // anew.
  net.setField("networkdens", dens);
  EXPECT_EQ(pelmora::performance1(net, "job", si, 1)
                .field("lnk_est")
                .field("mid")
                .field("N")
                .scalarValue(),
            1);
}

}  // namespace

namespace {

// Job files whose records have the wrong shape raise the system's error naming the job file and
// the field before anything is indexed: the workspace check of every job file refuses a table of
// the wrong class or width, the indicators' own check what only they need (one row per link).
TEST(PerformanceTest, RecordsOfTheWrongShapeNameTheJobFileAndField) {
  gfxkit::Session s;
  Jobs jobs;
  const std::size_t L = jobs.net.field("lnks").rows();
  const long fxy = jobs.net.field("simresult").field("teletrips").fieldIndex("xy_match");
  const long frep = jobs.net.field("simresult").field("teletrips").fieldIndex("reports");
  struct Case {
    const char* name;
    std::function<void(Value& sr)> damage;
    std::string message;
  };
  // Gives the zero-based index of the first trip with a match, or 0 if there is none.
  auto firstMatched = [&](Value& trips) {
    for (std::size_t k = 0; k < trips.numel(); ++k)
      if (!trips.fieldAt0(k, static_cast<std::size_t>(fxy)).isEmpty()) return k;
    return std::size_t{0};
  };
  std::size_t matched = 0;
  {
    Value t = jobs.net.field("simresult").field("teletrips");
    // Error messages count trips from one, so the index is kept that way and the cases below
    // subtract one again.
    matched = firstMatched(t) + 1;
  }
  const std::string at = "network.simresult.teletrips(" + std::to_string(matched) + ").";
  // Each case breaks one rule at a time: the first keeps L rows but loses a column, the second
  // keeps two columns but loses a row. The messages then show which check refused the record.
  const Case cases[] = {
      {"estimate of one column", [&](Value& sr) { sr.setField("estimate", Value::zeros(L, 1)); },
       "field network.simresult.estimate must be a numeric table with 2 columns (ESTCOUNT, "
       "ESTTIME)"},
      {"estimate short", [&](Value& sr) { sr.setField("estimate", Value::zeros(L - 1, 2)); },
       "network.simresult.estimate has " + std::to_string(L - 1) + " rows, not one per link (" +
           std::to_string(L) + ")"},
      {"simFlows short", [&](Value& sr) { sr.setField("simFlows", Value::zeros(L - 2, 1)); },
       "network.simresult.simFlows has " + std::to_string(L - 2) + " entries, not one per link (" +
           std::to_string(L) + ")"},
      {"reports of one column",
       [&](Value& sr) {
         Value trips = sr.field("teletrips");
         // One trip is damaged and the others stay intact, so the message must single out this
         // trip by its number.
         trips.fieldAt0Mut(matched - 1, static_cast<std::size_t>(frep)) = Value::zeros(3, 1);
         sr.setField("teletrips", trips);
       },
       "field " + at + "reports must be a numeric table with 6 columns"},
      {"xy_match of one column",
       [&](Value& sr) {
         Value trips = sr.field("teletrips");
         trips.fieldAt0Mut(matched - 1, static_cast<std::size_t>(fxy)) = Value::zeros(3, 1);
         sr.setField("teletrips", trips);
       },
       "field " + at + "xy_match must be a numeric table with 4 columns"},
      {"estimate as text", [&](Value& sr) { sr.setField("estimate", Value("none")); },
       "network.simresult.estimate is not a numeric matrix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts again from the intact network; otherwise the damage of earlier cases would
    // pile up and an older fault could be reported first.
    Value net = jobs.net;
    Value sr = net.field("simresult");
    c.damage(sr);
    net.setField("simresult", sr);
    const std::string job = jobs.write("bad", net, pelmora::emptysiminput());
    // The intact jobA comes first in the list, so the error has to name the second file rather
    // than simply the first one given.
    EXPECT_EQ(testkit::errorOf([&] {
                pelmora::performance({jobs.jobA, job}, 0, 0);
              }),
              "Job file " + job + ": " + c.message);
    EXPECT_FALSE(s.exists("Waitbar"));
  }
}

}  // namespace
