// The lock toggles, the parameter panels and the background-map check box on the running main
// window: what the refresh writes into the controls and what the layout then enables or shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "backgroundmap/register.h"
#include "graphics/events.h"
#include "graphics/object.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/viewer_fixture.h"
#include "network/workspace_store.h"
#include "probesim/records.h"
#include "runtime/format.h"
#include "runtime/substruct.h"
#include "vokutils/undo.h"

namespace {

using rt::Value;

// The panels that editing the workspace goes through, and one control inside each.
const struct {
  const char* frame;
  const char* control;
} kLockedPanels[] = {{"contour", "listcontour"},
                     {"estpars", "stdlocerr"},
                     {"simpars", "ODlambda"},
                     {"antennaframe", "listantenna"}};

class ParameterPanelsTest : public mwtest::ViewerTest {
 protected:
  void SetUp() override {
    mwtest::ViewerTest::SetUp();
    useReal("dxfplot");
  }
  gfx::Handle start(double edition = 3) {
    hwin = startViewer(edition);
    return hwin;
  }
  void undo() {
    Value rec = mainRecord();
    rec.setField("ud", pelmora::vokundo(rec.field("ud")));
    gfx::set(hwin, "UserData", rec);
  }
  void store(const rt::Chain& path, const Value& v) {
    pelmora::store_workspace(hwin, path, v, "test");
  }
  void storeSiminput(const Value& si) { store({rt::Subscript::field("siminput")}, si); }
  // One change of the GUI options store, shown at once.
  void storeOption(const char* field, const Value& v) {
    Value st = gfx::getappdata(hwin, "undodata");
    st = pelmora::voksubsasgn(st, {rt::Subscript::field(field)}, v);
    gfx::setappdata(hwin, "undodata", st);
  }
  gfx::Handle tag(const char* t) {
    const gfx::Handle h = s().byTag(t);
    EXPECT_NE(h, 0) << t;
    return h;
  }
  double value(const char* t) { return gfx::get(tag(t), "Value").scalarValue(); }
  double appdata(const char* t, const char* name) {
    const Value v = gfx::getappdata(tag(t), name);
    return v.isEmpty() ? -1 : v.scalarValue();
  }
  std::string shown(const char* t) { return gfx::get(tag(t), "String").toString(); }
  std::string enabled(const char* t) { return gfx::get(tag(t), "Enable").toString(); }
  std::string visible(const char* t) { return gfx::get(tag(t), "Visible").toString(); }

  // The toggles and the editing panels as the lock state `locked` shows them, after the layout.
  void expectLocked(bool locked) {
    EXPECT_EQ(workspace().field("locked").scalarValue(), locked ? 1 : 0);
    EXPECT_EQ(value("LOCK"), locked ? 1 : 0);
    EXPECT_EQ(value("UNLOCK"), locked ? 0 : 1);
    for (const auto& p : kLockedPanels) {
      SCOPED_TRACE(p.frame);
      EXPECT_EQ(appdata(p.frame, "enable"), locked ? 0 : 1);
      EXPECT_EQ(enabled(p.control), locked ? "off" : "on");
    }
    // The geography panel does not edit the workspace's data and stays enabled.
    EXPECT_EQ(enabled("dxf_show"), "on");
  }

  void expectBlocksRun(double edition, bool lockRuns, bool parametersRun);

