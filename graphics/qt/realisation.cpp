/*
 * Keeps one native window per model figure in step with the object model. Model changes arrive as
 * listener calls on Realisation, which mark canvases, controls or menus as stale and queue one
 * pass; syncAll() then creates and removes windows and lets each apply its figure's properties. In
 * the other direction, Qt's mouse, key, resize, move and close events become model calls run
 * through userAction(). The shared state is a single Realisation pointer: install() sets it,
 * uninstall() clears it, and without it the lookup functions return null or 0.
 */
#include "graphics/qt/realisation.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <map>
#include <set>

#include "graphics/callbacks.h"
#include "graphics/events.h"
#include "graphics/model_state.h"
#include "graphics/qt/controls.h"
#include "graphics/qt/qt_services.h"
#include "graphics/qt/scene.h"
#include "graphics/qt/widget_util.h"
#include "runtime/console.h"
#include "runtime/registry.h"

namespace gfx::qt {

using namespace gfx::detail;

// ---- geometry --------------------------------------------------------------------------------

QRect figureRectToQt(const Rect& r, double screenH) {
  // Model y counts up from 1 at the screen's bottom, Qt's down from 0 at the top. On a screen 1080
  // high a figure at (1, 1) of 560 by 420 lands at x 0, y 660; figureRectFromQt() takes it back to
  // (1, 1).
  const int w = int(std::lround(r.w)), h = int(std::lround(r.h));
  return QRect(int(std::lround(r.x - 1)), int(std::lround(screenH - (r.y - 1) - r.h)), w, h);
}

Rect figureRectFromQt(const QRect& q, double screenH) {
  return {double(q.x() + 1), screenH - double(q.y()) - double(q.height()) + 1, double(q.width()),
          double(q.height())};
}

// Edges are rounded rather than origin and size, so that controls laid edge to edge in
// fractions of the window tile it without gaps.
QRect controlRectToQt(const Rect& r, double figH) {
  // Two controls spanning 0 to 33.5 and 33.5 to 67 share the rounded edge 34, giving widths 34 and
  // 33; rounding each width alone would give 34 twice and run past 67.
  const long left = std::lround(r.x), right = std::lround(r.x + r.w);
  const long top = std::lround(figH - r.y - r.h), bottom = std::lround(figH - r.y);
  return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

namespace {

double screenHeight() {
  return raw(*object(0), "ScreenSize").numAt0(3);
}

QCursor modelCursor(const Object& f) {
  const std::string p = rawText(f, "Pointer");
  if (p == "watch") return Qt::WaitCursor;
  if (p == "fleur") return Qt::SizeAllCursor;
  if (p == "crosshair" || p == "cross") return Qt::CrossCursor;
  if (p == "ibeam") return Qt::IBeamCursor;
  if (p == "topl" || p == "botr") return Qt::SizeFDiagCursor;
  if (p == "topr" || p == "botl") return Qt::SizeBDiagCursor;
  if (p == "hand") return Qt::PointingHandCursor;
  if (p == "circle") return Qt::ForbiddenCursor;
  if (p == "custom" || p == "right") {
    // In a Qt bitmap cursor a pixel set in both bits and mask is black, one set in mask alone is
    // white, and one in neither is transparent, so both start cleared.
    QBitmap bits(16, 16), mask(16, 16);
    bits.fill(Qt::color0);
    mask.fill(Qt::color0);
    QPainter pb(&bits), pm(&mask);
    int hx = 0, hy = 0;
    if (p == "custom") {
      const Value& cd = raw(f, "PointerShapeCData");
      const std::size_t rows = std::min<std::size_t>(cd.rows(), 16);
      const std::size_t cols = std::min<std::size_t>(cd.cols(), 16);
      for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
          // Values are stored column by column, so the index uses the true row count even when
          // rows beyond 16 are cut off. 1 paints black, 2 white; any other value, NaN included,
          // leaves the pixel transparent.
          const double v = cd.numAt0(c * cd.rows() + r);
          if (v == 1 || v == 2) {
            pm.setPen(Qt::color1);
            pm.drawPoint(int(c), int(r));
            pb.setPen(v == 1 ? Qt::color1 : Qt::color0);
            pb.drawPoint(int(c), int(r));
          }
        }
      const Value& hs = raw(f, "PointerShapeHotSpot");
      // Row comes first and both count from 1, so (3, 5) gives hy = 2 and hx = 4; the clamp keeps
      // the spot inside the bitmap.
      hy = std::clamp(int(hs.numAt0(0)) - 1, 0, 15);
      hx = std::clamp(int(hs.numAt0(1)) - 1, 0, 15);
    } else {
      // An arrow pointing right, its tip at the hot spot.
      const QPolygon arrow({QPoint(15, 7), QPoint(6, 0), QPoint(6, 4), QPoint(0, 4), QPoint(0, 10),
                            QPoint(6, 10), QPoint(6, 14)});
      pm.setPen(Qt::color1);
      pm.setBrush(Qt::color1);
      pm.drawPolygon(arrow);
      pb.setPen(Qt::color1);
      pb.setBrush(Qt::color0);
      pb.drawPolygon(arrow);
      hx = 15;
      hy = 7;
    }
    pb.end();
    pm.end();
    return QCursor(bits, mask, hx, hy);
  }
  return Qt::ArrowCursor;
}

class FigureWindow;

// The painted area of a figure: cached axes scenes, the overlay, the mouse.
class Canvas : public QWidget {
 public:
  Canvas(Handle fig, QWidget* parent) : QWidget(parent), fig_(fig) {
    // Tracking delivers moves with no button held, strong focus lets clicks and Tab bring in the
    // keys, and the opaque attribute spares Qt's own erasing because paintEvent() fills the whole
    // area.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // The stale pixmap stays in the cache until the next paint renders it anew, so several changes
  // before a paint cost one rendering. invalidateAll() drops the pixmaps of all axes instead.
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
  void paintEvent(QPaintEvent*) override {
    const Object* f = object(fig_);
    if (!f) return;
    QPainter p(this);
    p.fillRect(rect(), modelColor(raw(*f, "Color")).value_or(QColor(204, 204, 204)));
    const double h = height();
    const qreal dpr = devicePixelRatioF();
    std::set<Handle> alive;
    for (Handle k : f->kids) {
      if (object(k)->type != Type::Axes) continue;
      alive.insert(k);
      auto it = cache_.find(k);
      // A cached scene is reused unless it is absent, marked dirty or of the wrong size in device
      // pixels, which also covers a change of pixel ratio: 560 by 420 at ratio 2 needs 1120 by
      // 840.
      if (it == cache_.end() || dirty_.count(k) || it->second.size() != size() * dpr) {
        QPixmap pix(size() * dpr);
        pix.setDevicePixelRatio(dpr);
        pix.fill(Qt::transparent);
        QPainter pp(&pix);
        SceneOptions o;
        o.layer = Layer::Scene;
        paintAxes(pp, k, h, o);
        pp.end();
        cache_[k] = pix;
        ++sceneRepaints;
      }
      p.drawPixmap(0, 0, cache_[k]);
    }
    dirty_.clear();
    for (auto it = cache_.begin(); it != cache_.end();)
      it = alive.count(it->first) ? std::next(it) : cache_.erase(it);
    // The overlay: drawn afresh on every repaint over the cached scene, in the objects' own
    // colours. The scene beneath is a cached picture, so nothing needs to be erased by exclusive
    // or; drawing that way would make black objects (a dotted black rubber band) invisible and
    // show others in colours the user did not choose.
    SceneOptions o;
    o.layer = Layer::Overlay;
    // A second pass over the axes, after every scene is down, keeps one axes' overlay from being
    // covered by the scene of a later one.
    for (Handle k : f->kids)
      if (object(k)->type == Type::Axes) paintAxes(p, k, h, o);
  }
  void resizeEvent(QResizeEvent*) override { invalidateAll(); }

  void mousePressEvent(QMouseEvent* e) override {
    // The right button wins over modifiers; the middle button, or the left with Shift or Control,
    // extends.
    const std::string sel = e->button() == Qt::RightButton ? "alt"
                            : (e->button() == Qt::MiddleButton ||
                               (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
                                ? "extend"
                                : "normal";
    press(e, sel);
  }
  // Qt sends an ordinary press and release before this event, so for a plain left double click the
  // model sees "normal" first and then "open".
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    press(e, e->button() == Qt::LeftButton ? "open" : "alt");
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPointF p = e->position();
    // The model's y grows upward from the canvas bottom: at height 420, Qt's y of 100 becomes 320.
    userAction([&] { gfx::moveMouse(fig_, p.x(), height() - p.y()); });
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPointF p = e->position();
    userAction([&] { gfx::releaseMouse(fig_, p.x(), height() - p.y()); });
  }
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void press(QMouseEvent* e, const std::string& sel);
  Handle fig_;
  std::map<Handle, QPixmap> cache_;
  std::set<Handle> dirty_;
};

std::string keyName(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return "return";
    case Qt::Key_Escape:
      return "escape";
    case Qt::Key_Left:
      return "leftarrow";
    case Qt::Key_Right:
      return "rightarrow";
    case Qt::Key_Up:
      return "uparrow";
    case Qt::Key_Down:
      return "downarrow";
    case Qt::Key_Delete:
      return "delete";
    case Qt::Key_Backspace:
      return "backspace";
    case Qt::Key_Tab:
      return "tab";
    case Qt::Key_Space:
      return "space";
    case Qt::Key_Shift:
      return "shift";
    case Qt::Key_Control:
      return "control";
    case Qt::Key_Alt:
      return "alt";
    case Qt::Key_PageUp:
      return "pageup";
    case Qt::Key_PageDown:
      return "pagedown";
    case Qt::Key_Home:
      return "home";
    case Qt::Key_End:
      return "end";
    default:
      break;
  }
  // Qt numbers the function keys consecutively, so Key_F5 - Key_F1 + 1 gives 5 and "f5". Other
  // keys fall through to Qt's own name in lower case.
  if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12)
    return "f" + std::to_string(e->key() - Qt::Key_F1 + 1);
  return QKeySequence(e->key()).toString().toLower().toStdString();
}

void Canvas::keyPressEvent(QKeyEvent* e) {
  std::vector<std::string> mods;
  if (e->modifiers() & Qt::ShiftModifier) mods.push_back("shift");
  if (e->modifiers() & Qt::ControlModifier) mods.push_back("control");
  if (e->modifiers() & Qt::AltModifier) mods.push_back("alt");
  const std::string ch = e->text().toStdString();
  const std::string key = keyName(e);
  userAction([&] { gfx::pressKey(fig_, ch, key, mods); });
}

// The uicontextmenu (or 0) that a right press on an object opens: its own, else that of the
// axes it lies in, else the figure's.
Handle contextMenuOf(Handle obj) {
  for (Handle h = obj; object(h) && object(h)->type != Type::Root; h = object(h)->parent) {
    const Value& m = raw(*object(h), "UIContextMenu");
    // Returns the object that carries the menu, not the menu itself; gfx::openContextMenu() is
    // given that owner. A handle that fails ishandle() is passed over and the search goes on
    // upward.
    if (m.numel() == 1 && ishandle(m.numAt0(0))) return h;
    if (object(h)->type == Type::Figure) break;
  }
  return 0;
}

// Invisible items are left out, so a menu whose items are all hidden counts as having none and
// becomes a plain action in the builders below.
std::vector<Handle> menuKids(Handle parent) {
  std::vector<Handle> out;
  const Object* p = object(parent);
  if (!p) return out;
  for (Handle k : p->kids) {
    const Object* o = object(k);
    if (o && o->type == Type::UIMenu && rawOn(*o, "Visible")) out.push_back(k);
  }
  return out;
}

QKeySequence accelerator(const Object& m) {
  const std::string a = rawText(m, "Accelerator");
  // Only a single character is taken: "s" becomes Ctrl+S, and an empty or longer text gives no
  // shortcut.
  if (a.size() != 1) return {};
  return QKeySequence(QString("Ctrl+") + QChar(std::toupper(static_cast<unsigned char>(a[0]))));
}

// ---- the realisation --------------------------------------------------------------------------

class FigureWindow : public QWidget {
 public:
  explicit FigureWindow(Handle fig);
  ~FigureWindow() override;
  Handle fig() const { return fig_; }
  void sync();
  Canvas* canvas() { return canvas_; }
  QMenuBar* menuBar() { return menuBar_; }
  // The minimum height set in buildMenus() keeps room for the standard bar even when it has no
  // entries; without a bar the height is 0.
  int menuBarHeight() const {
    return menuBar_ ? std::max(menuBar_->sizeHint().height(), menuBar_->minimumHeight()) : 0;
  }
  bool controlsDirty = true, menusDirty = true;
  bool frameAwaited = false;  // the window system has had its chance to frame the window
  std::map<Handle, ControlView> controls;
  // QPointer, because a context menu's actions vanish with the menu while their entries here
  // remain.
  std::map<Handle, QPointer<QAction>> actions;
  // True while sync() writes model values into the widgets, so that resizeEvent() and moveEvent()
  // do not send them back to the model.
  bool applying = false;
  void setIcon(const QIcon& icon) { setWindowIcon(icon); }
  void openContextMenu(Handle obj, const QPoint& globalPos);

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Qt is kept from closing the window: requestClose() decides, and syncAll() removes the window
    // once the figure is gone from the model.
    e->ignore();
    const Handle f = fig_;
    userAction([f] {
      if (ishandle(f)) gfx::requestClose(f);
    });
  }
  void resizeEvent(QResizeEvent*) override {
    // The children are laid out first, since the canvas size read below is the figure's size in
    // the model; the menu bar is not part of it.
    layoutChildren();
    if (applying || !ishandle(fig_)) return;
    const Rect r = pixelPosition(fig_);
    const QSize s = canvas_->size();
    if (std::lround(r.w) != s.width() || std::lround(r.h) != s.height()) {
      const Handle f = fig_;
      userAction([&] { gfx::resizeFigure(f, s.width(), s.height()); });
    }
  }
  void moveEvent(QMoveEvent*) override {
    if (applying || !ishandle(fig_) || !isVisible()) return;
    const Rect r = pixelPosition(fig_);
    const int mb = menuBarHeight();
    // The model's rectangle starts below the menu bar, so mb is added to the window's top. With a
    // screen 1080 high, a window at y 640, a bar of 20 and a canvas of 420, the model's y is 1080
    // - 660 - 420 + 1 = 1.
    const Rect q = figureRectFromQt(QRect(geometry().x(), geometry().y() + mb, int(r.w), int(r.h)),
                                    screenHeight());
    if (std::lround(q.x) == std::lround(r.x) && std::lround(q.y) == std::lround(r.y)) return;
    const std::string units = rawText(*object(fig_), "Units");
    Value px = Value::row({q.x, q.y, r.w, r.h});
    const Handle f = fig_;
    userAction([&] {
      set(f, "Position",
          units == "pixels" ? px : convertPosition(px, "pixels", units, parentPixelSize(f)));
    });
  }

 private:
  void layoutChildren() {
    const int mb = menuBarHeight();
    if (menuBar_) menuBar_->setGeometry(0, 0, width(), mb);
    canvas_->setGeometry(0, mb, width(), height() - mb);
  }
  void buildMenus();
  void fillMenu(QMenu* menu, Handle parent);
  void syncControls();
  Handle fig_;
  Canvas* canvas_;
  QMenuBar* menuBar_ = nullptr;
  std::string modality_;
};

class Realisation : public ModelListener {
 public:
  // QPointer turns null when Qt destroys a window, so window() then returns null and the next
  // syncAll() makes a new one if the figure still exists.
  std::map<Handle, QPointer<FigureWindow>> windows;
  // Figure and axes of every object seen, and whether it lies on the overlay.
  struct Seen {
    Handle fig = 0, axes = 0;
    bool overlay = false;
  };
  // deleted() works from this record of the object's last known place rather than asking the model
  // for its figure and axes.
  std::map<Handle, Seen> seen;
  bool pending = false;
  bool syncing = false;

