// The Qt implementations of the model's service interfaces: event loop, clock, dialogs and
// printer. install() (realisation.h) puts them in place. services.cpp implements the event loop,
// the clock and installServices(); dialogs_qt.cpp the dialogs; printer_qt.cpp the printer.
#pragma once

#include <memory>

#include "graphics/dialogs.h"
#include "graphics/print.h"
#include "graphics/waiting.h"

namespace gfx::qt {

// Qt's event loop: waits are nested QEventLoops that end as soon as their condition holds
// (checked whenever the loop has handled its pending events, and a few times a second);
// model timers are fired by a Qt timer set to the next due time.
class QtEventLoop : public EventLoop {
 public:
  void waitUntil(const std::function<bool()>& done, const WaitInfo& info) override;
  void processEvents() override;
  // Runs until no figure is left (invisible figures count as open).
  void run() override;
  // How deep waits are nested now.
  int depth() const { return depth_; }

 private:
  int depth_ = 0;
};

// Real time; sleeping lets events in through a nested loop instead of blocking.
class QtClock : public Clock {
 public:
  double now() override;
  void sleep(double seconds) override;
};

std::shared_ptr<DialogProvider> makeQtDialogs();
std::shared_ptr<Printer> makeQtPrinter();

void installServices();
void uninstallServices();

}  // namespace gfx::qt
