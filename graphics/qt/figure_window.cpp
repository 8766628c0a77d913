#include "graphics/qt/figure_window.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>
#include <cmath>

#include "graphics/callbacks.h"
#include "graphics/events.h"
#include "graphics/model_state.h"
#include "graphics/qt/menu_text.h"
#include "graphics/qt/realisation.h"
#include "graphics/qt/scene.h"
#include "graphics/qt/widget_util.h"

namespace gfx::qt {

using namespace gfx::detail;

// ---- geometry --------------------------------------------------------------------------------

QRect figureRectToQt(const Rect& r, double screenH) {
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
  const long left = std::lround(r.x), right = std::lround(r.x + r.w);
  const long top = std::lround(figH - r.y - r.h), bottom = std::lround(figH - r.y);
  return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

double screenHeight() {
  return raw(*object(0), "ScreenSize").numAt0(3);
}

namespace {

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
          const double v = cd.numAt0(c * cd.rows() + r);
          if (v == 1 || v == 2) {
            pm.setPen(Qt::color1);
            pm.drawPoint(int(c), int(r));
            pb.setPen(v == 1 ? Qt::color1 : Qt::color0);
            pb.drawPoint(int(c), int(r));
          }
        }
      const Value& hs = raw(f, "PointerShapeHotSpot");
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
  if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12)
    return "f" + std::to_string(e->key() - Qt::Key_F1 + 1);
  return QKeySequence(e->key()).toString().toLower().toStdString();
}

// The uicontextmenu (or 0) that a right press on an object opens: its own, else that of the
// axes it lies in, else the figure's.
Handle contextMenuOf(Handle obj) {
  for (Handle h = obj; object(h) && object(h)->type != Type::Root; h = object(h)->parent) {
    const Value& m = raw(*object(h), "UIContextMenu");
    if (m.numel() == 1 && ishandle(m.numAt0(0))) return h;
    if (object(h)->type == Type::Figure) break;
  }
  return 0;
}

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
  if (a.size() != 1) return {};
  return QKeySequence(QString("Ctrl+") + QChar(std::toupper(static_cast<unsigned char>(a[0]))));
}

}  // namespace

// ---- the canvas ------------------------------------------------------------------------------

Canvas::Canvas(Handle fig, QWidget* parent) : QWidget(parent), fig_(fig) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Canvas::paintEvent(QPaintEvent*) {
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
  for (Handle k : f->kids)
    if (object(k)->type == Type::Axes) paintAxes(p, k, h, o);
}

