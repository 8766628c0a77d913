#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <map>
#include <set>

#include "graphics/model_state.h"
#include "graphics/qt/controls.h"
#include "graphics/qt/figure_window.h"
#include "graphics/qt/qt_services.h"
#include "graphics/qt/realisation.h"
#include "graphics/qt/scene.h"
#include "graphics/qt/widget_util.h"
#include "runtime/registry.h"

namespace gfx::qt {

using namespace gfx::detail;

// ---- retired widgets -------------------------------------------------------------------------

namespace {

std::vector<QPointer<QObject>>& retired() {
  static std::vector<QPointer<QObject>> r;
  return r;
}

// Deletes the retired objects once that is safe: no user action is being handled (so no
// signal of theirs is on the stack) and no popup is open; otherwise tries again shortly.
void deleteRetired() {
  auto& r = retired();
  if (r.empty()) return;
  if (userActionDepth() > 0) return;  // userActionsDone() comes back here
  if (QApplication::activePopupWidget()) {
    QTimer::singleShot(50, [] { deleteRetired(); });
    return;
  }
  std::vector<QPointer<QObject>> now;
  now.swap(r);
  for (QPointer<QObject>& o : now)
    if (o) o->deleteLater();
}

// At the end of the realisation nothing is being handled any more.
void deleteRetiredNow() {
  std::vector<QPointer<QObject>> now;
  now.swap(retired());
  for (QPointer<QObject>& o : now) delete o.data();
}

}  // namespace

int& userActionDepth() {
  static int depth = 0;
  return depth;
}

void userActionsDone() {
  // The widget whose signal started the action is still on the stack until this event is
  // done: the deletion waits for the event loop.
  if (!retired().empty()) QTimer::singleShot(0, [] { deleteRetired(); });
}

void retire(QObject* o) {
  if (!o) return;
  if (auto* w = qobject_cast<QWidget*>(o)) w->hide();
  retired().push_back(o);
  if (userActionDepth() == 0) QTimer::singleShot(0, [] { deleteRetired(); });
}

namespace {

class Realisation : public ModelListener {
 public:
  std::map<Handle, QPointer<FigureWindow>> windows;
  // Figure and axes of every object seen, and whether it lies on the overlay.
  struct Seen {
    Handle fig = 0, axes = 0;
    bool overlay = false;
  };
  std::map<Handle, Seen> seen;
  bool pending = false;
  bool syncing = false;

  FigureWindow* window(Handle fig) {
    auto it = windows.find(fig);
    return it == windows.end() ? nullptr : it->second.data();
  }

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
    seen[h] = {fig, ax, overlay};
    FigureWindow* w = window(fig);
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
          retire(w);
          it = windows.erase(it);
          continue;
        }
        ++it;
      }
      for (auto& [f, w] : windows)
        if (w) w->sync();
    } catch (...) {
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
    deleteRetiredNow();
  }
};

Realisation*& realisation() {
  static Realisation* r = nullptr;
  return r;
}

// ---- font metrics -----------------------------------------------------------------------------

class QtFontMetrics : public FontMetrics {
 public:
  Size2 textSize(const std::vector<std::u16string>& lines, const std::string& fontName,
                 double sizePixels, bool bold) override {
    const QFontMetricsF fm(modelFont(fontName, sizePixels, bold, false));
    double w = 0;
    for (const auto& l : lines) w = std::max(w, fm.horizontalAdvance(QString::fromStdU16String(l)));
    return {std::ceil(w), std::ceil(fm.height() * double(std::max<std::size_t>(1, lines.size())))};
  }
  Size2 characterCell() override {
    const double ppi = raw(*object(0), "ScreenPixelsPerInch").numAt0(0);
    const QFontMetricsF fm(modelFont("MS Sans Serif", 8 * ppi / 72, false, false));
    return {std::round(fm.averageCharWidth()), std::round(fm.height())};
  }
  Size2 controlSize(const Object& control, Size2 text, std::size_t lines) override {
    return controlNeeds(control, text, lines);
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
    if (!r->syncing) r->syncAll();
    FigureWindow* w = r->window(fig);
    if (!w) return fixedDecorations(fig);
    if (w->isVisible()) awaitFrame(w);
    const QRect frame = w->isVisible() ? w->frameGeometry() : w->geometry();
    const QRect inner = w->geometry();
    const QRect canvas = w->canvas()->geometry();
    Decorations d;
    d.left = inner.left() - frame.left() + canvas.left();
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
  for (Handle h : allObjects()) realisation()->announced.insert(h);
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

int sceneRepaints(Handle fig) {
  FigureWindow* w = realisation() ? realisation()->window(fig) : nullptr;
  return w ? w->canvas()->sceneRepaints : 0;
}

void setFigureIcon(Handle fig, const std::string& file) {
  QImageReader reader(QString::fromStdString(file));
  const QImage img = reader.read();
  if (img.isNull()) throw rt::Error("Cannot read the icon file " + file + ".");
  syncWindows();
  if (FigureWindow* w = realisation() ? realisation()->window(fig) : nullptr)
    w->setIcon(QIcon(QPixmap::fromImage(img)));
}

}  // namespace gfx::qt
