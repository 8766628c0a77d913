/*
 * Runs the two import actions, nw_import and nw_pelvo, against a stub main window and a scripted
 * graphics session. A test queues its dialog answers first and then calls the action, which takes
 * them in place of a user. The results are read back from the stub (network, undo labels and
 * groups, zoom calls), from the session (dialogs, console lines) and from the run log. An action
 * that is cancelled or fails must leave the window data equal to a snapshot taken before the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/import_actions.h"
#include "network/import_fixture.h"
#include "network/net_test_util.h"
#include "network/netconst.h"
#include "network/workspace_fixture.h"
#include "network/workspace_store.h"
#include "runtime/matfile.h"
#include "testdata/gfx_session.h"
#include "vokutils/console_log.h"
#include "vokutils/options.h"

namespace {

using gfx::DialogKind;
using importtest::ImportFolder;
using nettest::MainWindowStub;
using rt::Value;

// A small network that stands in the workspace before an action.
Value previousNetwork() {
  // Two nodes and one link from node 1 to node 2. The ue_volumes field lets a test see an old
  // result vanish with an import and return with an undo.
  Value n = pelmora::emptynetwork();
  n.setField("nds", Value::matrix({{1, 0, 0}, {2, 1, 1}}));
  n.setField("lnks", Value::matrix({{1, 1, 2, 1, 0, -2, 1, 0, 1, 1, 1}}));
  n.setField("origs", Value(1));
  n.setField("destis", Value(2));
  n.setField("OD", Value(5));
  n.setField("ue_volumes", Value(5));
  return n;
}

// Members are built in the order declared and destroyed in reverse, so the window stub exists only
// while the session does.
class ImportActions : public ::testing::Test {
 protected:
  void SetUp() override {
    pelmora::dumpstr_clear();
    pelmora::dumpstr_lines();
    // Without some older content, an emptied log could not be told from an unused one.
    pelmora::dispdump("an older log line");
  }
  bool said(const std::string& line) const {
    for (const auto& l : s_.lines())
      if (l == line) return true;
    return false;
  }
  gfxkit::Session s_;
  MainWindowStub w_{previousNetwork()};
  ImportFolder f_;
};

TEST_F(ImportActions, CancelOnlyEmptiesTheLog) {
  // An empty Value as the answer stands for a cancelled dialog.
  s_.answer(DialogKind::FileOpen, Value());
  const Value before = w_.ud();
  pelmora::nw_import();
  EXPECT_TRUE(pelmora::dumpstr_lines().empty());
  EXPECT_TRUE(rt::isequal(w_.ud(), before));
  ASSERT_EQ(s_.dialogsAsked().size(), 1u);
  EXPECT_EQ(s_.dialogsAsked()[0].title, "Choose a control file");
  s_.answer(DialogKind::FileOpen, Value());
  pelmora::nw_pelvo();
  // The session keeps its list of dialogs through the test, so the second action's dialog is at
  // index 1.
  EXPECT_EQ(s_.dialogsAsked()[1].title, "Select a PELVO result file");
  EXPECT_TRUE(rt::isequal(w_.ud(), before));
  EXPECT_TRUE(w_.zoom.empty());
}

TEST_F(ImportActions, ImportStoresOneUndoableGroup) {
  s_.answer(DialogKind::FileOpen, Value(f_.ctr()));
  pelmora::nw_import();
  // importdata itself keeps the 7 trips from zone 2 to itself; in the stored network that cell is
  // 0.
  const Value net = w_.network();
  EXPECT_EQ(w_.labels(), (std::vector<std::string>{"Import network from ASCII", ""}));
  // Both entries carry group number 1, so the single undo below takes the whole import back.
  EXPECT_EQ(w_.groups(), (std::vector<double>{1, 1}));
  EXPECT_EQ(w_.shows, 1);
  // Trips within a zone are dropped; the others stay.
  EXPECT_TRUE(
      nettest::same(net.field("OD"), Value::matrix({{0, 80, 40}, {100, 0, 30}, {60, 0, 0}})));
  EXPECT_TRUE(net.field("Option").field("inputpelvo").isEmpty());
  // Three feeders give six rows, one each way; three one-way and two two-way road links give 3 + 2
  // * 2 = 7 more.
  EXPECT_EQ(net.field("lnks").rows(), 13u);
  for (const char* f : {"simresult", "networkdens"}) EXPECT_TRUE(net.field(f).isEmpty()) << f;
  // This field belonged to the previous network, which the import replaces and does not merge
  // with.
  EXPECT_FALSE(net.isField("ue_volumes"));
  ASSERT_EQ(w_.zoom.size(), 2u);
  EXPECT_EQ(w_.zoom[0].action, 3.1);
  EXPECT_EQ(w_.zoom[1].action, 4);
  EXPECT_EQ(w_.zoom[0].axes, w_.ax);
  EXPECT_EQ(w_.zoom[1].axes, w_.ax);
  EXPECT_EQ(pelmora::dumpstr_lines().front(), u"INPUT FILES");
  // One undo brings back the previous network, its assignment results included.
  w_.undo();
  EXPECT_TRUE(rt::isequal(w_.network(), previousNetwork()));
}

TEST_F(ImportActions, MissingFileIsReportedWithoutError) {
  // The control file stays valid and only names a feeders file that does not exist. This path ends
  // in a normal return, so nw_import is called without errorOf.
  f_.replace("fixture.ctr", "fixture.fdr", "absent.fdr");
  s_.answer(DialogKind::FileOpen, Value(f_.ctr()));
  const Value before = w_.ud();
  pelmora::nw_import();
  const auto lines = s_.lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{
                "File " + f_.path("absent.fdr") + " not found",
                "Invalid parameter or one or more files not found.", "ASCII import aborted.",
                "Please correct problem in " + f_.ctr() + " and try again.", "Import aborted"}));
  EXPECT_TRUE(rt::isequal(w_.ud(), before));
  EXPECT_TRUE(w_.zoom.empty());
}

TEST_F(ImportActions, ControlFileErrorComesBeforeAnySuspension) {
  f_.replace("fixture.ctr", "SEPARATOR_IN\ttab", "SEPARATOR_IN\tpipe");
  s_.answer(DialogKind::FileOpen, Value(f_.ctr()));
  const Value before = w_.ud();
  EXPECT_EQ(nettest::errorOf([] { pelmora::nw_import(); }), "Illegal separator specified: pipe");
  // This line announces the first reading step, so its absence shows that the separator was
  // refused before any table was read.
  EXPECT_FALSE(said("read zones..."));
  EXPECT_TRUE(rt::isequal(w_.ud(), before));
}

TEST_F(ImportActions, ImportErrorGivesTheWindowsBack) {
  // A recognisable callback shows whether the button gets its own one back after the failure.
  gfx::set(w_.button, "Callback", Value("disp hello"));
  f_.replace("fixture.mat", "3\t2\t30", "3\t2\t-30");
  s_.answer(DialogKind::FileOpen, Value(f_.ctr()));
  const Value before = w_.ud();
  EXPECT_EQ(nettest::errorOf([] { pelmora::nw_import(); }),
            "ERROR AS009 in file " + f_.path("fixture.mat") + ", data line 6");
  EXPECT_TRUE(rt::isequal(w_.ud(), before));
  EXPECT_EQ(gfx::get(w_.button, "Enable").toString(), "on");
  EXPECT_EQ(gfx::get(w_.button, "Callback").toString(), "disp hello");
  EXPECT_EQ(gfx::get(w_.fig, "Pointer").toString(), "arrow");
  // The lines of the import stay in the log.
  EXPECT_EQ(pelmora::dumpstr_lines().back(), u"ERROR AS009: the OD table contains entries");
}

class PelvoImport : public ImportActions {
 protected:
  std::string save(const Value& S) {
    const std::string p = f_.path("result.bin");
    // nw_pelvo looks for the variable name S. The path is the same at each call, so a test with
    // several records must import one before saving the next.
    rt::saveMat(p, {{"S", S}});
    return p;
  }
};

TEST_F(PelvoImport, MissingVariableChangesNothing) {
  const std::string p = f_.path("other.bin");
  rt::saveMat(p, {{"T", Value(1)}});
  s_.answer(DialogKind::FileOpen, Value(p));
  const Value before = w_.ud();
  EXPECT_EQ(nettest::errorOf([] { pelmora::nw_pelvo(); }),
            "Variabele S niet aanwezig in file " + p);
  EXPECT_TRUE(rt::isequal(w_.ud(), before));
  EXPECT_EQ(gfx::get(w_.fig, "Pointer").toString(), "arrow");
}

TEST_F(PelvoImport, RecordIsCompletedAndStored) {
  // The record has no simresult: the import adds it as an empty field and leaves the given node
  // table as it is.
  Value S = Value::record({{"nds", Value::matrix({{7, 0, 0}, {8, 1, 0}})},
                           {"lnks", Value::matrix({{1, 7, 8, 1, 0, -2, 1, 0, 1, 1, 1}})},
                           {"origs", Value(7)},
                           {"destis", Value(8)},
                           {"OD", Value(3)}});
  s_.answer(DialogKind::FileOpen, Value(save(S)));
  pelmora::nw_pelvo();
  const Value net = w_.network();
  EXPECT_TRUE(net.isField("simresult"));
  EXPECT_TRUE(net.field("simresult").isEmpty());
  EXPECT_TRUE(nettest::same(net.field("nds"), S.field("nds")));
  EXPECT_EQ(w_.labels(), (std::vector<std::string>{"Import pelvo result file", ""}));
  EXPECT_EQ(w_.zoom.size(), 2u);
  EXPECT_TRUE(s_.dialogsAsked().size() == 1u);  // the file dialog only
  w_.undo();
  EXPECT_TRUE(rt::isequal(w_.network(), previousNetwork()));
}

TEST_F(PelvoImport, SizeWarningAboveTenMillionBytes) {
  // The limit is strict: exactly 10,000,000 bytes pass in silence, and one byte more brings the
  // warning.
  for (const double extra : {0.0, 1.0}) {
    // 1,250,000 doubles in nds and the rest in an int8 field: 10,000,000 bytes plus extra.
    const std::size_t n = 1250000 / 3 * 3;
    // n is rounded down to a multiple of the 3 columns: 416,666 rows, 1,249,998 doubles, 9,999,984
    // bytes. The int8 field fills the remaining 16 bytes, or 17 in the second round.
    Value nds = Value::zeros(n / 3, 3);
    const double rest = 10000000 - 8.0 * static_cast<double>(n) + extra;
    const Value pad = Value::zeros(rt::ClassId::Int8, rt::Dims(static_cast<std::size_t>(rest), 1));
    const Value S = Value::record({{"nds", nds}, {"pad", pad}});
    // Measures the record after it is completed from an empty network. If the added fields took up
    // bytes, the two rounds would miss the limit they are meant to straddle.
    ASSERT_EQ(pelmora::value_bytes(pelmora::copystructure(S, pelmora::emptynetwork())),
              10000000 + extra);
    s_.answer(DialogKind::FileOpen, Value(save(S)));
    if (extra > 0) s_.answer(DialogKind::Warning, Value("OK"));
    // Dialogs of the earlier round are still in the list, so the checks count from here.
    const std::size_t asked = s_.dialogsAsked().size();
    pelmora::nw_pelvo();
    const auto& d = s_.dialogsAsked();
    if (extra == 0) {
      EXPECT_EQ(d.size(), asked + 1);  // the file dialog only
    } else {
      ASSERT_EQ(d.size(), asked + 2);
      EXPECT_EQ(d.back().title, "Import data");
      EXPECT_EQ(d.back().text,
                (std::vector<std::string>{
                    "The data that were just loaded take up 10000001 bytes.",
                    "To avoid performance problems it is recommended to reset the undo list now"}));
    }
  }
}

struct BadRecord {
  const char* name;
  Value S;
  const char* message;  // after "Network in file <file>: "
};

TEST_F(PelvoImport, MalformedRecordIsRefused) {
  const Value nds = Value::matrix({{1, 0, 0}, {2, 1, 0}});
  const Value lnks = Value::matrix({{1, 1, 2, 1, 0, -2, 1, 0, 1, 1, 1}});
  // Starts from a record without OD and sets the given field, so each case differs from the base
  // in one place.
  auto rec = [&](std::initializer_list<std::pair<std::string, Value>> extra) {
    Value S =
        Value::record({{"nds", nds}, {"lnks", lnks}, {"origs", Value(1)}, {"destis", Value(2)}});
    for (const auto& [k, v] : extra) S.setField(k, v);
    return S;
  };
  // In order: 5 columns where 11 are needed, a row of 3 cells that is not numeric, a 2 by 2 table
  // as a vector, a 2 by 2 OD for one origin and one destination, and a fractional link number.
  const std::vector<BadRecord> cases = {
      {"lnks", rec({{"lnks", Value::matrix({{1, 1, 2, 1, 0}})}}),
       "field lnks must be a numeric table with at least 11 columns"},
      {"nds", rec({{"nds", Value::cellRow({Value(1), Value(2), Value(3)})}}),
       "field nds must be a numeric table with 3 columns"},
      {"origs", rec({{"origs", Value::matrix({{1, 2}, {3, 4}})}}), "field origs must be a vector"},
      {"OD", rec({{"OD", Value::zeros(2, 2)}}),
       "field OD must have one row per destination and one column per origin"},
      {"FWlinks", rec({{"FWlinks", Value(1.5)}}), "field FWlinks must hold whole link numbers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = save(c.S);
    s_.answer(DialogKind::FileOpen, Value(p));
    const Value before = w_.ud();
    EXPECT_EQ(nettest::errorOf([] { pelmora::nw_pelvo(); }),
              "Network in file " + p + ": " + c.message);
    EXPECT_TRUE(rt::isequal(w_.ud(), before));
  }
  // A plain number under the right name has no fields to check and gets its own message.
  const std::string p = save(Value(3));
  s_.answer(DialogKind::FileOpen, Value(p));
  EXPECT_EQ(nettest::errorOf([] { pelmora::nw_pelvo(); }),
            "Variable S in file " + p + " is not a network record");
}

}  // namespace