  gfx::Handle hwin = 0;
};

class LockPanelsViewerTest : public ParameterPanelsTest {};

TEST_F(LockPanelsViewerTest, TheToolbarTogglesLockAndUnlockTheEditingPanels) {
  start();
  expectLocked(false);
  gfx::click(tag("LOCK"));
  expectLocked(true);
  // Pressing the pressed toggle again keeps the workspace locked.
  gfx::click(tag("LOCK"));
  expectLocked(true);
  gfx::click(tag("UNLOCK"));
  expectLocked(false);
}

TEST_F(LockPanelsViewerTest, UndoReversesALock) {
  start();
  gfx::click(tag("LOCK"));
  expectLocked(true);
  undo();
  expectLocked(false);
}

// The lock block runs in editions 1 and 3, the parameter blocks ("siminput", "detectmethod") in
// editions 1 and 3 only; in edition 2 neither, neither at start nor when their data change.
void ParameterPanelsTest::expectBlocksRun(double edition, bool lockRuns, bool parametersRun) {
  std::map<std::string, int> runs;
  pelmora::setRefreshObserver([&runs](const std::string& part) { ++runs[part]; });
  start(edition);
  EXPECT_EQ(runs["locked"] > 0, lockRuns);
  EXPECT_EQ(runs["siminput"] > 0, parametersRun);
  EXPECT_EQ(runs["detectmethod"] > 0, parametersRun);
  // The option block and the background-map blocks run in every edition.
  EXPECT_GT(runs["option"], 0);
  EXPECT_GT(runs["dxfdata"], 0);
  EXPECT_GT(runs["dxfdatavis"], 0);
  runs.clear();
  store({rt::Subscript::field("locked")}, Value(1));
  Value si = workspace().field("siminput");
  si.setField("detectmethod", Value("area_based"));
  storeSiminput(si);
  EXPECT_EQ(runs["locked"], lockRuns ? 1 : 0);
  EXPECT_EQ(runs["siminput"], parametersRun ? 1 : 0);
  EXPECT_EQ(runs["detectmethod"], parametersRun ? 1 : 0);
  pelmora::setRefreshObserver({});
}

TEST_F(LockPanelsViewerTest, EditionTwoRunsNeitherTheLockNorTheParameterBlocks) {
  expectBlocksRun(2, false, false);
}

TEST_F(LockPanelsViewerTest, EditionOneRunsTheLockAndTheParameterBlocks) {
  expectBlocksRun(1, true, true);
}

TEST_F(LockPanelsViewerTest, EditionThreeRunsTheLockAndTheParameterBlocks) {
  expectBlocksRun(3, true, true);
}

// Each of the seventeen values in the display form of its field: two decimals, whole numbers for
// the integer fields, the row of the popup for the detection method; an undo shows the old ones.
TEST_F(ParameterPanelsTest, TheSimulationInputShowsInItsFields) {
  start();
  const Value before = workspace().field("siminput");
  Value si = pelmora::emptysiminput();
  const std::vector<std::string>& names = pelmora::siminputFields();
  ASSERT_EQ(names.size(), 17u);
  std::map<std::string, std::string> want;
  double x = 1.234;
  for (const std::string& n : names) {
    if (n == "detectmethod") continue;
    if (n == "minsectors" || n == "simduration") {
      si.setField(n, Value(7));
      want[n] = "7";
    } else {
      si.setField(n, Value(x));
      want[n] = rt::sprintf("%.2f", {Value(x)});
      x += 1.111;
    }
  }
  si.setField("detectmethod", Value("area_approx"));
  storeSiminput(si);
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    if (n == "detectmethod")
      EXPECT_EQ(value("detectmethod"), 3);
    else
      EXPECT_EQ(shown(n.c_str()), want[n]);
  }
  EXPECT_EQ(shown("ODlambda"), "1.23");
  undo();
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    if (n == "detectmethod") {
      const std::string m = before.field("detectmethod").toString();
      EXPECT_EQ(value("detectmethod"), m == "point_based" ? 1 : m == "area_based" ? 2 : 3);
    } else if (n == "minsectors" || n == "simduration") {
      EXPECT_EQ(shown(n.c_str()), rt::sprintf("%d", {before.field(n)}));
    } else {
      EXPECT_EQ(shown(n.c_str()), rt::sprintf("%.2f", {before.field(n)}));
    }
  }
}

TEST_F(ParameterPanelsTest, TheDetectionMethodEnablesItsOwnFieldAfterTheLayout) {
  start();
  const struct {
    const char* method;
    bool range;
  } cases[] = {
      {"area_based", false}, {"point_based", true}, {"area_approx", false}, {"point_based", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.method);
    Value si = workspace().field("siminput");
    si.setField("detectmethod", Value(k.method));
    storeSiminput(si);
    EXPECT_EQ(appdata("minrange", "enable"), k.range ? 1 : 0);
    EXPECT_EQ(appdata("minsectors", "enable"), k.range ? 0 : 1);
    EXPECT_EQ(enabled("minrange"), k.range ? "on" : "off");
    EXPECT_EQ(enabled("minsectors"), k.range ? "off" : "on");
    // The other fields of the panel keep their state.
    EXPECT_EQ(enabled("maxgap"), "on");
  }
  // A locked workspace disables both; unlocking gives back the method's choice.
  gfx::click(tag("LOCK"));
  EXPECT_EQ(enabled("minrange"), "off");
  EXPECT_EQ(enabled("minsectors"), "off");
  gfx::click(tag("UNLOCK"));
  EXPECT_EQ(enabled("minrange"), "on");
  EXPECT_EQ(enabled("minsectors"), "off");
}