  FigureWindow* window(Handle fig) {
    auto it = windows.find(fig);
    return it == windows.end() ? nullptr : it->second.data();
  }

  // Many changes in one turn of the event loop share a single pass. The timer checks pending again
  // because drawnow() may have synced in the meantime, which leaves it nothing to do.
  void schedule() {
    if (pending) return;
    pending = true;
    QTimer::singleShot(0, [this] {
      if (pending) syncAll();
    });
  }

  // Figure and axes properties that change nothing drawn: a mouse gesture switches units and
  // pointers and replaces callbacks on every press, which must not repaint a large map.
  static bool drawn(const std::string& prop) {
    static const std::set<std::string> quiet = {"Units",
                                                "Pointer",
                                                "PointerShapeCData",
                                                "PointerShapeHotSpot",
                                                "CurrentPoint",
                                                "CurrentObject",
                                                "CurrentAxes",
                                                "SelectionType",
                                                "Interruptible",
                                                "ButtonDownFcn",
                                                "WindowButtonDownFcn",
                                                "WindowButtonMotionFcn",
                                                "WindowButtonUpFcn",
                                                "ResizeFcn",
                                                "DeleteFcn",
                                                "UserData"};
    return prop.empty() || quiet.count(prop) == 0;
  }

  void note(Handle h, const std::string& prop) {
    const Object* o = object(h);
    if (!o) return;
    if (o->type == Type::Root) {
      if (prop == "PointerLocation") {
        // Screen positions count from 1 at the bottom left: on a screen 1080 high, (1, 1080) moves
        // the pointer to Qt's (0, 0).
        const Value& pl = raw(*o, "PointerLocation");
        // Platforms that do not let programs move the pointer ignore this.
        QCursor::setPos(int(std::lround(pl.numAt0(0) - 1)),
                        int(std::lround(screenHeight() - pl.numAt0(1))));
      }
      return;
    }
    const Handle fig = figureOf(h);
    const Handle ax = axesOf(h);
    const bool overlay = onOverlay(h);
    // Recorded even before the figure has a window, and again on each change noted, so that a
    // switch between scene and overlay is kept up to date.
    seen[h] = {fig, ax, overlay};
    FigureWindow* w = window(fig);
    // A figure without a window needs no marking: a new FigureWindow starts with both dirty flags
    // set and an empty cache.
    if (!w) {
      schedule();
      return;
    }
    if ((o->type == Type::Figure || o->type == Type::Axes) && !drawn(prop)) {
      schedule();  // the pointer and the like follow at the next sync
      return;
    }
    switch (o->type) {
      case Type::Figure:
        w->controlsDirty = true;
        if (prop == "MenuBar") w->menusDirty = true;
        w->canvas()->invalidateAll();
        break;
      case Type::Axes:
        w->canvas()->invalidate(h);
        w->controlsDirty = true;  // normalized controls do not move, but cheap to redo
        break;
      case Type::UIControl:
        w->controlsDirty = true;
        break;
      case Type::UIMenu:
      case Type::UIContextMenu:
        w->menusDirty = true;
        break;
      default:
        if (ax == 0) break;
        // An overlay object needs only a repaint. A change of EraseMode may move it between
        // overlay and scene, so the cached scene has to be rendered again as well.
        if (overlay && prop != "EraseMode")
          w->canvas()->update();
        else
          w->canvas()->invalidate(ax);
        break;
    }
    schedule();
  }

