// Small helpers shared by the Qt realisation's windows and controls.
#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <string>

#include "graphics/object.h"
#include "runtime/console.h"

namespace gfx::qt {

// How many user actions are being handled now. While one is, the signal of a widget, menu or
// action that Qt is still dispatching lies on the stack beneath the model's callback, which may
// run nested event loops (progress windows, dialogs, waits, drags): nothing of the realisation
// may be deleted then.
int& userActionDepth();
// Called when the last user action being handled has returned (model_listener.cpp).
void userActionsDone();

// Runs a model entry point for a user action; errors that escape it are printed.
template <class F>
void userAction(F&& f) {
  struct Depth {
    Depth() { ++userActionDepth(); }
    ~Depth() {
      if (--userActionDepth() == 0) userActionsDone();
    }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  } depth;
  try {
    f();
  } catch (const std::exception& e) {
    rt::Console::line(e.what());
  }
}

// Takes a widget, menu or action of the realisation out of use: a widget is hidden at once,
// and the object is deleted once no user action is being handled and no popup is open (the
// caller has already removed an action from its menus).
void retire(QObject* o);

// The lines of a text value joined by newlines.
inline std::string text1(const Value& v) {
  std::string s;
  const auto l = textLines(v);
  for (std::size_t i = 0; i < l.size(); ++i) s += (i ? "\n" : "") + l[i];
  return s;
}

inline QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace gfx::qt
