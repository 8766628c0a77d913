// Drives a program's real windows from inside its own event loop, as a person would: a queue
// of steps, each waiting until its condition holds and then acting with real mouse and key
// events on the Qt widgets (menu bar, menus, buttons, lists, file dialogs, message boxes).
//
//   guikit::Driver d;
//   d.step("main window", [] { return mainWindowShown(); }, [] { ... });
//   d.menu(fig, {"Files", "Open workspace"});
//   d.inside("file dialog", guikit::fileDialogShown, [] { guikit::typeFileName("/x/y.wrk"); });
//   d.start();
//   gfx::qt::gui_main(...);  // returns once the steps have closed the program's windows
//
// A step waits until no earlier step is still acting (a menu item that runs a stage acts until
// the stage is done), unless it is added with inside(): those run while an earlier step's act
// is still on the stack (a dialog opened by a menu item, a progress window during a stage).
// A step that waits longer than its limit fails the test and ends the run: modal dialogs are
// rejected and every figure is deleted, so that the program's main loop returns.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics/events.h"
#include "graphics/object.h"
#include "graphics/qt/realisation.h"
#include "graphics/waiting.h"

namespace guikit {

// A menu label as the model gives it (Qt's "&&" for a literal "&", "&" before a mnemonic).
inline QString plainLabel(const QString& qtText) {
  QString out;
  for (int i = 0; i < qtText.size(); ++i) {
    if (qtText[i] == '&' && i + 1 < qtText.size()) ++i;
    out += qtText[i];
  }
  return out;
}

inline QAction* findAction(const QList<QAction*>& actions, const QString& label) {
  for (QAction* a : actions)
    if (!a->isSeparator() && a->isVisible() && plainLabel(a->text()) == label) return a;
  return nullptr;
}

inline QMenuBar* menuBarOf(gfx::Handle fig) {
  return gfx::ishandle(fig) ? gfx::qt::figureMenuBar(fig) : nullptr;
}

// The first figure with this tag (0 when there is none).
inline gfx::Handle byTag(const std::string& tag) {
  const auto hs = gfx::findByTag(tag, 0, true);
  return hs.empty() ? 0 : hs.front();
}
inline gfx::Handle byName(const std::string& name) {
  for (gfx::Handle f : gfx::allChildren(0))
    if (gfx::get(f, "Name").toString() == name) return f;
  return 0;
}
inline bool shown(gfx::Handle fig) {
  QWidget* w = fig ? gfx::qt::figureWindow(fig) : nullptr;
  return w && w->isVisible();
}

// The control of a figure whose String is this text (0 when there is none).
inline gfx::Handle controlByString(gfx::Handle fig, const std::string& text) {
  if (!gfx::ishandle(fig)) return 0;
  for (gfx::Handle h : gfx::findall({rt::Value(fig), rt::Value("Type"), rt::Value("uicontrol")}))
    if (gfx::get(h, "String").isChar() && gfx::get(h, "String").toString() == text) return h;
  return 0;
}

inline QWidget* widgetOf(gfx::Handle control) {
  return control ? gfx::qt::controlWidget(control) : nullptr;
}

// A click in the middle of a control's widget.
inline void clickControl(gfx::Handle control) {
  QWidget* w = widgetOf(control);
  ASSERT_NE(w, nullptr) << "control " << control << " has no widget";
  ASSERT_TRUE(w->isVisible() && w->isEnabled()) << "control " << control << " cannot be clicked";
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A click on the row of a list control whose text contains `part` (a pop-up list is opened by
// a click first).
inline void clickListRow(gfx::Handle control, const QString& part) {
  if (auto* c = qobject_cast<QComboBox*>(widgetOf(control))) {
    QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
    QAbstractItemView* v = c->view();
    ASSERT_TRUE(v->isVisible()) << "the pop-up list did not open";
    // A click on a row so soon after the opening click is taken for the end of that click:
    // the row is chosen with the arrow keys and Return.
    int row = -1;
    for (int i = 0; i < c->count() && row < 0; ++i)
      if (c->itemText(i).contains(part)) row = i;
    if (row >= 0) {
      for (int k = 0; k < c->count() && v->currentIndex().row() != row; ++k)
        QTest::keyClick(v, v->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
      EXPECT_EQ(v->currentIndex().row(), row);
      QTest::keyClick(v, Qt::Key_Return);
      return;
    }
    ADD_FAILURE() << "no row with " << part.toStdString();
    return;
  }
  auto* l = qobject_cast<QListWidget*>(widgetOf(control));
  ASSERT_NE(l, nullptr);
  for (int i = 0; i < l->count(); ++i)
    if (l->item(i)->text().contains(part)) {
      l->scrollToItem(l->item(i));
      QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(i)).center());
      return;
    }
  ADD_FAILURE() << "no row with " << part.toStdString();
}

// The model's message window (msgbox, warndlg, errordlg) on screen, or 0.
inline gfx::Handle messageWindow() {
  for (gfx::Handle f : gfx::allChildren(0))
    if (gfx::get(f, "Tag").toString().rfind("Msgbox_", 0) == 0 && shown(f)) return f;
  return 0;
}
// Its OK button clicked.
inline void clickOk(gfx::Handle box) {
  const auto ok = gfx::findByTag("OKButton", box, true);
  ASSERT_FALSE(ok.empty());
  clickControl(ok.front());
}

inline QFileDialog* fileDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}
inline bool fileDialogShown() {
  return fileDialog() != nullptr;
}

// Types a path into the open file dialog's file-name field and presses Return.
inline void typeFileName(const std::string& path) {
  QFileDialog* d = fileDialog();
  ASSERT_NE(d, nullptr);
  auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  // The window a person types into has the focus (the dialog selects what the field names only
  // while the field has it).
  d->activateWindow();
  QApplication::setActiveWindow(d);
  edit->setFocus();
  ASSERT_TRUE(edit->hasFocus());
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, QString::fromStdString(path));
  // The completion list that typing opens would take the Return.
  if (QCompleter* c = edit->completer(); c && c->popup() && c->popup()->isVisible())
    c->popup()->hide();
  QTest::keyClick(edit, Qt::Key_Return);
}