void Canvas::mousePressEvent(QMouseEvent* e) {
  const std::string sel = e->button() == Qt::RightButton ? "alt"
                          : (e->button() == Qt::MiddleButton ||
                             (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
                              ? "extend"
                              : "normal";
  press(e, sel);
}

// A wheel turned over the window (not over a list, which scrolls itself) scrolls the vertical
// scroll bar beside the pointer: the nearest one to its right whose height spans it, as the
// bar at the edge of the main window's control column.
void Canvas::wheelEvent(QWheelEvent* e) {
  const QPoint p = e->position().toPoint();
  QScrollBar* bar = nullptr;
  int nearest = 0;
  for (QScrollBar* s : findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) {
    if (!s->isVisible() || !s->isEnabled() || s->orientation() != Qt::Vertical) continue;
    const QRect g = s->geometry();
    if (p.y() < g.top() || p.y() > g.bottom() || g.right() < p.x()) continue;
    const int dx = std::max(0, g.left() - p.x());
    if (!bar || dx < nearest) {
      bar = s;
      nearest = dx;
    }
  }
  if (!bar) {
    e->ignore();
    return;
  }
  QWheelEvent forwarded(bar->mapFromGlobal(e->globalPosition()), e->globalPosition(),
                        e->pixelDelta(), e->angleDelta(), e->buttons(), e->modifiers(), e->phase(),
                        e->inverted(), e->source());
  QApplication::sendEvent(bar, &forwarded);
  e->setAccepted(forwarded.isAccepted());
}

void Canvas::mouseDoubleClickEvent(QMouseEvent* e) {
  press(e, e->button() == Qt::LeftButton ? "open" : "alt");
}

void Canvas::mouseMoveEvent(QMouseEvent* e) {
  const QPointF p = e->position();
  userAction([&] { gfx::moveMouse(fig_, p.x(), height() - p.y()); });
}

void Canvas::mouseReleaseEvent(QMouseEvent* e) {
  const QPointF p = e->position();
  userAction([&] { gfx::releaseMouse(fig_, p.x(), height() - p.y()); });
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

void Canvas::press(QMouseEvent* e, const std::string& sel) {
  const QPointF p = e->position();
  const Handle f = fig_;
  const double x = p.x(), y = height() - p.y();
  userAction([&] { gfx::pressMouse(f, x, y, sel); });
  if (sel == "alt" && ishandle(f)) {
    const Handle target = gco();
    auto* w = dynamic_cast<FigureWindow*>(parentWidget());
    if (w && target != 0) w->openContextMenu(target, e->globalPosition().toPoint());
  }
}

// ---- the window ------------------------------------------------------------------------------

FigureWindow::FigureWindow(Handle fig) : QWidget(nullptr), fig_(fig) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  canvas_ = new Canvas(fig, this);
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  QObject::connect(f10, &QShortcut::activated, this, [this] { openMenuBarByKey(); });
}

FigureWindow::~FigureWindow() = default;

void FigureWindow::setIcon(const QIcon& icon) {
  setWindowIcon(icon);
}

void FigureWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  const Handle f = fig_;
  userAction([f] {
    if (ishandle(f)) gfx::requestClose(f);
  });
}

void FigureWindow::resizeEvent(QResizeEvent*) {
  layoutChildren();
  if (applying || !ishandle(fig_)) return;
  const Rect r = pixelPosition(fig_);
  const QSize s = canvas_->size();
  if (std::lround(r.w) != s.width() || std::lround(r.h) != s.height()) {
    const Handle f = fig_;
    userAction([&] { gfx::resizeFigure(f, s.width(), s.height()); });
  }
}

void FigureWindow::moveEvent(QMoveEvent*) {
  if (applying || !ishandle(fig_) || !isVisible()) return;
  const Rect r = pixelPosition(fig_);
  const int mb = menuBarHeight();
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

void FigureWindow::layoutChildren() {
  const int mb = menuBarHeight();
  if (menuBar_) menuBar_->setGeometry(0, 0, width(), mb);
  canvas_->setGeometry(0, mb, width(), height() - mb);
}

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
  if (menusDirty) syncMenus();
  const int mb = menuBarHeight();
  const Rect r = pixelPosition(fig_);
  QRect g = figureRectToQt(r, screenHeight());
  g = QRect(g.x(), g.y() - mb, std::max(1, g.width()), std::max(1, g.height() + mb));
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
  if (modality != modality_) {
    const bool wasVisible = isVisible();
    if (wasVisible) hide();
    setWindowModality(modality == "modal" ? Qt::ApplicationModal : Qt::NonModal);
    modality_ = modality;
    if (wasVisible && visible) show();
  }
  const QCursor cur = modelCursor(*f);
  if (canvas_->cursor().shape() != cur.shape() || cur.shape() == Qt::BitmapCursor)
    canvas_->setCursor(cur);
  if (controlsDirty) syncControls();
  if (visible != isVisible()) setVisible(visible);
  // The canvas repaints only when the listener has marked it (a change of what it draws) or Qt
  // asks (exposure, size): a window whose model is unchanged, such as the windows suspended
  // under a progress window, costs nothing at the progress window's updates.
  applying = false;
}

// ---- menus -----------------------------------------------------------------------------------
//
// The menus follow the model in place: an item keeps its QAction (and its QMenu, when it has
// items of its own) for as long as the item exists, and a change of label, enable, check or
// accelerator is written into it. Items that go are taken out of their menus and retired, so
// that a menu whose action is being handled (its callback may run a progress window, a dialog
// or a wait) is never deleted under Qt's feet.

void FigureWindow::retireMenuView(MenuView& v) {
  for (QAction* a : {v.action.data(), v.separator.data()}) {
    if (!a) continue;
    for (QObject* o : a->associatedObjects())
      if (auto* w = qobject_cast<QWidget*>(o)) w->removeAction(a);
  }
  if (v.menu) {
    retire(v.menu);
  } else if (v.action) {
    retire(v.action);
  }
  if (v.separator) retire(v.separator);
  v = MenuView{};
}

void FigureWindow::syncMenuEntries(QWidget* container, Handle parent, bool inMenu,
                                   std::set<Handle>& alive) {
  QList<QAction*> wanted;
  for (Handle k : menuKids(parent)) {
    const Object& m = *object(k);
    alive.insert(k);
    MenuView& v = menuViews_[k];
    const bool sub = !menuKids(k).empty();
    if (v.action && sub != bool(v.menu)) retireMenuView(v);
    if (!v.action) {
      if (sub) {
        v.menu = new QMenu(this);
        v.action = v.menu->menuAction();
      } else {
        v.action = new QAction(this);
        QObject::connect(v.action, &QAction::triggered, v.action,
                         [k] { userAction([k] { gfx::chooseMenu(k); }); });
      }
    }
    const bool separator = inMenu && rawOn(m, "Separator");
    if (separator && !v.separator) {
      v.separator = new QAction(this);
      v.separator->setSeparator(true);
    } else if (!separator && v.separator) {
      container->removeAction(v.separator);
      retire(v.separator);
      v.separator = nullptr;
    }
    QAction* a = v.action;
    const QString label = menuText(rawText(m, "Label"));
    if (a->text() != label) a->setText(label);
    if (v.menu && v.menu->title() != label) v.menu->setTitle(label);
    if (inMenu) {
      a->setCheckable(rawOn(m, "Checked"));
      a->setChecked(rawOn(m, "Checked"));
    }
    a->setEnabled(rawOn(m, "Enable"));
    const QKeySequence key = accelerator(m);
    if (a->shortcut() != key) a->setShortcut(key);
    actions[k] = a;
    if (v.separator) wanted.push_back(v.separator);
    wanted.push_back(a);
    if (v.menu) syncMenuEntries(v.menu, k, true, alive);
  }
  // The container's actions in the model's order, moving only what is out of place.
  if (container->actions() == wanted) return;
  for (QAction* a : container->actions())
    if (!wanted.contains(a)) container->removeAction(a);
  for (qsizetype i = 0; i < wanted.size(); ++i) {
    const QList<QAction*> now = container->actions();
    if (i < now.size() && now[i] == wanted[i]) continue;
    container->insertAction(i < now.size() ? now[i] : nullptr, wanted[i]);
  }
}

void FigureWindow::syncMenus() {
  menusDirty = false;
  actions.clear();
  // The standard menu bar ("figure") is there even before the figure has menus of its own.
  const bool standard = rawIs(*object(fig_), "MenuBar", "figure");
  std::set<Handle> alive;
  if (menuKids(fig_).empty() && !standard) {
    if (menuBar_) {
      for (auto& [h, v] : menuViews_) retireMenuView(v);
      menuViews_.clear();
      retire(menuBar_);
      menuBar_ = nullptr;
    }
    return;
  }
  if (!menuBar_) {
    menuBar_ = new QMenuBar(this);
    menuBar_->setNativeMenuBar(false);
    menuBar_->setMinimumHeight(menuBar_->fontMetrics().height() + 6);
    menuBar_->show();
  }
  syncMenuEntries(menuBar_, fig_, false, alive);
  for (auto it = menuViews_.begin(); it != menuViews_.end();) {
    if (alive.count(it->first)) {
      ++it;
      continue;
    }
    retireMenuView(it->second);
    it = menuViews_.erase(it);
  }
}

// F10 opens the menu bar's first menu for the keyboard, as on the desktops.
void FigureWindow::openMenuBarByKey() {
  if (!menuBar_) return;
  for (QAction* a : menuBar_->actions())
    if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
      menuBar_->setActiveAction(a);
      return;
    }
}

