// What a batch run leaves behind when it goes wrong: a stage that raises, a process killed in a
// stage or in the middle of writing a job file, the window closed under a run, a second action
// started from inside a run, damaged job files. In every case each job file is a complete
// version, no job is lost, and a failed stage is never recorded as done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

#include "batch/engine.h"
#include "batch/jobfile.h"
#include "graphics/waiting.h"
#include "runtime/console.h"
#include "runtime/matfile.h"
#include "vokutils/filedialogs.h"
#include "window_fixture.h"

namespace {

using batchkit::TempDir;
using rt::Value;
using Codes = std::array<int, 3>;

// Deterministic fake stages: the results depend only on the job's network.
pelmora::BatchStages fakeStages() {
  pelmora::BatchStages st;
  // The results are stored under network.simresult, and the next stage reads teletrips from there.
  // The fakes therefore depend on the engine saving one stage's result before it calls the next.
  st.maketrips = [](const Value& n, const Value&) {
    return Value::record({{"simOD", n.field("tag")}, {"teletrips", Value("trips")}});
  };
  st.matchtrips = [](const Value& n, const Value&, const Value&) {
    return Value(n.field("simresult").field("teletrips").toString() + " matched");
  };
  st.estimateflow = [](const Value& n) { return Value::col({n.field("tag").scalarValue()}); };
  return st;
}

// Job k carries k as its network tag and has all three stages due, so a result can be traced to
// its job: job 2 yields simOD 2.
std::vector<std::string> threeJobs(const TempDir& dir) {
  std::vector<std::string> files;
  for (int k = 1; k <= 3; ++k) {
    files.push_back(dir.file("job" + std::to_string(k) + ".bjb"));
    batchkit::writeJobFile(files.back(), {1, 1, 1}, 731900, batchkit::workspace(k));
  }
  return files;
}

// Polls every 5 ms on a clock that does not jump with the system time. A timeout returns false, so
// a child that never reaches its stage fails the test instead of hanging it.
bool waitForFile(const std::string& f, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(f)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Runs the engine in a child process and kills it once `marker` exists and `delay` seconds have
// passed.
void runAndKill(const std::vector<std::string>& jobs, const pelmora::BatchStages& stages,
                const std::string& marker, double delay) {
  // A marker left by an earlier call would end the wait at once, before the new child has reached
  // its stage.
  std::filesystem::remove(marker);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child must not return into the test code it was copied from. It leaves through _exit,
  // which skips destructors, so its copy of the TempDir does not clean up the directory the parent
  // still uses.
  if (pid == 0) {
    rt::Console::setSink([](std::string_view) {});
    pelmora::BatchEngine e;
    e.stages = stages;
    pelmora::execbatch_run(jobs, e);
    ::_exit(0);
  }
  // The result is asserted only after the kill and the wait, so no child is left running when the
  // marker never appeared.
  const bool started = waitForFile(marker, 60);
  if (started && delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
  ::kill(pid, SIGKILL);
  // Waiting for the child does more than collect its status: once it returns the process is gone,
  // and the caller can read files that no longer change.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(started);
}

void touch(const std::string& f) {
  batchkit::writeText(f, "x");
}

TEST(BatchReliability, AStageThatRaisesEndsTheRunAndARerunCompletesIt) {
  TempDir dir, clean;
  // The reference jobs are run without any failure later on and show what the rerun has to arrive
  // at.
  const std::vector<std::string> jobs = threeJobs(dir), reference = threeJobs(clean);
  const std::string third = batchkit::bytes(jobs[2]);
  pelmora::BatchEngine e;
  e.stages = fakeStages();
  // Fails for tag 2 only, so one run shows a completed job, a job stopped halfway and a job that
  // was never begun.
  e.stages.matchtrips = [](const Value& n, const Value&, const Value&) -> Value {
    if (n.field("tag").scalarValue() == 2) throw rt::Error("matching failed");
    return Value("matched");
  };
  rt::ConsoleCapture console;
  pelmora::execbatch_run(jobs, e);
  EXPECT_EQ(console.text(), "matching failed\nBatch job aborted\n");
  // In these codes 0 is a stage not asked for, 1 is due, 2 is busy and 4 is done.
  EXPECT_EQ(batchkit::codes(jobs[0]), (Codes{4, 4, 4}));
  // The failed stage gives the job back its state from before the stage: due, not busy.
  EXPECT_EQ(batchkit::codes(jobs[1]), (Codes{4, 1, 1}));
  // The result of the first stage was saved before the second one failed, so the rerun can go on
  // from matching.
  EXPECT_EQ(pelmora::readJob(jobs[1]).ud.field("network").field("simresult").field("simOD")(1), 2);
  EXPECT_EQ(batchkit::bytes(jobs[2]), third);

  pelmora::BatchEngine good;
  good.stages = fakeStages();
  pelmora::execbatch_run(jobs, good);  // job 1 is done and passed over
  pelmora::execbatch_run(reference, good);
  // Job 1 is left out of the comparison: the failing run's fake gave it "matched", while the
  // reference holds "trips matched".
  for (int k = 1; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(batchkit::codes(jobs[k]), (Codes{4, 4, 4}));
    EXPECT_TRUE(rt::isequal(pelmora::readJob(jobs[k]).ud, pelmora::readJob(reference[k]).ud));
  }
}

// Any failure of a stage, out of memory and other exceptions of the library included, ends the
// run with "Batch job aborted" and leaves no job busy.
TEST(BatchReliability, EveryKindOfStageFailureAbortsTheRunAndLeavesNoJobBusy) {
  // fail throws the exception under test and message is the console line it must become. For
  // bad_alloc that is a fixed text, "Out of memory.", whereas the other two pass on their own.
  struct Case {
    const char* what;
    std::function<void()> fail;
    std::string message;
  };
  const Case cases[] = {
      {"run-time error", [] { throw rt::Error("matching failed"); }, "matching failed"},
      {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory."},
      {"library error", [] { throw std::length_error("vector too long"); }, "vector too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::vector<std::string> jobs = threeJobs(dir);
    pelmora::BatchEngine e;
    e.stages = fakeStages();
    // The lambda refers to the loop's case, which is fine because the engine that holds it lives
    // only for this turn of the loop.
    e.stages.matchtrips = [&](const Value& n, const Value&, const Value&) -> Value {
      if (n.field("tag").scalarValue() == 2) c.fail();
      return Value("matched");
    };
    rt::ConsoleCapture console;
    pelmora::execbatch_run(jobs, e);
    EXPECT_EQ(console.text(), c.message + "\nBatch job aborted\n");
    EXPECT_EQ(batchkit::codes(jobs[0]), (Codes{4, 4, 4}));
    EXPECT_EQ(batchkit::codes(jobs[1]), (Codes{4, 1, 1}));
  }
}

TEST(BatchReliability, AProcessKilledInAStageLeavesItBusyAndARerunResumes) {
  TempDir dir;
  const std::vector<std::string> jobs = threeJobs(dir);
  const std::string second = batchkit::bytes(jobs[1]);
  const std::string marker = dir.file("in-stage");
  pelmora::BatchStages st = fakeStages();
  // The marker is written from inside the stage and the long sleep keeps the process there, so the
  // kill falls after the stage has begun and before it can return.
  st.matchtrips = [marker](const Value&, const Value&, const Value&) -> Value {
    touch(marker);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return Value("never");
  };
  runAndKill(jobs, st, marker, 0.05);
  const pelmora::Job job = pelmora::readJob(jobs[0]);
  // The first stage is done and saved. The second was marked busy in the file before it was
  // called, and nothing could reset it after the kill; the third is still due.
  EXPECT_EQ(batchkit::codes(jobs[0]), (Codes{4, 2, 1}));
  EXPECT_EQ(job.ud.field("network").field("simresult").field("teletrips").toString(), "trips");
  EXPECT_EQ(batchkit::bytes(jobs[1]), second);

  pelmora::BatchEngine e;
  e.stages = fakeStages();
  rt::ConsoleCapture console;
  // A stage found busy is run again like one that is due. Otherwise job 1 would stay at 4, 2, 1
  // and never reach its third stage.
  pelmora::execbatch_run(jobs, e);
  for (const std::string& f : jobs) EXPECT_EQ(batchkit::codes(f), (Codes{4, 4, 4})) << f;
  EXPECT_EQ(console.text(), "");
}

TEST(BatchReliability, AProcessKilledWhileWritingLeavesTheVersionBeforeOrAfter) {
  TempDir dir;
  const std::string job = dir.file("big.bjb");
  const std::string marker = dir.file("written");
  pelmora::BatchStages st = fakeStages();
  // About 100 MB of numbers that do not compress, so that the write after the stage lasts.
  st.maketrips = [marker](const Value&, const Value&) {
    // 12,500,000 doubles of 8 bytes each make the 100 MB.
    Value payload = Value::zeros(12'500'000, 1);
    double* d = payload.mutableData<double>();
    std::uint64_t x = 88172645463325252ull;
    for (std::size_t i = 0; i < payload.numel(); ++i) {
      // A xorshift generator with a fixed start gives the same numbers in each run. The start must
      // not be zero, since the sequence would then stay at zero and compress very well. Shifting
      // right by 11 leaves 53 bits, which a double holds exactly.
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      d[i] = static_cast<double>(x >> 11);
    }
    // Set after the numbers are ready, so the delays below count from about the moment the engine
    // starts to save rather than from the start of the generator.
    touch(marker);
    return Value::record({{"simOD", payload}, {"teletrips", Value("trips")}});
  };
  bool sawBefore = false;
  int leftovers = 0;
  // Where a kill lands depends on the speed of the machine. The delays are spread out, and each
  // turn accepts either version of the file.
  for (double delay : {0.0, 0.1, 0.4, 1.0, 2.5}) {
    SCOPED_TRACE(delay);
    // Written afresh in each turn, because the previous one may have left the job done, and then
    // no stage would run and no marker appear.
    batchkit::writeJobFile(job, {1, 0, 0});
    runAndKill({job}, st, marker, delay);
    pelmora::Job read;
    // A half-written file would raise here; being readable is the first part of the promise.
    ASSERT_NO_THROW(read = pelmora::readJob(job));
    const Codes c = batchkit::codes(job);
    const Value sr = read.ud.field("network").field("simresult");
    // Code and result must belong together: busy goes with an empty simresult, done with the full
    // 12,500,000 numbers. A mixture would mean that the two were not saved in one step.
    if (c[0] == 2) {
      sawBefore = true;
      EXPECT_TRUE(sr.isEmpty());
    } else {
      EXPECT_EQ(c[0], 4);
      EXPECT_EQ(sr.field("simOD").numel(), 12'500'000u);
    }
    // Whatever a killed write leaves beside the job is never taken for a job.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      // What remains of an interrupted write must not match *.bjb, the pattern of job files. It is
      // removed after counting, so the next turn counts only its own.
      const std::string name = entry.path().filename().string();
      if (name == "big.bjb" || name == "written") continue;
      EXPECT_FALSE(pelmora::fitsFilter(name, Value("*.bjb"))) << name;
      std::filesystem::remove(entry.path());
      ++leftovers;
    }
  }
  // Checks on the test itself: without a kill that came before the new version was in place, the
  // loop would have shown only the easy outcome.
  EXPECT_TRUE(sawBefore);
  EXPECT_GT(leftovers, 0);  // the kills did land inside writes
}

TEST(BatchReliability, DamagedJobFilesAreReportedAndNothingElseIsWritten) {
  TempDir dir;
  const std::string good = dir.file("good.bjb");
  batchkit::writeJobFile(good, {1, 1, 1});
  const std::string goodBytes = batchkit::bytes(good);
  // NaN deserves its own case because comparisons such as below 0 or above 4 are both false for
  // it, so a plain range check would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Gives a function that writes a job valid in everything but the code of its last stage. The
  // code is captured by value, since the function is called after withCode has returned.
  auto withCode = [&](double code) {
    return [code](const std::string& f) {
      Value bc = pelmora::makeBatchcommand(1, 1, 1, 731900);
      bc.setField("esttime", Value(code));
      rt::saveMat(f, {{"ud", batchkit::workspace()}, {"batchcommand", bc}});
    };
  };
  Value noNetwork = batchkit::workspace();
  noNetwork.removeField("network");
  // make writes the damaged file at the path it gets, and message is a part of the line expected
  // for it. The cases go from an unreadable file, through a missing or malformed variable, to a
  // single bad code or field.
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string message;
  } cases[] = {
      {"truncated", [&](const std::string& f) { batchkit::writeText(f, goodBytes.substr(0, 300)); },
       "is truncated"},
      {"text", [](const std::string& f) { batchkit::writeText(f, "hello"); }, "is not a MAT-file"},
      {"no batchcommand",
       [](const std::string& f) {
         rt::saveMat(f, {{"ud", batchkit::workspace()}});
       },
       "Variabele batchcommand niet aanwezig"},
      {"empty batchcommand",
       [](const std::string& f) {
         rt::saveMat(f, {{"ud", batchkit::workspace()}, {"batchcommand", Value()}});
       },
       "invalid batchcommand (field batchcommand)"},
      {"text batchcommand",
       [](const std::string& f) {
         rt::saveMat(f, {{"ud", batchkit::workspace()}, {"batchcommand", Value("1 1 1")}});
       },
       "invalid batchcommand (field batchcommand)"},
      {"code 7", withCode(7), "invalid batchcommand (field esttime)"},
      {"code -1", withCode(-1), "invalid batchcommand (field esttime)"},
      {"code 1.5", withCode(1.5), "invalid batchcommand (field esttime)"},
      {"code NaN", withCode(nan), "invalid batchcommand (field esttime)"},
      {"no network",
       [&](const std::string& f) {
         batchkit::writeJobFile(f, {1, 1, 1}, 731900, noNetwork);
       },
       "invalid ud (field network)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = dir.file(std::string(c.name) + ".bjb");
    c.make(bad);
    const std::string badBytes = batchkit::bytes(bad);
    pelmora::BatchEngine e;
    e.stages = fakeStages();
    rt::ConsoleCapture console;
    // The damaged job comes first and the good one has all its stages due, so the unchanged bytes
    // of the good job prove that the run ended instead of moving on.
    pelmora::execbatch_run({bad, good}, e);
    const auto lines = console.lines();
    // Stops before the two lines are indexed if the console holds another number of them.
    ASSERT_EQ(lines.size(), 2u) << console.text();
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(bad), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Batch job aborted");
    EXPECT_EQ(batchkit::bytes(bad), badBytes);
    EXPECT_EQ(batchkit::bytes(good), goodBytes);
  }
}

// Adds nothing to the fixture; it gives the window tests of this file a suite name of their own.
class BatchReliabilityWindow : public batchkit::BatchWindowTest {};

TEST_F(BatchReliabilityWindow, ClosingTheWindowInAStageDropsItsResult) {
  const std::vector<std::string> jobs = threeJobs(dir);
  const std::string second = batchkit::bytes(jobs[1]);
  open();
  addJobs(jobs);
  // The hook gets the index of the stage, so 1 deletes the window from within matchtrips. The fake
  // still returns its value afterwards, and the engine must then not save it.
  onStage = [&](int k) {
    if (k == 1) gfx::deleteObject(HWIN);
  };
  press("Execute batchjob");
  EXPECT_FALSE(gfx::ishandle(HWIN));
  // The second stage stays busy in the file, as after a kill, so a later run can take it up again.
  EXPECT_EQ(batchkit::codes(jobs[0]), (Codes{4, 2, 1}));
  EXPECT_EQ(batchkit::bytes(jobs[1]), second);
  // Neither the third stage of this job nor any stage of the next job was called.
  EXPECT_EQ(calls, (std::vector<std::string>{"maketrips", "matchtrips"}));
  EXPECT_TRUE(s.dialogsAsked().size() == 1u);  // the file dialog of "Add jobs" only
}

TEST_F(BatchReliabilityWindow, ActionsClickedDuringARunAreRefused) {
  const std::string a = dir.file("a.bjb"), b = dir.file("b.bjb");
  batchkit::writeJobFile(a, {1, 0, 0});
  batchkit::writeJobFile(b, {4, 4, 4});
  open();
  addJobs({a, b});
  // b is selected and done, so a reset that slipped through during the run would show as changed
  // bytes.
  select({1, 2});
  const std::string before = batchkit::bytes(b);
  const int beeps = gfx::beepCount();
  // Runs inside the first stage, while the outer "Execute batchjob" has not returned. Each of the
  // four presses must be refused with one beep and one console line.
  onStage = [&](int) {
    press("Execute batchjob");
    press("Reset selected jobs");
    press("Set network density");
    press("Present all indicators");
  };
  press("Execute batchjob");
  onStage = nullptr;
  // One call in all: a has only its first stage due, b has none, and the refused second run
  // started nothing.
  EXPECT_EQ(calls, std::vector<std::string>{"maketrips"});
  EXPECT_EQ(gfx::beepCount() - beeps, 4);
  int refused = 0;
  for (const std::string& l : s.lines()) refused += l == "Another batch action is still running";
  EXPECT_EQ(refused, 4);
  EXPECT_EQ(batchkit::codes(a), (Codes{4, 0, 0}));
  EXPECT_EQ(batchkit::bytes(b), before);
  // The one dialog is the file dialog of addJobs, so the refused reset did not get as far as its
  // question.
  EXPECT_EQ(s.dialogsAsked().size(), 1u);
  EXPECT_TRUE(s.allByTag("Waitbar").empty());
  // Released once the run is over.
  s.answer(gfx::DialogKind::Question, Value("Yes"));
  // The same button now asks its question and takes b from 4, 4, 4 back to 1, 1, 1, which shows
  // that the refusal does not outlast the run.
  press("Reset selected jobs");
  EXPECT_EQ(batchkit::codes(b), (Codes{1, 1, 1}));
}

TEST_F(BatchReliabilityWindow, AJobDeletedAfterItWasListed) {
  const std::vector<std::string> jobs = threeJobs(dir);
  const std::string third = batchkit::bytes(jobs[2]);
  open();
  addJobs(jobs);
  // The file goes while its row stays, so the window learns of it only when it next builds the
  // list.
  std::filesystem::remove(jobs[1]);
  addJobs({jobs[0]});  // any change of the list shows it again
  // The job added twice sits in row 4. Deleting that row takes it off the list and leaves the
  // file, which still runs below.
  select({4});
  press("Delete selected jobs");
  EXPECT_EQ(rows()[1], "FILE NOT FOUND:job2");
  EXPECT_NE(rows()[2].find("job3"), std::string::npos);
  s.clearConsole();
  press("Execute batchjob");
  // The jobs run in list order: the first completes, the missing second ends the run, and the
  // third is not touched.
  EXPECT_EQ(batchkit::codes(jobs[0]), (Codes{4, 4, 4}));
  EXPECT_EQ(batchkit::bytes(jobs[2]), third);
  const auto lines = s.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "File " + jobs[1] + " not found");
  EXPECT_EQ(lines[1], "Batch job aborted");
}

}  // namespace