  // Objects whose creation was announced (or that existed at installation): the property
  // changes of an object that is still being built come before its announcement and need no
  // repaint of their own.
  std::set<Handle> announced;

  void created(Handle h) override {
    announced.insert(h);
    note(h, "");
  }
  void changed(Handle h, const std::string& prop) override {
    // Applies to objects inside an axes; the axes itself and objects outside any axes go on to
    // note().
    if (!announced.count(h) && axesOf(h) != 0 && axesOf(h) != h) {
      schedule();
      return;
    }
    note(h, prop);
  }
  void deleted(Handle h) override {
    announced.erase(h);
    auto it = seen.find(h);
    if (it != seen.end()) {
      if (FigureWindow* w = window(it->second.fig)) {
        if (it->second.overlay)
          w->canvas()->update();
        else if (it->second.axes != 0)
          w->canvas()->invalidate(it->second.axes);
        w->controlsDirty = w->menusDirty = true;
      }
      seen.erase(it);
    } else {
      // No record tells which figure the object belonged to, so every window redoes its controls
      // and menus.
      for (auto& [f, w] : windows)
        if (w) w->controlsDirty = w->menusDirty = true;
    }
    schedule();
  }
  void raised(Handle fig) override {
    schedule();
    if (FigureWindow* w = window(fig); w && w->isVisible()) w->raise();
  }
  void drawnow() override { syncAll(); }

