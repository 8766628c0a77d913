// Fixture of the Qt realisation tests: one QApplication on the offscreen platform for the
// whole program, and a fresh model with the realisation installed for every test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "graphics/qt/realisation.h"
#include "graphics/register.h"
#include "kit/pinned_fonts.h"
#include "runtime/console.h"
#include "testdata/layers.h"

namespace qtkit {

inline QApplication& app() {
  static QApplication* a = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testkit::pinFonts();
    static int argc = 1;
    static char name[] = "graphics_qt_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *a;
}

// Lets queued work (window updates, posted events) run.
inline void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  gfx::qt::syncWindows();
}

class QtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    gfx::resetModel();
    testkit::registerLayersUpTo<testkit::Layer::Graphics>();
    gfx::qt::install();
  }
  void TearDown() override {
    gfx::qt::uninstall();
    gfx::resetModel();
    settle();
  }
  rt::ConsoleCapture console;
};

// A real mouse press (and release) delivered to a widget.
inline void mousePress(QWidget* w, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint pos) {
  const QPointF global = w->mapToGlobal(QPointF(pos));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, b, b, m);
  QApplication::sendEvent(w, &press);
}
inline void mouseClick(QWidget* w, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint pos) {
  mousePress(w, b, m, pos);
  const QPointF global = w->mapToGlobal(QPointF(pos));
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, b, Qt::NoButton, m);
  QApplication::sendEvent(w, &release);
}

inline bool near(QColor a, QColor b, int tol = 40) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol;
}

}  // namespace qtkit
