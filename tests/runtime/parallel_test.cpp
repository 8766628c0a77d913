#include "runtime/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <stdexcept>
#include <string>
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

TEST_F(ParallelFor, TheSettingResolvesToAtLeastOneThread) {
  rt::setThreadCount(3);
  EXPECT_EQ(rt::threadCount(), 3);
  rt::setThreadCount(0);
  EXPECT_GE(rt::threadCount(), 1);
  rt::setThreadCount(-2);
  EXPECT_GE(rt::threadCount(), 1);
}

}  // namespace
