// The text import of a network ends by showing the whole map in the main window: with the zoom
// tool registered the import runs through to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/import_actions.h"
#include "network/import_fixture.h"
#include "network/netconst.h"
#include "network/register.h"
#include "network/shiftlnk.h"
#include "network/workspace_fixture.h"
#include "plotting/register.h"
#include "plotting/zoom_fixture.h"
#include "plotting/zoomtool.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "vokutils/console_log.h"

namespace {

using rt::Value;

TEST(ZoomtoolImport, ImportShowsTheWholeMapAndStartsItsHistory) {
  gfxkit::Session s;
  nettest::MainWindowStub w(pelmora::emptynetwork());
  importtest::ImportFolder f;
  testkit::registerLayersUpTo<testkit::Layer::Plotting>();  // takes the place of the stand-in's
                                                            // recorder
  // The map as the main window installs its zoom tool, with something drawn in it.
  gfx::set(w.ax, "Units", Value("pixels"));
  gfx::set(w.ax, "Position", Value::row({20, 20, 300, 300}));
  gfx::line({Value("Parent"), Value(w.ax), Value("XData"), Value::row({0, 10}), Value("YData"),
             Value::row({0, 4})});
  gfx::set(w.ax, "XLim", Value::row({50, 60}));
  zoomtest::install(w.ax, {.scale = Value("func_shiftlnk"), .fa_zoom = 1});
  pelmora::dumpstr_clear();

  s.answer(gfx::DialogKind::FileOpen, Value(f.ctr()));
  pelmora::nw_import();

  for (const std::string& l : s.lines()) EXPECT_EQ(l.find("Undefined function"), std::string::npos);
  EXPECT_EQ(w.labels(), (std::vector<std::string>{"Import network from ASCII", ""}));
  EXPECT_EQ(w.network().field("lnks").rows(), 13u);
  EXPECT_TRUE(w.zoom.empty());
  // Fitted to [0 10] by [0 4] on a square axes, then the only view in the history.
  const Value x = gfx::get(w.ax, "XLim"), y = gfx::get(w.ax, "YLim");
  EXPECT_EQ(std::vector<double>({x.numAt0(0), x.numAt0(1), y.numAt0(0), y.numAt0(1)}),
            std::vector<double>({0, 10, -3, 7}));
  EXPECT_EQ(gfx::get(w.ax, "XLimMode").toString(), "manual");
  const Value h = zoomtest::history(w.ax);
  ASSERT_EQ(h.rows(), 1u);
  EXPECT_EQ(std::vector<double>({h.numAt0(0), h.numAt0(1), h.numAt0(2), h.numAt0(3)}),
            std::vector<double>({0, 10, -3, 7}));
  rt::Registry::remove("func_shiftlnk");
}

}  // namespace