  // Makes the windows match the model: adds missing ones, drops those whose figure is gone, then
  // updates the rest. The syncing flag stops re-entry; pending is cleared first, so a change
  // arriving during the pass queues another.
  void syncAll() {
    if (syncing) return;
    syncing = true;
    pending = false;
    try {
      for (Handle f : allChildren(0)) {
        if (!window(f)) windows[f] = new FigureWindow(f);
      }
      for (auto it = windows.begin(); it != windows.end();) {
        FigureWindow* w = it->second.data();
        if (!w || !ishandle(it->first) || typeOf(it->first) != Type::Figure) {
          if (w) {
            w->hide();
            // The event being handled may belong to this very window, so Qt deletes it later.
            w->deleteLater();
          }
          it = windows.erase(it);
          continue;
        }
        ++it;
      }
      for (auto& [f, w] : windows)
        if (w) w->sync();
    } catch (...) {
      // Left set, the flag would make every later syncAll() return at once.
      syncing = false;
      throw;
    }
    syncing = false;
  }

  void closeAll() {
    for (auto& [f, w] : windows)
      if (w) {
        w->hide();
        delete w.data();
      }
    windows.clear();
    seen.clear();
  }
};

Realisation*& realisation() {
  static Realisation* r = nullptr;
  return r;
}

FigureWindow::FigureWindow(Handle fig) : QWidget(nullptr), fig_(fig) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  canvas_ = new Canvas(fig, this);
}

