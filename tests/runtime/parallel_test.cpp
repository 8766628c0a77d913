#include "runtime/parallel.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/errors.h"

namespace {

class ParallelFor : public ::testing::Test {
 protected:
  void TearDown() override { rt::setThreadCount(0); }
};

TEST_F(ParallelFor, EveryIndexRunsOnceOnAValidWorkerForAnyThreadCount) {
  struct Case {
    std::size_t n, grain;
    int threads;
  };
  for (const Case c : {Case{0, 1, 4}, Case{1, 1, 4}, Case{7, 3, 1}, Case{1000, 1, 3},
                       Case{1000, 64, 8}, Case{5, 10, 8}}) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " grain " + std::to_string(c.grain) + " threads " +
                 std::to_string(c.threads));
    rt::setThreadCount(c.threads);
    const std::size_t workers = rt::parallelWorkers(c.n, c.grain);
    EXPECT_LE(workers, static_cast<std::size_t>(c.threads));
    std::vector<int> seen(c.n, 0);
    std::atomic<bool> badWorker{false};
    rt::parallelFor(c.n, c.grain, [&](std::size_t i, std::size_t w) {
      ++seen[i];
      if (w >= workers) badWorker = true;
    });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(c.n));
    EXPECT_FALSE(badWorker);
  }
}

TEST_F(ParallelFor, TheErrorOfTheLowestIndexWins) {
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    rt::setThreadCount(threads);
    try {
      rt::parallelFor(500, 7, [](std::size_t i, std::size_t) {
        if (i == 123 || i == 124 || i == 480) rt::raise("index %d", static_cast<int>(i));
      });
      ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) {
      EXPECT_STREQ(e.what(), "index 123");
    }
  }
}

TEST_F(ParallelFor, ATeamRunsEveryWorkerAndRaisesTheLowestWorkersError) {
  std::vector<int> ran(4, 0);
  rt::parallelTeam(4, [&](std::size_t w) { ran[w] = 1; });
  EXPECT_EQ(ran, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_THROW(rt::parallelTeam(3,
                                [](std::size_t w) {
                                  if (w > 0) throw std::logic_error("worker " + std::to_string(w));
                                }),
               std::logic_error);
}

// The threads of a team after the calling one, by worker.
std::vector<std::thread::id> teamThreads(std::size_t workers) {
  std::vector<std::thread::id> ids(workers);
  rt::parallelTeam(workers, [&](std::size_t w) { ids[w] = std::this_thread::get_id(); });
  return ids;
}

TEST_F(ParallelFor, TeamsReuseTheirWorkerThreads) {
  const std::vector<std::thread::id> first = teamThreads(4);
  EXPECT_EQ(first[0], std::this_thread::get_id());
  EXPECT_EQ(std::set<std::thread::id>(first.begin(), first.end()).size(), 4u);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    const std::vector<std::thread::id> again = teamThreads(4);
    ASSERT_EQ(again, first);
  }
  // A smaller team takes the same threads; a larger one adds to them.
  const std::vector<std::thread::id> two = teamThreads(2);
  EXPECT_EQ(two[1], first[1]);
  const std::vector<std::thread::id> six = teamThreads(6);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), six.begin()));
  EXPECT_EQ(std::set<std::thread::id>(six.begin(), six.end()).size(), 6u);
}

TEST_F(ParallelFor, TeamWorkersRunTogetherNestedAndFromSeveralThreads) {
  // Each worker waits at a barrier for the others, so a team must run all of them at once, also
  // when it is started inside another team or beside one started from another thread.
  auto team = [](std::size_t workers) {
    std::barrier sync(static_cast<std::ptrdiff_t>(workers));
    std::atomic<int> ran{0};
    rt::parallelTeam(workers, [&](std::size_t) {
      sync.arrive_and_wait();
      ++ran;
    });
    return ran.load();
  };
  std::vector<int> inner(3, 0);
  rt::parallelTeam(3, [&](std::size_t w) { inner[w] = team(3); });
  EXPECT_EQ(inner, (std::vector<int>{3, 3, 3}));
  std::vector<int> outside(4, 0);
  std::vector<std::thread> callers;
  for (std::size_t c = 0; c < outside.size(); ++c)
    callers.emplace_back([&, c] {
      for (int round = 0; round < 20; ++round) outside[c] += team(3);
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(outside, (std::vector<int>(4, 60)));
  // An error leaves the pool ready for the next team.
  EXPECT_THROW(rt::parallelTeam(4,
                                [](std::size_t w) {
                                  if (w == 2) throw std::logic_error("x");
                                }),
               std::logic_error);
  EXPECT_EQ(team(4), 4);
}

TEST_F(ParallelFor, TheSettingResolvesToAtLeastOneThread) {
  rt::setThreadCount(3);
  EXPECT_EQ(rt::threadCount(), 3);
  rt::setThreadCount(0);
  EXPECT_GE(rt::threadCount(), 1);
  rt::setThreadCount(-2);
  EXPECT_GE(rt::threadCount(), 1);
}

// The default follows the CPU set the process runs on now, narrowed after the start included
// (taskset, a quota of cores); a setting holds whatever the set.
TEST_F(ParallelFor, TheDefaultFollowsTheCpuSet) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) cpus.push_back(c);
  rt::setThreadCount(0);
  EXPECT_EQ(rt::threadCount(), static_cast<int>(cpus.size()));
  for (std::size_t n : {std::size_t{1}, std::size_t{2}}) {
    if (n > cpus.size()) continue;
    SCOPED_TRACE(::testing::Message() << n << " processors");
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t k = 0; k < n; ++k) CPU_SET(cpus[k], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(rt::threadCount(), static_cast<int>(n));
    EXPECT_EQ(rt::parallelWorkers(100, 1), n);
    rt::setThreadCount(5);
    EXPECT_EQ(rt::threadCount(), 5);
    rt::setThreadCount(0);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  }
  EXPECT_EQ(rt::threadCount(), static_cast<int>(cpus.size()));
}

}  // namespace
