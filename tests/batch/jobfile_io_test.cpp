/*
 * Checks how job files and job lists behave on disk, using real files in a temporary folder for
 * nearly every case. Job files are written whole, then read back either whole or as the stage
 * record alone, and the two routes are compared on good, foreign and damaged input. Most refusal
 * tests start from a valid value and spoil one thing, so the expected message can pin down which
 * check fired. Job lists go through the same cycle of writing, reading and refusing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "batch/batchwindow.h"
#include "batch/jobfile.h"
#include "batch_fixture.h"
#include "kit/error_text.h"
#include "runtime/console.h"
#include "runtime/dates.h"
#include "runtime/format.h"
#include "runtime/matfile.h"

namespace {

using batchkit::TempDir;
using rt::Value;

// The order of the names matters here as well as the values: `ud` comes before `batchcommand` in
// the file, and the record keeps its three stage fields ahead of `time`.
TEST(JobFile, WritesBothVariablesAndReadsThemBack) {
  TempDir dir;
  const std::string f = dir.file("job.bjb");
  const Value ud = batchkit::workspace(7);
  const Value bc = pelmora::makeBatchcommand(1, 0, 4, 731900.25);
  pelmora::writeJob(f, ud, bc);
  EXPECT_EQ(rt::listMat(f), (std::vector<std::string>{"ud", "batchcommand"}));
  const pelmora::Job job = pelmora::readJob(f);
  EXPECT_TRUE(rt::isequal(job.ud, ud));
  EXPECT_TRUE(rt::isequal(job.batchcommand, bc));
  EXPECT_EQ(job.batchcommand.fieldNames(),
            (std::vector<std::string>{"gentrips", "matchtrips", "esttime", "time"}));
  EXPECT_TRUE(rt::isequal(pelmora::readBatchcommand(f), bc));
}

// The array index is the stage code. Codes 0 (skip) and 4 (done) are the two that are not due; a
// stage left at 2 or 3 by an earlier run counts as due again, just like a scheduled one.
TEST(JobFile, StageTextsAndDueCodes) {
  const char* texts[] = {"skip", "scheduled", "busy", "aborted", "done"};
  for (int c = 0; c <= 4; ++c) {
    EXPECT_EQ(pelmora::stageText(c), texts[c]);
    EXPECT_EQ(pelmora::stageDue(c), c >= 1 && c <= 3);
  }
}

// Every damaged or foreign file is refused with a message naming the file, before anything
// relies on its contents.
TEST(JobFile, RefusesDamagedAndForeignFiles) {
  TempDir dir;
  const std::string good = dir.file("good.bjb");
  batchkit::writeJobFile(good, {1, 1, 1});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* message;  // a part of the error text
  };
  // The inner lambda captures the record by value because it runs later, from the case table, when
  // the parameter of the outer lambda no longer exists.
  auto withBc = [](Value bc) {
    return [bc](const std::string& f) {
      rt::saveMat(f, {{"ud", batchkit::workspace()}, {"batchcommand", bc}});
    };
  };
  // Only the middle stage gets the bad code. The stages on both sides stay at 1, so an error
  // naming `matchtrips` shows that the offending field itself was found.
  auto withCode = [&](double code) {
    Value bc = pelmora::makeBatchcommand(1, 1, 1, 731900);
    bc.setField("matchtrips", Value(code));
    return withBc(bc);
  };
  // Kept as a string so that the truncated case can write the first half of a well-formed file:
  // the header is intact and the data stops early.
  const std::string goodBytes = batchkit::bytes(good);
  // The time cases surround the accepted range. Day 367 is 1 January of year 1, so 366.9 still
  // falls in year 0, at 21:36 on its last day; the first day of year 10000 is just past the other
  // end. The value 1.8e19 is finite but exceeds the signed 64-bit maximum of about 9.2e18, and
  // 1e308 is near the limit of a double.
  const Case cases[] = {
      {"truncated MAT",
       [&](const std::string& f) {
         batchkit::writeText(f, goodBytes.substr(0, goodBytes.size() / 2));
       },
       "is truncated"},
      {"text file", [](const std::string& f) { batchkit::writeText(f, "just some text\n"); },
       "is not a MAT-file"},
      {"no batchcommand",
       [](const std::string& f) {
         rt::saveMat(f, {{"ud", batchkit::workspace()}});
       },
       "Variabele batchcommand niet aanwezig in file"},
      {"text batchcommand", withBc(Value("scheduled")),
       "invalid batchcommand (field batchcommand)"},
      {"two records", withBc(Value::structArray(rt::Dims(1, 2), {"gentrips"})),
       "invalid batchcommand (field batchcommand)"},
      {"code 7", withCode(7), "invalid batchcommand (field matchtrips)"},
      {"code -1", withCode(-1), "invalid batchcommand (field matchtrips)"},
      {"code 1.5", withCode(1.5), "invalid batchcommand (field matchtrips)"},
      {"code NaN", withCode(nan), "invalid batchcommand (field matchtrips)"},
      {"code text", withBc(Value::record({{"gentrips", Value("1")}})),
       "invalid batchcommand (field gentrips)"},
      {"time NaN", withBc(pelmora::makeBatchcommand(1, 1, 1, nan)),
       "invalid batchcommand (field time)"},
      {"time 1e308", withBc(pelmora::makeBatchcommand(1, 1, 1, 1e308)),
       "invalid batchcommand (field time)"},
      {"time -1e308", withBc(pelmora::makeBatchcommand(1, 1, 1, -1e308)),
       "invalid batchcommand (field time)"},
      {"time 1.8e19", withBc(pelmora::makeBatchcommand(1, 1, 1, 1.8e19)),
       "invalid batchcommand (field time)"},
      {"time in year 0", withBc(pelmora::makeBatchcommand(1, 1, 1, 366.9)),
       "invalid batchcommand (field time)"},
      {"time in year 10000", withBc(pelmora::makeBatchcommand(1, 1, 1, rt::datenum(10000, 1, 1))),
       "invalid batchcommand (field time)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = dir.file(std::string(c.name) + ".bjb");
    c.make(f);
    // The bytes are taken after the bad file is made and compared after the failed read, so a
    // reader that repaired or rewrote a refused file would fail here.
    const std::string before = batchkit::bytes(f);
    const std::string err = testkit::errorOf([&] { pelmora::readJob(f); });
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find(f), std::string::npos) << err;
    EXPECT_EQ(batchkit::bytes(f), before);
  }
}

TEST(JobFile, TheJobListShowsEveryJobWhateverTimeItsFileHolds) {
  TempDir dir;
  // The unreadable job is put first in the list, so the second row also proves that one refused
  // file does not end the listing.
  const std::string bad = dir.file("far.bjb"), good = dir.file("near.bjb");
  rt::saveMat(bad, {{"ud", batchkit::workspace()},
                    {"batchcommand", pelmora::makeBatchcommand(1, 1, 1, 1.8e19)}});
  // The last day of year 9999 is the latest whole day accepted; one day more is refused in the
  // test above.
  rt::saveMat(good,
              {{"ud", batchkit::workspace()},
               {"batchcommand", pelmora::makeBatchcommand(4, 1, 0, rt::datenum(9999, 12, 31))}});
  Value list = pelmora::emptybatch();
  list.setField("jobfiles", Value::cellRow({Value(bad), Value(good)}));
  rt::ConsoleCapture out;
  const std::vector<std::string> rows = pelmora::batchlistRows(list);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "FILE NOT READABLE:far");
  // The date text is exactly 20 characters and "scheduled" exactly 9, so both fill their columns
  // without padding, while "done" and "skip" are padded on the left.
  EXPECT_EQ(rows[1], rt::format("%20s %9s %9s %9s %s", "31-Dec-9999 00:00:00", "done", "scheduled",
                                "skip", "near"));
  // The row gives just the short name of the bad file; the full path and the reason go to the
  // console, once for that file.
  ASSERT_EQ(out.lines().size(), 1u);
  EXPECT_EQ(out.lines()[0], "Job file " + bad + ": invalid batchcommand (field time)");
}

TEST(JobFile, AnEmptyStageRecordReadsAsEmpty) {
  TempDir dir;
  const std::string f = dir.file("empty.bjb");
  // An empty value is accepted as a stage record and comes back empty, whereas a struct array of
  // two records is refused. Callers of `readBatchcommand` therefore have to allow for an empty
  // result.
  rt::saveMat(f, {{"ud", batchkit::workspace()}, {"batchcommand", Value()}});
  EXPECT_TRUE(pelmora::readBatchcommand(f).isEmpty());
}

TEST(JobFile, WorkspaceMustHoldWhatTheStagesNeed) {
  // Each variant is a full workspace with one part removed, so the field named in the message can
  // only be the missing one. A nested part is reported with its path, as in `network.lnks`.
  Value noNetwork = batchkit::workspace();
  noNetwork.removeField("network");
  Value noLinks = batchkit::workspace();
  noLinks.fieldMut("network").removeField("lnks");
  Value noSiminput = batchkit::workspace();
  noSiminput.removeField("siminput");
  const struct {
    const char* name;
    Value ud;
    const char* field;
  } cases[] = {{"no network", noNetwork, "(field network)"},
               {"no links", noLinks, "(field network.lnks)"},
               {"no siminput", noSiminput, "(field siminput)"},
               {"not a record", Value(3), "(field ud)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string err =
        testkit::errorOf([&] { pelmora::checkJobWorkspace(c.ud, "/x/job.bjb"); });
    EXPECT_NE(err.find("Job file /x/job.bjb: invalid ud " + std::string(c.field)),
              std::string::npos)
        << err;
  }
  EXPECT_NO_THROW(pelmora::checkJobWorkspace(batchkit::workspace(), "/x/job.bjb"));
}

// The job list reads a job's stage record only: a workspace damaged past its start does not
// keep the stage record from being read, while reading the whole job reports the damage.
TEST(JobFile, TheStageRecordIsReadWithoutTheWorkspace) {
  TempDir dir;
  const std::string f = dir.file("big.bjb");
  Value ud = batchkit::workspace();
  // The sine values vary in nearly all their bits, so the 1.6 MB of doubles stays large even if
  // the file is compressed. Zeros alone could shrink below the offsets damaged further on.
  Value noise = Value::zeros(200000, 1);
  for (std::size_t i = 0; i < noise.numel(); ++i)
    noise.setNumAt0(i, std::sin(double(i) * 1.7) * 1e9);
  ud.fieldMut("network").setField("simresult", Value::record({{"simOD", noise}}));
  pelmora::writeJob(f, ud, pelmora::makeBatchcommand(4, 2, 1, 731900));
  std::string bytes = batchkit::bytes(f);
  // Guards the offsets below: with more than 200000 bytes, the 64 damaged ones lie inside the
  // workspace data, well away from the start of the file and from the stage record behind it.
  ASSERT_GT(bytes.size(), 200000u);
  // XOR with a nonzero constant changes every byte it touches, so the damage is certain whatever
  // the data was, and the file length stays the same.
  for (std::size_t k = 100000; k < 100064; ++k) bytes[k] = static_cast<char>(bytes[k] ^ 0x5a);
  batchkit::writeText(f, bytes);
  const Value bc = pelmora::readBatchcommand(f);
  EXPECT_EQ(pelmora::stageCode(bc, "matchtrips"), 2);
  EXPECT_NE(testkit::errorOf([&] { pelmora::readJob(f); }).find("is damaged"), std::string::npos);
}

TEST(JobFileList, RoundTripsIncludingTheEmptyList) {
  TempDir dir;
  const std::string f = dir.file("jobs.lst");
  Value list = pelmora::emptybatch();
  pelmora::writeJoblist(f, list);
  EXPECT_TRUE(pelmora::jobfileNames(pelmora::readJoblist(f)).empty());
  // The same name appears twice on purpose: the list keeps duplicates and their order. The named
  // files don't exist, so reading a list must not depend on opening its jobs.
  list.setField("jobfiles",
                Value::cellRow({Value("/a/x.bjb"), Value("/a/x.bjb"), Value("/b/y.bjb")}));
  pelmora::writeJoblist(f, list);
  EXPECT_EQ(rt::listMat(f), std::vector<std::string>{"ud"});
  EXPECT_EQ(pelmora::jobfileNames(pelmora::readJoblist(f)),
            (std::vector<std::string>{"/a/x.bjb", "/a/x.bjb", "/b/y.bjb"}));
}

TEST(JobFileList, RefusesFilesThatHoldNoJobList) {
  TempDir dir;
  // Starts as a valid empty list and gains two unrelated fields, for the last part of this test.
  // It is accepted because `jobfiles` is still well formed.
  Value store = pelmora::emptybatch();
  store.setField("undoredodata", Value());
  store.setField("displayfunction", Value("delete"));
  const struct {
    const char* name;
    Value ud;
  } cases[] = {
      {"number", Value(4)},
      {"no jobfiles", Value::record({{"files", Value()}})},
      {"numbers in the list", Value::record({{"jobfiles", Value::row({1, 2})}})},
      {"a column of names",
       Value::record({{"jobfiles", Value::cellCol({Value("a.bjb"), Value("b.bjb")})}})},
      {"a number among the names",
       Value::record({{"jobfiles", Value::cellRow({Value("a.bjb"), Value(2)})}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = dir.file(std::string(c.name) + ".lst");
    rt::saveMat(f, {{"ud", c.ud}});
    // The whole message is compared, not a part of it, so all these shapes must give the same
    // text. A valid list is a row of cells that each hold text; a column is refused even when its
    // names are fine.
    EXPECT_EQ(testkit::errorOf([&] { pelmora::readJoblist(f); }),
              "File " + f + " holds no job list");
  }
  // A file written as an undo store: only the list is taken, never the store's own fields.
  const std::string f = dir.file("store.lst");
  rt::saveMat(f, {{"ud", store}});
  const Value list = pelmora::readJoblist(f);
  EXPECT_EQ(list.fieldNames(), std::vector<std::string>{"jobfiles"});
  // And a file without `ud` gives the loader's error.
  const std::string g = dir.file("other.lst");
  rt::saveMat(g, {{"x", Value(1)}});
  EXPECT_EQ(testkit::errorOf([&] { pelmora::readJoblist(g); }),
            "Variabele ud niet aanwezig in file " + g);
}

}  // namespace
