/*
 * Exercises the batch program inside the test process, as a separately built executable, and as a
 * bare function table. The in-process tests call gui_main, which returns once the window is gone,
 * so whatever acts on the window is queued beforehand on a QTimer and runs inside that call. Jobs
 * go through the disk: written with writeJob, put into the jobfiles of the window's UserData, run
 * by clicking a button, and read back for their stage codes. The function registry and the stage
 * functions are shared by the whole process, so the tests that replace them put them back.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "backgroundmap/register.h"
#include "batch/batchwindow.h"
#include "batch/engine.h"
#include "batch/jobfile.h"
#include "batch/preparejob.h"
#include "graphics/events.h"
#include "graphics/qt/gui_main.h"
#include "graphics_qt/qt_fixture.h"
#include "kit/scratch.h"
#include "mainwindow/register.h"
#include "mainwindow/shell/banner.h"
#include "mainwindow/shell/shell_register.h"
#include "network/register.h"
#include "plotting/register.h"
#include "probesim/records.h"
#include "probesim/register.h"
#include "programs/batchrun/program.h"
#include "programs/program_table.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/registry.h"
#include "testdata/assigned_network.h"
#include "vokutils/undo.h"

namespace {

using rt::Value;

class Batchrun : public qtkit::QtTest {};

// Gives 0 when there is no batch window. The timers use that to leave without touching anything,
// and the first test uses it to see that the window is gone.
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
    // The search stops at the first identifier, so a text gives at most one name: delete(gcbf)
    // gives delete. The callers let set, delete and close pass without a registry entry.
    const std::regex word(R"(([A-Za-z_]\w*))");
    if (std::regex_search(s, m, word)) out.push_back(m[1]);
  }
  return out;
}

// Runs the program once without and once with arguments and expects the same from both. What the
// timer reads while the window is up lands in locals, and the checks on them wait until gui_main
// has returned.
TEST_F(Batchrun, StartsWithTheBannerAndEndsWhenTheWindowCloses) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"batchrun"},
        std::vector<std::string>{"batchrun", "-x", "job.bjb"}}) {
    SCOPED_TRACE(args.size());
    testkit::WorkingFolder wd("batchrun");
    console.clear();
    std::string title, tag, resize;
    std::vector<std::string> unresolved;
    // Starts as true so that the check below fails if the timer never found the window.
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
      // The display function is stored as data rather than as a callback property, so the loop
      // over properties does not see it.
      const Value store = gfx::get(h, "UserData");
      for (const std::string& n : callbackNames(store.field("displayfunction")))
        if (!rt::Registry::has(n)) unresolved.push_back(n);
      // Last, because the lookups above need the window; this is also what lets gui_main return.
      gfx::requestClose(h);
    });
    EXPECT_EQ(gfx::qt::gui_main(args, pelmora::batchrun_top, 1, table), 0);
    const auto lines = console.lines();
    ASSERT_GE(lines.size(), 3u);
    // Rows padded with blanks to the longest, the stamp row.
    EXPECT_EQ(lines[0], "         Application : batchrun        ");
    // The stamp row is 39 characters: 23 up to the value and 16 of date and time. So 1.10 is
    // followed by 12 blanks.
    EXPECT_EQ(lines[1], "             Version : 1.10            ");
    EXPECT_TRUE(std::regex_match(lines[2],
                                 std::regex(R"(      Exe time stamp : \d\d/\d\d/\d{4} \d\d:\d\d)")))
        << lines[2];
    EXPECT_EQ(title, "Execute batchjob");
    EXPECT_EQ(tag, "BATCHRUN");
    EXPECT_EQ(resize, "off");
    EXPECT_FALSE(preparejob);
    // gtest evaluates the streamed text only on failure, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(unresolved.empty()) << unresolved.front();
    EXPECT_EQ(batchWindow(), 0);
    EXPECT_FALSE(std::filesystem::exists(wd.dir() / "viewsettings.stt"));
    EXPECT_FALSE(std::filesystem::exists(wd.dir() / "viewautosave.tmp"));
  }
}

// The batch program reads the constants file and the screen measurements: a damaged one of each
// is put aside with one line naming it, and the batch window opens.
TEST_F(Batchrun, ADamagedSettingsFileIsPutAsideAndTheBatchWindowOpens) {
  const struct {
    const char* file;
    const char* aside;
    std::function<void()> write;
    const char* field;
  } cases[] = {
      {"initglobals.stt", "initglobals_unreadable_1.stt",
       [] {
         Value font = Value::record({{"FontName", Value("Arial")}, {"FontSize", Value(NAN)}});
         rt::saveMat("initglobals.stt",
                     {{"C", Value::record({{"userconfig", Value::record({{"GLOBALFONT", font}})},
                                           {"H", Value::record({})}})}});
       },
       "field userconfig.GLOBALFONT.FontSize must be a number from 1 to 100"},
      {"screensetting.mat", "screensetting_unreadable_1.mat",
       [] {
         // 1e308 is finite and, as a double, a whole number, so only its size can give it away.
         rt::saveMat("screensetting.mat", {{"wind", Value::record({{"BorderWidth", Value(1)},
                                                                   {"TitleHeight", Value(1e308)},
                                                                   {"MenuHeight", Value(3)},
                                                                   {"ToolbarHeight", Value(4)}})}});
       },
       "field TitleHeight must be a whole number of pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testkit::WorkingFolder wd("batchrun");
    // Writes under a relative name, so the working folder has to be in place first.
    c.write();
    // A fresh process: the constants file is read once per process.
    rt::Globals::set("constantglobals", rt::Value());
    console.clear();
    std::string title;
    QTimer::singleShot(50, [&] {
      const gfx::Handle h = batchWindow();
      if (h == 0) return;
      title = gfx::get(h, "Name").toString();
      gfx::requestClose(h);
    });
    EXPECT_EQ(
        gfx::qt::gui_main({"batchrun"}, pelmora::batchrun_top, 1, pelmora::batchrunProgramTable()),
        0);
    EXPECT_EQ(title, "Execute batchjob");
    EXPECT_TRUE(std::filesystem::exists(wd.dir() / c.aside));
    // Counting matters: the check inside the loop never runs when no line names the file, and a
    // second line would go unnoticed.
    std::size_t named = 0;
    for (const auto& l : console.lines())
      if (l.rfind(std::string("Settings file ") + c.file, 0) == 0) {
        ++named;
        EXPECT_NE(l.find(c.field), std::string::npos) << l;
      }
    EXPECT_EQ(named, 1u);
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
  // The set drops repeats, so equal sizes mean that no name is in the table twice.
  EXPECT_EQ(names.size(), t.functions.size());
  EXPECT_FALSE(names.count("preparejob"));
  // What the batch window's callbacks and its display name, and what the actions call by name.
  for (const char* n :
       {"viewbatch", "selectjob", "deletejob", "GSM_open", "GSM_save", "execbatch", "resetjob",
        "compdens", "indicator", "vokresize", "uigetfiles", "exetimestamp_batchrun"})
    EXPECT_TRUE(names.count(n)) << n;
  EXPECT_EQ(t.globals, (std::vector<std::string>{"ApplicConstantes", "constantglobals"}));
}

// The window is deleted from within the first stage, and nothing here asks it to close. gui_main
// must still return 0, and the job file must show where the run ended: gentrips at 2, matchtrips
// still at its starting 1.
TEST_F(Batchrun, ClosingTheWindowInAStageEndsTheRunAndTheProgram) {
  testkit::WorkingFolder wd("batchrun");
  const std::string job = (wd.dir() / "a.bjb").string();
  const Value nds = Value::matrix({{1, 0, 0}, {2, 1000, 0}});
  const Value lnks = Value::matrix({{1, 1, 2, 1, 0, 1, 1, 1000, 1, 1, 1}});
  const Value ud = Value::record(
      {{"network", Value::record({{"nds", nds}, {"lnks", lnks}, {"simresult", Value()}})},
       {"siminput", Value::record({{"detectmethod", Value("point_based")}})}});
  pelmora::writeJob(job, ud, pelmora::makeBatchcommand(1, 1, 1, 731900));
  pelmora::BatchStages fakes = pelmora::realStages();
  // Returns a value after the deletion as a stage that succeeded would, so the run has to notice
  // the missing window by itself instead of being stopped by an error.
  fakes.maketrips = [](const Value&, const Value&) {
    gfx::deleteObject(batchWindow());
    return Value(1);
  };
  // The stages are process-wide and the end-to-end test below needs the real ones, so the previous
  // set is kept and put back after the run.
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

// Starts the built executable in a child process, lets it run for two seconds and then kills it.
// The signal settings are read from /proc, so the test depends on Linux.
TEST(BatchrunProgram, TheBuiltProgramPrintsItsBannerAndRunsUntilEnded) {
  testkit::WorkingFolder wd("batchrun");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child sends stdout and stderr into the pipe and then becomes the program. An ignored
  // signal stays ignored across exec, so SIGXFSZ is set to its default here; otherwise the test
  // could see a setting inherited from its own process. If exec fails the child ends with 127, and
  // running is then false below.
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
  // Signal n is bit n - 1 of the SigIgn mask. Where SIGXFSZ is 25, as on x86 Linux, that is bit
  // 24, so a mask of 1000000 hex passes.
  EXPECT_TRUE(ignored >> (SIGXFSZ - 1) & 1) << std::hex << ignored;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  std::string text;
  char buf[4096];
  // Ends at end of file, which comes only when no write end is open: the parent has closed its own
  // and the child has ended.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(out[0]);
  EXPECT_TRUE(running) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("         Application : batchrun +\n"
                                                 "             Version : 1.10 +\n"
                                                 "      Exe time stamp : \\d\\d/\\d\\d/\\d{4} "
                                                 "\\d\\d:\\d\\d\n")))
      << text;
  EXPECT_FALSE(std::filesystem::exists(wd.dir() / "viewsettings.stt"));
  EXPECT_FALSE(std::filesystem::exists(wd.dir() / "viewautosave.tmp"));
}

// The registry as it was, put back when the test ends: the program under test installs its own
// table only.
class RegistryAside {
 public:
  RegistryAside() {
    for (const std::string& n : rt::Registry::names()) {
      saved_.emplace(n, *rt::Registry::find(n));
      rt::Registry::remove(n);
    }
  }
  // Clears whatever was registered meanwhile before putting the saved entries back, so that a name
  // added during the test does not remain and a name in both gets its former entry.
  ~RegistryAside() {
    for (const std::string& n : rt::Registry::names()) rt::Registry::remove(n);
    for (const auto& [n, f] : saved_) rt::Registry::add(n, f.nargin, f.nargout, f.fn);
  }

 private:
  std::map<std::string, rt::FunctionInfo> saved_;
};

std::set<std::string> tableNames(const rt::ProgramTable& t) {
  std::set<std::string> names;
  for (const auto& f : t.functions) names.insert(f.name);
  return names;
}

// The names a set of registrations adds on an empty registry.
std::set<std::string> registeredBy(std::initializer_list<void (*)()> registrations) {
  // Starts from an empty registry, so names already present are not counted. The result is built
  // before aside is destroyed, and thus before the old entries return.
  RegistryAside aside;
  for (void (*r)() : registrations) r();
  const std::vector<std::string> n = rt::Registry::names();
  return {n.begin(), n.end()};
}

// Checks the table two ways: it has exactly the expected names, and none of them belongs to the
// viewer. A new batch function has to be added to expected, and to the shared names if a viewer
// registration also supplies it.
TEST(BatchrunTable, HoldsTheBatchFunctionsBySubsystemAndNothingOfTheViewer) {
  const rt::ProgramTable t = pelmora::batchrunProgramTable();
  const std::set<std::string> names = tableNames(t);
  const std::set<std::string> expected = {
      // the batch job manager: batchrun and its local functions
      "batchrun", "emptybatch", "viewbatch", "selectjob", "deletejob", "GSM_open", "GSM_save",
      "execbatch", "resetjob", "compdens", "indicator",
      // the application shell
      "probeconstant", "windowpos", "exetimestamp_batchrun",
      // probe simulation, network, background map, utility library, platform
      "route2tt", "normflows", "plot_kaart", "vokresize", "vokframeonoff", "vokundomenu", "waitbar",
      "title", "uigetfiles"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(names.size(), t.functions.size());
  // The viewer's own windows and actions: what the main window, plotting, network,
  // background-map and probe layers and the prepare-job dialog register, but the shell's
  // constants, placement and batch banner, the outline and the origin-tree functions that the
  // batch program shares.
  std::set<std::string> viewerOwn =
      registeredBy({pelmora::registerMainwindowFunctions, pelmora::registerPlottingFunctions,
                    pelmora::registerNetworkFunctions, pelmora::registerBackgroundmapFunctions,
                    pelmora::registerProbesimFunctions, pelmora::registerPreparejob});
  for (const char* shared : {"probeconstant", "windowpos", "exetimestamp_batchrun", "plot_kaart",
                             "route2tt", "normflows"})
    viewerOwn.erase(shared);
  // Makes sure viewerOwn is really filled; with an empty set the next loop would pass whatever the
  // table held.
  for (const char* n : {"viewer", "preparejob", "zoomtool", "print2file", "dxfview", "linedit",
                        "nw_import", "nw_assign", "nw_extract2", "WGB_save", "SIM_maketrips",
                        "NW_dens", "exetimestamp_travone", "define_contour"})
    EXPECT_TRUE(viewerOwn.count(n)) << n;
  for (const std::string& n : names) EXPECT_FALSE(viewerOwn.count(n)) << n;
  for (const auto& f : t.functions) EXPECT_TRUE(static_cast<bool>(f.entry)) << f.name;
}

// The registrations given here do not supply viewbatch. It is registered by hand beforehand, so
// the build must refuse it although the registry has the name.
TEST(BatchrunTable, ANameWithoutEntryIsRefused) {
  const auto build = [] {
    return pelmora::buildProgramTable({.top = {"batchrun", 0, 1, pelmora::batchrun_top},
                                       .registrations = {pelmora::registerShellFunctions},
                                       .names = {"probeconstant", "viewbatch"},
                                       .globals = {},
                                       .modules = {}});
  };
  // A name registered before does not count: the entries come from the registrations alone.
  rt::Registry::add("viewbatch", 0, 0, [](const rt::ValueList&, int) { return rt::ValueList{}; });
  const bool hadConstants = rt::Registry::has("probeconstant");
  try {
    build();
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "Function viewbatch has no entry for the program table.");
  }
  // The registry the test had is back.
  EXPECT_TRUE(rt::Registry::has("viewbatch"));
  EXPECT_EQ(rt::Registry::has("probeconstant"), hadConstants);
  rt::Registry::remove("viewbatch");
}

// A job on a small assigned network, run from the window with nothing registered but the
// program's table: every name the window's callbacks, the three stages, the network density and
// the indicators reach resolves, and the job ends with every stage done.
TEST_F(Batchrun, AJobRunsEndToEndOnTheProgramTableAlone) {
  testkit::WorkingFolder wd("batchrun");
  // From here only the program's table can fill the registry, so a name missing from it cannot be
  // covered by a registration of another test.
  RegistryAside aside;
  const std::string job = (wd.dir() / "grid.bjb").string();
  const Value ud = Value::record({{"timeofchange", Value(0)},
                                  {"locked", Value(1)},
                                  {"network", assignedkit::grid3x3()},
                                  {"siminput", pelmora::emptysiminput()},
                                  {"cntr", Value()},
                                  {"dxf_config", Value("nl.top")},
                                  {"antennadata", Value()}});
  pelmora::writeJob(job, ud, pelmora::makeBatchcommand(1, 1, 1, 731900));
  console.clear();
  std::set<std::string> unresolved;
  const auto check = [&] {
    for (gfx::Handle o : gfx::findall({}))
      for (const char* p : {"Callback", "ResizeFcn", "CloseRequestFcn", "ButtonDownFcn"})
        if (gfx::isprop(o, p))
          for (const std::string& n : callbackNames(gfx::get(o, p)))
            if (!rt::Registry::has(n) && n != "set" && n != "delete" && n != "close")
              unresolved.insert(n);
  };
  // The windows the actions open (progress, reports) are looked at while they are up.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, check);
  // The ticks arrive only while events are being processed, so the short interval makes it likely,
  // but not certain, that a short-lived window is seen.
  watch.start(5);
  QTimer::singleShot(50, [&] {
    const gfx::Handle h = batchWindow();
    if (h == 0) return;
    check();
    Value store = gfx::get(h, "UserData");
    store = pelmora::voksubsasgn(store, {rt::Subscript::field("jobfiles")},
                                 Value::cellRow({Value(job)}));
    gfx::set(h, "UserData", store);
    const auto press = [&](const char* text) {
      for (gfx::Handle b : gfx::findall({Value(h), Value("String"), Value(text)})) gfx::click(b);
    };
    press("Execute batchjob");
    // Selects the first and only job in the list, which the two presses below then act on.
    gfx::set(gfx::findByTag("batchlist", h, true).front(), "Value", Value(1));
    press("Set network density");
    press("Present main indicators");
    // The figures left open by the actions go first; the batch window is spared here because
    // closing it is what ends the program.
    for (gfx::Handle f : gfx::findall({Value("Type"), Value("figure")}))
      if (f != h) gfx::deleteObject(f);
    gfx::requestClose(h);
  });
  EXPECT_EQ(
      gfx::qt::gui_main({"batchrun"}, pelmora::batchrun_top, 1, pelmora::batchrunProgramTable()),
      0);
  watch.stop();
  EXPECT_TRUE(unresolved.empty()) << *unresolved.begin();
  // Finds names that are called from inside a function, which the scan of the callback properties
  // cannot see.
  for (const std::string& l : console.lines())
    EXPECT_EQ(l.find("Undefined function"), std::string::npos) << l;
  const pelmora::Job after = pelmora::readJob(job);
  // 4 is the code of a finished stage; in the closing test above the interrupted stage stays at 2
  // and the untouched one at 1.
  EXPECT_EQ(pelmora::stageCode(after.batchcommand, "gentrips"), 4);
  EXPECT_EQ(pelmora::stageCode(after.batchcommand, "matchtrips"), 4);
  EXPECT_EQ(pelmora::stageCode(after.batchcommand, "esttime"), 4);
  // The density has to be in the job file itself, not just in the window.
  EXPECT_FALSE(after.ud.field("network").field("networkdens").isEmpty());
}

}  // namespace
