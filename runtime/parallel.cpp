#include "runtime/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace rt {

namespace {

std::atomic<int> gThreads{0};

// True on a thread while it runs a worker of a team: a team started from there gets threads of
// its own, since the pool's are taken.
thread_local bool tInTeam = false;

// The workers of every team after the calling thread: threads started on first need and kept
// waiting for the next team, so that a loop called once per iteration does not start threads
// each time. One team at a time uses the pool; another (from a second thread, or nested) starts
// threads of its own.
class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  bool tryAcquire() { return busy_.try_lock(); }
  void release() { busy_.unlock(); }

  // Runs run(1) ... run(workers - 1) on the pool and run(0) here; the caller holds the pool.
  void team(std::size_t workers, const std::function<void(std::size_t)>& run) {
    while (threads_.size() + 1 < workers) {
      const std::size_t w = threads_.size() + 1;
      threads_.emplace_back([this, w] { loop(w); });
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = &run;
      workers_ = workers;
      remaining_ = workers - 1;
      ++generation_;
    }
    wake_.notify_all();
    tInTeam = true;
    run(0);
    tInTeam = false;
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return remaining_ == 0; });
    job_ = nullptr;
  }

 private:
  void loop(std::size_t w) {
    tInTeam = true;
    std::uint64_t seen = 0;
    {
      std::lock_guard<std::mutex> lock(m_);
      seen = generation_;
      // A thread started for a team that is already announced takes part in it.
      if (job_ && w < workers_) --seen;
    }
    for (;;) {
      const std::function<void(std::size_t)>* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_);
        wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        if (w >= workers_) continue;
        job = job_;
      }
      (*job)(w);  // catches its own errors
      {
        std::lock_guard<std::mutex> lock(m_);
        if (--remaining_ == 0) done_.notify_one();
      }
    }
  }

  std::mutex busy_, m_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t workers_ = 0, remaining_ = 0;
  std::uint64_t generation_ = 0;
  bool quit_ = false;
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

void setThreadCount(int threads) {
  gThreads.store(threads);
}

int threadSetting() {
  return gThreads.load();
}

int threadCount() {
  int t = gThreads.load();
  if (t <= 0) {
    // One per processor the process may run on now: its CPU set may be narrower than the
    // machine (taskset, a container's quota of cores) and may change while it runs.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
      t = CPU_COUNT(&set);
    else
      t = static_cast<int>(std::thread::hardware_concurrency());
  }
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
  const std::function<void(std::size_t)> job = run;
  if (!tInTeam && pool().tryAcquire()) {
    try {
      pool().team(workers, job);
    } catch (...) {
      pool().release();
      throw;
    }
    pool().release();
  } else {
    const bool outer = tInTeam;
    std::vector<std::thread> own;
    own.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w)
      own.emplace_back([&job, w] {
        tInTeam = true;
        job(w);
      });
    tInTeam = true;
    run(0);
    tInTeam = outer;
    for (auto& th : own) th.join();
  }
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