FigureWindow::~FigureWindow() = default;

void FigureWindow::sync() {
  Object* f = object(fig_);
  if (!f) return;
  applying = true;
  char num[32];
  std::snprintf(num, sizeof num, "%g", fig_);
  const std::string name = rawText(*f, "Name");
  QString title = qs(name);
  if (rawOn(*f, "NumberTitle"))
    title = QString("Figure ") + num + (name.empty() ? QString() : QString(": ") + qs(name));
  if (windowTitle() != title) setWindowTitle(title);
  // Menus come before geometry, because the bar's height enters into the window's size.
  if (menusDirty) buildMenus();
  const int mb = menuBarHeight();
  const Rect r = pixelPosition(fig_);
  QRect g = figureRectToQt(r, screenHeight());
  // The window grows upward by the bar, leaving the canvas on the model's rectangle: at y 660 and
  // height 420 a bar of 20 gives 640 and 440.
  g = QRect(g.x(), g.y() - mb, std::max(1, g.width()), std::max(1, g.height() + mb));
  // Limits from an earlier setFixedSize() would hold back the new size, so they are lifted before
  // setGeometry().
  if (rawOn(*f, "Resize")) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (geometry() != g) setGeometry(g);
  } else {
    if (geometry() != g) setGeometry(g);
    setFixedSize(g.size());
  }
  layoutChildren();
  const std::string modality = rawText(*f, "WindowStyle");
  const bool visible = rawOn(*f, "Visible");
  // Qt ignores a change of modality while a window is visible, so the window is hidden and shown
  // again around it.
  if (modality != modality_) {
    const bool wasVisible = isVisible();
    if (wasVisible) hide();
    setWindowModality(modality == "modal" ? Qt::ApplicationModal : Qt::NonModal);
    modality_ = modality;
    if (wasVisible && visible) show();
  }
  const QCursor cur = modelCursor(*f);
  // Two bitmap cursors have the same shape value, so they cannot be told apart here and are set
  // each time.
  if (canvas_->cursor().shape() != cur.shape() || cur.shape() == Qt::BitmapCursor)
    canvas_->setCursor(cur);
  if (controlsDirty) syncControls();
  if (visible != isVisible()) setVisible(visible);
  canvas_->update();
  applying = false;
}

