// The viewer as a person uses it, through its real windows: the program started as its entry
// starts it, the sample workspace opened through the menu and the file dialog, the three stages
// of the Simulation menu with their progress window, every graph, a print to PNG, the Zoom menu
// and a drag zoom, the lock, both saves and the close with its question, all by mouse and key
// events on the Qt widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <memory>

#include "graphics/geometry.h"
#include "graphics/object.h"
#include "graphics/qt/gui_main.h"
#include "graphics/qt/realisation.h"
#include "graphics_qt/qt_fixture.h"
#include "gui/gui_driver.h"
#include "kit/scratch.h"
#include "programs/viewer/program.h"

namespace {

namespace fs = std::filesystem;
using gfx::Handle;
using guikit::menuBarOf;
using guikit::shown;
using rt::Value;

Handle mainWindow() {
  return guikit::byTag("PROBEWINTAG");
}

Value workspace() {
  const Handle h = mainWindow();
  return h ? gfx::get(h, "UserData").field("ud").field("data") : Value();
}

std::string currentFile() {
  const Handle h = mainWindow();
  return h ? gfx::get(h, "UserData").field("currentfilename").toString() : std::string();
}

// The simulation result's part (the whole result when part is empty) is there.
bool simulated(const char* part = nullptr) {
  const Value ws = workspace();
  if (!ws.isStruct() || !ws.field("network").isStruct()) return false;
  const Value& nw = ws.field("network");
  if (!nw.isField("simresult") || nw.field("simresult").isEmpty()) return false;
  if (!part) return true;
  const Value& r = nw.field("simresult");
  return r.isStruct() && r.isField(part) && !r.field(part).isEmpty();
}

Handle progressWindow() {
  return guikit::byTag("Waitbar");
}

// Every figure but the main window.
std::vector<Handle> otherWindows() {
  std::vector<Handle> out;
  for (Handle f : gfx::allChildren(0))
    if (f != mainWindow()) out.push_back(f);
  return out;
}

Handle mapAxes() {
  const auto hs = gfx::findByTag("KAART", mainWindow(), true);
  return hs.empty() ? 0 : hs.front();
}

// A point of the map axes in canvas pixels, at fractions (fx, fy) of its box from the lower left.
QPoint onMap(double fx, double fy) {
  QWidget* canvas = gfx::qt::figureCanvas(mainWindow());
  const gfx::Rect r = gfx::pixelPosition(mapAxes());
  return QPoint(int(r.x + fx * r.w), int(canvas->height() - (r.y + fy * r.h)));
}

// The menu item path's stage: clicked through the menus, its progress window seen while it
// runs, its result there when the click's callback has returned.
void stageByMouse(guikit::Driver& d, const QString& item, const char* part,
                  std::shared_ptr<int> progressSeen) {
  d.menu(mainWindow, {"Simulation", item});
  d.inside(
      "progress window of " + item.toStdString(),
      [progressSeen, part] {
        if (shown(progressWindow())) ++*progressSeen;
        return *progressSeen > 0 || simulated(part);
      },
      [] {}, 30000);
  d.step(
      "result of " + item.toStdString(), [part] { return simulated(part); }, [] {});
}

class ViewerGui : public ::testing::Test {
 protected:
  void SetUp() override {
    qtkit::app();
    guikit::copySample(dir_);
  }
  testkit::WorkingFolder work_{"viewer_gui"};
  const fs::path dir_ = work_.dir();
};

TEST_F(ViewerGui, ThePathsOfAPersonThroughMenusDialogsAndTheMap) {
  guikit::Driver d;
  const std::string wrk = (dir_ / "studyarea.wrk").string();
  const std::string saved = (dir_ / "saved.wrk").string();
  const std::string job = (dir_ / "studyjob.bjb").string();
  const std::string png = (dir_ / "graph").string();

  // Files > Open workspace, the path typed into the file dialog.
  d.step(
      "main window", [] { return shown(mainWindow()) && menuBarOf(mainWindow()); }, [] {});
  d.menu(mainWindow, {"Files", "Open workspace"});
  d.inside("open dialog", guikit::fileDialogShown, [wrk] { guikit::typeFileName(wrk); });
  d.step(
      "workspace opened", [] { return currentFile().find("studyarea") != std::string::npos; },
      [] {});

  // The three stages: two by mouse, the last by keyboard (F10, arrows, Return).
  auto seen = std::make_shared<int>(0);
  stageByMouse(d, "Simulate probe data", nullptr, seen);
  auto seenMatch = std::make_shared<int>(0);
  stageByMouse(d, "Map-match probe data", "teletrips", seenMatch);
  auto seenEstimate = std::make_shared<int>(0);
  d.step("F10 opens the menu bar", [] {
    // The keys go to the window a person works in.
    QWidget* w = gfx::qt::figureWindow(mainWindow());
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QWidget* c = gfx::qt::figureCanvas(mainWindow());
    c->setFocus();
    QTest::keyClick(c, Qt::Key_F10);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "F10 opened no menu";
  });
  d.step("arrows to Simulation > Estimate speed and flow, Return", [] {
    auto* files = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(guikit::plainLabel(files->title()), "Files");
    QTest::keyClick(files, Qt::Key_Right);
    auto* sim = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(sim, nullptr);
    ASSERT_EQ(guikit::plainLabel(sim->title()), "Simulation");
    // Down until the item is highlighted, as a person reads the menu.
    for (int k = 0; k < 8; ++k) {
      if (sim->activeAction() &&
          guikit::plainLabel(sim->activeAction()->text()) == "Estimate speed and flow")
        break;
      QTest::keyClick(sim, Qt::Key_Down);
    }
    ASSERT_NE(sim->activeAction(), nullptr);
    ASSERT_EQ(guikit::plainLabel(sim->activeAction()->text()), "Estimate speed and flow");
    QTest::keyClick(sim, Qt::Key_Return);
  });
  d.inside(
      "progress window of the estimation",
      [seenEstimate] {
        if (shown(progressWindow())) ++*seenEstimate;
        return *seenEstimate > 0;
      },
      [] {}, 30000);
  d.step(
      "estimate", [] { return simulated("estimate"); }, [] {});

  // Every item of the Graphs menu; the first graph also printed to PNG through the print
  // dialog. Each graph window is closed again.
  const char* classes[] = {"All links", "Motorway links", "Main links", "Secundary links",
                           "Other links"};
  std::vector<std::vector<QString>> graphs;
  for (const char* c : classes)
    graphs.push_back({"Graphs", "Compare simulated and estimated link travel time", c});
  for (const char* item :
       {"Compare simulated and estimated route travel time",
        "Compare simulated and estimated link flow", "Show accepted and rejected links on network",
        "Show links by road type", "Histogram: number of calls", "Histogram: call duration",
        "Histogram: message generate-location range", "Histogram: message reported range",
        "Histogram: message sector coverage"})
    graphs.push_back({"Graphs", item});
  for (const char* h : {"Histogram: link flows", "Histogram: network density"})
    for (const char* c : classes) graphs.push_back({"Graphs", h, c});
  graphs.push_back({"Graphs", "List trips that are matched to selected link"});
  graphs.push_back({"Graphs", "Export simulation input parameters"});
  bool printed = false;
  for (const auto& path : graphs) {
    d.menu(mainWindow, path);
    // A graph that cannot be drawn from these data says so.
    d.maybe(
        "message of " + path.back().toStdString(), [] { return guikit::messageWindow() != 0; },
        [] { guikit::clickOk(guikit::messageWindow()); });
    if (!printed) {
      printed = true;
      auto graph = std::make_shared<Handle>(0);
      d.step(
          "graph window", [] { return !otherWindows().empty(); },
          [graph] { *graph = otherWindows().front(); });
      d.menu([graph] { return *graph; }, {"Print"});
      d.step(
          "print dialog", [] { return shown(guikit::byTag("PrintOpt")); },
          [] {
            const Handle dlg = guikit::byTag("PrintOpt");
            const Handle list = gfx::getappdata(dlg, "handles").field("gf").scalarValue();
            guikit::clickListRow(list, "png");
          });
      d.step("Print to file", [] {
        guikit::clickControl(guikit::controlByString(guikit::byTag("PrintOpt"), "Print to file"));
      });
      d.inside("print file dialog", guikit::fileDialogShown, [png] { guikit::typeFileName(png); });
      d.step(
          "the PNG", [png] { return fs::exists(png + ".png"); },
          [png] {
            EXPECT_FALSE(QImage(QString::fromStdString(png + ".png")).isNull());
            guikit::clickControl(guikit::controlByString(guikit::byTag("PrintOpt"), "Cancel"));
          });
    }
    d.step("close the graphs", [] {
      for (Handle f : otherWindows())
        if (gfx::ishandle(f)) gfx::requestClose(f);
    });
    d.step(
        "graphs closed", [] { return otherWindows().empty(); }, [] {});
  }

  // The Zoom menu, then a drag zoom on the map.
  for (const char* item :
       {"Maximise", "Zoom out (40%)", "Zoom out (200%)", "Back", "Maximise_X", "Maximise_Y", "Keep",
        "Zoom out (20%)", "Zoom out (400%)", "Clear History", "Maximise"})
    d.menu(mainWindow, {"Zoom", item});
  auto limits = std::make_shared<std::vector<double>>();
  d.step("press on the map", [limits] {
    *limits = gfx::get(mapAxes(), "XLim").toDoubles();
    QWidget* c = gfx::qt::figureCanvas(mainWindow());
    QTest::mousePress(c, Qt::LeftButton, {}, onMap(0.3, 0.3));
  });
  d.inside(
      "drag", [] { return true; },
      [] {
        QWidget* c = gfx::qt::figureCanvas(mainWindow());
        for (int k = 1; k <= 10; ++k) QTest::mouseMove(c, onMap(0.3 + 0.03 * k, 0.3 + 0.03 * k));
      });
  d.inside(
      "release", [] { return true; },
      [] {
        QWidget* c = gfx::qt::figureCanvas(mainWindow());
        QTest::mouseRelease(c, Qt::LeftButton, {}, onMap(0.6, 0.6));
      });
  d.step("zoomed in", [limits] {
    const std::vector<double> now = gfx::get(mapAxes(), "XLim").toDoubles();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_LT(now[1] - now[0], (*limits)[1] - (*limits)[0]);
  });

  // Both saves.
  d.menu(mainWindow, {"Files", "Save workspace"});
  d.inside("save dialog", guikit::fileDialogShown, [saved] { guikit::typeFileName(saved); });
  d.step(
      "saved", [saved] { return fs::exists(saved); }, [] {});
  d.menu(mainWindow, {"Files", "Save workspace to jobfile"});
  d.inside(
      "prepare job window", [] { return shown(guikit::byName("Prepare jobfile")); },
      [] {
        guikit::clickControl(
            guikit::controlByString(guikit::byName("Prepare jobfile"), "Prepare job file"));
      });
  d.inside("job file dialog", guikit::fileDialogShown, [job] { guikit::typeFileName(job); });
  d.step(
      "job saved", [job] { return fs::exists(job); }, [] {});

  // The lock changes the workspace, so that closing asks about saving it.
  d.step("lock", [] {
    const auto hs = gfx::findByTag("LOCK", mainWindow(), true);
    ASSERT_FALSE(hs.empty());
    guikit::clickControl(hs.front());
  });
  d.menu(mainWindow, {"Files", "Close"});
  d.inside(
      "close question", [] { return guikit::messageBox("Save changes") != nullptr; },
      [] { guikit::answer(guikit::messageBox("Save changes"), "No"); });

  d.start();
  const int rc =
      gfx::qt::gui_main({"viewer"}, pelmora::viewer_top, 0, pelmora::viewerProgramTable());
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(d.finished());
  for (const auto& f : d.failures) ADD_FAILURE() << f;
  EXPECT_GT(*seen + *seenMatch + *seenEstimate, 0);
  EXPECT_GT(*seenMatch, 0);
  EXPECT_TRUE(gfx::allChildren(0).empty());
}

}  // namespace
