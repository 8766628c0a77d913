// The one QApplication of a benchmark program that draws through Qt, on the offscreen platform
// (benchmarks run without a display). Made at the first call.
#pragma once

#include <QApplication>
#include <QByteArray>

namespace benchqt {

inline QApplication& app() {
  static QApplication* a = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "pelmora_bench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *a;
}

}  // namespace benchqt
