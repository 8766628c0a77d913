// Menus, context menus and controls that change while their own callback runs: the callback
// relabels, disables, adds and removes items and runs nested event loops (as a progress window
// does); the menu bar, the menu and the widget whose signal is being handled stay alive until
// the callback has returned, and the windows then show the model's menus.
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "graphics/events.h"
#include "graphics/waiting.h"
#include "qt_fixture.h"
#include "runtime/registry.h"

namespace {

using gfx::Handle;
using rt::Value;

class MenusInPlace : public qtkit::QtTest {
 protected:
  // Lets the realisation's timers and posted events run, as the progress window's updates do
  // from inside a callback.
  static void nestedUpdates() {
    for (int k = 0; k < 5; ++k) {
      QTimer::singleShot(0, [] {});
      gfx::drawnow();
    }
  }
};

QAction* actionLabelled(QWidget* container, const QString& label) {
  for (QAction* a : container->actions())
    if (a->text() == label) return a;
  return nullptr;
}

TEST_F(MenusInPlace, AMenuCallbackThatChangesTheMenusKeepsWhatQtIsUsing) {
  const Handle fig = gfx::figure({Value("MenuBar"), Value("none")});
  const Handle top = gfx::uimenu({Value("Parent"), Value(fig), Value("Label"), Value("Stage")});
  const Handle run = gfx::uimenu({Value("Parent"), Value(top), Value("Label"), Value("Run")});
  const Handle other = gfx::uimenu({Value("Parent"), Value(top), Value("Label"), Value("Other")});
  qtkit::settle();
  QPointer<QMenuBar> bar = gfx::qt::figureMenuBar(fig);
  ASSERT_TRUE(bar);
  QPointer<QMenu> menu = gfx::qt::menuAction(top)->menu();
  QPointer<QAction> runAction = gfx::qt::menuAction(run);
  QPointer<QAction> otherAction = gfx::qt::menuAction(other);
  ASSERT_TRUE(menu && runAction && otherAction);

  bool aliveInside = false;
  gfx::set(run, "Callback", rt::functionRef("stagerun", [&](const rt::ValueList&, int) {
             gfx::set(run, {Value("Label"), Value("Run again"), Value("Enable"), Value("off")});
             gfx::deleteObject(other);
             gfx::uimenu({Value("Parent"), Value(top), Value("Label"), Value("Added"),
                          Value("Separator"), Value("on")});
             gfx::uimenu({Value("Parent"), Value(fig), Value("Label"), Value("Second")});
             nestedUpdates();
             aliveInside = bar && menu && runAction && otherAction;
             return rt::ValueList{};
           }));
  // The click on the item, through the menu bar's menu.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  ASSERT_TRUE(menu->isVisible());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(runAction).center());
  EXPECT_TRUE(aliveInside);
  qtkit::settle();

  // The same bar, menu and action, updated in place; the removed item gone.
  EXPECT_EQ(bar.data(), gfx::qt::figureMenuBar(fig));
  EXPECT_EQ(menu.data(), gfx::qt::menuAction(top)->menu());
  ASSERT_TRUE(runAction);
  EXPECT_EQ(runAction.data(), gfx::qt::menuAction(run));
  EXPECT_EQ(runAction->text(), "Run again");
  EXPECT_FALSE(runAction->isEnabled());
  EXPECT_FALSE(otherAction);
  EXPECT_EQ(actionLabelled(menu, "Other"), nullptr);
  const QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0], runAction.data());
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_EQ(items[2]->text(), "Added");
  ASSERT_EQ(bar->actions().size(), 2);
  EXPECT_EQ(bar->actions()[1]->text(), "Second");

  // An item that gains items of its own becomes a submenu; the bar goes with the last menu.
  gfx::uimenu({Value("Parent"), Value(run), Value("Label"), Value("Sub")});
  qtkit::settle();
  ASSERT_NE(gfx::qt::menuAction(run)->menu(), nullptr);
  EXPECT_EQ(gfx::qt::menuAction(run)->menu()->actions().size(), 1);
  for (Handle h : gfx::allChildren(fig)) gfx::deleteObject(h);
  qtkit::settle();
  EXPECT_EQ(gfx::qt::figureMenuBar(fig), nullptr);
}

TEST_F(MenusInPlace, AButtonWhoseCallbackDeletesItsWindowAndWaitsOutlivesTheCallback) {
  const Handle fig = gfx::figure({Value("MenuBar"), Value("none")});
  const Handle b = gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("pushbutton"),
                                   Value("String"), Value("Go"), Value("Units"), Value("pixels"),
                                   Value("Position"), Value::row({10, 10, 80, 30})});
  const Handle cm = gfx::uicontextmenu({Value("Parent"), Value(fig)});
  gfx::uimenu({Value("Parent"), Value(cm), Value("Label"), Value("Info")});
  qtkit::settle();
  QPointer<QWidget> button = gfx::qt::controlWidget(b);
  QPointer<QWidget> window = gfx::qt::figureWindow(fig);
  ASSERT_TRUE(button && window);
  bool aliveInside = false;
  gfx::set(b, "Callback", rt::functionRef("godelete", [&](const rt::ValueList&, int) {
             gfx::deleteObject(fig);
             nestedUpdates();
             // A window opened meanwhile and deleted again.
             const Handle other = gfx::figure({Value("Name"), Value("Other")});
             nestedUpdates();
             gfx::deleteObject(other);
             nestedUpdates();
             aliveInside = button && window;
             return rt::ValueList{};
           }));
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  EXPECT_TRUE(aliveInside);
  for (const auto& l : console.lines()) ADD_FAILURE() << l;
  qtkit::settle();
  qtkit::settle();
  EXPECT_FALSE(window);
  EXPECT_FALSE(button);
}

}  // namespace
