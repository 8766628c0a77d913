#include "mainwindow/actions/simulation.h"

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

rt::Chain simresultPath(const char* sub = nullptr) {
  rt::Chain c{rt::Subscript::field("network"), rt::Subscript::field("simresult")};
  if (sub) c.push_back(rt::Subscript::field(sub));
  return c;
}

// Runs a stage with every open window suspended (so the workspace cannot change under it; the
// stage's own progress window and dialogs, created afterwards, stay live) and the watch pointer
// shown, and stores a non-empty result. An error prints its text and the abort line.
void runStage(const std::function<Value(const Value& ws)>& stage, const rt::Chain& path,
              const char* label, const char* abortLine) {
  WorkspaceEdit edit(mainwindow_handle());
  try {
    SuspendedWindows suspended;
    BusyPointer busy;
    const Value result = stage(edit.workspace());
    suspended.restore();
    if (!result.isEmpty()) {
      edit.step(path, result, label, true);
      edit.commit();
    }
  } catch (...) {
    // Whatever the stage raised (out of memory included), the workspace stays as it was.
    rt::Console::line(rt::errorMessage(std::current_exception()));
    rt::Console::line(abortLine);
  }
}

bool noSimresult(const Value& ws) {
  const Value& nw = ws.field("network");
  return !nw.isStruct() || !nw.isField("simresult") || nw.field("simresult").isEmpty();
}

}  // namespace

void SIM_maketrips(const Value&, const Value&) {
  runStage([](const Value& ws) { return maketrips(ws.field("network"), ws.field("siminput")); },
           simresultPath(), "Simulate trips", "Trip simulation aborted");
}

void SIM_match(const Value&, const Value&) {
  const gfx::Handle hwin = mainwindow_handle();
  if (noSimresult(workspaceOf(gfx::get(hwin, "UserData")))) {
    gfx::waitfor(gfx::warndlg({Value("First generate trajectories"), Value("Map matching")}));
    return;
  }
  runStage(
      [](const Value& ws) {
        return matchtrips(ws.field("network"), ws.field("siminput"), ws.field("antennadata"));
      },
      simresultPath("teletrips"), "Map matching", "Map matching aborted");
}

void SIM_est(const Value&, const Value&) {
  runStage([](const Value& ws) { return estimateflow(ws.field("network")); },
           simresultPath("estimate"), "Estimate speed and flow", "Estimation aborted");
}

void SIM_reset(const Value&, const Value&) {
  WorkspaceEdit edit(mainwindow_handle());
  if (noSimresult(edit.workspace())) return;
  edit.step(simresultPath(), Value(), "Reset simulated data", true);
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