inline QMessageBox* messageBox(const QString& textPart = {}) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<QMessageBox*>(w);
        b && b->isVisible() && b->text().contains(textPart))
      return b;
  return nullptr;
}

// A click on the message box's button with this text.
inline void answer(QMessageBox* box, const QString& button) {
  ASSERT_NE(box, nullptr);
  for (QAbstractButton* b : box->buttons())
    if (plainLabel(b->text()) == button) {
      QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
      return;
    }
  ADD_FAILURE() << "no button " << button.toStdString() << " in " << box->text().toStdString();
}

// The sample workspace and the files it names (its background map), copied into `to`, so that
// a run may save beside them without touching the checkout.
inline void copySample(const std::filesystem::path& to) {
  const std::filesystem::path samples = PELMORA_TEST_DATA "/../../samples";
  for (const auto& e : std::filesystem::directory_iterator(samples))
    if (e.is_regular_file())
      std::filesystem::copy_file(e.path(), to / e.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
}

class Driver {
 public:
  using Cond = std::function<bool()>;
  using Act = std::function<void()>;

  // A step that waits for the acts before it to have returned and for `ready`.
  void step(std::string what, Cond ready, Act act, int limitMs = 60000) {
    steps_.push_back({std::move(what), std::move(ready), std::move(act), false, limitMs});
  }
  void step(std::string what, Act act) {
    step(
        std::move(what), [] { return true; }, std::move(act));
  }
  // A step that may run while an earlier act is still on the stack.
  void inside(std::string what, Cond ready, Act act, int limitMs = 60000) {
    steps_.push_back({std::move(what), std::move(ready), std::move(act), true, limitMs});
  }

  // A step for what may come: its act runs if `ready` holds while the acts before are still
  // running; once they have all returned without it, the step is passed over.
  void maybe(std::string what, Cond ready, Act act) {
    steps_.push_back({std::move(what), [this, ready] { return running_ == 0 || ready(); },
                      [ready, act] {
                        if (ready()) act();
                      },
                      true, 60000, true});
  }

  // The clicks through a figure's menu bar and menus to the item at the end of `path`: one
  // step for the bar, one for each menu once its popup shows (a submenu opens after the
  // style's delay). The click on the last item triggers it and acts as long as its callback
  // runs.
  void menu(std::function<gfx::Handle()> fig, std::vector<QString> path) {
    const std::string name = join(path);
    auto open = std::make_shared<QPointer<QMenu>>();
    step(
        "menu bar: " + name,
        [fig, first = path.front()] {
          QMenuBar* bar = menuBarOf(fig());
          QAction* a = bar ? findAction(bar->actions(), first) : nullptr;
          return a && a->isEnabled() && bar->isVisible() && !QApplication::activePopupWidget();
        },
        [fig, first = path.front(), open] {
          QMenuBar* bar = menuBarOf(fig());
          QAction* a = findAction(bar->actions(), first);
          QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
          *open = a->menu();
        });
    for (std::size_t k = 1; k < path.size(); ++k) {
      const bool last = k + 1 == path.size();
      step(
          "menu item: " + path[k].toStdString() + " of " + name,
          [open, label = path[k]] {
            QMenu* m = open->data();
            QAction* a = m && m->isVisible() ? findAction(m->actions(), label) : nullptr;
            return a && a->isEnabled();
          },
          [open, label = path[k], last] {
            QMenu* m = open->data();
            QAction* a = findAction(m->actions(), label);
            if (!last) *open = a->menu();
            QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
          });
    }
  }

  void start() {
    QTimer::singleShot(0, &context_, [this] { poll(); });
  }
  // Every step has run (a step for what may come need not have, once the program has ended).
  bool finished() const {
    for (const Step& s : steps_)
      if (!s.optional) return false;
    return running_ == 0;
  }
  std::vector<std::string> failures;

 private:
  struct Step {
    std::string what;
    Cond ready;
    Act act;
    bool inside;
    int limitMs;
    bool optional = false;
  };

  static std::string join(const std::vector<QString>& path) {
    std::string s;
    for (const QString& p : path) s += (s.empty() ? "" : " > ") + p.toStdString();
    return s;
  }

  void later() {
    QTimer::singleShot(10, &context_, [this] { poll(); });
  }

  void poll() {
    if (aborting_) return abortRun();
    if (steps_.empty()) return;
    Step& s = steps_.front();
    if (!clockStarted_) {
      clock_.start();
      clockStarted_ = true;
    }
    if ((s.inside || running_ == 0) && s.ready()) {
      Step st = std::move(s);
      steps_.pop_front();
      clockStarted_ = false;
      later();  // the next step's wait goes on inside this act when it blocks
      if (qEnvironmentVariableIsSet("PELMORA_GUI_TRACE"))
        std::fprintf(stderr, "step: %s\n", st.what.c_str());
      ++running_;
      const int failuresBefore =
          ::testing::UnitTest::GetInstance()->current_test_info() ? failedParts() : 0;
      st.act();
      --running_;
      if (failedParts() > failuresBefore) {
        failures.push_back("failed at: " + st.what);
        aborting_ = true;
      }
      return;
    }
    if (clock_.elapsed() > s.limitMs) {
      failures.push_back("timed out waiting for: " + s.what + "\n" + gfx::describeOpenFigures());
      ADD_FAILURE() << failures.back();
      aborting_ = true;
      QTimer::singleShot(0, &context_, [this] { poll(); });
      return;
    }
    later();
  }

  static int failedParts() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) return 0;
    int n = 0;
    for (int i = 0; i < info->result()->total_part_count(); ++i)
      n += info->result()->GetTestPartResult(i).failed() ? 1 : 0;
    return n;
  }

  // Ends a failed run: closes popups and modal dialogs and deletes every figure until the
  // main loop has nothing left.
  void abortRun() {
    steps_.clear();
    if (QWidget* p = QApplication::activePopupWidget()) p->close();
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    const auto figures = gfx::allChildren(0);
    for (gfx::Handle f : figures)
      if (gfx::ishandle(f)) gfx::deleteObject(f);
    if (!figures.empty() || QApplication::activeModalWidget())
      QTimer::singleShot(100, &context_, [this] { poll(); });
  }

  QObject context_;  // the timers of the steps end with the driver
  std::deque<Step> steps_;
  int running_ = 0;
  bool aborting_ = false;
  QElapsedTimer clock_;
  bool clockStarted_ = false;
};

}  // namespace guikit
