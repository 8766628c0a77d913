// Small helpers shared by the Qt realisation's windows and controls.
#pragma once

#include <QString>
#include <exception>
#include <string>

#include "graphics/object.h"
#include "runtime/console.h"

namespace gfx::qt {

// Runs a model entry point for a user action; errors that escape it are printed.
template <class F>
void userAction(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    rt::Console::line(e.what());
  }
}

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
