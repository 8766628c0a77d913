// Runs a piece of code in a child process whose files cannot grow beyond a size, as on a full
// disk (works as root too, unlike a read-only or full mount), and in a child process killed
// after a delay. Header-only.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "runtime/value.h"

namespace testkit {

// The message of the rt::Error that f raises in a child whose files stop at `bytes` bytes;
// "(no error)" when it raises none, "(crashed)" when the child ends otherwise.
inline std::string errorUnderFileLimit(std::size_t bytes, const std::function<void()>& f) {
  int fds[2];
  if (::pipe(fds) != 0) return "(no pipe)";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit lim{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    std::string msg = "(no error)";
    try {
      f();
    } catch (const rt::Error& e) {
      msg = e.what();
    }
    [[maybe_unused]] auto w = ::write(fds[1], msg.data(), msg.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string msg;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) msg.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(crashed)";
  return msg;
}

// Runs f in a child process and sends it `signal` after `delay`; returns once the child ended.
inline void killDuring(const std::function<void()>& f, std::chrono::microseconds delay,
                       int signal = SIGKILL) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      for (;;) f();
    } catch (...) {
      ::_exit(1);
    }
  }
  std::this_thread::sleep_for(delay);
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace testkit
