// A figure's top-level window as Qt widgets: the window itself (title, geometry, modality,
// pointer, menu bar, controls) and the canvas that paints its axes (a cached picture of each
// axes' scene with the overlay drawn afresh above it) and turns mouse and keys into the model's
// event entry points. Internal to the realisation: the model listener (model_listener.cpp)
// creates, updates and closes these windows; figure_window.cpp implements them.
#pragma once

#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <map>
#include <set>
#include <string>

#include "graphics/object.h"
#include "graphics/qt/controls.h"

class QAction;
class QIcon;
class QMenu;
class QMouseEvent;
class QKeyEvent;

namespace gfx::qt {

// Height of the model's screen in pixels (the root's ScreenSize).
double screenHeight();

// The painted area of a figure: cached axes scenes, the overlay, the mouse.
class Canvas : public QWidget {
 public:
  Canvas(Handle fig, QWidget* parent);
  void invalidate(Handle ax) {
    dirty_.insert(ax);
    update();
  }
  void invalidateAll() {
    cache_.clear();
    update();
  }
  int sceneRepaints = 0;
  Handle fig() const { return fig_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override { invalidateAll(); }
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void press(QMouseEvent* e, const std::string& sel);
  Handle fig_;
  std::map<Handle, QPixmap> cache_;
  std::set<Handle> dirty_;
};

class FigureWindow : public QWidget {
 public:
  explicit FigureWindow(Handle fig);
  ~FigureWindow() override;
  Handle fig() const { return fig_; }
  // Shows the model's state of the figure: title, geometry, modality, pointer, and the menus
  // and controls when they are marked dirty.
  void sync();
  Canvas* canvas() { return canvas_; }
  QMenuBar* menuBar() { return menuBar_; }
  int menuBarHeight() const {
    return menuBar_ ? std::max(menuBar_->sizeHint().height(), menuBar_->minimumHeight()) : 0;
  }
  bool controlsDirty = true, menusDirty = true;
  bool frameAwaited = false;  // the window system has had its chance to frame the window
  std::map<Handle, ControlView> controls;
  std::map<Handle, QPointer<QAction>> actions;
  bool applying = false;
  void setIcon(const QIcon& icon);
  void openContextMenu(Handle obj, const QPoint& globalPos);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;

 private:
  // The Qt side of one uimenu: its action, its menu when it has items, the separator above it.
  struct MenuView {
    QPointer<QAction> action;
    QPointer<QMenu> menu;
    QPointer<QAction> separator;
  };
  void layoutChildren();
  void syncMenus();
  void syncMenuEntries(QWidget* container, Handle parent, bool inMenu, std::set<Handle>& alive);
  void retireMenuView(MenuView& v);
  void openMenuBarByKey();
  void syncControls();
  Handle fig_;
  Canvas* canvas_;
  QPointer<QMenuBar> menuBar_;
  std::map<Handle, MenuView> menuViews_;
  QPointer<QMenu> contextMenu_;
  std::map<Handle, MenuView> contextViews_;
  std::string modality_;
};

}  // namespace gfx::qt
