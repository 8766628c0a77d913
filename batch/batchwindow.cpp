/*
 * Builds the batch window and keeps its list of job files. The figure's UserData holds an undo
 * store whose `data` is the job list record; adding and deleting jobs change it through
 * voksubsasgn and write the returned store back, while opening a list replaces the store. The
 * display turns the record into one text row per job file, in the same order. Row numbers
 * therefore serve as indices into the job files, and the selection code depends on that match.
 */
#include "batch/batchwindow.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "batch/constants.h"
#include "batch/jobfile.h"
#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/waiting.h"
#include "mainwindow/shell/banner.h"
#include "runtime/console.h"
#include "runtime/dates.h"
#include "runtime/format.h"
#include "runtime/registry.h"
#include "vokutils/arrange.h"
#include "vokutils/buttonimages.h"
#include "vokutils/filedialogs.h"
#include "vokutils/files.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/lists.h"
#include "vokutils/undo.h"
#include "vokutils/windows.h"

namespace pelmora {

using batch_util::props;
using rt::Value;
using rt::ValueList;

namespace {

// The figure is created with this tag, and batchWindow and batchrun search by it, so the three
// uses must agree.
constexpr const char* kTag = "BATCHRUN";

// Both places that create a store, batchrun and GSM_open, take the display function from here, so
// an opened list is displayed in the same way as a new one.
Value viewbatchRef() {
  return gfx::callback("viewbatch",
                       [](const Value& udnew, const Value& ind) { viewbatch(udnew, ind); });
}

// A tag search can return objects of other types, so the first figure among the hits is taken. The
// result is 0 when there is none, and callers must allow for that.
gfx::Handle batchWindow() {
  const auto hs = gfx::findByTag(kTag, 0, true);
  for (gfx::Handle h : hs)
    if (gfx::typeOf(h) == gfx::Type::Figure) return h;
  return 0;
}

// Gives 0 when the window has gone or holds no list box, so callers test a single value before
// they touch the control.
gfx::Handle listbox(gfx::Handle HWIN) {
  if (HWIN == 0 || !gfx::ishandle(HWIN)) return 0;
  const Value h = gch(Value("batchlist"), HWIN);
  return h.isEmpty() ? 0 : h.numAt0(0);
}

// Drops the directory and the last extension only: "jobs/run.v2.bjb" gives "run.v2".
std::string jobName(const std::string& file) {
  return std::filesystem::path(file).stem().string();
}

// The column widths (20, 9, 9, 9) must equal those of the rows in batchlistRows. The columns line
// up only because both controls use a fixed-width font.
std::string header() {
  return rt::format("%20s %9s %9s %9s %s", "Time", "Message", "Match", "Estimate", "File");
}

}  // namespace

// Every listed file yields exactly one row, also when it is missing, empty or unreadable. Leaving
// a row out would shift the ones below it, and selectedJobs and deletejob would then act on the
// wrong files.
std::vector<std::string> batchlistRows(const Value& joblist) {
  std::vector<std::string> rows;
  for (const std::string& file : jobfileNames(joblist)) {
    const std::string name = jobName(file);
    if (exist_cmp(file) == 0) {
      rows.push_back("FILE NOT FOUND:" + name);
      continue;
    }
    try {
      const Value bc = readBatchcommand(file);
      if (bc.isEmpty()) {
        rows.push_back("FILE NOT FOUND:" + name);
        continue;
      }
      rows.push_back(rt::format("%20s %9s %9s %9s %s", rt::datestr(bc.field("time").numAt0(0)),
                                stageText(stageCode(bc, "gentrips")),
                                stageText(stageCode(bc, "matchtrips")),
                                stageText(stageCode(bc, "esttime")), name));
    } catch (const std::exception& err) {
      // One unreadable file must not hide the others: its row says so, the reason goes to
      // the console. Whatever a reader throws (not only the run-time's error) ends here.
      const auto* e = dynamic_cast<const rt::Error*>(&err);
      rt::Console::line(e ? e->message() : std::string(err.what()));
      rows.push_back("FILE NOT READABLE:" + name);
    }
  }
  return rows;
}

// Finds the window by its tag, since the display function receives only the record and an index.
// The files are read before the list box is looked up, and without a list box the rows are
// dropped.
void viewbatch(const Value& udnew, const Value&) {
  const gfx::Handle HWIN = batchWindow();
  BusyPointer busy;
  const std::vector<std::string> rows = batchlistRows(udnew);
  const gfx::Handle h = listbox(HWIN);
  if (h == 0) return;
  // With no jobs there are no rows to build a matrix from, so an empty text is set instead.
  gfx::set(h, "String", rows.empty() ? Value("") : Value::charMatrix(rows));
  // The old selection can point past the new last row, for example row 5 after one of five jobs
  // was deleted. This call therefore has to follow the change of the rows.
  validval(h);
  gfx::drawnow();
}

namespace batch_window {

// Falls back to an empty job list record when the window has gone or its user data is no store, so
// callers can read the record's fields without testing first.
Value joblist(gfx::Handle HWIN) {
  if (HWIN == 0 || !gfx::ishandle(HWIN)) return emptybatch();
  const Value store = gfx::get(HWIN, "UserData");
  if (!store.isStruct() || !store.isField("data")) return emptybatch();
  return store.field("data");
}

// Selected rows count from 1 and are filtered, sorted and made unique before use. With four listed
// files, a selection of 3, 1, 3, 7 becomes rows 1 and 3, which gives files[0] and files[2].
std::vector<std::string> selectedJobs(gfx::Handle HWIN) {
  const std::vector<std::string> files = jobfileNames(joblist(HWIN));
  const gfx::Handle h = listbox(HWIN);
  if (h == 0) return {};
  std::vector<std::size_t> rows;
  const Value v = gfx::get(h, "Value");
  for (double x : v.isEmpty() ? std::vector<double>{} : v.toDoubles())
    // Only rows that name a listed job: the placeholder row of a new window names none.
    if (x >= 1 && x <= static_cast<double>(files.size()) && x == std::floor(x))
      rows.push_back(static_cast<std::size_t>(x));
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<std::string> out;
  for (std::size_t r : rows) out.push_back(files[r - 1]);
  return out;
}

}  // namespace batch_window

// Asks for job files and appends them behind those already listed, so the existing rows keep their
// numbers.
void selectjob(const Value&, const Value&, const Value& C) {
  const double N = batch_util::defaultdir(C, "JOBFILE", 130);
  const std::string start = defaultpath(N);
  const ValueList r = rt::Registry::feval(
      "uigetfiles", {Value("*.bjb"), Value("Select job files"), Value(start)}, 2);
  // A cancelled choice ends here. The directory in the second result is read only after this test.
  if (r.empty() || r[0].isEmpty() || !r[0].isCell()) return;
  const std::string dir = defaultpath(r.at(1).toString(), N);
  ValueList added;
  // Directory and name are joined as they stand, so `dir` has to end in a separator.
  for (const std::string& f : r[0].cellTexts()) added.emplace_back(dir + f);
  // The window is looked up after the dialog has closed. If it went away in the meantime, the
  // choice is dropped.
  const gfx::Handle HWIN = batchWindow();
  if (HWIN == 0) return;
  const Value store = gfx::get(HWIN, "UserData");
  const Value list = rt::horzcat(
      {batch_window::joblist(HWIN).field("jobfiles"), Value::cellRow(std::move(added))});
  const Value updated = voksubsasgn(store, {rt::Subscript::field("jobfiles")}, list);
  // The change takes effect for the window only when the returned store is written back. The
  // handle is tested once more because the display that goes with a change redraws, and the window
  // may be gone by then.
  if (gfx::ishandle(HWIN)) gfx::set(HWIN, "UserData", updated);
}

// Takes the selected jobs off the list; the job files themselves stay on disk.
void deletejob(const Value&, const Value&) {
  const gfx::Handle HWIN = batchWindow();
  const gfx::Handle h = listbox(HWIN);
  if (h == 0) return;
  const std::size_t n = jobfileNames(batch_window::joblist(HWIN)).size();
  const Value v = gfx::get(h, "Value");
  std::vector<double> rows;
  for (double x : v.isEmpty() ? std::vector<double>{} : v.toDoubles())
    if (x >= 1 && x <= static_cast<double>(n) && x == std::floor(x)) rows.push_back(x);
  // Returning here keeps a deletion of nothing from reaching the undo store.
  if (rows.empty()) return;
  const Value store = gfx::get(HWIN, "UserData");
  // Assigning an empty value to indexed elements removes them. All rows go in one assignment, so
  // none needs renumbering: removing rows 2 and 3 of four leaves the first and the fourth file.
  // Removing them one at a time would shift the later indices.
  const Value updated = voksubsasgn(
      store, {rt::Subscript::field("jobfiles"), rt::Subscript::paren({rt::IndexEntry(rows)})},
      Value());
  if (gfx::ishandle(HWIN)) gfx::set(HWIN, "UserData", updated);
}

void GSM_open(const Value&, const Value&, gfx::Handle HWIN, const Value& C) {
  const FileChoice f = getfile("lst", "Load previously save joblist", false, "",
                               batch_util::defaultdir(C, "JOBLIST", 131));
  if (!f.chosen) return;
  // Only a job list is taken from the file, into a fresh store whose display is ours; anything
  // else in it is refused before the window's list is touched.
  const Value list = readJoblist(f.path());
  if (!gfx::ishandle(HWIN)) return;
  // This replaces the whole store, so the undo steps of the previous list do not carry over. The
  // rows are then drawn by a direct call, because no change passes through voksubsasgn here.
  gfx::set(HWIN, "UserData", vokundoobj(list, {Value("displayfunction"), viewbatchRef()}));
  viewbatch(list);
}

void GSM_save(const Value&, const Value&, gfx::Handle HWIN, const Value& C) {
  const FileChoice f =
      putfile("lst", "Save joblist", false, "", batch_util::defaultdir(C, "JOBLIST", 131));
  if (!f.chosen) return;
  // The list is read after the dialog, so the file gets the state at the moment of writing.
  // Without a record the user gets a warning and nothing is written.
  const Value list = batch_window::joblist(HWIN);
  if (list.isEmpty()) {
    const gfx::Handle box = gfx::warndlg({Value("ERROR: no data to save")});
    gfx::waitfor(box);
    return;
  }
  writeJoblist(f.path(), list);
  rt::Console::line(rt::format("Data saved in file %s", f.path()));
}

namespace {

gfx::Handle define_toolbar(gfx::Handle HWIN, gfx::Handle hmain, const Value& C) {
  const double BSIZE = batch_util::number(C, "BSIZE", 23);
  const gfx::Handle tb = vokcreateframe(
      hmain, {Value("rank"), Value(1), Value("pixelsize"), Value::row({0, BSIZE + 3}),
              Value("normsize"), Value::row({1, 0}), Value("minmarges"), Value::row({2, 0, 2, 0}),
              Value("exitbutton"), Value(0), Value("patchprops"), vokpatchprops()});
  // Window and constants travel as extra callback arguments behind source and event, matching the
  // third and fourth parameters of GSM_open and GSM_save.
  const Value P(HWIN), CC = C;
  const gfx::Handle hopen = gfx::uicontrol(
      {Value("Parent"), P, Value("Style"), Value("pushbutton"), Value("CData"),
       vokcdata("sopen.bmp"), Value("TooltipString"), Value("Open previously saved joblist"),
       Value("Callback"), gfx::callback("GSM_open", GSM_open, {P, CC})});
  const gfx::Handle hsave = gfx::uicontrol(
      {Value("Parent"), P, Value("Style"), Value("pushbutton"), Value("CData"),
       vokcdata("ssave.bmp"), Value("Tag"), Value("BUTTONSAVE"), Value("TooltipString"),
       Value("Save jobist"), Value("Callback"), gfx::callback("GSM_save", GSM_save, {P, CC})});
  voklinkobj(hopen, tb,
             {Value("normpos"), Value::row({0, 0, 0, 0}), Value("pixelpos"),
              Value::row({3, 2, BSIZE, BSIZE})});
  // The buttons sit side by side without a gap. With a BSIZE of 23 the first spans x 3 to 26 and
  // the second starts at 26; both reach up to 25, within the bar's height of 26.
  voklinkobj(hsave, tb,
             {Value("normpos"), Value::row({0, 0, 0, 0}), Value("pixelpos"),
              Value::row({3 + BSIZE, 2, BSIZE, BSIZE})});
  return tb;
}

}  // namespace

namespace batch_window_frames {

// Stacks the column header above the list box. Both controls are children of the figure;
// voklinkobj ties them to their cells in the frame.
gfx::Handle define_frame1(const Value& C, gfx::Handle h_parent) {
  const gfx::Handle HWIN = gfx::figureOf(h_parent);
  const gfx::Handle f = vokcreateframe(
      h_parent, {Value("minmarges"), Value::row({0, 0, 0, 0}), Value("border"), Value(0)});
  const gfx::Handle htext = gfx::uicontrol(
      props(C.field("TEXTPROPS"), {Value("Parent"), Value(HWIN), Value("FontName"),
                                   Value("fixedwidth"), Value("String"), Value(header())}));
  // A Max more than one above Min lets the user select several rows. The starting row "-" is
  // selected but names no job, and selectedJobs drops it because 1 exceeds the file count of 0.
  const gfx::Handle hlist = gfx::uicontrol(props(
      C.field("LISTPROPS"), {Value("Parent"), Value(HWIN), Value("FontName"), Value("fixedwidth"),
                             Value("Tag"), Value("batchlist"), Value("Max"), Value(2), Value("Min"),
                             Value(0), Value("String"), Value("-"), Value("Value"), Value(1)}));
  voklinkobj(htext, f, {Value("row"), Value(1), Value("col"), Value(1)});
  voklinkobj(hlist, f,
             {Value("row"), Value(2), Value("col"), Value(1), Value("pixelpos"),
              Value::row({0, 0, 600, 200})});
  vokarrange(f, {Value("VMARGE"), Value(0), Value("BMARGE"), Value(0)});
  return f;
}

// Lays out the eight buttons from a table of two rows and four columns, both counted from 1. A new
// button needs only another entry with its own cell and callback.
gfx::Handle define_frame2(const Value& C, gfx::Handle h_parent, const Value& HWIN) {
  const gfx::Handle f =
      vokcreateframe(h_parent, {Value("minmarges"), Value::row({0, 0, 0, 0}), Value("border"),
                                Value(0), Value("normsize"), Value::row({0, 0})});
  const Value CC = C;
  struct Button {
    double row, col;
    const char* text;
    Value cb;
  };
  // Wraps a job action that takes source, event and window; the window is bound here as the extra
  // argument.
  auto action = [&](const char* name, void (*fn)(const Value&, const Value&, gfx::Handle)) {
    return gfx::callback(name, fn, {HWIN});
  };
  // The three report buttons share one callback and differ only in the mode bound here. The modes
  // do not follow the column order: columns 2, 3 and 4 pass 2, 0 and 1.
  auto report = [&](double mode) {
    return gfx::callback("indicator", indicator, {HWIN, Value(mode)});
  };
  const Button buttons[] = {
      {1, 1, "Add jobs", gfx::callback("selectjob", selectjob, {CC})},
      {1, 2, "Delete selected jobs", gfx::callback("deletejob", deletejob)},
      {1, 3, "Reset selected jobs", action("resetjob", resetjob)},
      {1, 4, "Execute batchjob", action("execbatch", execbatch)},
      {2, 1, "Set network density", action("compdens", compdens)},
      {2, 2, "Present route indicators", report(2)},
      {2, 3, "Present main indicators", report(0)},
      {2, 4, "Present all indicators", report(1)},
  };
  for (const Button& b : buttons) {
    const gfx::Handle h =
        gfx::uicontrol(props(C.field("PUSHPROPS"), {Value("Parent"), HWIN, Value("String"),
                                                    Value(b.text), Value("Callback"), b.cb}));
    voklinkobj(h, f, {Value("row"), Value(b.row), Value("col"), Value(b.col)});
  }
  vokarrange(f, {Value("HEQUAL"), Value(1), Value("VMARGE"), Value(5)});
  return f;
}

}  // namespace batch_window_frames

gfx::Handle batchrun() {
  exetimestamp(BannerApplication::Batchrun);
  // Builds the record anew for each window instead of reusing the global one that constants()
  // would return.
  const Value C = batch_util::buildConstants();
  // Removes everything that carries the tag before the new figure is made, so batchWindow cannot
  // find an older window. A handle may already have gone along with an earlier deletion, hence the
  // test.
  for (gfx::Handle h : gfx::findByTag(kTag, 0, true))
    if (gfx::ishandle(h)) gfx::deleteObject(h);
  const gfx::Handle HWIN = gfx::figure(
      {Value("Tag"), Value(kTag), Value("Name"), Value("Execute batchjob"), Value("NumberTitle"),
       Value("off"), Value("MenuBar"), Value("none"), Value("Units"), Value("normalized"),
       Value("Resize"), Value("off"), Value("Color"), C.field("FRAMECOLOR")});
  gfx::set(HWIN, "UserData", vokundoobj(emptybatch(), {Value("displayfunction"), viewbatchRef()}));
  const gfx::Handle hmain = vokcreateframe(
      HWIN, {Value("splithor"), Value(0), Value("pixelsize"), Value::row({NAN, NAN})});
  define_toolbar(HWIN, hmain, C);
  const gfx::Handle content = vokcreateframe(
      hmain, {Value("rank"), Value(2), Value("minmarges"), Value::row({10, 10, 10, 10}),
              Value("splithor"), Value(0), Value("border"), Value(0), Value("lineprops"),
              voklineprops(), Value("pixelsize"), Value::row({NAN, NAN})});
  batch_window_frames::define_frame1(C, content);
  batch_window_frames::define_frame2(C, content, Value(HWIN));
  // The layout is computed last, when all controls and frames have been linked.
  vokresize(HWIN);
  vokshrink(hmain);
  return HWIN;
}

}  // namespace pelmora