void FigureWindow::fillMenu(QMenu* menu, Handle parent) {
  for (Handle k : menuKids(parent)) {
    const Object& m = *object(k);
    if (rawOn(m, "Separator")) menu->addSeparator();
    const QString label = qs(rawText(m, "Label"));
    QAction* a;
    if (!menuKids(k).empty()) {
      QMenu* sub = menu->addMenu(label);
      fillMenu(sub, k);
      a = sub->menuAction();
    } else {
      a = menu->addAction(label);
      // With the action as context object, the connection ends with it; the handler captures just
      // the handle k and no widget, since the menus may be rebuilt while it runs.
      QObject::connect(a, &QAction::triggered, a, [k] { userAction([k] { gfx::chooseMenu(k); }); });
    }
    a->setCheckable(rawOn(m, "Checked"));
    a->setChecked(rawOn(m, "Checked"));
    a->setEnabled(rawOn(m, "Enable"));
    a->setShortcut(accelerator(m));
    actions[k] = a;
  }
}

void FigureWindow::buildMenus() {
  menusDirty = false;
  actions.clear();
  const std::vector<Handle> tops = menuKids(fig_);
  // A fresh bar replaces the old one, which goes once the current event is done with it.
  if (menuBar_) {
    menuBar_->hide();
    menuBar_->deleteLater();
    menuBar_ = nullptr;
  }
  // The standard menu bar ("figure") is there even before the figure has menus of its own.
  const bool standard = rawIs(*object(fig_), "MenuBar", "figure");
  if (tops.empty() && !standard) return;
  menuBar_ = new QMenuBar(this);
  menuBar_->setNativeMenuBar(false);
  menuBar_->setMinimumHeight(menuBar_->fontMetrics().height() + 6);
  for (Handle k : tops) {
    const Object& m = *object(k);
    const QString label = qs(rawText(m, "Label"));
    QAction* a;
    if (!menuKids(k).empty()) {
      QMenu* menu = menuBar_->addMenu(label);
      fillMenu(menu, k);
      a = menu->menuAction();
    } else {
      a = menuBar_->addAction(label);
      QObject::connect(a, &QAction::triggered, a, [k] { userAction([k] { gfx::chooseMenu(k); }); });
    }
    a->setEnabled(rawOn(m, "Enable"));
    a->setShortcut(accelerator(m));
    actions[k] = a;
  }
  menuBar_->show();
}

void FigureWindow::openContextMenu(Handle obj, const QPoint& globalPos) {
  const Handle owner = contextMenuOf(obj);
  if (owner == 0) return;
  Handle cm = 0;
  userAction([&] { cm = gfx::openContextMenu(owner); });
  if (cm == 0 || !ishandle(cm)) return;
  auto* menu = new QMenu(this);
  // popup() returns at once, so the menu has to delete itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  fillMenu(menu, cm);
  menu->popup(globalPos);
}

