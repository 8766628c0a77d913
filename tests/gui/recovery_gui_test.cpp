// The viewer's start over the autosave file of a session that was not properly saved: after
// "Previous session was not properly saved" and a click on OK, the recovered workspace is shown
// as "Open workspace" shows the same workspace (the map fitted to the network, the origin
// selected and the destinations with their trip counts).
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>

#include "graphics/object.h"
#include "graphics/qt/gui_main.h"
#include "graphics_qt/qt_fixture.h"
#include "gui/gui_driver.h"
#include "kit/scratch.h"
#include "mainwindow/workspace/workspace.h"
#include "programs/viewer/program.h"
#include "runtime/matfile.h"
#include "vokutils/files.h"

namespace {

namespace fs = std::filesystem;
using gfx::Handle;
using guikit::shown;
using rt::Value;

Handle mainWindow() {
  return guikit::byTag("PROBEWINTAG");
}

// What the main window shows of a workspace.
struct Shown {
  std::vector<double> xlim, ylim, origin;
  std::vector<std::string> destinations;
};

Shown whatIsShown() {
  Shown s;
  const Handle main = mainWindow();
  const auto map = gfx::findByTag("KAART", main, true);
  const auto orig = gfx::findByTag("origlist", main, true);
  const auto dest = gfx::findByTag("destislist", main, true);
  if (map.empty() || orig.empty() || dest.empty()) return s;
  s.xlim = gfx::get(map.front(), "XLim").toDoubles();
  s.ylim = gfx::get(map.front(), "YLim").toDoubles();
  s.origin = gfx::get(orig.front(), "Value").toDoubles();
  s.destinations = gfx::get(dest.front(), "String").charRows();
  return s;
}

class RecoveryGui : public ::testing::Test {
 protected:
  void SetUp() override {
    qtkit::app();
    guikit::copySample(dir_);
  }

  // Starts the viewer, lets `show` bring the workspace on screen, records what the window
  // shows and closes it without saving.
  Shown run(const std::function<void(guikit::Driver&)>& show) {
    guikit::Driver d;
    Shown seen;
    show(d);
    d.step("record", [&seen] { seen = whatIsShown(); });
    d.menu(mainWindow, {"Files", "Close"});
    d.maybe(
        "close question", [] { return guikit::messageBox("Save changes") != nullptr; },
        [] { guikit::answer(guikit::messageBox("Save changes"), "No"); });
    d.start();
    EXPECT_EQ(gfx::qt::gui_main({"viewer"}, pelmora::viewer_top, 0, pelmora::viewerProgramTable()),
              0);
    EXPECT_TRUE(d.finished());
    for (const auto& f : d.failures) ADD_FAILURE() << f;
    return seen;
  }

  testkit::WorkingFolder work_{"recovery_gui"};
  const fs::path dir_ = work_.dir();
};

TEST_F(RecoveryGui, TheRecoveredWorkspaceIsShownAsAnOpenedOne) {
  const std::string wrk = (dir_ / "studyarea.wrk").string();
  const Shown opened = run([wrk](guikit::Driver& d) {
    d.step(
        "main window", [] { return shown(mainWindow()); }, [] {});
    d.menu(mainWindow, {"Files", "Open workspace"});
    d.inside("open dialog", guikit::fileDialogShown, [wrk] { guikit::typeFileName(wrk); });
  });
  ASSERT_EQ(opened.xlim.size(), 2u);
  ASSERT_FALSE(opened.destinations.empty());

  // The autosave file of a session that ended without saving this workspace.
  rt::saveMat((dir_ / "viewautosave.tmp").string(),
              {{"data", pelmora::validate(pelmora::load_cmp(wrk, "ud"))}});
  const Shown recovered = run([](guikit::Driver& d) {
    d.inside(
        "Previous session was not properly saved",
        [] {
          const Handle box = guikit::messageWindow();
          return box != 0;
        },
        [] { guikit::clickOk(guikit::messageWindow()); });
    d.step(
        "main window", [] { return shown(mainWindow()); }, [] {});
  });
  EXPECT_EQ(recovered.xlim, opened.xlim);
  EXPECT_EQ(recovered.ylim, opened.ylim);
  EXPECT_EQ(recovered.origin, opened.origin);
  EXPECT_EQ(recovered.destinations, opened.destinations);
}

}  // namespace
