#include "mainwindow/actions/simulation.h"

#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "graphics/dialogs.h"
#include "graphics/object.h"
#include "graphics/waiting.h"
#include "mainwindow/display/refresh.h"
#include "network/workspace_store.h"
#include "probesim/estimation.h"
#include "probesim/matching.h"
#include "probesim/stages.h"
#include "probesim/tripsim.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/substruct.h"
#include "vokutils/suspend.h"
#include "vokutils/windows.h"

namespace pelmora {

namespace {
using rt::Value;

const Value& workspaceOf(const Value& u) {
  return u.field("ud").field("data");
}

// The menu's texts of each pipeline stage, in the stages' order: the undo label of its result
// and the line printed when it fails.
struct StageTexts {
  const char* label;
  const char* abortLine;
};
constexpr std::array<StageTexts, 3> kStageTexts = {
    {{"Simulate trips", "Trip simulation aborted"},
     {"Map matching", "Map matching aborted"},
     {"Estimate speed and flow", "Estimation aborted"}}};

// Runs a stage with every open window suspended (so the workspace cannot change under it; the
// stage's own progress window and dialogs, created afterwards, stay live) and the watch pointer
// shown, and stores a non-empty result at the stage's result path. An error prints its text and
// the stage's abort line.
void runStage(PipelineStage which, const std::function<Value(const Value& ws)>& stage) {
  const StageTexts& texts = kStageTexts[static_cast<std::size_t>(which)];
  WorkspaceEdit edit(mainwindow_handle());
  try {
    SuspendedWindows suspended;
    BusyPointer busy;
    const Value result = stage(edit.workspace());
    suspended.restore();
    if (!result.isEmpty()) {
      edit.step(pipelineStage(which).result, result, texts.label, true);
      edit.commit();
    }
  } catch (...) {
    // Whatever the stage raised (out of memory included), the workspace stays as it was.
    rt::Console::line(rt::errorMessage(std::current_exception()));
    rt::Console::line(texts.abortLine);
  }
}

bool noSimresult(const Value& ws) {
  const Value& nw = ws.field("network");
  return !nw.isStruct() || !nw.isField("simresult") || nw.field("simresult").isEmpty();
}

}  // namespace

void SIM_maketrips(const Value&, const Value&) {
  runStage(PipelineStage::Trips,
           [](const Value& ws) { return maketrips(ws.field("network"), ws.field("siminput")); });
}

void SIM_match(const Value&, const Value&) {
  const gfx::Handle hwin = mainwindow_handle();
  if (noSimresult(workspaceOf(gfx::get(hwin, "UserData")))) {
    gfx::waitfor(gfx::warndlg({Value("First generate trajectories"), Value("Map matching")}));
    return;
  }
  runStage(PipelineStage::Matching, [](const Value& ws) {
    return matchtrips(ws.field("network"), ws.field("siminput"), ws.field("antennadata"));
  });
}

void SIM_est(const Value&, const Value&) {
  runStage(PipelineStage::Estimation,
           [](const Value& ws) { return estimateflow(ws.field("network")); });
}

void SIM_reset(const Value&, const Value&) {
  WorkspaceEdit edit(mainwindow_handle());
  if (noSimresult(edit.workspace())) return;
  edit.step(pipelineStage(PipelineStage::Trips).result, Value(), "Reset simulated data", true);
  edit.commit();
}

void SIM_findlink(const Value&, const Value&) {
  updateview(Value(), Value(), {"linkslist"});
}

void SIM_display(const Value&, const Value&) {
  const Value u = gfx::get(mainwindow_handle(), "UserData");
  const Value& s = workspaceOf(u).field("siminput");
  const std::string ruler(27, '=');
  rt::Console::line(" ");
  rt::Console::line("SIMULATION INPUT PARAMETERS");
  rt::Console::line(ruler);
  for (const std::string& name : s.fieldNames()) {
    const Value& v = s.field(name);
    const std::string text = v.isChar() ? v.toString() : rt::num2str(v).toString();
    rt::Console::line(name + ";" + text);
  }
  rt::Console::line(ruler);
  rt::Console::line(" ");
}

}  // namespace pelmora
