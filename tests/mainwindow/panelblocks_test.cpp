/*
 * Runs single entries of the refresh table on a bare figure instead of the full main window. The
 * fixture makes a few tagged controls and fills a RefreshContext; the tests put a workspace record
 * in c.udnew, call run() with a flag and read the outcome from control properties, application
 * data, the context or the captured console. The context lasts for the whole test, so what one
 * run() leaves in it is still there for the next.
 */
#include "mainwindow/panels/panelblocks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/object.h"
#include "kit/scratch.h"
#include "mainwindow/display/refresh.h"
#include "probesim/records.h"
#include "runtime/console.h"
#include "runtime/value.h"
#include "testdata/gfx_session.h"

namespace {
using rt::Value;

class LockPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fig = gfx::figure({Value("Tag"), Value("PROBEWINTAG")});
    for (const char* t : {"UNLOCK", "LOCK", "dxf_show"}) control(t, "togglebutton");
    for (const char* t : {"contour", "estpars", "simpars", "antennaframe", "uepars"})
      control(t, "frame");
    for (const char* t : {"maxiter", "mindg", "maxdim", "maxboomiter"}) typed(t, "int");
    typed("dxf_file", "filename");
    c.HWIN = fig;
    c.C = Value::record({{"APPLICATION", Value(3.0)}});
    c.upd = Value::record({});
    c.opt = Value::record({{"geoshow", Value(1.0)}});
  }
  void TearDown() override {
    // Refresh parts are set by name through a free function and do not belong to the fixture, so
    // they are emptied here rather than left for the next test.
    for (const char* p : {"locked", "option", "siminput", "detectmethod", "dxfdata", "dxfdatavis"})
      pelmora::setRefreshPart(p, {});
  }
  gfx::Handle control(const char* tag, const char* style) {
    return gfx::uicontrol(
        {Value("Parent"), Value(fig), Value("Style"), Value(style), Value("Tag"), Value(tag)});
  }
  // A typed field as the panels make it.
  void typed(const char* tag, const char* type) {
    gfx::setappdata(control(tag, "edit"), "opt", Value::record({{"type", Value(type)}}));
  }
  gfx::Handle tagged(const char* tag) {
    // at(0) throws when no control has the tag, so a missing control ends the test.
    return gfx::findobj({Value(fig), Value("Tag"), Value(tag)}).at(0);
  }
  void run(const std::string& flag) {
    // Runs each entry with this flag, in table order. A flag that matches nothing runs nothing and
    // raises no error, so a misspelt one shows only in the checks that follow.
    for (const auto& e : pelmora::refreshTable())
      if (e.flag == flag) e.body(c);
  }
  double app(const char* tag, const char* name) {
    return gfx::getappdata(tagged(tag), name).scalarValue();
  }

  gfxkit::Session s_;
  gfx::Handle fig = 0;
  pelmora::RefreshContext c;
};

TEST_F(LockPanelsTest, LockingDisablesTheEditingPanelsAndUnlockingReverses) {
  for (double locked : {1.0, 0.0}) {
    SCOPED_TRACE(locked);
    c.udnew = Value::record({{"locked", Value(locked)}});
    // Reset in each round; otherwise the true left by locking would also satisfy the check after
    // unlocking.
    c.DORESIZE = false;
    run("locked");
    EXPECT_EQ(gfx::get(tagged("LOCK"), "Value").scalarValue(), locked);
    // The buttons are complementary: locked 1 gives LOCK 1, UNLOCK 0 and enable 0 on the frames,
    // and locked 0 gives the reverse.
    EXPECT_EQ(gfx::get(tagged("UNLOCK"), "Value").scalarValue(), 1 - locked);
    for (const char* f : {"contour", "estpars", "simpars", "antennaframe", "uepars"})
      EXPECT_EQ(app(f, "enable"), 1 - locked) << f;
    EXPECT_TRUE(c.DORESIZE);
  }
}

TEST_F(LockPanelsTest, TheUePanelShowsOnlyWithImportOptions) {
  c.udnew = Value::record({{"network", Value::record({})}});
  run("option");
  EXPECT_EQ(app("uepars", "active"), 0);
  c.udnew = Value::record(
      {{"network", Value::record({{"Option", Value::record({{"maxiter", Value(25.0)},
                                                            {"mindg", Value(0.5)},
                                                            {"maxdim", Value(3.0)},
                                                            {"maxboomiter", Value(4.0)}})}})}});
  // With network.Option present the same entry makes the frame active and shows the stored 25.0
  // without decimals.
  run("option");
  EXPECT_EQ(app("uepars", "active"), 1);
  EXPECT_EQ(gfx::get(tagged("maxiter"), "String").toString(), "25");
}

TEST_F(LockPanelsTest, TheDetectionMethodEnablesItsOwnField) {
  control("minrange", "edit");
  control("minsectors", "edit");
  Value si = pelmora::emptysiminput();
  for (const char* m : {"point_based", "area_based"}) {
    SCOPED_TRACE(m);
    si.setField("detectmethod", Value(m));
    c.udnew = Value::record({{"siminput", si}});
    run("detectmethod");
    const bool point = std::string(m) == "point_based";
    EXPECT_EQ(app("minrange", "enable"), point ? 1 : 0);
    EXPECT_EQ(app("minsectors", "enable"), point ? 0 : 1);
  }
}

TEST_F(LockPanelsTest, BackgroundMapFileMissingEmptyOrDamaged) {
  const testkit::ScratchFolder scratch("panelblocks");
  const std::filesystem::path& dir = scratch.dir();
  const std::string bad = (dir / "bad.top").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // refresh reads it.
  std::ofstream(bad) << "not a MAT-file";
  {
    rt::ConsoleCapture out;
    c.udnew = Value::record({{"dxf_config", Value((dir / "none.top").string())}});
    run("dxfdata");
    ASSERT_EQ(out.lines().size(), 2u);
    EXPECT_EQ(out.lines()[0], "Geography file " + (dir / "none.top").string() + " not found");
    EXPECT_EQ(out.lines()[1], "Geography not displayed");
    EXPECT_TRUE(gfx::getappdata(fig, "topdata").isEmpty());
    EXPECT_TRUE(c.SHOWGEO);
  }
  {
    rt::ConsoleCapture out;
    c.udnew = Value::record({{"dxf_config", Value(bad)}});
    run("dxfdata");
    ASSERT_EQ(out.lines().size(), 2u);
    // The first line is not compared here; what counts is that a damaged file ends with the same
    // message as a missing one and leaves no topdata.
    EXPECT_EQ(out.lines()[1], "Geography not displayed");
    EXPECT_TRUE(gfx::getappdata(fig, "topdata").isEmpty());
  }
  {
    rt::ConsoleCapture out;
    c.udnew = Value::record({{"dxf_config", Value()}});
    run("dxfdata");
    EXPECT_TRUE(out.lines().empty());
    EXPECT_EQ(gfx::get(tagged("dxf_file"), "String").toString(), "");
  }
  // The switch follows geoshow, set to 1 in SetUp, although no map was loaded above.
  run("dxfdatavis");
  EXPECT_EQ(gfx::get(tagged("dxf_show"), "Value").scalarValue(), 1);
}

}  // namespace
