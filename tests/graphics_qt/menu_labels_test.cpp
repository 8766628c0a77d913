// Menu labels on the real menu bar and menus read as the model gives them: an "&" stands as it
// is instead of marking a keyboard letter.
#include <QMenu>
#include <QMenuBar>

#include "graphics/qt/menu_text.h"
#include "qt_fixture.h"

namespace {

using rt::Value;

using MenuLabelsTest = qtkit::QtTest;

TEST_F(MenuLabelsTest, AnAmpersandIsShownAsItStands) {
  const gfx::Handle fig = gfx::figure({Value("MenuBar"), Value("none")});
  const gfx::Handle files =
      gfx::uimenu({Value("Parent"), Value(fig), Value("Label"), Value("Files")});
  const gfx::Handle load =
      gfx::uimenu({Value("Parent"), Value(files), Value("Label"), Value("Load network & data")});
  gfx::uimenu({Value("Parent"), Value(load), Value("Label"), Value("Rock && roll")});
  gfx::uimenu({Value("Parent"), Value(fig), Value("Label"), Value("Q&A")});
  qtkit::settle();
  QWidget* w = gfx::qt::figureWindow(fig);
  ASSERT_NE(w, nullptr);
  auto* bar = w->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QStringList top;
  for (QAction* a : bar->actions()) top << a->text();
  EXPECT_EQ(top, (QStringList{"Files", "Q&&A"}));
  QMenu* menu = bar->actions().at(0)->menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  // Qt shows "&&" as one "&".
  EXPECT_EQ(menu->actions().at(0)->text(), "Load network && data");
  QMenu* sub = menu->actions().at(0)->menu();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->actions().at(0)->text(), "Rock &&&& roll");
  EXPECT_EQ(gfx::qt::menuText("a & b & c"), "a && b && c");
}

}  // namespace
