// A batch window on the graphics model with fake stages: the test drives it by its buttons and
// answers its dialogs from a script.
//
//   BatchWindowTest: s (the session), HWIN after open(), button("Execute batchjob"),
//   addJobs({file...}), rows(), calls (what the fake stages were asked).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "batch/batchwindow.h"
#include "batch/engine.h"
#include "batch/register.h"
#include "batch_fixture.h"
#include "graphics/dialogs.h"
#include "graphics/register.h"
#include "runtime/format.h"
#include "runtime/globals.h"
#include "runtime/prefs.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "vokutils/frames.h"
#include "vokutils/register.h"
#include "vokutils/undo.h"

namespace batchkit {

// The stages are replaced by fakes that record their calls and return small fixed results at once,
// so what a test observes comes from the window and the engine. Hooks let a test act in the middle
// of a stage.
class BatchWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The batch layer over the utility library, as the batch program has it (without the
    // viewer's layers).
    testkit::registerLayersUpTo<testkit::Layer::Vokutils>();
    pelmora::registerBatchFunctions();
    rt::Globals::clear("ApplicConstantes");
    // Remembered directories of this test only.
    previousPrefDir_ = rt::prefdir();
    rt::setPrefDir(dir.path().string());
    pelmora::BatchStages fakes;
    fakes.maketrips = [this](const Value& n, const Value&) { return stage(0, n); };
    fakes.matchtrips = [this](const Value& n, const Value&, const Value&) { return stage(1, n); };
    fakes.estimateflow = [this](const Value& n) { return stage(2, n); };
    // Answers no for each job and is not recorded, so the expected lists in calls name only the
    // work itself.
    fakes.lacksAntennas = [](const Value&, const Value&) { return false; };
    // The hook runs after the call is recorded and before the result exists. The result is a
    // single number, the row count of the first argument.
    fakes.road_density = [this](const Value& nds, const Value&) {
      calls.push_back("road_density");
      if (onDensity) onDensity();
      return Value::col({static_cast<double>(nds.rows())});
    };
    // Directories are dropped because the temporary one differs per run. A file a.bjb with verbose
    // 1 and mode 2 is recorded as "performance a.bjb 1 2".
    fakes.performance = [this](const std::vector<std::string>& f, double verbose, double mode) {
      std::string c = "performance";
      for (const auto& x : f) c += " " + std::filesystem::path(x).filename().string();
      calls.push_back(c + rt::format(" %d %d", verbose, mode));
    };
    // The stages are shared by the whole process, and these fakes point to this fixture, so
    // TearDown has to put the previous ones back before the fixture is destroyed.
    previous_ = pelmora::setBatchStages(fakes);
  }
  void TearDown() override {
    pelmora::setBatchStages(previous_);
    rt::setPrefDir(previousPrefDir_);
  }

  // The name is recorded before the hook runs, so a stage whose hook closes the window still
  // appears in calls. Only stage 0 returns a record, with the two fields a trips result has; the
  // others return their index.
  Value stage(int k, const Value&) {
    static const char* names[] = {"maketrips", "matchtrips", "estimateflow"};
    calls.push_back(names[k]);
    if (onStage) onStage(k);
    if (k == 0) return Value::record({{"simOD", Value(1)}, {"teletrips", Value("trips")}});
    return Value(k);
  }

  void open() { HWIN = pelmora::batchrun(); }
  gfx::Handle list() const { return s.byTag("batchlist"); }
  gfx::Handle button(const std::string& text) const {
    const auto hs = gfx::findall(
        {Value(HWIN), Value("Style"), Value("pushbutton"), Value("String"), Value(text)});
    // A wrong label thus fails with its text instead of reading from an empty list.
    if (hs.empty()) throw gfx::ScriptFailure("No button " + text);
    return hs.front();
  }
  void press(const std::string& text) { gfx::click(button(text)); }
  void addJobs(const std::vector<std::string>& files) {
    rt::ValueList v;
    for (const auto& f : files) v.emplace_back(f);
    // The answer has to be queued before the press, since the button's callback asks for it. It is
    // a cell even for one file.
    s.answer(gfx::DialogKind::FileOpen, Value::cellRow(v));
    press("Add jobs");
  }
  std::vector<std::string> rows() const {
    const Value str = gfx::get(list(), "String");
    std::vector<std::string> out;
    // The rows of a character matrix are padded to one width, so trailing blanks are stripped
    // before tests compare them. An empty list has no rows at all.
    for (std::string r : str.isEmpty() ? std::vector<std::string>{} : str.charRows()) {
      while (!r.empty() && r.back() == ' ') r.pop_back();
      out.push_back(r);
    }
    return out;
  }
  std::vector<std::string> jobfiles() const {
    return pelmora::jobfileNames(pelmora::batch_window::joblist(HWIN));
  }
  // Rows count from 1, as select({4}) for the fourth job.
  void select(const std::vector<double>& r) { gfx::selectRows(list(), r); }

  gfxkit::Session s;
  TempDir dir;
  gfx::Handle HWIN = 0;
  std::vector<std::string> calls;
  // Both hooks are empty unless a test sets them, and the fakes check that before calling.
  std::function<void(int)> onStage;
  std::function<void()> onDensity;

 private:
  pelmora::BatchStages previous_;
  std::string previousPrefDir_;
};

}  // namespace batchkit
