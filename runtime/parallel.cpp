#include "runtime/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace rt {

namespace {

std::atomic<int> gThreads{0};

}  // namespace

void setThreadCount(int threads) {
  gThreads.store(threads);
}

int threadSetting() {
  return gThreads.load();
}

int threadCount() {
  int t = gThreads.load();
  if (t <= 0) t = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(t, 1);
}

std::size_t parallelWorkers(std::size_t n, std::size_t grain) {
  if (n == 0) return 0;
  grain = std::max<std::size_t>(grain, 1);
  const std::size_t chunks = (n + grain - 1) / grain;
  return std::min(static_cast<std::size_t>(threadCount()), chunks);
}

void parallelTeam(std::size_t workers, const std::function<void(std::size_t worker)>& body) {
  if (workers == 0) return;
  if (workers == 1) {
    body(0);
    return;
  }
  // Errors are carried to the calling thread and raised there, never dropped.
  std::vector<std::exception_ptr> errors(workers);
  auto run = [&](std::size_t w) {
    try {
      body(w);
    } catch (...) {
      errors[w] = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(run, w);
  run(0);
  for (auto& th : pool) th.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

void parallelFor(std::size_t n, std::size_t grain,
                 const std::function<void(std::size_t index, std::size_t worker)>& body) {
  grain = std::max<std::size_t>(grain, 1);
  const std::size_t workers = parallelWorkers(n, grain);
  if (workers == 0) return;
  if (workers == 1) {
    for (std::size_t i = 0; i < n; ++i) body(i, 0);
    return;
  }
  const std::size_t chunks = (n + grain - 1) / grain;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::exception_ptr> errors(workers);
  std::vector<std::size_t> errorAt(workers, n);
  parallelTeam(workers, [&](std::size_t w) {
    while (!stop.load(std::memory_order_relaxed)) {
      const std::size_t c = next.fetch_add(1);
      if (c >= chunks) return;
      const std::size_t a = c * grain, b = std::min(n, a + grain);
      for (std::size_t i = a; i < b; ++i) {
        try {
          body(i, w);
        } catch (...) {
          errors[w] = std::current_exception();
          errorAt[w] = i;
          stop.store(true);
          return;
        }
      }
    }
  });
  std::size_t first = workers;
  for (std::size_t w = 0; w < workers; ++w)
    if (errors[w] && (first == workers || errorAt[w] < errorAt[first])) first = w;
  if (first < workers) std::rethrow_exception(errors[first]);
}

}  // namespace rt
