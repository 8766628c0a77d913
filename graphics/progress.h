// The progress service: a progress window that the user may close to stop the work.
//
//   {
//     const auto bar = gfx::openProgress("Sample routes");  // the window opens now
//     for (std::size_t k = 0; k < K; ++k) {
//       bar->update(double(k + 1) / double(K));  // raises once the user has closed the window
//       work(k);
//     }
//   }  // the window closes here, on an error too
//
//   // A window that opens only when the work lasts: at the first update after 5 seconds.
//   gfx::ProgressOptions options;
//   options.delay = 5;
//   const auto later = gfx::openProgress("Compute link to link transition map", options);
//
// Work that stops with what it has instead of raising asks `stopped()` before it updates. A
// kernel that must not know its window takes a `gfx::Progress*` from its caller (nullptr: none).
//
// Tests install a gfx::ProgressScript: every window that openProgress opens is then a scripted
// one that records its updates, sees every update (delays do not apply) and can be closed by the
// "user" after a chosen update:
//
//   gfx::ProgressScript script;
//   script.closeAt("Sample routes", 2);  // closed after its second update: the third raises
//   run();
//   EXPECT_TRUE(script.windows().at(0).closed);
//
// The script must outlive the windows it makes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/object.h"

namespace gfx {

// The message of an update of a window that the user has closed.
inline constexpr const char* kProgressClosed = "The progress window has been closed.";

// A series of values that a progress window may plot (the gaps of an iteration, for one).
struct ProgressCurve {
  std::vector<double> values;
  std::string title;
};

class Progress {
 public:
  virtual ~Progress() = default;
  // Shows the fraction x of the work done (and message in place of the text, when not empty).
  // Raises kProgressClosed when the user has closed the window.
  virtual void update(double x, const std::string& message = {}) = 0;
  // Plots curves where the window has room for them; a plain bar ignores them.
  virtual void showCurves(const std::vector<ProgressCurve>& /*curves*/) {}
  // Whether the user has closed the window.
  virtual bool stopped() const = 0;
  // Closes the window; nothing happens when it is closed already. Destructors close too.
  virtual void close() = 0;
  // The window's figure (0 while none is open), for placing it.
  virtual Handle window() const { return 0; }
};

struct ProgressOptions {
  // Seconds of work before the window opens (at the first update after them); 0: at once.
  double delay = 0;
  // The seconds since the work began; empty: the model's clock since openProgress.
  std::function<double()> elapsed;
  // Figure property pairs of the window ("Name", "Undo", "WindowStyle", "modal" ...).
  ValueList figureProps;
  // The fraction the window shows when it opens at once.
  double start = 0;
  // A window of its own in place of the waitbar (the assignment's plots of its gaps, for one);
  // the delay and figure properties are then its business.
  std::function<std::unique_ptr<Progress>()> window;
};

// A progress window of the installed provider; without one, options.window's or the waitbar.
std::unique_ptr<Progress> openProgress(const std::string& message, ProgressOptions options = {});

using ProgressProvider =
    std::function<std::unique_ptr<Progress>(const std::string& message, ProgressOptions options)>;
// Replaces how openProgress makes windows (empty: the waitbar); returns the previous provider.
ProgressProvider setProgressProvider(ProgressProvider provider);

// The waitbar window itself (what openProgress gives without a provider).
class WaitbarProgress : public Progress {
 public:
  WaitbarProgress(std::string message, ProgressOptions options);
  ~WaitbarProgress() override;
  WaitbarProgress(const WaitbarProgress&) = delete;
  WaitbarProgress& operator=(const WaitbarProgress&) = delete;
  void update(double x, const std::string& message = {}) override;
  bool stopped() const override;
  void close() override;
  Handle window() const override { return h_; }

 private:
  std::string message_;
  ProgressOptions options_;
  double begin_ = 0;
  Handle h_ = 0;
  bool closed_ = false;
};

// ---- the scripted form for tests ------------------------------------------------------------

// What a scripted window saw.
struct ScriptedWindow {
  std::string message;             // the text it opened with
  std::vector<double> updates;     // every fraction shown, in order
  std::vector<std::string> texts;  // the messages of the updates that gave one
  std::vector<std::vector<ProgressCurve>> curves;
  bool closedByUser = false;  // the script closed it
  bool closed = false;        // the work closed it (or left its scope)
};

class ProgressScript {
 public:
  ProgressScript();  // installs itself as the provider
  ~ProgressScript();
  ProgressScript(const ProgressScript&) = delete;
  ProgressScript& operator=(const ProgressScript&) = delete;
  // The user closes the window whose message begins with `prefix` right after its n-th update
  // (1-based; 0: as soon as it opens): stopped() is true from then on and every later update
  // raises kProgressClosed.
  void closeAt(std::string prefix, int n);
  // The windows opened so far, in order.
  const std::vector<ScriptedWindow>& windows() const { return windows_; }

 private:
  class Window;
  std::vector<ScriptedWindow> windows_;
  std::vector<std::pair<std::string, int>> closeAt_;
  ProgressProvider previous_;
};

}  // namespace gfx
