/*
 * Works the batch-job window through its list, buttons and dialogs, and checks the rows shown, the
 * job files on disk and the stages that were called. A test writes job files with chosen stage
 * codes, opens the window, adds the files, selects rows and presses a button. The job files are
 * the state that test and window share: the window reads the codes from them and writes results
 * back, and the test reads them again afterwards. Computing stages leave their names in `calls`,
 * in order, and `onDensity` lets a test step in while a density is computed. Dialog answers must
 * be queued before the press that asks for them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/jobfile.h"
#include "graphics/waitbar.h"
#include "graphics/waiting.h"
#include "runtime/dates.h"
#include "runtime/format.h"
#include "runtime/matfile.h"
#include "vokutils/windows.h"
#include "window_fixture.h"

namespace {

using batchkit::BatchWindowTest;
using rt::Value;

class BatchWindow : public BatchWindowTest {};

// Builds the expected row: the time right-aligned in 20 characters, three stage words in 9 each,
// then the name as it is. A date such as 15-Nov-2003 12:23:05 fills its 20 exactly, while skip
// gets 5 blanks in front besides the separating one.
std::string row(double time, const char* a, const char* b, const char* c, const char* name) {
  return rt::format("%20s %9s %9s %9s %s", rt::datestr(time), a, b, c, name);
}

TEST_F(BatchWindow, OpensWithTheBannerTheHeaderAndThePlaceholderRow) {
  open();
  // The banner's rows are padded to one width.
  const std::string first = s.lines().front();
  // Cuts the padding off the end. A row of blanks only would give npos + 1, which is 0, and so an
  // empty text instead of an error.
  EXPECT_EQ(first.substr(0, first.find_last_not_of(' ') + 1), "         Application : batchrun");
  EXPECT_EQ(gfx::get(HWIN, "Tag").toString(), "BATCHRUN");
  EXPECT_EQ(gfx::get(HWIN, "Name").toString(), "Execute batchjob");
  EXPECT_EQ(gfx::get(HWIN, "Resize").toString(), "off");
  EXPECT_EQ(gfx::get(HWIN, "MenuBar").toString(), "none");
  EXPECT_EQ(gfx::get(HWIN, "NumberTitle").toString(), "off");
  EXPECT_EQ(rows(), std::vector<std::string>{"-"});
  // A Max more than 1 above Min lets a list box hold several selected rows, which the buttons for
  // selected jobs need.
  EXPECT_EQ(gfx::get(list(), "Max").scalarValue(), 2);
  EXPECT_EQ(gfx::get(list(), "Min").scalarValue(), 0);
  // Position is read in the units set at that moment, so they are switched to pixels first.
  gfx::set(list(), "Units", Value("pixels"));
  const std::vector<double> lp = gfx::get(list(), "Position").toDoubles();
  EXPECT_EQ(lp[2], 600);
  EXPECT_EQ(lp[3], 200);
  const auto texts = gfx::findall({Value(HWIN), Value("Style"), Value("text")});
  // The header is one text among several, so all are searched. Its words end at the same columns
  // as the fields of `row`, Time at column 20.
  bool header = false;
  for (gfx::Handle h : texts)
    header = header || gfx::get(h, "String").toString() ==
                           "                Time   Message     Match  Estimate File";
  EXPECT_TRUE(header);
  for (const char* b : {"Add jobs", "Delete selected jobs", "Reset selected jobs",
                        "Execute batchjob", "Set network density", "Present route indicators",
                        "Present main indicators", "Present all indicators"})
    EXPECT_NO_THROW(button(b)) << b;
  // The save button is found by its tag within the batch window only.
  const gfx::Handle other = gfx::figure(rt::ValueList{});
  gfx::uicontrol({Value("Parent"), Value(other), Value("Tag"), Value("BUTTONSAVE")});
  const Value saves = pelmora::gch(Value("BUTTONSAVE"), HWIN);
  // Exactly one match is needed before element 0 is read; a search outside the window would find
  // two.
  ASSERT_EQ(saves.numel(), 1u);
  EXPECT_EQ(gfx::get(saves.numAt0(0), "TooltipString").toString(), "Save jobist");
  EXPECT_EQ(gfx::figureOf(saves.numAt0(0)), HWIN);
  const auto opens =
      gfx::findall({Value(HWIN), Value("TooltipString"), Value("Open previously saved joblist")});
  EXPECT_EQ(opens.size(), 1u);
  // Buttons stay inside the window, the list below the header.
  gfx::set(HWIN, "Units", Value("pixels"));
  const std::vector<double> wp = gfx::get(HWIN, "Position").toDoubles();
  for (gfx::Handle h : gfx::findall({Value(HWIN), Value("Type"), Value("uicontrol")})) {
    // Hidden controls and frames are left out; only what the user sees and works with has to fit.
    if (gfx::get(h, "Visible").toString() != "on" || gfx::get(h, "Style").toString() == "frame")
      continue;
    gfx::set(h, "Units", Value("pixels"));
    const std::vector<double> p = gfx::get(h, "Position").toDoubles();
    EXPECT_GE(p[0], 0);
    EXPECT_GE(p[1], 0);
    // Half a pixel is allowed for the conversion of units to pixels.
    EXPECT_LE(p[0] + p[2], wp[2] + 0.5) << gfx::get(h, "String").toString();
    EXPECT_LE(p[1] + p[3], wp[3] + 0.5) << gfx::get(h, "String").toString();
  }
}

TEST_F(BatchWindow, ASecondStartReplacesTheWindow) {
  open();
  const gfx::Handle firstList = list();
  // The file is not written; an entry in the job list is enough to show that the second start
  // drops it.
  addJobs({dir.file("a.bjb")});
  open();
  // The old list must be gone, not hidden, or two windows would answer to the same tag.
  EXPECT_FALSE(gfx::ishandle(firstList));
  EXPECT_EQ(s.allByTag("BATCHRUN").size(), 1u);
  EXPECT_EQ(rows(), std::vector<std::string>{"-"});
  EXPECT_TRUE(jobfiles().empty());
}

TEST_F(BatchWindow, ListsEveryJobWithItsStagesAndTheMissingOnes) {
  const double t = rt::datenum(2003, 11, 15, 12, 23, 5);
  // The codes show as words: 1, 0, 4 reads scheduled, skip, done, and 2, 3, 4 reads busy, aborted,
  // done.
  batchkit::writeJobFile(dir.file("north.bjb"), {1, 0, 4}, t);
  // Date numbers count days, so t + 1 is the same time on the next day.
  batchkit::writeJobFile(dir.file("south.bjb"), {2, 3, 4}, t + 1);
  open();
  addJobs({dir.file("north.bjb"), dir.file("gone.bjb"), dir.file("south.bjb")});
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        "15-Nov-2003 12:23:05 scheduled      skip      done north",
                        "FILE NOT FOUND:gone", row(t + 1, "busy", "aborted", "done", "south")}));
  EXPECT_EQ(s.dialogsAsked().back().title, "Select job files");
  // The same file twice is listed twice; deleting one row removes that element only.
  addJobs({dir.file("north.bjb")});
  EXPECT_EQ(jobfiles().size(), 4u);
  // Row 1 and the last row name the same file. Only the first goes, so rows are deleted by
  // position and not by name.
  select({1});
  press("Delete selected jobs");
  EXPECT_EQ(jobfiles(), (std::vector<std::string>{dir.file("gone.bjb"), dir.file("south.bjb"),
                                                  dir.file("north.bjb")}));
  select({1, 2, 3});
  press("Delete selected jobs");
  EXPECT_TRUE(jobfiles().empty());
  // Deleting the last jobs leaves a list without rows; the placeholder of a newly opened window
  // does not come back.
  EXPECT_TRUE(rows().empty());
  // Deleting takes jobs off the list and leaves their files on disk.
  EXPECT_TRUE(std::filesystem::exists(dir.file("north.bjb")));
}

TEST_F(BatchWindow, UnreadableJobsShowAsSuchWhileTheOthersStillShow) {
  const double t = rt::datenum(2003, 11, 15, 12, 23, 5);
  batchkit::writeJobFile(dir.file("good.bjb"), {1, 1, 1}, t);
  batchkit::writeText(dir.file("text.bjb"), "not a MAT-file");
  rt::saveMat(dir.file("nocmd.bjb"), {{"ud", batchkit::workspace()}});
  // An empty batchcommand is listed as not found although the file exists, whereas a file lacking
  // the variable is listed as not readable.
  rt::saveMat(dir.file("empty.bjb"), {{"ud", batchkit::workspace()}, {"batchcommand", Value()}});
  // makeBatchcommand accepts the 7; the refusal comes when the job is read and names gentrips, the
  // first of the three codes.
  Value seven = pelmora::makeBatchcommand(7, 1, 1, t);
  rt::saveMat(dir.file("seven.bjb"), {{"ud", batchkit::workspace()}, {"batchcommand", seven}});
  open();
  addJobs({dir.file("text.bjb"), dir.file("nocmd.bjb"), dir.file("empty.bjb"),
           dir.file("seven.bjb"), dir.file("good.bjb")});
  EXPECT_EQ(rows(),
            (std::vector<std::string>{"FILE NOT READABLE:text", "FILE NOT READABLE:nocmd",
                                      "FILE NOT FOUND:empty", "FILE NOT READABLE:seven",
                                      row(t, "scheduled", "scheduled", "scheduled", "good")}));
  // The row says only that a job cannot be read; the reason goes to the console.
  const std::string console = s.consoleText();
  EXPECT_NE(console.find("Variabele batchcommand niet aanwezig in file " + dir.file("nocmd.bjb")),
            std::string::npos);
  EXPECT_NE(console.find("invalid batchcommand (field gentrips)"), std::string::npos);
}

TEST_F(BatchWindow, JobListsRoundTripAndForeignOnesAreRefused) {
  batchkit::writeJobFile(dir.file("a.bjb"), {1, 1, 1});
  open();
  // The empty list first.
  s.answer(gfx::DialogKind::FileSave, Value(dir.file("none.lst")));
  gfx::click(s.byTag("BUTTONSAVE"));
  EXPECT_EQ(s.lines().back(), "Data saved in file " + dir.file("none.lst"));
  // The same file twice, to show that saving and loading a list keep duplicates.
  addJobs({dir.file("a.bjb"), dir.file("a.bjb")});
  s.answer(gfx::DialogKind::FileSave, Value(dir.file("two.lst")));
  gfx::click(s.byTag("BUTTONSAVE"));
  EXPECT_EQ(s.dialogsAsked().back().title, "Save joblist");

  // Queues the answer before the click, because the dialog is asked during the click itself.
  const auto openList = [&](const std::string& f) {
    s.answer(gfx::DialogKind::FileOpen, Value(f));
    gfx::click(
        gfx::findall({Value(HWIN), Value("TooltipString"), Value("Open previously saved joblist")})
            .front());
  };
  openList(dir.file("none.lst"));
  EXPECT_EQ(s.dialogsAsked().back().title, "Load previously save joblist");
  EXPECT_TRUE(jobfiles().empty());
  // A loaded empty list shows no rows at all, not the placeholder.
  EXPECT_TRUE(rows().empty());
  openList(dir.file("two.lst"));
  EXPECT_EQ(jobfiles(), (std::vector<std::string>{dir.file("a.bjb"), dir.file("a.bjb")}));
  EXPECT_EQ(rows().size(), 2u);

  // A file that holds something else than a job list: an error naming it, the list kept.
  Value store = pelmora::emptybatch();
  store.setField("undoredodata", Value());
  // A display function that must not be taken over from a file: were the window to call it on its
  // next refresh, it would delete something instead of showing rows. The checks after the load
  // make sure that rows still appear and the window still stands.
  store.setField("displayfunction", Value("delete"));
  rt::saveMat(dir.file("foreign.lst"), {{"ud", Value::row({1, 2})}});
  openList(dir.file("foreign.lst"));
  EXPECT_EQ(s.lines().back(), "File " + dir.file("foreign.lst") + " holds no job list");
  EXPECT_EQ(jobfiles().size(), 2u);
  // A file written as a store gives its list only, shown by the window's own display.
  store.setField("jobfiles", Value::cellRow({Value(dir.file("a.bjb"))}));
  rt::saveMat(dir.file("store.lst"), {{"ud", store}});
  openList(dir.file("store.lst"));
  EXPECT_EQ(jobfiles(), std::vector<std::string>{dir.file("a.bjb")});
  // Changes the list once more, so the display has to run again after the load.
  addJobs({dir.file("a.bjb")});
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_TRUE(gfx::ishandle(HWIN));
}

TEST_F(BatchWindow, ThePlaceholderRowNamesNoJob) {
  batchkit::writeJobFile(dir.file("a.bjb"), {0, 0, 0});
  open();
  // Row 1 is the placeholder, so the selection points at element 1 of an empty job list. The
  // buttons below must take it for no job.
  select({1});
  press("Delete selected jobs");
  s.answer(gfx::DialogKind::Question, Value("Yes"));
  press("Reset selected jobs");
  press("Set network density");
  press("Present main indicators");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(rows(), std::vector<std::string>{"-"});
  // The reset still asked its question and used the answer, although there was nothing to reset.
  EXPECT_EQ(s.answersLeft(), 0u);
  EXPECT_TRUE(s.allByTag("Waitbar").empty());
}

TEST_F(BatchWindow, ExecuteRunsEveryListedJobAndShowsTheCodes) {
  batchkit::writeJobFile(dir.file("a.bjb"), {1, 1, 1});
  batchkit::writeJobFile(dir.file("b.bjb"), {0, 0, 1});
  open();
  addJobs({dir.file("a.bjb"), dir.file("b.bjb")});
  press("Execute batchjob");
  // a.bjb has all three stages scheduled and b.bjb only the last, so the calls are three for a and
  // then one for b.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"maketrips", "matchtrips", "estimateflow", "estimateflow"}));
  EXPECT_EQ(batchkit::codes(dir.file("a.bjb")), (std::array<int, 3>{4, 4, 4}));
  // Skipped stages keep code 0; only the scheduled one moves to 4.
  EXPECT_EQ(batchkit::codes(dir.file("b.bjb")), (std::array<int, 3>{0, 0, 4}));
  EXPECT_NE(rows()[0].find("     done      done      done a"), std::string::npos);
  // The pointer must be back to an arrow once the run has ended.
  EXPECT_EQ(gfx::get(HWIN, "Pointer").toString(), "arrow");
}

TEST_F(BatchWindow, ResetAsksFirstEvenWithoutASelection) {
  Value ud = batchkit::workspace();
  // A filled simresult makes it visible that the reset empties the results as well as the codes.
  ud.fieldMut("network").setField("simresult", Value::record({{"simOD", Value(1)}}));
  batchkit::writeJobFile(dir.file("a.bjb"), {0, 4, 3}, 731900, ud);
  open();
  addJobs({dir.file("a.bjb")});
  const std::string before = batchkit::bytes(dir.file("a.bjb"));
  // Nothing is selected, so even a Yes must leave the file as it was.
  gfx::set(list(), "Value", Value());
  s.answer(gfx::DialogKind::Question, Value("Yes"));
  press("Reset selected jobs");
  EXPECT_EQ(s.dialogsAsked().back().title, "Reset computation");
  EXPECT_EQ(s.dialogsAsked().back().text.front(),
            "Selecting this option resets earlier computed results and can not be undone. "
            "Proceed?");
  EXPECT_EQ(s.dialogsAsked().back().defaultButton, "No");
  select({1});
  s.answer(gfx::DialogKind::Question, Value("No"));
  press("Reset selected jobs");
  // An empty answer is the dialog closed without a choice, and it counts as No.
  s.answer(gfx::DialogKind::Question, Value(""));
  press("Reset selected jobs");
  // Covers three presses at once: Yes without a selection, No, and the closed question.
  EXPECT_EQ(batchkit::bytes(dir.file("a.bjb")), before);
  s.answer(gfx::DialogKind::Question, Value("Yes"));
  press("Reset selected jobs");
  // The skipped stage stays at 0, while done (4) and aborted (3) both go back to scheduled (1).
  EXPECT_EQ(batchkit::codes(dir.file("a.bjb")), (std::array<int, 3>{0, 1, 1}));
  EXPECT_TRUE(pelmora::readJob(dir.file("a.bjb")).ud.field("network").field("simresult").isEmpty());
  EXPECT_NE(rows()[0].find("skip scheduled scheduled a"), std::string::npos);
}

TEST_F(BatchWindow, DensityIsWrittenOnlyWhereItIsMissing) {
  // Three states of the field are tried: filled, empty and absent. Only the last two count as
  // missing.
  Value withDensity = batchkit::workspace();
  withDensity.fieldMut("network").setField("networkdens", Value::col({5}));
  Value without = batchkit::workspace();
  without.fieldMut("network").removeField("networkdens");
  batchkit::writeJobFile(dir.file("has.bjb"), {1, 1, 1}, 731900, withDensity);
  batchkit::writeJobFile(dir.file("empty.bjb"), {1, 1, 1});
  batchkit::writeJobFile(dir.file("none.bjb"), {1, 1, 1}, 731900, without);
  open();
  addJobs({dir.file("has.bjb"), dir.file("empty.bjb"), dir.file("none.bjb")});
  const std::string before = batchkit::bytes(dir.file("has.bjb"));
  std::vector<double> progress;
  std::vector<double> bar;
  // Runs during each density computation, while the progress bar is open, so its length, place and
  // title can be read there.
  onDensity = [&] {
    const gfx::Handle w = s.byTag("Waitbar");
    progress.push_back(gfx::get(gfx::waitbarPatch(w), "XData").numAt0(2));
    gfx::set(w, "Units", Value("pixels"));
    bar = gfx::get(w, "Position").toDoubles();
    EXPECT_EQ(
        gfx::get(gfx::get(gfx::findByTag("WaitbarAxes", w, true).at(0), "Title").scalarValue(),
                 "String")
            .toString(),
        "Compute network density");
  };
  select({1, 2, 3});
  press("Set network density");
  EXPECT_EQ(calls, (std::vector<std::string>{"road_density", "road_density"}));
  // The bar runs through all three jobs, and stands above where a progress window opens.
  ASSERT_EQ(progress.size(), 2u);
  // has.bjb is passed over, so the computations fall on jobs 2 and 3 of 3: the bar stands at 200 /
  // 3, about 66.7, and then at 100.
  EXPECT_NEAR(progress[0], 200.0 / 3, 1e-9);
  EXPECT_NEAR(progress[1], 100, 1e-9);
  // An ordinary progress window is opened only to see where it lands. The density bar must begin 5
  // pixels above its top edge, to within 1 pixel.
  const gfx::Handle ref = gfx::waitbar(0, "reference");
  gfx::set(ref, "Units", Value("pixels"));
  const std::vector<double> at = gfx::get(ref, "Position").toDoubles();
  // Removed at once, because the check below expects no progress window to remain.
  gfx::deleteObject(ref);
  EXPECT_NEAR(bar[1], at[1] + at[3] + 5, 1);
  // Equal bytes show that the job with a density was not written again, not even with the same
  // contents.
  EXPECT_EQ(batchkit::bytes(dir.file("has.bjb")), before);
  for (const char* f : {"empty.bjb", "none.bjb"})
    EXPECT_TRUE(rt::isequal(pelmora::readJob(dir.file(f)).ud.field("network").field("networkdens"),
                            Value::col({2})))
        << f;
  EXPECT_TRUE(s.allByTag("Waitbar").empty());
  // Adding a density leaves the stage codes alone, so the job is still scheduled.
  EXPECT_EQ(pelmora::stageCode(pelmora::readJob(dir.file("none.bjb")).batchcommand, "gentrips"), 1);
}

TEST_F(BatchWindow, AClosedDensityProgressWindowInterrupts) {
  batchkit::writeJobFile(dir.file("a.bjb"), {1, 1, 1});
  batchkit::writeJobFile(dir.file("b.bjb"), {1, 1, 1});
  open();
  addJobs({dir.file("a.bjb"), dir.file("b.bjb")});
  const std::string before = batchkit::bytes(dir.file("b.bjb"));
  // Closes the progress window in the middle of the first computation, as a user might.
  onDensity = [&] { gfx::deleteObject(s.byTag("Waitbar")); };
  select({1, 2});
  press("Set network density");
  const auto lines = s.lines();
  // Guards the index below: with fewer than 2 lines, size() - 2 would wrap around.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "The progress window has been closed.");
  EXPECT_EQ(lines.back(), "Interrupted by user");
  EXPECT_EQ(batchkit::bytes(dir.file("b.bjb")), before);
  // One call means that the second job was not started, which is also why its file is unchanged.
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(BatchWindow, IndicatorsReportTheSelectedJobsInListOrder) {
  for (const char* f : {"a.bjb", "b.bjb", "c.bjb"}) batchkit::writeJobFile(dir.file(f), {4, 4, 4});
  open();
  addJobs({dir.file("a.bjb"), dir.file("b.bjb"), dir.file("c.bjb")});
  // Without a selection the button starts no report at all.
  gfx::set(list(), "Value", Value());
  press("Present all indicators");
  EXPECT_TRUE(calls.empty());
  // Selected as 3 and then 1, yet reported as a and then c: the order of the list decides, not
  // that of the selection.
  select({3, 1});
  press("Present route indicators");
  press("Present main indicators");
  press("Present all indicators");
  // The three buttons differ only in the last number handed on: 2 for route, 0 for main and 1 for
  // all indicators.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"performance a.bjb c.bjb 1 2", "performance a.bjb c.bjb 1 0",
                                      "performance a.bjb c.bjb 1 1"}));
}

}  // namespace
