// The run against the job-state rules, for every combination of stage codes and stage outcomes.
//
// The rules: the stages run in order; a stage runs when its code is due (1 scheduled, 2 busy,
// 3 aborted) and no earlier stage of the job came out empty in this run. A running stage is
// written as 2 first; a result makes it 4 and every later stage that is not skipped (0) due
// again (1); an empty result makes it 3 and ends the job's run; an error ends the whole run with
// "Batch job aborted" and writes the codes from before the stage back, so no job stays busy. Each
// stage works on the results of the stages before it in this run, or on those stored in the file.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "batch/engine.h"
#include "batch_fixture.h"
#include "runtime/console.h"
#include "runtime/registry.h"

namespace {

using rt::Value;

enum class Outcome { Result, Empty, Raise };
using Codes = std::array<int, 3>;

struct Expected {
  Codes final{};
  std::vector<int> calls;
  std::vector<Codes> writes;
  std::vector<std::string> inputs;  // the trips each of stages 2 and 3 was handed
  bool aborted = false;
};

Expected model(Codes c, const std::array<Outcome, 3>& out) {
  Expected e;
  bool skip = false;
  std::string trips = "storedtrips";
  for (int s = 0; s < 3; ++s) {
    if (s > 0 && skip) break;
    if (c[s] < 1 || c[s] > 3) continue;
    const Codes before = c;
    c[s] = 2;
    e.writes.push_back(c);
    e.calls.push_back(s);
    if (s > 0) e.inputs.push_back(trips);
    if (out[s] == Outcome::Raise) {
      e.aborted = true;
      c = before;
      e.writes.push_back(c);
      break;
    }
    if (out[s] == Outcome::Result) {
      c[s] = 4;
      for (int t = s + 1; t < 3; ++t)
        if (c[t] != 0) c[t] = 1;
      if (s == 0) trips = "newtrips";
      if (s == 1) trips = "matched";
    } else {
      c[s] = 3;
      skip = true;
    }
    e.writes.push_back(c);
  }
  e.final = c;
  return e;
}

Codes codesOf(const Value& bc) {
  return {pelmora::stageCode(bc, "gentrips"), pelmora::stageCode(bc, "matchtrips"),
          pelmora::stageCode(bc, "esttime")};
}

std::string text(const Value& v) {
  return v.isChar() ? v.toString() : "?";
}

TEST(Execbatch, EveryCodeTripleAndOutcomeFollowsTheJobStateRules) {
  const std::array<Outcome, 3> kinds = {Outcome::Result, Outcome::Empty, Outcome::Raise};
  Value stored = batchkit::workspace();
  stored.fieldMut("network").setField(
      "simresult",
      Value::record({{"simOD", Value("stored")}, {"teletrips", Value("storedtrips")}}));
  int runs = 0;
  for (int a = 0; a <= 4; ++a)
    for (int b = 0; b <= 4; ++b)
      for (int c = 0; c <= 4; ++c)
        for (int o = 0; o < 27; ++o) {
          const Codes start = {a, b, c};
          const std::array<Outcome, 3> out = {kinds[o % 3], kinds[o / 3 % 3], kinds[o / 9]};
          // Outcomes of stages that cannot run are all the same: skip the repeats.
          const Expected want = model(start, out);
          bool repeat = false;
          for (int s = 0; s < 3; ++s)
            if (std::find(want.calls.begin(), want.calls.end(), s) == want.calls.end() &&
                out[s] != Outcome::Result)
              repeat = true;
          if (repeat) continue;
          ++runs;
          SCOPED_TRACE(::testing::Message()
                       << "codes " << a << b << c << " outcomes " << static_cast<int>(out[0])
                       << static_cast<int>(out[1]) << static_cast<int>(out[2]));
          std::map<std::string, pelmora::Job> files;
          files["job"] = {stored, pelmora::makeBatchcommand(a, b, c, 700000)};
          std::vector<int> calls;
          std::vector<Codes> writes;
          std::vector<std::string> inputs;
          auto act = [&](int s) -> Value {
            calls.push_back(s);
            if (out[s] == Outcome::Raise) throw rt::Error("stage failed");
            if (out[s] == Outcome::Empty) return Value();
            if (s == 0)
              return Value::record({{"simOD", Value("new")}, {"teletrips", Value("newtrips")}});
            return Value(s == 1 ? "matched" : "estimate");
          };
          pelmora::BatchEngine e;
          e.stages.maketrips = [&](const Value&, const Value&) { return act(0); };
          e.stages.matchtrips = [&](const Value& n, const Value&, const Value&) {
            inputs.push_back(text(n.field("simresult").field("teletrips")));
            return act(1);
          };
          e.stages.estimateflow = [&](const Value& n) {
            inputs.push_back(text(n.field("simresult").field("teletrips")));
            return act(2);
          };
          e.read = [&](const std::string& f) { return files.at(f); };
          e.write = [&](const std::string& f, const Value& ud, const Value& bc) {
            files[f] = {ud, bc};
            writes.push_back(codesOf(bc));
          };
          rt::ConsoleCapture console;
          pelmora::execbatch_run({"job"}, e);
          EXPECT_EQ(calls, want.calls);
          EXPECT_EQ(writes, want.writes);
          EXPECT_EQ(inputs, want.inputs);
          EXPECT_EQ(codesOf(files["job"].batchcommand), want.final);
          EXPECT_EQ(console.text(), want.aborted ? "stage failed\nBatch job aborted\n" : "");
          // Results land where the next stages and readers look for them.
          const Value sr = files["job"].ud.field("network").field("simresult");
          if (want.final[0] == 4 && a != 4) {
            EXPECT_EQ(text(sr.field("simOD")), "new");
          }
          if (want.final[1] == 4 && b != 4) {
            EXPECT_EQ(text(sr.field("teletrips")), "matched");
          }
          if (want.final[2] == 4 && c != 4) {
            EXPECT_EQ(text(sr.field("estimate")), "estimate");
          }
          if (writes.empty()) {
            EXPECT_TRUE(rt::isequal(files["job"].ud, stored));
          }
        }
  EXPECT_GT(runs, 125);
}

// A job with nothing due is passed over without its file being written at all.
TEST(Execbatch, JobsWithNothingDueKeepTheirFilesByteForByte) {
  batchkit::TempDir dir;
  const std::string f = dir.file("idle.bjb");
  batchkit::writeJobFile(f, {0, 4, 0});
  const std::string before = batchkit::bytes(f);
  pelmora::BatchEngine e;
  e.stages.maketrips = [](const Value&, const Value&) -> Value { throw rt::Error("called"); };
  rt::ConsoleCapture console;
  pelmora::execbatch_run({f}, e);
  EXPECT_EQ(batchkit::bytes(f), before);
  EXPECT_EQ(console.text(), "");
}

TEST(Execbatch, SectorMatchingWithoutAntennasIsAbortedWithoutCallingTheMatcher) {
  std::map<std::string, pelmora::Job> files;
  files["job"] = {batchkit::workspace(), pelmora::makeBatchcommand(4, 1, 1, 700000)};
  pelmora::BatchEngine e;
  bool matched = false;
  e.stages.matchtrips = [&](const Value&, const Value&, const Value&) {
    matched = true;
    return Value(1);
  };
  e.stages.estimateflow = [&](const Value&) { return Value(1); };
  e.stages.lacksAntennas = [](const Value&, const Value&) { return true; };
  e.read = [&](const std::string& f) { return files.at(f); };
  int writes = 0;
  e.write = [&](const std::string& f, const Value& ud, const Value& bc) {
    files[f] = {ud, bc};
    ++writes;
  };
  rt::ConsoleCapture console;
  pelmora::execbatch_run({"job"}, e);
  EXPECT_FALSE(matched);
  EXPECT_EQ(codesOf(files["job"].batchcommand), (Codes{4, 3, 1}));
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(console.text(), "First define antenna locations!\n");
}

TEST(Execbatch, ResetMakesEveryStageThatIsNotSkippedDueAndDropsTheResults) {
  std::map<std::string, pelmora::Job> files;
  Value ud = batchkit::workspace();
  ud.fieldMut("network").setField("simresult", Value::record({{"simOD", Value(1)}}));
  files["a"] = {ud, pelmora::makeBatchcommand(0, 4, 3, 700000)};
  files["b"] = {ud, pelmora::makeBatchcommand(2, 0, 4, 700000)};
  pelmora::BatchEngine e;
  e.read = [&](const std::string& f) { return files.at(f); };
  e.write = [&](const std::string& f, const Value& u, const Value& bc) { files[f] = {u, bc}; };
  pelmora::resetjob_run({"a", "b"}, e);
  EXPECT_EQ(codesOf(files["a"].batchcommand), (Codes{0, 1, 1}));
  EXPECT_EQ(codesOf(files["b"].batchcommand), (Codes{1, 0, 1}));
  for (const char* f : {"a", "b"}) {
    EXPECT_TRUE(files[f].ud.field("network").field("simresult").isEmpty());
    EXPECT_GT(files[f].batchcommand.field("time").scalarValue(), 700000);
  }
}

}  // namespace
