#include "runtime/errors.h"

#include <mutex>
#include <new>

#include "runtime/console.h"

namespace rt {

namespace {
struct LastError {
  std::mutex mu;
  std::string message;
  std::string identifier;
};
LastError& last() {
  static LastError l;
  return l;
}
}  // namespace

std::string lasterr() {
  auto& l = last();
  std::lock_guard lock(l.mu);
  return l.message;
}

std::string lasterrIdentifier() {
  auto& l = last();
  std::lock_guard lock(l.mu);
  return l.identifier;
}

void setLasterr(std::string message, std::string identifier) {
  auto& l = last();
  std::lock_guard lock(l.mu);
  l.message = std::move(message);
  l.identifier = std::move(identifier);
}

std::string errorMessage(const std::exception_ptr& e) {
  std::string message, identifier;
  try {
    if (e) std::rethrow_exception(e);
  } catch (const Error& err) {
    message = err.message();
    identifier = err.identifier();
  } catch (const std::bad_alloc&) {
    message = "Out of memory.";
  } catch (const std::exception& err) {
    message = err.what();
  } catch (...) {
    message = "Unknown error.";
  }
  setLasterr(message, identifier);
  return message;
}

std::string errorMessage() {
  return errorMessage(std::current_exception());
}

void reportError() {
  Console::line(errorMessage());
}

}  // namespace rt
