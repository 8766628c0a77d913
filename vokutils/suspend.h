// Suspension of the interactive state of windows during a long operation that lets pending
// events run: callbacks cleared, controls and menus disabled, clicks, keys, motion, resizing,
// deletion and the close box ignored, the busy pointer shown; and the restore of what was saved.
#pragma once

#include <exception>

#include "graphics/object.h"

namespace pelmora {

// Suspends every window (all figures, hidden ones included) and gives their states, a struct
// array with one `uistate` per window in the order of the windows. A window is known again by
// a token that the suspension leaves in its application data ("vok_suspend_token").
rt::Value vok_suspend();
// Suspends the given windows only.
rt::Value vok_suspend(const rt::Value& winhand);

// Puts back what vok_suspend saved. Windows and objects deleted meanwhile are skipped; windows
// and objects created meanwhile are not touched. Nested suspensions are undone by restoring
// their states in reverse order.
void vok_restore(const rt::Value& uistates);

// Suspends every window for its lifetime and restores them when it ends, also on the error
// path.
class SuspendedWindows {
 public:
  SuspendedWindows() : states_(vok_suspend()) {}
  ~SuspendedWindows() {
    try {
      restore();
    } catch (const std::exception&) {
      // A destructor must not throw; the windows that could be restored were restored.
    }
  }
  SuspendedWindows(const SuspendedWindows&) = delete;
  SuspendedWindows& operator=(const SuspendedWindows&) = delete;
  void restore() {
    if (!done_) vok_restore(states_);
    done_ = true;
  }

 private:
  rt::Value states_;
  bool done_ = false;
};

}  // namespace pelmora
