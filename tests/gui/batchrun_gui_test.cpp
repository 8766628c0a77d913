// batchrun as a person uses it, through its real window: a job of the sample workspace added
// through the file dialog, the batch job executed with its progress window, the main
// indicators presented, and the window closed, all by mouse and key events on the Qt widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>

#include "batch/jobfile.h"
#include "graphics/object.h"
#include "graphics/qt/gui_main.h"
#include "graphics_qt/qt_fixture.h"
#include "gui/gui_driver.h"
#include "kit/scratch.h"
#include "mainwindow/workspace/workspace.h"
#include "programs/batchrun/program.h"
#include "vokutils/files.h"

namespace {

namespace fs = std::filesystem;
using gfx::Handle;
using guikit::shown;
using rt::Value;

const char* const kSample = PELMORA_TEST_DATA "/../../samples/studyarea.wrk";

Handle batchWindow() {
  return guikit::byTag("BATCHRUN");
}

gfx::Handle button(const char* text) {
  return guikit::controlByString(batchWindow(), text);
}

class BatchrunGui : public ::testing::Test {
 protected:
  void SetUp() override { qtkit::app(); }
  testkit::WorkingFolder work_{"batchrun_gui"};
  const fs::path dir_ = work_.dir();
};

TEST_F(BatchrunGui, AddExecutePresentAndClose) {
  // A job of all three stages over the sample workspace.
  const std::string job = (dir_ / "study.bjb").string();
  pelmora::writeJob(job, pelmora::validate(pelmora::load_cmp(kSample, "ud")),
                    pelmora::makeBatchcommand(1, 1, 1, 739000));
  const auto stagesDone = [job] {
    const pelmora::Job j = pelmora::readJob(job);
    for (const char* s : {"gentrips", "matchtrips", "esttime"})
      if (pelmora::stageCode(j.batchcommand, s) != pelmora::DONE) return false;
    return true;
  };

  guikit::Driver d;
  auto progressSeen = std::make_shared<int>(0);
  d.step(
      "batch window", [] { return shown(batchWindow()) && guikit::widgetOf(button("Add jobs")); },
      [] { guikit::clickControl(button("Add jobs")); });
  d.inside("job dialog", guikit::fileDialogShown, [job] { guikit::typeFileName(job); });
  d.step("Execute batchjob", [] { guikit::clickControl(button("Execute batchjob")); });
  d.inside(
      "progress window",
      [progressSeen, stagesDone] {
        if (shown(guikit::byTag("Waitbar"))) ++*progressSeen;
        return *progressSeen > 0 || stagesDone();
      },
      [] {}, 60000);
  d.step("stages done", stagesDone, [] {});
  d.step("Present main indicators",
         [] { guikit::clickControl(button("Present main indicators")); });
  d.maybe(
      "message of the indicators", [] { return guikit::messageWindow() != 0; },
      [] { guikit::clickOk(guikit::messageWindow()); });
  d.step("close", [] {
    for (Handle f : gfx::allChildren(0))
      if (f != batchWindow()) gfx::requestClose(f);
    QWidget* w = gfx::qt::figureWindow(batchWindow());
    ASSERT_NE(w, nullptr);
    w->close();  // the window's close button
  });
  d.start();
  const int rc =
      gfx::qt::gui_main({"batchrun"}, pelmora::batchrun_top, 1, pelmora::batchrunProgramTable());
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(d.finished());
  for (const auto& f : d.failures) ADD_FAILURE() << f;
  EXPECT_GT(*progressSeen, 0);
  EXPECT_TRUE(stagesDone());
  EXPECT_TRUE(gfx::allChildren(0).empty());
}

}  // namespace
