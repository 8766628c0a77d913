// The run-time's one error type. Raise it with a formatted message through rt::raise
// (runtime/format.h); catch, report and read it back through runtime/errors.h.
#pragma once

#include <stdexcept>
#include <string>

namespace rt {

// Carries the finished message text (and an optional identifier). A text may hold NUL
// characters (a name read from a file): read it whole through message(); what() is the C
// string, cut at the first NUL.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::string identifier = {})
      : std::runtime_error(message), message_(message), identifier_(std::move(identifier)) {}
  const std::string& message() const { return message_; }
  const std::string& identifier() const { return identifier_; }

 private:
  std::string message_;
  std::string identifier_;
};

}  // namespace rt