void FigureWindow::openContextMenu(Handle obj, const QPoint& globalPos) {
  const Handle owner = contextMenuOf(obj);
  if (owner == 0) return;
  Handle cm = 0;
  userAction([&] { cm = gfx::openContextMenu(owner); });
  if (cm == 0 || !ishandle(cm)) return;
  // Each opening gets a menu of its own; the one before goes once nothing handles it any more.
  if (contextMenu_) {
    for (auto& [h, v] : contextViews_) retireMenuView(v);
    retire(contextMenu_);
  }
  contextViews_.clear();
  contextMenu_ = new QMenu(this);
  std::swap(menuViews_, contextViews_);
  std::set<Handle> alive;
  syncMenuEntries(contextMenu_, cm, true, alive);
  std::swap(menuViews_, contextViews_);
  contextMenu_->popup(globalPos);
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
    const bool multi = raw(*c, "Max").numAt0(0) - raw(*c, "Min").numAt0(0) > 1;
    if (!v.widget || v.style != style ||
        (v.multiLine != multi && (style == "edit" || style == "listbox"))) {
      retire(v.widget);
      v.style = style;
      v.multiLine = multi;
      v.widget = nullptr;
    }
    syncControl(k, v, canvas_, applying);
  }
  for (auto it = controls.begin(); it != controls.end();) {
    if (!alive.count(it->first)) {
      retire(it->second.widget);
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

}  // namespace gfx::qt
