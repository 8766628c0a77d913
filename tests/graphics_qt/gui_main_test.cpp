#include "graphics/qt/gui_main.h"

#include <QTimer>

#include "graphics/events.h"
#include "graphics/model_state.h"
#include "qt_fixture.h"
#include "runtime/globals.h"

namespace {

using gfx::Handle;
using rt::Value;

class GuiMainTest : public qtkit::QtTest {};

rt::ProgramTable table(std::vector<std::string>& log) {
  rt::ProgramTable t;
  t.globals = {"HPROBEMAINWIN"};
  t.modules = {
      {"first", [&] { log.push_back("init first"); }, [&] { log.push_back("end first"); }},
      {"second", [&] { log.push_back("init second"); }, [&] { log.push_back("end second"); }}};
  return t;
}

TEST_F(GuiMainTest, RunsUntilTheLastFigureIsClosed) {
  std::vector<std::string> log;
  Handle fig = 0;
  int nargoutSeen = -1;
  const rt::Callable top = [&](const rt::ValueList& args, int nargout) {
    EXPECT_TRUE(args.empty());
    nargoutSeen = nargout;
    log.push_back("top");
    fig = gfx::figure({Value("Visible"), Value("off")});
    // The user closes the window once the loop runs.
    QTimer::singleShot(20, [&] { gfx::requestClose(fig); });
    return rt::ValueList{Value(fig)};
  };
  EXPECT_EQ(gfx::qt::gui_main({"viewer"}, top, 1, table(log)), 0);
  EXPECT_EQ(nargoutSeen, 1);
  EXPECT_FALSE(gfx::ishandle(fig));
  EXPECT_EQ(log, (std::vector<std::string>{"init first", "init second", "top", "end second",
                                           "end first"}));
  EXPECT_TRUE(rt::Globals::isDeclared("HPROBEMAINWIN"));
}

TEST_F(GuiMainTest, FailedStartWithoutVisibleWindowEndsWithNonZero) {
  std::vector<std::string> log;
  Handle fig = 0;
  const rt::Callable top = [&](const rt::ValueList&, int) -> rt::ValueList {
    fig = gfx::figure({Value("Visible"), Value("off")});
    throw rt::Error("Start failed.");
  };
  EXPECT_EQ(gfx::qt::gui_main({"viewer"}, top, 0, table(log)), 1);
  EXPECT_FALSE(gfx::ishandle(fig));
  EXPECT_NE(console.text().find("Start failed."), std::string::npos);
  EXPECT_EQ(log.back(), "end first");
}

TEST_F(GuiMainTest, FailedStartWithVisibleWindowKeepsRunning) {
  std::vector<std::string> log;
  Handle fig = 0;
  const rt::Callable top = [&](const rt::ValueList&, int) -> rt::ValueList {
    fig = gfx::figure();
    QTimer::singleShot(20, [&] { gfx::requestClose(fig); });
    throw rt::Error("Half a start.");
  };
  EXPECT_EQ(gfx::qt::gui_main({"viewer"}, top, 0, table(log)), 0);
  EXPECT_NE(console.text().find("Half a start."), std::string::npos);
  EXPECT_FALSE(gfx::ishandle(fig));
}

}  // namespace
