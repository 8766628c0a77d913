// The viewer's program table, its start through the main routine and the built program.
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
#include <set>
#include <thread>

#include "graphics/events.h"
#include "graphics/object.h"
#include "graphics/qt/gui_main.h"
#include "graphics_qt/qt_fixture.h"
#include "kit/scratch.h"
#include "mainwindow/display/refresh.h"
#include "programs/viewer/program.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/prefs.h"
#include "runtime/registry.h"

namespace {

namespace fs = std::filesystem;

// Checks the viewer at three levels: the table of functions and globals it registers, runs of its
// main routine inside the test process, and the executable as a separate process. The in-process
// runs block inside gui_main, so a timer armed beforehand closes the window from within the event
// loop. Those runs share the captured console, the refresh observer and the runtime's globals,
// which the tests clear or reset around a run. Each test that starts the viewer first sets up a
// working folder, where the program's settings files are then looked for.
class ViewerProgram : public qtkit::QtTest {};

// Runs the viewer's main routine, closes its main window once it is up, and expects the routine
// to end with 0 after the window was shown.
void startShowAndClose() {
  std::string visible;
  // The timer has to be armed before gui_main, which returns only once the program ends. The
  // lambda captures by reference, which works because visible outlives the event loop.
  QTimer::singleShot(50, [&] {
    const auto hs = gfx::findByTag("PROBEWINTAG", 0, true);
    if (hs.empty()) return;
    // Read before the close request, since the handle is no longer found once the window is gone.
    // If no window carries the tag, visible stays empty and the comparison with "on" fails.
    visible = gfx::get(hs.front(), "Visible").toString();
    gfx::requestClose(hs.front());
  });
  EXPECT_EQ(gfx::qt::gui_main({"viewer"}, pelmora::viewer_top, 0, pelmora::viewerProgramTable()),
            0);
  EXPECT_EQ(visible, "on");
}

TEST_F(ViewerProgram, TheTableHoldsEveryNameCalledByNameAndTheGlobals) {
  const rt::ProgramTable t = pelmora::viewerProgramTable();
  ASSERT_FALSE(t.functions.empty());
  EXPECT_EQ(t.functions.front().name, "viewer");
  EXPECT_EQ(t.functions.front().nargin, 0);
  EXPECT_EQ(t.functions.front().nargout, 0);
  std::set<std::string> names;
  for (const auto& f : t.functions) names.insert(f.name);
  // The set drops duplicates, so equal sizes mean that no function name is registered twice.
  EXPECT_EQ(names.size(), t.functions.size());
  // Provided by layers that are not part of this build yet; the list only shrinks.
  const std::set<std::string> pending = {};
  for (const char* n : {"viewer",
                        "probeconstant",
                        "zoomtool",
                        "rbline",
                        "linedit",
                        "linkinfo",
                        "nodeinfo",
                        "redisplay",
                        "vokresize",
                        "func_shiftlnk",
                        "autumn",
                        "bone",
                        "colorcube",
                        "cool",
                        "copper",
                        "flag",
                        "hot",
                        "lines",
                        "pink",
                        "prism",
                        "summer",
                        "winter",
                        "numlines",
                        "uigetfiles",
                        "dataread",
                        "icon",
                        "uigetfolder_win32",
                        "probeshow",
                        "updateview",
                        "exetimestamp_travone",
                        "exetimestamp_karvest_network_viewer",
                        "dxfplot",
                        "preparejob",
                        "batchrun",
                        "define_contour",
                        "define_antenna"}) {
    if (pending.count(n)) continue;
    EXPECT_TRUE(names.count(n)) << n;
  }
  // A name on the pending list is skipped above but reported here as soon as the table provides
  // it, so the list cannot go stale. With an empty list every name above is required.
  for (const std::string& n : pending)
    if (names.count(n)) ADD_FAILURE() << n << " is provided now: take it off the pending list";
  EXPECT_EQ(t.globals.size(), 29u);
  // The count alone would accept a repeated name that hides a lost one; the set's size rules that
  // out.
  EXPECT_EQ(std::set<std::string>(t.globals.begin(), t.globals.end()).size(), 29u);
  for (const char* g : {"ApplicConstantes", "HPROBEMAINWIN", "timeofcommit", "DUMPSTR", "x1"})
    EXPECT_NE(std::find(t.globals.begin(), t.globals.end(), g), t.globals.end()) << g;
}

TEST_F(ViewerProgram, AFailureInTheFirstRedrawLeavesNoWindowAndExitCodeOne) {
  testkit::WorkingFolder wd("viewer");
  console.clear();
  // The failure comes before the trip list's block runs.
  pelmora::setRefreshObserver([](const std::string& part) {
    if (part == "triplist") throw rt::Error("trip list failed");
  });
  const int rc =
      gfx::qt::gui_main({"viewer"}, pelmora::viewer_top, 0, pelmora::viewerProgramTable());
  // The observer outlives the run, so it is removed before the checks; left in place, it would
  // make the redraws of later tests throw too.
  pelmora::setRefreshObserver({});
  EXPECT_EQ(rc, 1);
  // Searches for figures of any tag, so a half-built window left behind by the failed start is
  // found as well.
  EXPECT_TRUE(gfx::findall({rt::Value("Type"), rt::Value("figure")}).empty());
  bool printed = false;
  for (const auto& l : console.lines()) printed |= l.find("trip list failed") != std::string::npos;
  EXPECT_TRUE(printed);
}

TEST_F(ViewerProgram, TheMainWindowShowsAndTheProgramEndsWhenItIsClosed) {
  testkit::WorkingFolder wd("viewer");
  console.clear();
  startShowAndClose();
  EXPECT_TRUE(gfx::findByTag("PROBEWINTAG", 0, true).empty());
  EXPECT_TRUE(fs::exists(wd.dir() / "viewsettings.stt"));
}

// A settings file of each kind that does not hold what the program writes: the viewer starts,
// the file is renamed aside and one console line names it and its field.
TEST_F(ViewerProgram, ADamagedSettingsFileOfEachKindIsPutAsideAndTheViewerStarts) {
  // One damaged file: its name, the name it gets when put aside, the function that writes it and
  // the text the console line must contain. In the second case displaymode 3 is accepted and the
  // NaN in geoshow, neither 0 nor 1, is what gets reported.
  struct Case {
    const char* file;
    const char* aside;
    std::function<void()> write;
    const char* field;
  };
  const Case cases[] = {
      {"initglobals.stt", "initglobals_unreadable_1.stt",
       [] {
         rt::saveMat("initglobals.stt",
                     {{"C", rt::Value::record({{"userconfig", rt::Value::record({})},
                                               {"H", rt::Value::record({})}})}});
       },
       "field userconfig.GLOBALFONT must be a record"},
      {"viewsettings.stt", "viewsettings_unreadable_1.stt",
       [] {
         rt::saveMat("viewsettings.stt",
                     {{"opt", rt::Value::record(
                                  {{"displaymode", rt::Value(3)}, {"geoshow", rt::Value(NAN)}})}});
       },
       "field geoshow must be 0 or 1"},
      {"screensetting.mat", "screensetting_unreadable_1.mat",
       [] {
         rt::saveMat("screensetting.mat",
                     {{"wind", rt::Value::record({{"BorderWidth", rt::Value(-INFINITY)},
                                                  {"TitleHeight", rt::Value(2)},
                                                  {"MenuHeight", rt::Value(3)},
                                                  {"ToolbarHeight", rt::Value(4)}})}});
       },
       "field BorderWidth must be a whole number of pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testkit::WorkingFolder wd("viewer");
    // The writers use bare file names, so they must run after the working folder is set up and
    // before the viewer starts.
    c.write();
    // A fresh process: the constants file is read once per process.
    rt::Globals::set("constantglobals", rt::Value());
    console.clear();
    startShowAndClose();
    EXPECT_TRUE(fs::exists(wd.dir() / c.aside));
    std::size_t named = 0;
    // The line may name the file bare or by its full path, but must begin with the phrase in both
    // forms. Counting the matches makes a second report of the same file fail too.
    for (const auto& l : console.lines())
      if (l.rfind(std::string("Settings file ") + c.file, 0) == 0 ||
          l.find(std::string("Settings file ") + (wd.dir() / c.file).string()) == 0) {
        ++named;
        EXPECT_NE(l.find(c.field), std::string::npos) << l;
      }
    EXPECT_EQ(named, 1u);
  }
}

TEST_F(ViewerProgram, TheBuiltProgramStartsAndKeepsRunning) {
  testkit::WorkingFolder wd("viewer");
  const fs::path out = wd.dir() / "out.txt";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child sends both output streams to one file and leaves through _exit if something fails,
  // so it never returns into the test framework. An ignored signal stays ignored across exec, so
  // SIGXFSZ is set back to its default first; the mask read later then shows what the program
  // itself did.
  if (pid == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::freopen(out.c_str(), "w", stdout)) ::_exit(127);
    ::dup2(::fileno(stdout), 2);
    ::signal(SIGXFSZ, SIG_DFL);
    ::execl(PELMORA_VIEWER_EXE, "viewer", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  int status = 0;
  // With WNOHANG the call returns 0 while the child is still running and its pid if it has already
  // ended.
  const pid_t done = ::waitpid(pid, &status, WNOHANG);
  // The program ignores SIGXFSZ, so that a save beyond the file-size limit fails with the
  // writer's error instead of ending it.
  unsigned long long ignored = 0;
  {
    // Must be read while the child lives. SigIgn is a hexadecimal mask in which signal n is bit n
    // - 1: where SIGXFSZ is 25, a mask of 1000000 shifted right by 24 leaves 1. If the line cannot
    // be read, the mask stays 0 and the check fails.
    std::ifstream st("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(st, l);)
      if (l.rfind("SigIgn:", 0) == 0) ignored = std::stoull(l.substr(7), nullptr, 16);
  }
  EXPECT_TRUE(ignored >> (SIGXFSZ - 1) & 1) << std::hex << ignored;
  // A child that had already ended was reaped by the first waitpid, so its pid must not be
  // signalled again.
  if (done == 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
  }
  // Read after the child has ended, so that the text is complete; it also serves as the message
  // when a check fails.
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(done, 0) << text;
  EXPECT_NE(text.find("         Application : Travone"), std::string::npos) << text;
  EXPECT_NE(text.find("      Exe time stamp : "), std::string::npos);
  EXPECT_TRUE(fs::exists(wd.dir() / "initglobals.stt"));
}

}  // namespace
