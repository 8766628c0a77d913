#include "runtime/console.h"

#include <cstdio>
#include <mutex>

namespace rt {

namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
Console::Sink& sink() {
  static Console::Sink s = [](std::string_view t) {
    std::fwrite(t.data(), 1, t.size(), stdout);
    std::fflush(stdout);
  };
  return s;
}
}  // namespace

void Console::write(std::string_view text) {
  std::lock_guard lock(sinkMutex());
  sink()(text);
}

void Console::line(std::string_view text) {
  std::lock_guard lock(sinkMutex());
  sink()(text);
  sink()("\n");
}

Console::Sink Console::setSink(Sink s) {
  std::lock_guard lock(sinkMutex());
  Sink old = std::move(sink());
  sink() = std::move(s);
  return old;
}

ConsoleCapture::ConsoleCapture() {
  previous_ = Console::setSink([this](std::string_view t) { text_.append(t); });
}

ConsoleCapture::~ConsoleCapture() {
  Console::setSink(std::move(previous_));
}

std::vector<std::string> ConsoleCapture::lines() const {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text_.size()) {
    std::size_t nl = text_.find('\n', start);
    if (nl == std::string::npos) {
      out.push_back(text_.substr(start));
      break;
    }
    out.push_back(text_.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

}  // namespace rt
