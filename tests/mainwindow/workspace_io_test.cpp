// The main window record and the take-over of the autosave file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/dialogs.h"
#include "mainwindow/mainwindow_fixture.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/workspace/workspace.h"
#include "network/netconst.h"
#include "probesim/records.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/registry.h"
#include "vokutils/filedialogs.h"

namespace {

using namespace pelmora;
using rt::Value;
using Names = std::vector<std::string>;

// Checks what emptyu returns as the main window's record in three situations: no autosave file, a
// readable one, and one that cannot be used. The fixture builds the constants record once per test
// and hands it to emptyu, while the autosave passes through a file of fixed name in the working
// folder. The global timeofcommit is the state shared between them: a new workspace carries the
// same stamp as it, a recovered one does not. The last test calls validate directly, the upgrade
// of older records.
class EmptyuTest : public mwtest::MainwindowTest {
 protected:
  void SetUp() override {
    mwtest::MainwindowTest::SetUp();
    // Building the constants record can print lines of its own. They are cleared next, because a
    // test below expects exactly one line on the console.
    C_ = probeconstant();
    s().clearConsole();
  }
  Value C_;
};

// The length is compared first; without that, a text shorter than the ending would wrap the
// subtraction.
bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Trips as an older version stored them, without identifiers.
Value tripsWithoutIds(std::size_t n) {
  // A 1-by-n array, filled with indices from 1. The first element of route is the trip's own
  // number, so a test can see later that the order was kept. With n = 0 the array is empty but
  // still has its two fields.
  Value t = Value::structArray(rt::Dims(1, n), {"route", "cumTT"});
  for (std::size_t k = 1; k <= n; ++k) t.setField("route", Value::row({double(k), 9}), k);
  return t;
}

TEST_F(EmptyuTest, WithoutAutosaveANewCommittedWorkspace) {
  const Value u = emptyu(C_);
  EXPECT_TRUE(s().dialogsAsked().empty());
  EXPECT_EQ(u.fieldNames(), (Names{"currentfilename", "ud"}));
  EXPECT_EQ(u.field("currentfilename").toString(), defaultpath(127) + "Untitled.wrk");
  const Value ud = u.field("ud");
  // Equal stamps for the last change and the last commit mark the workspace as having nothing to
  // save.
  EXPECT_TRUE(
      rt::isequal(ud.field("data").field("timeofchange"), rt::Globals::get("timeofcommit")));
  EXPECT_GT(rt::Globals::get("timeofcommit").scalarValue(), 0);
  // The reference record is built with the stamp just read, so the comparison covers the other
  // fields without depending on the clock.
  EXPECT_TRUE(
      rt::isequal(ud.field("data"), emptyud(ud.field("data").field("timeofchange").scalarValue())));
  // A full path here, whereas a recovered workspace keeps the bare file name, as the next test
  // shows.
  EXPECT_EQ(ud.field("backupfile").toString(),
            (mwtest::fs::current_path() / "viewautosave.tmp").string());
  EXPECT_EQ(ud.field("backupinterval").scalarValue(), 1.0 / 144);
  EXPECT_EQ(rt::func2str(ud.field("displayfunction")), "probeshow");
}

TEST_F(EmptyuTest, AutosaveIsTakenOverAfterTheWarning) {
  Value data = emptyud(737000.5);
  Value trips = tripsWithoutIds(2);
  // The numbers 5 and 9 have a gap on purpose: had the take-over renumbered trips that already
  // have identifiers, they would come out as 1 and 2.
  trips.setField("tripID", Value(5), 1);
  trips.setField("tripID", Value(9), 2);
  Value network = data.field("network");
  network.setField("simresult", Value::record({{"simOD", Value(3)}, {"teletrips", trips}}));
  data.setField("network", network);
  data.setField("locked", Value(1));
  data.setField("dxf_config", Value("rot.top"));
  rt::saveMat("viewautosave.tmp", {{"data", data}});
  s().answer(gfx::DialogKind::Warning, Value("OK"));

  const Value u = emptyu(C_);
  ASSERT_EQ(s().dialogsAsked().size(), 1u);
  EXPECT_EQ(s().dialogsAsked()[0].kind, gfx::DialogKind::Warning);
  EXPECT_EQ(s().dialogsAsked()[0].title, "Recover workspace");
  EXPECT_EQ(s().dialogsAsked()[0].text, Names{"Previous session was not properly saved"});
  // The data keep their stamp 737000.5 while the commit stamp is 0. The two differ, so the
  // recovered workspace counts as not yet saved.
  EXPECT_EQ(rt::Globals::get("timeofcommit").scalarValue(), 0);
  EXPECT_EQ(u.field("currentfilename").toString(), defaultpath(127) + "Recovered.mrf");
  const Value ud = u.field("ud");
  EXPECT_TRUE(rt::isequal(ud.field("data"), data));
  // Names are compared in order too: a complete record must pass through the upgrade without its
  // fields being moved.
  EXPECT_EQ(ud.field("data").fieldNames(), data.fieldNames());
  EXPECT_EQ(ud.field("backupfile").toString(), "viewautosave.tmp");
  EXPECT_EQ(ud.field("backupinterval").scalarValue(), 1.0 / 144);
  // The file stays after the take-over, since it is still the only stored copy of the recovered
  // work.
  EXPECT_TRUE(mwtest::fs::exists("viewautosave.tmp"));
}

TEST_F(EmptyuTest, AutosaveOfAnOlderShapeIsCompletedAndItsTripsNumbered) {
  // Lacks locked, siminput and dxf_config, and its network has just two fields. What is there must
  // survive; the rest must be filled in from the empty records.
  const Value old = Value::record(
      {{"timeofchange", Value(737001.25)},
       {"network",
        Value::record({{"nds", Value::matrix({{1, 0, 0}, {2, 5, 5}})},
                       {"simresult", Value::record({{"teletrips", tripsWithoutIds(3)}})}})},
       {"cntr", Value()},
       {"antennadata", Value::row({1, 2, 3, 0, 500, 4})}});
  rt::saveMat("viewautosave.tmp", {{"data", old}});
  s().answer(gfx::DialogKind::Warning, Value("OK"));
  const Value got = emptyu(C_).field("ud").field("data");
  // The missing fields are not simply added at the end: locked, for one, stands between
  // timeofchange and network, as in a new workspace.
  EXPECT_EQ(got.fieldNames(), (Names{"timeofchange", "locked", "network", "siminput", "cntr",
                                     "dxf_config", "antennadata"}));
  EXPECT_EQ(got.field("timeofchange").scalarValue(), 737001.25);
  EXPECT_EQ(got.field("locked").scalarValue(), 0);
  EXPECT_EQ(got.field("dxf_config").toString(), "nl.top");
  EXPECT_TRUE(rt::isequal(got.field("siminput"), emptysiminput()));
  EXPECT_TRUE(rt::isequal(got.field("antennadata"), old.field("antennadata")));
  const Value net = got.field("network");
  const Value empty = emptynetwork();
  for (const std::string& f : empty.fieldNames()) EXPECT_TRUE(net.isField(f)) << f;
  EXPECT_TRUE(rt::isequal(net.field("nds"), old.field("network").field("nds")));
  const Value trips = net.field("simresult").field("teletrips");
  ASSERT_EQ(trips.numel(), 3u);
  // Identifiers count from 1 in the stored order. The route, whose first element was k, shows that
  // trip k is still the same trip.
  for (std::size_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(trips.field("tripID", k).scalarValue(), double(k));
    EXPECT_EQ(trips.field("route", k).numAt0(0), double(k));
  }
}

TEST_F(EmptyuTest, UnreadableAutosaveIsKeptAsideAndANewWorkspaceStarts) {
  struct Case {
    const char* name;
    std::function<void()> write;
    const char* error;
  } cases[] = {
      {"corrupt",
       [] { mwtest::writeBytes("viewautosave.tmp", std::string("MATLAB 5.0 junk", 15)); }, ""},
      {"without data",
       [] {
         rt::saveMat("viewautosave.tmp", {{"ud", Value(1)}});
       },
       "Variabele data niet aanwezig in file viewautosave.tmp"},
      {"data no record",
       [] {
         rt::saveMat("viewautosave.tmp", {{"data", Value(1)}});
       },
       "is not a workspace record"},
  };
  // Number expected in the name of the file kept aside. The cases share one folder and the earlier
  // files stay there, so it goes 1, 2, 3.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    c.write();
    // Read before emptyu runs, which moves the file away.
    const std::string bytes = mwtest::readBytes("viewautosave.tmp");
    s().clearConsole();
    // The list of dialogs grows over the whole test and is not emptied with the console, so the
    // count is taken relative to this.
    const std::size_t asked = s().dialogsAsked().size();
    // Two answers for two warnings: the first announces the recovery, the second tells that the
    // file could not be read and where it was kept.
    s().answer(gfx::DialogKind::Warning, Value("OK"));
    s().answer(gfx::DialogKind::Warning, Value("OK"));
    const Value u = emptyu(C_);

    const std::string aside = "viewautosave_unreadable_" + std::to_string(n) + ".tmp";
    ASSERT_EQ(s().lines().size(), 1u);
    EXPECT_NE(s().lines()[0].find(c.error), std::string::npos) << s().lines()[0];
    ASSERT_EQ(s().dialogsAsked().size(), asked + 2);
    const gfx::DialogRequest& told = s().dialogsAsked().back();
    EXPECT_EQ(told.title, "Recover workspace");
    // The message is joined from its lines first, so the file names are found wherever the text
    // was split.
    std::string text;
    for (const std::string& l : told.text) text += l;
    EXPECT_NE(text.find("viewautosave.tmp"), std::string::npos) << text;
    EXPECT_NE(text.find(aside), std::string::npos) << text;
    EXPECT_FALSE(mwtest::fs::exists("viewautosave.tmp"));
    // The same bytes under the new name: the unreadable file is preserved as it was, so nothing in
    // it is lost.
    EXPECT_EQ(mwtest::readBytes(aside), bytes);

    EXPECT_TRUE(endsWith(u.field("currentfilename").toString(), "Untitled.wrk"));
    const Value data = u.field("ud").field("data");
    EXPECT_TRUE(rt::isequal(data.field("timeofchange"), rt::Globals::get("timeofcommit")));
    EXPECT_TRUE(rt::isequal(data, emptyud(data.field("timeofchange").scalarValue())));
    EXPECT_EQ(u.field("ud").field("backupfile").toString(),
              (mwtest::fs::current_path() / "viewautosave.tmp").string());
  }
}

TEST_F(EmptyuTest, ValidateUpgradesOnlyWhatIsMissing) {
  Value ud = emptyud(1);
  EXPECT_TRUE(rt::isequal(validate(ud), ud));
  Value net = ud.field("network");
  // An array of no trips is the edge case here: there is nothing to number, yet the tripID field
  // must still be added, as later code may ask for it.
  net.setField("simresult", Value::record({{"teletrips", tripsWithoutIds(0)}}));
  ud.setField("network", net);
  // Removes two fields from a record that is otherwise complete, so only these and the trip
  // identifiers are left for validate to supply.
  ud = rmfield(rmfield(ud, "locked"), "dxf_config");
  const Value v = validate(ud);
  EXPECT_EQ(v.field("locked").scalarValue(), 0);
  EXPECT_EQ(v.field("dxf_config").toString(), "nl.top");
  EXPECT_TRUE(v.field("network").field("simresult").field("teletrips").isField("tripID"));
}

}  // namespace
