#include <gtest/gtest.h>

#include <filesystem>

#include "kit/scratch.h"
#include "runtime/dates.h"
#include "runtime/matfile.h"
#include "testdata/gfx_session.h"
#include "vokutils/undo.h"

namespace {

namespace fs = std::filesystem;
using rt::Subscript;
using rt::Value;

class TimedBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = (dir / "viewautosave.tmp").string();
    win = gfx::figure({Value("Pointer"), Value("crosshair")});
    // Every window that the change opens is recorded with its settings at that moment.
    session.atNextEvent("Waitbar", [this] { record(); });
  }
  void record() {
    const gfx::Handle h = session.byTag("Waitbar");
    windows.push_back(gfx::get(h, "Name").toString() + "/" + gfx::get(h, "WindowStyle").toString() +
                      "/" + gfx::get(h, "Pointer").toString() + "/" +
                      gfx::get(win, "Pointer").toString());
  }
  Value change(const Value& s, double x) {
    return pelmora::voksubsasgn(s, {Subscript::field("x")}, Value(x));
  }

  gfxkit::Session session;
  testkit::ScratchFolder scratch{"undo_backup"};
  const fs::path dir = scratch.dir();
  std::string file;
  gfx::Handle win = 0;
  std::vector<std::string> windows;
  double t = 731500.0;
  rt::ClockOverride clock{[this] { return t; }};
};

TEST_F(TimedBackupTest, WrittenJustAfterTheIntervalWithTheDataBeforeTheChange) {
  const double interval = 0.001;
  Value s = pelmora::vokundoobj(
      Value::record({{"x", Value(0)}}),
      {Value("backupfile"), Value(file), Value("backupinterval"), Value(interval)});
  const double start = s.field("timeoflastbackup").scalarValue();
  t = start + interval;  // exactly at the interval: not yet
  s = change(s, 1);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(session.lines().empty());

  t = start + interval * 1.5;
  s = change(s, 2);
  ASSERT_TRUE(fs::exists(file));
  const auto vars = rt::loadMat(file);
  ASSERT_EQ(vars.size(), 1u);
  EXPECT_EQ(vars[0].first, "data");
  EXPECT_TRUE(rt::isequal(vars[0].second, Value::record({{"x", Value(1)}})));
  EXPECT_EQ(s.field("data").field("x").scalarValue(), 2);
  EXPECT_EQ(s.field("timeoflastbackup").scalarValue(), t);
  EXPECT_EQ(session.lines(), (std::vector<std::string>{"Autosaving data..."}));
  EXPECT_EQ(windows, (std::vector<std::string>{"Timed backup/modal/watch/watch"}));
  EXPECT_FALSE(session.exists("Waitbar"));
  EXPECT_EQ(gfx::get(win, "Pointer").toString(), "crosshair");

  // The store alone: only the backup check.
  t += interval * 2;
  const Value only = pelmora::voksubsasgn(s);
  EXPECT_EQ(only.field("timeoflastbackup").scalarValue(), t);
  EXPECT_EQ(pelmora::vokstatus(only).field("list").rows(), 2u);
  EXPECT_EQ(session.lines().size(), 2u);
  // Without a backup file nothing is written.
  Value none = pelmora::vokundoobj(Value::record({}));
  t += 1;
  none = change(none, 3);
  EXPECT_EQ(session.lines().size(), 2u);
}

TEST_F(TimedBackupTest, AFailedWriteIsReportedAndTheChangeMade) {
  const std::string unwritable = (dir / "missing" / "viewautosave.tmp").string();
  Value s = pelmora::vokundoobj(Value::record({{"x", Value(0)}}),
                                {Value("backupfile"), Value(unwritable)});
  const double start = s.field("timeoflastbackup").scalarValue();
  t = start + 1;
  s = change(s, 1);
  EXPECT_EQ(s.field("data").field("x").scalarValue(), 1);
  EXPECT_EQ(s.field("timeoflastbackup").scalarValue(), start);
  const auto lines = session.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Autosaving data...");
  EXPECT_EQ(lines[1].rfind("Autosaving data failed: ", 0), 0u) << lines[1];
  EXPECT_GT(lines[1].size(), std::string("Autosaving data failed: ").size());
  EXPECT_FALSE(session.exists("Waitbar"));
  EXPECT_EQ(gfx::get(win, "Pointer").toString(), "crosshair");
  EXPECT_FALSE(fs::exists(unwritable));

  // The next change tries again, and succeeds once the place can be written.
  fs::create_directories(dir / "missing");
  session.clearConsole();
  session.atNextEvent("Waitbar", [this] { record(); });
  t += 0.5;
  s = change(s, 2);
  EXPECT_EQ(session.lines(), (std::vector<std::string>{"Autosaving data..."}));
  EXPECT_TRUE(rt::isequal(rt::loadMat(unwritable).at(0).second, Value::record({{"x", Value(1)}})));
  EXPECT_EQ(s.field("timeoflastbackup").scalarValue(), t);
}

}  // namespace
