#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "batch/batchwindow.h"
#include "batch/engine.h"
#include "batch/jobfile.h"
#include "graphics/events.h"
#include "graphics/qt/gui_main.h"
#include "graphics_qt/qt_fixture.h"
#include "kit/scratch.h"
#include "mainwindow/banner.h"
#include "programs/batchrun/program.h"
#include "runtime/registry.h"
#include "vokutils/undo.h"

namespace {

using rt::Value;

// Runs a test in an empty working directory of its own.
class InTempDir {
 public:
  InTempDir() { std::filesystem::current_path(scratch_.dir()); }
  ~InTempDir() { std::filesystem::current_path(old_); }
  const std::filesystem::path& path() const { return scratch_.dir(); }

 private:
  std::filesystem::path old_ = std::filesystem::current_path();
  testkit::ScratchFolder scratch_{"batchrun"};
};

class Batchrun : public qtkit::QtTest {};

gfx::Handle batchWindow() {
  const auto hs = gfx::findByTag("BATCHRUN", 0, true);
  return hs.empty() ? 0 : hs.front();
}

// The names a callback value reaches: a function reference's name, or the first word of each
// statement of a command string.
std::vector<std::string> callbackNames(const Value& cb) {
  if (cb.isFunction()) return {rt::func2str(cb)};
  if (cb.isCell() && !cb.isEmpty()) return callbackNames(cb.cellAt0(0));
  std::vector<std::string> out;
  if (cb.isChar() && !cb.isEmpty()) {
    const std::string s = cb.toString();
    std::smatch m;
    const std::regex word(R"(([A-Za-z_]\w*))");
    if (std::regex_search(s, m, word)) out.push_back(m[1]);
  }
  return out;
}

TEST_F(Batchrun, StartsWithTheBannerAndEndsWhenTheWindowCloses) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"batchrun"},
        std::vector<std::string>{"batchrun", "-x", "job.bjb"}}) {
    SCOPED_TRACE(args.size());
    InTempDir wd;
    console.clear();
    std::string title, tag, resize;
    std::vector<std::string> unresolved;
    bool preparejob = true;
    const rt::ProgramTable table = pelmora::batchrunProgramTable();
    QTimer::singleShot(50, [&] {
      const gfx::Handle h = batchWindow();
      if (h == 0) return;
      title = gfx::get(h, "Name").toString();
      tag = gfx::get(h, "Tag").toString();
      resize = gfx::get(h, "Resize").toString();
      preparejob = rt::Registry::has("preparejob");
      for (gfx::Handle o : gfx::findall({Value(h)}))
        for (const char* p : {"Callback", "ResizeFcn", "CloseRequestFcn", "ButtonDownFcn"})
          if (gfx::isprop(o, p))
            for (const std::string& n : callbackNames(gfx::get(o, p)))
              if (!rt::Registry::has(n) && n != "set" && n != "delete" && n != "close")
                unresolved.push_back(n);
      const Value store = gfx::get(h, "UserData");
      for (const std::string& n : callbackNames(store.field("displayfunction")))
        if (!rt::Registry::has(n)) unresolved.push_back(n);
      gfx::requestClose(h);
    });
    EXPECT_EQ(gfx::qt::gui_main(args, pelmora::batchrun_top, 1, table), 0);
    const auto lines = console.lines();
    ASSERT_GE(lines.size(), 3u);
    // Rows padded with blanks to the longest, the stamp row.
    EXPECT_EQ(lines[0], "         Application : batchrun        ");
    EXPECT_EQ(lines[1], "             Version : 1.10            ");
    EXPECT_TRUE(std::regex_match(lines[2],
                                 std::regex(R"(      Exe time stamp : \d\d/\d\d/\d{4} \d\d:\d\d)")))
        << lines[2];
    EXPECT_EQ(title, "Execute batchjob");
    EXPECT_EQ(tag, "BATCHRUN");
    EXPECT_EQ(resize, "off");
    EXPECT_FALSE(preparejob);
    EXPECT_TRUE(unresolved.empty()) << unresolved.front();
    EXPECT_EQ(batchWindow(), 0);
    EXPECT_FALSE(std::filesystem::exists(wd.path() / "viewsettings.stt"));
    EXPECT_FALSE(std::filesystem::exists(wd.path() / "viewautosave.tmp"));
  }
}