void Canvas::press(QMouseEvent* e, const std::string& sel) {
  const QPointF p = e->position();
  const Handle f = fig_;
  const double x = p.x(), y = height() - p.y();
  userAction([&] { gfx::pressMouse(f, x, y, sel); });
  // The press may have closed the figure, hence the new check. The context menu comes after
  // pressMouse(), and gco() then names the object it is looked up for.
  if (sel == "alt" && ishandle(f)) {
    const Handle target = gco();
    auto* w = dynamic_cast<FigureWindow*>(parentWidget());
    if (w && target != 0) w->openContextMenu(target, e->globalPosition().toPoint());
  }
}

void FigureWindow::syncControls() {
  controlsDirty = false;
  const Object* f = object(fig_);
  std::set<Handle> alive;
  for (Handle k : f->kids) {
    const Object* c = object(k);
    if (c->type != Type::UIControl) continue;
    alive.insert(k);
    ControlView& v = controls[k];
    const std::string style = rawText(*c, "Style");
    // Min 0 and Max 2 make an edit or listbox multiple, Min 0 and Max 1 do not; other styles
    // ignore the difference when deciding on a new widget.
    const bool multi = raw(*c, "Max").numAt0(0) - raw(*c, "Min").numAt0(0) > 1;
    if (!v.widget || v.style != style ||
        (v.multiLine != multi && (style == "edit" || style == "listbox"))) {
      // The old widget no longer fits the style or mode, so it is dropped and syncControl() gets
      // an empty view.
      if (v.widget) {
        v.widget->hide();
        v.widget->deleteLater();
      }
      v.style = style;
      v.multiLine = multi;
      v.widget = nullptr;
    }
    syncControl(k, v, canvas_, applying);
  }
  for (auto it = controls.begin(); it != controls.end();) {
    if (!alive.count(it->first)) {
      if (it->second.widget) {
        it->second.widget->hide();
        it->second.widget->deleteLater();
      }
      it = controls.erase(it);
    } else {
      ++it;
    }
  }
  // Stacking: newer controls lie above older ones.
  for (Handle k : f->kids)
    if (auto it = controls.find(k); it != controls.end() && it->second.widget)
      it->second.widget->raise();
}

// ---- font metrics -----------------------------------------------------------------------------

class QtFontMetrics : public FontMetrics {
 public:
  Size2 textSize(const std::vector<std::u16string>& lines, const std::string& fontName,
                 double sizePixels, bool bold) override {
    const QFontMetricsF fm(modelFont(fontName, sizePixels, bold, false));
    double w = 0;
    for (const auto& l : lines) w = std::max(w, fm.horizontalAdvance(QString::fromStdU16String(l)));
    // The widest line sets the width; no lines at all count as one line high. Rounding up keeps
    // text from losing a fraction of a pixel.
    return {std::ceil(w), std::ceil(fm.height() * double(std::max<std::size_t>(1, lines.size())))};
  }
  Size2 characterCell() override {
    const double ppi = raw(*object(0), "ScreenPixelsPerInch").numAt0(0);
    // 8 points in pixels: at 96 pixels per inch, 8 * 96 / 72 is about 10.67.
    const QFontMetricsF fm(modelFont("MS Sans Serif", 8 * ppi / 72, false, false));
    return {std::round(fm.averageCharWidth()), std::round(fm.height())};
  }
};

// ---- window decorations ----------------------------------------------------------------------

// The decorations of a real window: the frame the window system puts around it (frame geometry
// against geometry) and the menu bar drawn inside it above the canvas, which is the client area.
class QtWindowFrames : public WindowFrames {
 public:
  Decorations decorations(Handle fig) override {
    Realisation* r = realisation();
    if (!r) return fixedDecorations(fig);
    // Outstanding changes are applied first so that the measured geometry is current; during a
    // running pass the window is measured as it stands.
    if (!r->syncing) r->syncAll();
    FigureWindow* w = r->window(fig);
    if (!w) return fixedDecorations(fig);
    if (w->isVisible()) awaitFrame(w);
    const QRect frame = w->isVisible() ? w->frameGeometry() : w->geometry();
    const QRect inner = w->geometry();
    const QRect canvas = w->canvas()->geometry();
    Decorations d;
    d.left = inner.left() - frame.left() + canvas.left();
    // QRect::right() is left + width - 1, hence the - 1 for the canvas: an inner width of 560 and
    // a canvas ending at 559 leave 0. The two window rectangles carry the same offset, which
    // cancels.
    d.right = frame.right() - inner.right() + (inner.width() - canvas.right() - 1);
    d.top = inner.top() - frame.top() + canvas.top();
    d.bottom = frame.bottom() - inner.bottom() + (inner.height() - canvas.bottom() - 1);
    return d;
  }

