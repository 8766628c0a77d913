// Runs a piece of code in a child process with a time and a memory budget, for the corpora of
// hostile inputs. Header-only.
//
//   const testkit::Outcome o = testkit::runBudgeted([&] { load_data(1); });
//   EXPECT_TRUE(o.ok) << m.what << ": " << o.why;
//
// The child runs the code on one thread (the parallel loop's pool stays with the parent), with
// the console silenced, an alarm after `seconds` and its address space limited to what it had
// plus 2 GB (so that a runaway allocation fails instead of taking the machine); a run-time error
// (rt::Error) is the refusal every reader may give. Anything else fails: another exception
// ("escaped: ..."), a signal (a crash, or the alarm: "over time"), a sanitizer's report (its exit
// code), or a peak resident size above the parent's by more than `megabytes` ("over memory").
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

#include "runtime/console.h"
#include "runtime/parallel.h"
#include "runtime/value.h"

namespace testkit {

struct Outcome {
  bool ok = false;
  std::string why;
};

inline Outcome runBudgeted(const std::function<void()>& f, unsigned seconds = 10,
                           long megabytes = 1024) {
  std::fflush(nullptr);
  // The child starts with the parent's pages: only what it adds counts against the budget.
  long parentPages = 0;
  {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    statm >> size >> parentPages;
  }
  const long parentKb = parentPages * (::sysconf(_SC_PAGESIZE) / 1024);
  const pid_t pid = ::fork();
  if (pid < 0) return {false, "fork failed"};
  if (pid == 0) {
    rt::Console::setSink([](std::string_view) {});
    rt::setThreadCount(1);
    long pages = 0;
    {
      std::ifstream statm("/proc/self/statm");
      statm >> pages;
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                         (rlim_t{2} << 30);
    const rlimit as{limit, limit};
    ::setrlimit(RLIMIT_AS, &as);
    ::alarm(seconds);
    try {
      f();
    } catch (const rt::Error&) {
    } catch (const std::exception& e) {
      std::fprintf(stderr, "escaped: %s\n", e.what());
      ::_exit(3);
    } catch (...) {
      ::_exit(4);
    }
    ::_exit(0);
  }
  int status = 0;
  rusage use{};
  ::wait4(pid, &status, 0, &use);
  if (WIFSIGNALED(status))
    return {false, WTERMSIG(status) == SIGALRM ? "over time"
                                               : "signal " + std::to_string(WTERMSIG(status))};
  if (WEXITSTATUS(status) == 3) return {false, "escaped an exception other than the run-time's"};
  if (WEXITSTATUS(status) != 0) return {false, "exit " + std::to_string(WEXITSTATUS(status))};
  if (use.ru_maxrss - parentKb > megabytes * 1024) return {false, "over memory"};
  return {true, ""};
}

}  // namespace testkit
