// Corpora of hostile values for the records the viewer reads at start and on opening: the three
// settings files, the workspace record, its antenna table and its background-map file. Each corpus
// starts from what our own writers store, mutated by value (testkit::valueMutations: NaN,
// infinities, 1e308, 2^31, negative, wrong class, wrong size, missing and extra fields), and every
// input runs in a child process through the functions the program uses, within 10 s and 1 GB: a
// settings file must never stop the start; a workspace file either opens (and the main window draws
// it) or is refused with the run-time's error.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "backgroundmap/register.h"
#include "graphics/events.h"
#include "kit/budget.h"
#include "kit/value_mutations.h"
#include "mainwindow/actions/sample_workspace.h"
#include "mainwindow/display/guioptions.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/shell/placement.h"
#include "mainwindow/viewer.h"
#include "mainwindow/viewer_fixture.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"

namespace {

using rt::Value;
using testkit::Mutant;

// Shards of a corpus, so that the test runner spreads a corpus over its cores.
constexpr int kShards = 8;

bool inShard(std::size_t k, int shard) {
  return static_cast<int>(k % kShards) == shard;
}

// The budget itself: what passes, and each kind of failure it must catch.
TEST(CorpusBudget, RefusalsPassAndCrashesHangsEscapesAndRunawayMemoryFail) {
  EXPECT_TRUE(testkit::runBudgeted([] {}).ok);
  EXPECT_TRUE(testkit::runBudgeted([] { throw rt::Error("refused"); }).ok);
  EXPECT_EQ(testkit::runBudgeted([] { throw std::logic_error("x"); }).why,
            "escaped an exception other than the run-time's");
  // A crash: the signal, or under the sanitizers their report's exit code.
  EXPECT_FALSE(testkit::runBudgeted([] { ::raise(SIGSEGV); }).ok);
  EXPECT_EQ(testkit::runBudgeted(
                [] {
                  for (volatile bool on = true; on;) {
                  }
                },
                1)
                .why,
            "over time");
  const testkit::Outcome big = testkit::runBudgeted(
      [] {
        std::vector<char> v(std::size_t{1200} << 20, 1);
        if (v[12345] != 1) std::abort();
      },
      10, 1024);
  EXPECT_FALSE(big.ok);
}

class RecordCorpus : public mwtest::ViewerTest, public ::testing::WithParamInterface<int> {
 protected:
  // Starts the viewer as a program does, in a directory that holds `file` with `var` = `value`;
  // it must start whatever the file holds.
  void startOver(const std::string& file, const char* var, const Value& value) {
    rt::Globals::clearAll();
    rt::saveMat(file, {{var, value}});
    pelmora::viewer(constants(3));
    if (s().byTag("PROBEWINTAG") == 0) throw std::logic_error("the viewer did not start");
  }
  // Runs every mutant of this shard through `run` and counts them.
  void corpus(const std::vector<Mutant>& mutants, const std::function<void(const Value&)>& run) {
    std::size_t ran = 0;
    for (std::size_t k = 0; k < mutants.size(); ++k) {
      if (!inShard(k, GetParam())) continue;
      ++ran;
      const Mutant& m = mutants[k];
      const testkit::Outcome o = testkit::runBudgeted([&] { run(m.value); });
      EXPECT_TRUE(o.ok) << m.what << ": " << o.why;
    }
    RecordProperty("inputs", static_cast<int>(ran));
    std::printf("%zu of %zu inputs\n", ran, mutants.size());
  }
  // The program's own start in an empty directory writes the three settings files.
  void firstStart() {
    pelmora::viewer(constants(3));
    gfx::requestClose(s().byTag("PROBEWINTAG"));
    rt::Globals::clearAll();
  }
};

// A settings file's field that fails its check may be refused, but the start never is.
TEST_P(RecordCorpus, ConstantsFile) {
  firstStart();
  const Value C = rt::loadMat(pelmora::kConstantsFile, {"C"}).at(0).second;
  corpus(testkit::valueMutations(C, "C"), [&](const Value& m) {
    try {
      startOver(pelmora::kConstantsFile, "C", m);
    } catch (const rt::Error& e) {
      throw std::logic_error(std::string("the start failed: ") + e.what());
    }
  });
}

TEST_P(RecordCorpus, GuiSettingsFile) {
  firstStart();
  const Value opt = rt::loadMat("viewsettings.stt", {"opt"}).at(0).second;
  corpus(testkit::valueMutations(opt, "opt"), [&](const Value& m) {
    try {
      startOver("viewsettings.stt", "opt", m);
    } catch (const rt::Error& e) {
      throw std::logic_error(std::string("the start failed: ") + e.what());
    }
  });
}

TEST_P(RecordCorpus, ScreenMeasurementsFile) {
  firstStart();
  const Value wind = rt::loadMat("screensetting.mat", {"wind"}).at(0).second;
  corpus(testkit::valueMutations(wind, "wind"), [&](const Value& m) {
    try {
      startOver("screensetting.mat", "wind", m);
    } catch (const rt::Error& e) {
      throw std::logic_error(std::string("the start failed: ") + e.what());
    }
  });
}

// The sample workspace as the save writes it, opened through "Open workspace": it opens and is
// drawn, or it is refused with the run-time's error.
class WorkspaceCorpus : public RecordCorpus {
 protected:
  void SetUp() override {
    RecordCorpus::SetUp();
    sample_ = pelmora::makesampleworkspace(std::string(PELMORA_TEST_DATA) + "/pipeline");
    hwin_ = startViewer(3);
  }
  void open(const Value& ud) {
    rt::saveMat("w.wrk", {{"ud", ud}});
    s().answer(gfx::DialogKind::FileOpen, Value((dir_ / "w.wrk").string()));
    pelmora::load_data(1);
  }
  Value sample_;
  gfx::Handle hwin_ = 0;
};

TEST_P(WorkspaceCorpus, WorkspaceFile) {
  corpus(testkit::valueMutations(sample_, "ud"), [&](const Value& m) { open(m); });
}

// The antenna table of the workspace, cell by cell and as a whole, opened and drawn.
TEST_P(WorkspaceCorpus, AntennaTable) {
  const Value table = sample_.field("antennadata");
  std::vector<Mutant> mutants;
  const double specials[] = {NAN, INFINITY, -INFINITY, 1e308, -1e308, 2147483648.0, -1, 0, 0.5};
  const char* names[] = {"NaN", "Inf", "-Inf", "1e308", "-1e308", "2^31", "-1", "0", "0.5"};
  const std::size_t n = table.rows();
  for (std::size_t c = 0; c < table.cols(); ++c)
    for (std::size_t r : {std::size_t{0}, n - 1})
      for (int k = 0; k < 9; ++k) {
        Value ud = sample_;
        Value t = table;
        t.setNumAt0(c * n + r, specials[k]);
        ud.setField("antennadata", t);
        mutants.push_back({"antenna " + std::to_string(r + 1) + " column " + std::to_string(c + 1) +
                               " = " + names[k],
                           ud});
      }
  Value transposed = Value::zeros(table.cols(), n);
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t c = 0; c < table.cols(); ++c)
      transposed.setNumAt0(r * table.cols() + c, table.numAt0(c * n + r));
  std::vector<std::pair<std::string, Value>> shapes = {
      {"transposed", transposed},
      {"five columns", Value::zeros(n, 5)},
      {"seven columns", Value::zeros(n, 7)},
      {"one row of six", Value::row({0, 0, 3, 0, 100, 1000})},
      {"a text", Value("antennas")},
      {"a cell", Value::cellRow({table})},
      {"a record", Value::record({{"x", table}})},
      {"int32", table.as(rt::ClassId::Int32)},
      {"logical", Value::zeros(n, 6).as(rt::ClassId::Logical)},
      {"1000 steps of 1e300 m", Value::row({0, 0, 360, 0, 1e300, 1000})},
  };
  for (auto& [what, t] : shapes) {
    Value ud = sample_;
    ud.setField("antennadata", t);
    mutants.push_back({what, ud});
  }
  corpus(mutants, [&](const Value& m) { open(m); });
}

// The sample study area's background map (samples/studyarea.top, saved by the setup window) as
// the workspace's background-map file: the main window reads it beside the workspace and draws
// it, or refuses it by name and goes on without geography.
TEST_P(WorkspaceCorpus, BackgroundMapFile) {
  useReal("dxfplot");  // the real drawing, not the fixture's stand-in
  const Value topdata =
      rt::loadMat(std::string(PELMORA_TEST_DATA) + "/../../samples/studyarea.top", {"topdata"})
          .at(0)
          .second;
  Value ud = sample_;
  ud.setField("dxf_config", Value("w.top"));
  corpus(testkit::valueMutations(topdata, "topdata"), [&](const Value& m) {
    rt::saveMat("w.top", {{"topdata", m}});
    open(ud);
  });
}

INSTANTIATE_TEST_SUITE_P(Shard, RecordCorpus, ::testing::Range(0, kShards));
INSTANTIATE_TEST_SUITE_P(Shard, WorkspaceCorpus, ::testing::Range(0, kShards));

}  // namespace
