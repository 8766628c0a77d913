/*
 * Moves workspaces between files and the main window, and holds the menu callbacks for opening,
 * saving, locking and running jobs. Opening reads and checks the file completely before the
 * current workspace is touched, then puts a new record into the window's UserData and redraws from
 * there. Saving writes only the workspace record, not its undo store, and updates the window once
 * the file is written. The autosave file is shared with emptyu, which makes the order of steps in
 * load_data matter.
 */
#include "mainwindow/workspace/workspacefiles.h"

#include <filesystem>
#include <string>

#include "graphics/dialogs.h"
#include "graphics/object.h"
#include "graphics/waiting.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/workspace/close_question.h"
#include "mainwindow/workspace/workspace.h"
#include "network/workspace_store.h"
#include "probesim/workspace_record.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/registry.h"
#include "runtime/substruct.h"
#include "vokutils/filedialogs.h"
#include "vokutils/files.h"
#include "vokutils/options.h"
#include "vokutils/suspend.h"
#include "vokutils/undo.h"
#include "vokutils/windows.h"

namespace pelmora {

namespace {

using rt::Value;
namespace fs = std::filesystem;

Value constants() {
  return rt::Globals::get("ApplicConstantes");
}

std::string autosavePath(const Value& C) {
  return fs::current_path().string() + std::string(1, fs::path::preferred_separator) +
         C.field("autosave").toString();
}

double dirNumber(const Value& C, const char* key) {
  return C.field("DEFAULTDIR").field(key).scalarValue();
}

void setTitle(gfx::Handle hwin, const std::string& name) {
  gfx::set(hwin, "Name", Value("Pelmora - " + name));
}

// Waits until the window `h` is gone.
void waitForWindow(const Value& h) {
  // A job function may return nothing, or a window that is already closed; in both cases there is
  // no wait.
  if (!h.isEmpty() && h.isNumeric() && gfx::ishandle(h.scalarValue()))
    gfx::waitfor(h.scalarValue());
}

}  // namespace

std::string besideworkspace(gfx::Handle hwin, const std::string& name) {
  std::error_code ec;
  const fs::path given(name);
  // A name that carries a folder, or that exists as seen from the working directory, is used as
  // given; only a bare, unfound name is looked up beside the workspace.
  if (name.empty() || given.has_parent_path() || fs::exists(given, ec)) return name;
  if (hwin == 0 || !gfx::ishandle(hwin)) return name;
  const Value u = gfx::get(hwin, "UserData");
  if (!u.isStruct() || !u.isField("currentfilename") || !u.field("currentfilename").isChar())
    return name;
  const fs::path beside = fs::path(u.field("currentfilename").toString()).parent_path() / given;
  // With the workspace "a/x.wrk", "net.dxf" becomes "a/net.dxf" if that is a regular file.
  // Otherwise the name comes back unchanged, and the caller meets the missing file.
  return beside.has_parent_path() && fs::is_regular_file(beside, ec) ? beside.string() : name;
}

std::string workspaceNameOf(const std::string& file) {
  // Cuts a dot and three letters: "rot_000.fix" becomes "rot_000" and then "rot_000.wrk". Names of
  // four characters or fewer are kept whole.
  return extensie(file.size() > 4 ? file.substr(0, file.size() - 4) : file, "wrk");
}

void load_data(int mode) {
  const Value C = constants();
  // Asked before the file choice, so a cancelled choice afterwards still leaves the old workspace
  // in the window.
  if (check_exit() == -1) return;

  std::string fname, pname;
  switch (mode) {
    case 1: {
      const FileChoice f = getfile("wrk", "Select workspace", false, "", dirNumber(C, "WORKSPACE"));
      if (!f.chosen) return;
      fname = f.fname;
      pname = f.pname;
      break;
    }
    case 3: {
      const FileChoice f = getfile("bjb", "Select job result", false, "", dirNumber(C, "JOBFILE"));
      if (!f.chosen) return;
      fname = f.fname;
      pname = f.pname;
      break;
    }
    case 4:
      fname = "nl+assign.fix";
      break;
    case 5:
      fname = "rot_000.fix";
      break;
    case 6:
      fname = "breda_000.fix";
      break;
    default:
      throw rt::Error(rt::sprintf("Optie %d nog niet aanwezig", {Value(mode)}));
  }
  if (fname.size() <= 1) return;
  // The path as the title shows it: "a/run/../samples/x.wrk" reads "a/samples/x.wrk".
  const std::string file = fs::path(pname + fname).lexically_normal().string();

  Value data;
  {
    // The windows stay suspended only for this block. An error from the load or the check leaves
    // the function here, with the old workspace and its autosave file intact.
    SuspendedWindows suspended;
    const Value ud = load_cmp(file, "ud");
    checkworkspace(ud, mode == 3 ? "Job file" : "Workspace file", file);
    data = validate(ud);
  }

  std::error_code ec;
  const std::string autosave = autosavePath(C);
  // Must precede emptyu, which takes an existing autosave file for the remains of a broken session
  // and would warn and recover it.
  if (fs::is_regular_file(autosave, ec)) fs::remove(autosave, ec);

  Value u = emptyu(C);
  // Files other than workspaces get a ".wrk" name, so that a later save does not propose writing
  // over the job result or fixed file.
  u.setField("currentfilename", Value(mode == 1 ? file : workspaceNameOf(file)));
  // The empty record from emptyu supplies the fields the file lacks. A new store is then built,
  // because the one from emptyu wraps that empty record.
  const Value completed = copystructure(data, u.field("ud").field("data"));
  Value store = vokundoobj(
      completed, {Value("backupfile"), Value(autosave), Value("backupinterval"),
                  C.field("backupint"), Value("displayfunction"), rt::functionRef("probeshow")});
  // The same reset follows a successful save in save_data, so a workspace just opened starts from
  // the state of one just saved.
  store = vokcheck(store, "reset");
  u.setField("ud", store);

  const gfx::Handle hwin = mainwindow_handle();
  // Stored before the display call, which reads the name and the data back from the window.
  gfx::set(hwin, "UserData", u);
  showLoadedWorkspace(hwin);
}

void showLoadedWorkspace(gfx::Handle hwin) {
  const Value u = gfx::get(hwin, "UserData");
  setTitle(hwin, u.field("currentfilename").toString());
  probeshow(u.field("ud").field("data"), Value("all"));
  // The view fitted to the workspace, with a fresh zoom history.
  const auto axes = gfx::findByTag("KAART", hwin, true);
  // Without axes tagged "KAART" the workspace is still drawn and only the view fitting is skipped.
  if (!axes.empty()) {
    rt::Registry::feval("zoomtool", {Value(3.1), Value("axes"), Value(axes.front())}, 0);
    rt::Registry::feval("zoomtool", {Value(4), Value("axes"), Value(axes.front())}, 0);
  }
}

// Returns 1 only once the file is written, and 0 when the choice is cancelled, the name is too
// short or there is no data. check_exit relies on this to keep unsaved work open.
int save_data() {
  const Value C = constants();
  const gfx::Handle hwin = mainwindow_handle();
  gfx::figure(hwin);
  Value u = gfx::get(hwin, "UserData");
  // A workspace taken over from the autosave file is proposed under a workspace name.
  const std::string proposed =
      fs::path(u.field("currentfilename").toString()).replace_extension(".wrk").string();
  const FileChoice f = putfile("wrk", "Save workspace", false, proposed, dirNumber(C, "WORKSPACE"));
  if (!f.chosen || f.fname.size() <= 3) return 0;
  const std::string file = fs::path(f.pname + f.fname).lexically_normal().string();

  Value store = u.field("ud");
  const Value data = store.field("data");
  if (data.isEmpty()) {
    gfx::waitfor(gfx::warndlg({Value("ERROR: no data to save!"), Value("Save workspace")}));
    return 0;
  }
  {
    SuspendedWindows suspended;
    // The variable must be called "ud", the name load_data asks for.
    rt::saveMat(file, {{"ud", data}});
  }
  // Reset, file name and title follow the write, so an error while saving leaves the window's
  // record as it was.
  store = vokcheck(store, "reset");
  u.setField("ud", store);
  u.setField("currentfilename", Value(file));
  gfx::set(hwin, {Value("Name"), Value("Pelmora - " + file), Value("UserData"), u});
  rt::Console::line(rt::sprintf("Data saved in file %s", {Value(file)}));
  return 1;
}

void WGB_open(const Value&, const Value&, int mode) {
  load_data(mode);
}

void WGB_save(const Value&, const Value&) {
  save_data();
}

void WGB_savejob(const Value&, const Value&) {
  const gfx::Handle hwin = mainwindow_handle();
  const Value u = gfx::get(hwin, "UserData");
  // Lives until the function returns, so the busy pointer also covers the wait for the job window.
  BusyPointer busy;
  const rt::ValueList r = rt::Registry::feval(
      "preparejob", {u.field("ud").field("data"), u.field("currentfilename")}, 1);
  waitForWindow(r.empty() ? Value() : r.front());
}

void WGBlock(const Value&, const Value&, double value) {
  const gfx::Handle hwin = mainwindow_handle();
  // Changes only the `locked` field of the workspace record, which starts at 0 in an empty
  // workspace.
  store_workspace(hwin, {rt::Subscript::field("locked")}, Value(value), "lock/unlock workspace");
}

void SIM_batch(const Value&, const Value&) {
  BusyPointer busy;
  const rt::ValueList r = rt::Registry::feval("batchrun", {}, 1);
  waitForWindow(r.empty() ? Value() : r.front());
}

}  // namespace pelmora