 private:
  // A window manager frames a window some time after it is shown; platforms without one
  // (offscreen) report no frame at all, so the wait is bounded and made once per window.
  static void awaitFrame(FigureWindow* w) {
    if (w->frameAwaited) return;
    // Set before the loop, because events handled in it may ask for the decorations again.
    w->frameAwaited = true;
    const QString p = QGuiApplication::platformName();
    if (p == "offscreen" || p == "minimal") return;
    QElapsedTimer t;
    t.start();
    while (w->frameGeometry() == w->geometry() && t.elapsed() < 500)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  }
};

}  // namespace

// ---- public interface -------------------------------------------------------------------------

void install() {
  if (realisation()) return;
  realisation() = new Realisation();
  addListener(realisation());
  // These objects were created before the listener was added; unmarked, changes to those inside an
  // axes would not mark its scene for repainting.
  for (Handle h : allObjects()) realisation()->announced.insert(h);
  // Written before the first syncAll(), whose conversions need the screen height.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = s->geometry();
    set(0, "ScreenSize", Value::row({1, 1, double(g.width()), double(g.height())}));
    set(0, "ScreenPixelsPerInch", Value(std::round(s->logicalDotsPerInch())));
  }
  setFontMetrics(std::make_shared<QtFontMetrics>());
  setWindowFrames(std::make_shared<QtWindowFrames>());
  installServices();
  rt::Registry::add("icon", 3, 0, [](const ValueList& a, int) -> ValueList {
    // icon(101, window name, icon file): every figure of that name gets the icon.
    const std::string name = a[1].toString(), file = a[2].toString();
    std::vector<Handle> figs;
    for (Handle f : allChildren(0))
      if (rawText(*object(f), "Name") == name) figs.push_back(f);
    if (figs.empty()) throw rt::Error("No window named '" + name + "'.");
    for (Handle f : figs) setFigureIcon(f, file);
    return {};
  });
  realisation()->syncAll();
}

void uninstall() {
  Realisation* r = realisation();
  if (!r) return;
  // The listener is removed before the windows and the Realisation are destroyed, so that no model
  // change is sent to them on the way.
  removeListener(r);
  r->closeAll();
  delete r;
  realisation() = nullptr;
  setFontMetrics(nullptr);
  setWindowFrames(nullptr);
  uninstallServices();
  rt::Registry::remove("icon");
}

bool installed() {
  return realisation() != nullptr;
}

void syncWindows() {
  if (realisation()) realisation()->syncAll();
}

QWidget* figureWindow(Handle fig) {
  return realisation() ? realisation()->window(fig) : nullptr;
}

QWidget* figureCanvas(Handle fig) {
  FigureWindow* w = realisation() ? realisation()->window(fig) : nullptr;
  return w ? w->canvas() : nullptr;
}

QMenuBar* figureMenuBar(Handle fig) {
  FigureWindow* w = realisation() ? realisation()->window(fig) : nullptr;
  return w ? w->menuBar() : nullptr;
}

// A control has a widget only once a sync has handled it, so for one created just now this returns
// null until syncWindows() or the queued pass has run.
QWidget* controlWidget(Handle control) {
  FigureWindow* w = realisation() ? realisation()->window(figureOf(control)) : nullptr;
  if (!w) return nullptr;
  auto it = w->controls.find(control);
  return it == w->controls.end() ? nullptr : it->second.widget.data();
}

QAction* menuAction(Handle item) {
  Handle fig = figureOf(item);
  FigureWindow* w = realisation() ? realisation()->window(fig) : nullptr;
  if (!w) return nullptr;
  auto it = w->actions.find(item);
  return it == w->actions.end() ? nullptr : it->second.data();
}

// Counts renderings of cached axes scenes, not repaints of the canvas; drawing the overlay leaves
// it unchanged.
int sceneRepaints(Handle fig) {
  FigureWindow* w = realisation() ? realisation()->window(fig) : nullptr;
  return w ? w->canvas()->sceneRepaints : 0;
}

void setFigureIcon(Handle fig, const std::string& file) {
  QImageReader reader(QString::fromStdString(file));
  const QImage img = reader.read();
  if (img.isNull()) throw rt::Error("Cannot read the icon file " + file + ".");
  // A figure created just now gets its window here; otherwise the icon would have nowhere to go.
  syncWindows();
  if (FigureWindow* w = realisation() ? realisation()->window(fig) : nullptr)
    w->setIcon(QIcon(QPixmap::fromImage(img)));
}

}  // namespace gfx::qt
