// The job actions behind the batch window's buttons: they wire the batch engine to the window's
// job list, its display and the stages in use.
#include <string>

#include "batch/batchwindow.h"
#include "batch/engine.h"
#include "graphics/dialogs.h"
#include "graphics/progress.h"
#include "graphics/waiting.h"
#include "runtime/console.h"
#include "vokutils/windows.h"

namespace pelmora {

using rt::Value;

namespace {

constexpr const char* kBusyKey = "batchactionrunning";

// One job action at a time per window. The actions let events in at their progress updates,
// where a second click would otherwise start a second action writing the same job files.
class ActionGuard {
 public:
  explicit ActionGuard(gfx::Handle HWIN) : HWIN_(HWIN) {
    if (gfx::ishandle(HWIN_) && gfx::getappdata(HWIN_, kBusyKey).isTrue()) {
      gfx::beep();
      rt::Console::line("Another batch action is still running");
      return;
    }
    acquired_ = true;
    if (gfx::ishandle(HWIN_)) gfx::setappdata(HWIN_, kBusyKey, Value(true));
  }
  ~ActionGuard() {
    if (acquired_ && gfx::ishandle(HWIN_)) gfx::setappdata(HWIN_, kBusyKey, Value(false));
  }
  ActionGuard(const ActionGuard&) = delete;
  ActionGuard& operator=(const ActionGuard&) = delete;
  bool acquired() const { return acquired_; }

 private:
  gfx::Handle HWIN_;
  bool acquired_ = false;
};

bool windowOpen(gfx::Handle HWIN) {
  return gfx::ishandle(HWIN) && !gfx::get(HWIN, "BeingDeleted").toString().starts_with("on");
}

BatchEngine engineFor(gfx::Handle HWIN) {
  BatchEngine e;
  e.stages = batchStages();
  e.stillOpen = [HWIN] { return windowOpen(HWIN); };
  // The display shows the list the window holds now, which may have been edited meanwhile.
  e.show = [HWIN] {
    if (windowOpen(HWIN)) viewbatch(batch_window::joblist(HWIN));
  };
  return e;
}

}  // namespace

void execbatch(const Value&, const Value&, gfx::Handle HWIN) {
  ActionGuard guard(HWIN);
  if (!guard.acquired()) return;
  // The run works on the list as it is now; jobs added or deleted meanwhile wait.
  const std::vector<std::string> jobs = jobfileNames(batch_window::joblist(HWIN));
  BusyPointer busy;
  execbatch_run(jobs, engineFor(HWIN));
}

void resetjob(const Value&, const Value&, gfx::Handle HWIN) {
  ActionGuard guard(HWIN);
  if (!guard.acquired()) return;
  const std::string answer = gfx::questdlg(
      {Value("Selecting this option resets earlier computed results and can not be undone. "
             "Proceed?"),
       Value("Reset computation"), Value("Yes"), Value("No"), Value("No")});
  if (answer != "Yes") return;
  const std::vector<std::string> jobs = batch_window::selectedJobs(HWIN);
  if (jobs.empty()) return;
  {
    BusyPointer busy;
    resetjob_run(jobs, engineFor(HWIN));
  }
  if (windowOpen(HWIN)) viewbatch(batch_window::joblist(HWIN));
}

void compdens(const Value&, const Value&, gfx::Handle HWIN) {
  ActionGuard guard(HWIN);
  if (!guard.acquired()) return;
  const std::vector<std::string> jobs = batch_window::selectedJobs(HWIN);
  if (jobs.empty()) return;
  const auto bar = gfx::openProgress("Compute network density");
  if (gfx::ishandle(bar->window())) shiftup(bar->window());
  BusyPointer busy;
  compdens_run(jobs, engineFor(HWIN), [&](double f) { bar->update(f); });
}

void indicator(const Value&, const Value&, gfx::Handle HWIN, double detailed) {
  ActionGuard guard(HWIN);
  if (!guard.acquired()) return;
  const std::vector<std::string> jobs = batch_window::selectedJobs(HWIN);
  if (jobs.empty()) return;
  batchStages().performance(jobs, 1, detailed);
}

}  // namespace pelmora
