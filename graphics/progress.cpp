/*
 * Opens progress windows through a replaceable provider and implements two kinds: the waitbar,
 * which may open late, and a scripted one that records what it is shown. openProgress prefers the
 * installed provider, then the window factory in the options, then the waitbar. The provider is
 * shared by the whole program and guarded by a mutex, and a script swaps itself in for its
 * lifetime.
 */
#include "graphics/progress.h"

#include <mutex>
#include <utility>

#include "graphics/waitbar.h"
#include "graphics/waiting.h"
#include "runtime/errors.h"

namespace gfx {

namespace {

std::mutex& providerMutex() {
  static std::mutex m;
  return m;
}
ProgressProvider& provider() {
  static ProgressProvider p;
  return p;
}

}  // namespace

std::unique_ptr<Progress> openProgress(const std::string& message, ProgressOptions options) {
  ProgressProvider p;
  {
    // The provider is copied under the lock and called after its release, so it may itself call
    // openProgress or setProgressProvider without a deadlock.
    std::lock_guard lock(providerMutex());
    p = provider();
  }
  if (p) return p(message, std::move(options));
  if (options.window) return options.window();
  return std::make_unique<WaitbarProgress>(message, std::move(options));
}

ProgressProvider setProgressProvider(ProgressProvider p) {
  std::lock_guard lock(providerMutex());
  return std::exchange(provider(), std::move(p));
}

// ---- the waitbar ------------------------------------------------------------------------------

WaitbarProgress::WaitbarProgress(std::string message, ProgressOptions options)
    : message_(std::move(message)), options_(std::move(options)), begin_(clock().now()) {
  if (options_.delay <= 0) h_ = waitbar(options_.start, message_, options_.figureProps);
}

WaitbarProgress::~WaitbarProgress() {
  try {
    close();
  } catch (const std::exception&) {
    // A window that cannot be deleted any more is gone already.
  }
}

void WaitbarProgress::update(double x, const std::string& message) {
  // A zero handle means either not opened yet or closed by the work; closed_ tells the two apart.
  if (h_ == 0) {
    if (closed_) throw rt::Error(kProgressClosed);
    const double elapsed = options_.elapsed ? options_.elapsed() : clock().now() - begin_;
    // The delay must be exceeded, not just reached: with a delay of 5, an update at 5.0 seconds
    // opens nothing and one at 5.1 does.
    if (!(elapsed > options_.delay)) return;
    h_ = waitbar(x, message.empty() ? message_ : message, options_.figureProps);
    return;
  }
  if (message.empty())
    waitbar(x, h_);
  else
    waitbar(x, h_, message);
}

bool WaitbarProgress::stopped() const {
  // A window still waiting for its delay does not count as stopped, nor does one ended by close().
  return h_ != 0 && !ishandle(h_);
}

void WaitbarProgress::close() {
  closed_ = true;
  // The handle is cleared before the deletion, so a repeated or nested close returns at once.
  const Handle h = std::exchange(h_, 0);
  if (h == 0 || !ishandle(h)) return;
  const Object* o = object(h);
  if (o != nullptr && !o->beingDeleted) deleteObject(h);
}

// ---- the scripted form -----------------------------------------------------------------------

class ProgressScript::Window : public Progress {
 public:
  Window(ProgressScript& script, std::size_t index, int closeAt)
      : script_(script), index_(index), closeAt_(closeAt) {}
  ~Window() override { close(); }
  void update(double x, const std::string& message) override {
    ScriptedWindow& w = record();
    if (w.closedByUser) throw rt::Error(kProgressClosed);
    w.updates.push_back(x);
    if (!message.empty()) w.texts.push_back(message);
    // The update that reaches the limit still succeeds; the next one raises. A limit of -1 never
    // matches a count.
    if (int(w.updates.size()) == closeAt_) w.closedByUser = true;
  }
  void showCurves(const std::vector<ProgressCurve>& curves) override {
    record().curves.push_back(curves);
  }
  bool stopped() const override { return script_.windows_[index_].closedByUser; }
  void close() override { record().closed = true; }

 private:
  // Looked up by index each time, because opening another window can move the records in memory.
  ScriptedWindow& record() { return script_.windows_[index_]; }
  ProgressScript& script_;
  std::size_t index_;
  int closeAt_;
};

ProgressScript::ProgressScript() {
  previous_ = setProgressProvider([this](const std::string& message, ProgressOptions) {
    int at = -1;
    // The loop does not stop at a match, so the last matching rule wins.
    for (const auto& [prefix, n] : closeAt_)
      if (message.compare(0, prefix.size(), prefix) == 0) at = n;
    windows_.push_back({message, {}, {}, {}, at == 0, false});
    return std::unique_ptr<Progress>(std::make_unique<Window>(*this, windows_.size() - 1, at));
  });
}

ProgressScript::~ProgressScript() {
  // Puts back the provider found at construction, so nested scripts must end in reverse order.
  setProgressProvider(std::move(previous_));
}

void ProgressScript::closeAt(std::string prefix, int n) {
  closeAt_.emplace_back(std::move(prefix), n);
}

}  // namespace gfx