TEST_F(Batchrun, TheProgramTableStartsWithTheTopFunctionAndHoldsNoPrepareJob) {
  const rt::ProgramTable t = pelmora::batchrunProgramTable();
  ASSERT_FALSE(t.functions.empty());
  EXPECT_EQ(t.functions.front().name, "batchrun");
  EXPECT_EQ(t.functions.front().nargin, 0);
  EXPECT_EQ(t.functions.front().nargout, 1);
  std::set<std::string> names;
  for (const auto& f : t.functions) names.insert(f.name);
  EXPECT_EQ(names.size(), t.functions.size());
  EXPECT_FALSE(names.count("preparejob"));
  // What the batch window's callbacks and its display name, and what the actions call by name.
  for (const char* n :
       {"viewbatch", "selectjob", "deletejob", "GSM_open", "GSM_save", "execbatch", "resetjob",
        "compdens", "indicator", "vokresize", "uigetfiles", "exetimestamp_batchrun"})
    EXPECT_TRUE(names.count(n)) << n;
  EXPECT_EQ(t.globals, (std::vector<std::string>{"ApplicConstantes", "constantglobals"}));
}

TEST_F(Batchrun, ClosingTheWindowInAStageEndsTheRunAndTheProgram) {
  InTempDir wd;
  const std::string job = (wd.path() / "a.bjb").string();
  Value lnks = Value::zeros(1, 11);
  const Value ud = Value::record(
      {{"network",
        Value::record({{"nds", Value::zeros(2, 3)}, {"lnks", lnks}, {"simresult", Value()}})},
       {"siminput", Value::record({{"detectmethod", Value("point_based")}})}});
  pelmora::writeJob(job, ud, pelmora::makeBatchcommand(1, 1, 1, 731900));
  pelmora::BatchStages fakes = pelmora::realStages();
  fakes.maketrips = [](const Value&, const Value&) {
    gfx::deleteObject(batchWindow());
    return Value(1);
  };
  const pelmora::BatchStages previous = pelmora::setBatchStages(fakes);
  QTimer::singleShot(50, [&] {
    const gfx::Handle h = batchWindow();
    if (h == 0) return;
    Value store = gfx::get(h, "UserData");
    store = pelmora::voksubsasgn(store, {rt::Subscript::field("jobfiles")},
                                 Value::cellRow({Value(job)}));
    gfx::set(h, "UserData", store);
    for (gfx::Handle b : gfx::findall({Value(h), Value("String"), Value("Execute batchjob")}))
      gfx::click(b);
  });
  EXPECT_EQ(
      gfx::qt::gui_main({"batchrun"}, pelmora::batchrun_top, 1, pelmora::batchrunProgramTable()),
      0);
  pelmora::setBatchStages(previous);
  const pelmora::Job after = pelmora::readJob(job);
  EXPECT_EQ(pelmora::stageCode(after.batchcommand, "gentrips"), 2);
  EXPECT_EQ(pelmora::stageCode(after.batchcommand, "matchtrips"), 1);
}

TEST(BatchrunProgram, TheBuiltProgramPrintsItsBannerAndRunsUntilEnded) {
  InTempDir wd;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::signal(SIGXFSZ, SIG_DFL);
    ::execl(PELMORA_BATCHRUN_EXE, "batchrun", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  int status = 0;
  const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
  // The program ignores SIGXFSZ, so that a save beyond the file-size limit fails with the
  // writer's error instead of ending it.
  unsigned long long ignored = 0;
  {
    std::ifstream st("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(st, l);)
      if (l.rfind("SigIgn:", 0) == 0) ignored = std::stoull(l.substr(7), nullptr, 16);
  }
  EXPECT_TRUE(ignored >> (SIGXFSZ - 1) & 1) << std::hex << ignored;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(out[0]);
  EXPECT_TRUE(running) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("         Application : batchrun +\n"
                                                 "             Version : 1.10 +\n"
                                                 "      Exe time stamp : \\d\\d/\\d\\d/\\d{4} "
                                                 "\\d\\d:\\d\\d\n")))
      << text;
  EXPECT_FALSE(std::filesystem::exists(wd.path() / "viewsettings.stt"));
  EXPECT_FALSE(std::filesystem::exists(wd.path() / "viewautosave.tmp"));
}

}  // namespace
