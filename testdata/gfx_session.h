// The tests' and benchmarks' session on the graphics model: a fresh model with a captured
// console, scripted dialogs and wait steps, a fixed clock, look-ups by tag and label path and
// injected user input. No display is involved. Header-only, so that test programs that do not
// link the graphics layer are not affected by it.
//
//   gfxkit::Session s;                          // fresh model for this test
//   s.answer(gfx::DialogKind::Question, "No");  // the next question dialog answers "No"
//   s.onWindow("PROBEWINTAG", [&] { s.close("PROBEWINTAG"); });  // a step inside waits
//   ... run the code under test ...
//   EXPECT_EQ(s.lines().back(), "done");
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/events.h"
#include "graphics/object.h"
#include "graphics/register.h"
#include "graphics/waiting.h"
#include "runtime/console.h"
#include "runtime/registry.h"

namespace gfxkit {

using gfx::Handle;

class Session {
 public:
  explicit Session(double clockStart = 0);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Console.
  std::string consoleText() const { return console_->text(); }
  std::vector<std::string> lines() const { return console_->lines(); }
  void clearConsole() { console_->clear(); }

  // Clock.
  gfx::FixedClock& clock() { return *clock_; }

  // Dialogs: answers in order, each for one kind of dialog.
  void answer(gfx::DialogKind kind, rt::Value answer);
  const std::vector<gfx::DialogRequest>& dialogsAsked() const { return dialogs_->asked(); }
  std::size_t answersLeft() const { return dialogs_->pending(); }

  // Wait steps: run inside waitfor/uiwait (and the main loop) when a window tagged tag exists
  // (any window when tag is empty).
  void onWindow(const std::string& tag, std::function<void()> action,
                const std::string& label = {});
  // Steps that also run at drawnow, pause and progress-bar updates.
  void atNextEvent(const std::string& tag, std::function<void()> action,
                   const std::string& label = {});
  std::size_t stepsLeft() const { return loop_->pending(); }
  gfx::ScriptedEventLoop& loop() { return *loop_; }

  // Look-ups (hidden handles included). byTag raises when there is no such object.
  Handle byTag(const std::string& tag) const;
  std::vector<Handle> allByTag(const std::string& tag) const;
  bool exists(const std::string& tag) const { return !allByTag(tag).empty(); }
  Handle menu(Handle figureOrMenu, const std::vector<std::string>& labelPath) const;

  // Input.
  void choose(Handle figureOrMenu, const std::vector<std::string>& labelPath);
  void click(const std::string& tag) { gfx::click(byTag(tag)); }
  void pressAt(Handle ax, double x, double y, const std::string& selectionType = "normal");
  // The user closes the window tagged tag (its CloseRequestFcn runs).
  void close(const std::string& tag) { gfx::requestClose(byTag(tag)); }

 private:
  std::unique_ptr<rt::ConsoleCapture> console_;
  std::shared_ptr<gfx::FixedClock> clock_;
  std::shared_ptr<gfx::ScriptedEventLoop> loop_;
  std::shared_ptr<gfx::ScriptedDialogs> dialogs_;
};

inline Session::Session(double clockStart)
    : console_(std::make_unique<rt::ConsoleCapture>()),
      clock_(std::make_shared<gfx::FixedClock>(clockStart)),
      loop_(std::make_shared<gfx::ScriptedEventLoop>()),
      dialogs_(std::make_shared<gfx::ScriptedDialogs>()) {
  gfx::resetModel();
  gfx::registerGraphicsFunctions();
  // Window icons come from an outside function the display layer provides; here it accepts
  // every call, so that windows open quietly.
  rt::Registry::add("icon", 3, 0, [](const rt::ValueList&, int) { return rt::ValueList{}; });
  gfx::setClock(clock_);
  gfx::setEventLoop(loop_);
  gfx::setDialogProvider(dialogs_);
}

inline Session::~Session() {
  rt::Registry::remove("icon");
  gfx::setDialogProvider(nullptr);
  gfx::setEventLoop(nullptr);
  gfx::setClock(nullptr);
  gfx::resetModel();
}

inline void Session::answer(gfx::DialogKind kind, rt::Value a) {
  dialogs_->push(kind, std::move(a));
}

inline void Session::onWindow(const std::string& tag, std::function<void()> action,
                              const std::string& label) {
  loop_->push({tag, std::move(action), false, label});
}

inline void Session::atNextEvent(const std::string& tag, std::function<void()> action,
                                 const std::string& label) {
  loop_->push({tag, std::move(action), true, label});
}

inline std::vector<Handle> Session::allByTag(const std::string& tag) const {
  return gfx::findByTag(tag, 0, true);
}

inline Handle Session::byTag(const std::string& tag) const {
  const auto hs = allByTag(tag);
  if (hs.empty()) throw gfx::ScriptFailure("No object tagged '" + tag + "'");
  return hs.front();
}

inline Handle Session::menu(Handle parent, const std::vector<std::string>& path) const {
  const Handle h = gfx::findMenu(parent, path);
  if (h == 0) {
    std::string p;
    for (const auto& s : path) p += (p.empty() ? "" : " > ") + s;
    throw gfx::ScriptFailure("No menu item " + p);
  }
  return h;
}

inline void Session::choose(Handle parent, const std::vector<std::string>& path) {
  gfx::chooseMenu(menu(parent, path));
}

inline void Session::pressAt(Handle ax, double x, double y, const std::string& selectionType) {
  double px = 0, py = 0;
  gfx::dataToFigurePixels(ax, x, y, px, py);
  gfx::pressMouse(gfx::figureOf(ax), px, py, selectionType);
}

}  // namespace gfxkit