TEST_F(ParameterPanelsTest, EditionOneShowsTheAssignmentOptionsOnlyWithImportOptions) {
  start(1);
  const char* const fields[] = {"maxiter", "mindg", "maxdim", "maxboomiter"};
  // The empty workspace's network has no import options.
  ASSERT_FALSE(workspace().field("network").isStruct() &&
               workspace().field("network").isField("Option"));
  EXPECT_EQ(appdata("uepars", "active"), 0);
  for (const char* f : fields) EXPECT_EQ(visible(f), "off") << f;

  store({rt::Subscript::field("network"), rt::Subscript::field("Option")},
        Value::record({{"maxiter", Value(12)},
                       {"mindg", Value(0.25)},
                       {"maxdim", Value(5)},
                       {"maxboomiter", Value(3)}}));
  EXPECT_EQ(appdata("uepars", "active"), 1);
  EXPECT_EQ(shown("maxiter"), "12");
  EXPECT_EQ(shown("mindg"), "0.250000");
  EXPECT_EQ(shown("maxdim"), "5");
  EXPECT_EQ(shown("maxboomiter"), "3");
  for (const char* f : fields) EXPECT_EQ(visible(f), "on") << f;

  Value nw = workspace().field("network");
  nw.removeField("Option");
  store({rt::Subscript::field("network")}, nw);
  EXPECT_EQ(appdata("uepars", "active"), 0);
  for (const char* f : fields) EXPECT_EQ(visible(f), "off") << f;
  undo();
  EXPECT_EQ(appdata("uepars", "active"), 1);
  EXPECT_EQ(shown("maxiter"), "12");
}

TEST_F(ParameterPanelsTest, TheBackgroundMapBoxFollowsGeoshow) {
  start();
  EXPECT_EQ(value("dxf_show"), 1);
  for (double on : {0.0, 1.0, 0.0}) {
    SCOPED_TRACE(on);
    storeOption("geoshow", Value(on));
    EXPECT_EQ(value("dxf_show"), on);
  }
}

// The background-map file named by the workspace: a missing one is reported and shows no map,
// an empty name clears the field silently, a damaged one is reported and the refresh goes on to
// draw the network.
TEST_F(ParameterPanelsTest, TheBackgroundMapFileMissingEmptyOrDamaged) {
  std::map<std::string, int> runs;
  pelmora::setRefreshObserver([&runs](const std::string& part) { ++runs[part]; });
  start();
  const auto has = [this](const std::string& line) {
    const auto all = s().lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  };
  const std::string name = workspace().field("dxf_config").toString();
  EXPECT_EQ(shown("dxf_file"), name);
  EXPECT_TRUE(has("Geography file " + name + " not found"));
  EXPECT_TRUE(has("Geography not displayed"));
  EXPECT_TRUE(gfx::getappdata(hwin, "topdata").isEmpty());

  s().clearConsole();
  store({rt::Subscript::field("dxf_config")}, Value(""));
  EXPECT_EQ(shown("dxf_file"), "");
  EXPECT_TRUE(s().lines().empty());
  EXPECT_TRUE(gfx::getappdata(hwin, "topdata").isEmpty());

  std::ofstream("damaged.top") << "not a MAT-file";
  s().clearConsole();
  runs.clear();
  store({rt::Subscript::field("dxf_config")}, Value("damaged.top"));
  EXPECT_EQ(shown("dxf_file"), "damaged.top");
  EXPECT_TRUE(has("Geography not displayed"));
  EXPECT_TRUE(gfx::getappdata(hwin, "topdata").isEmpty());
  // A full refresh after the damaged file still draws the network.
  runs.clear();
  pelmora::probeshow(workspace(), Value("all"));
  EXPECT_EQ(runs["dxfdata"], 1);
  EXPECT_EQ(runs["shownet"], 1);
  pelmora::setRefreshObserver({});
}

}  // namespace
