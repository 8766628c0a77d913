#include "graphics/qt/gui_main.h"

#include <QApplication>
#include <memory>

#include "graphics/callbacks.h"
#include "graphics/model_state.h"
#include "graphics/qt/realisation.h"
#include "graphics/register.h"
#include "graphics/waiting.h"
#include "runtime/console.h"

namespace gfx::qt {

namespace {

bool anyVisibleFigure() {
  for (Handle f : allChildren(0))
    if (detail::rawOn(*object(f), "Visible")) return true;
  return false;
}

void deleteAllFigures() {
  for (Handle f : allChildren(0)) deleteObject(f);
}

}  // namespace

int gui_main(const std::vector<std::string>& args, const rt::Callable& top, int nargout,
             const rt::ProgramTable& table) {
  // QApplication keeps references to argc and argv for its lifetime.
  static int argc = 0;
  static std::vector<std::string> store;
  static std::vector<char*> argv;
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) {
    store = args.empty() ? std::vector<std::string>{"pelmora"} : args;
    argv.clear();
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    argc = int(store.size());
    app = std::make_unique<QApplication>(argc, argv.data());
  }
  int rc = 0;
  bool initialised = false;
  try {
    install();
    registerGraphicsFunctions();
    rt::initialiseProgram(table);
    initialised = true;
    top({}, nargout);
  } catch (const std::exception& e) {
    rt::Console::line(e.what());
    if (!anyVisibleFigure()) {
      deleteAllFigures();
      rc = 1;
    }
  }
  if (rc == 0) {
    try {
      eventLoop().run();
    } catch (const std::exception& e) {
      rt::Console::line(e.what());
      deleteAllFigures();
      rc = 1;
    }
  }
  if (initialised) {
    try {
      rt::terminateProgram(table);
    } catch (const std::exception& e) {
      rt::Console::line(e.what());
      rc = 1;
    }
  }
  uninstall();
  return rc;
}

}  // namespace gfx::qt
