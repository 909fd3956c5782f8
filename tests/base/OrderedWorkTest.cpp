/*
 * Checks RunInOrder, which hands item indices to worker threads and passes each result, in index
 * order, to a take callback. A before callback can stop the run ahead of an item, and take can
 * stop it after one. The ahead argument bounds how far work runs past the last item taken.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "base/OrderedWork.h"

using namespace quorvel;

namespace {

// Early items take longest, so that the workers finish them last.
std::size_t SlowFirst(std::size_t count, std::size_t i) {
  // Item 0 of 24 sleeps 48 ms and item 23 only 2 ms, so results finish roughly reversed.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * (count - i)));
  return i * i;
}

}  // namespace

TEST(OrderedWork, TakesEveryResultInItemOrderWhateverOrderTheWorkersFinish) {
  constexpr std::size_t kCount = 24;
  for (const unsigned threads : {1u, 3u, 8u}) {
    std::vector<std::size_t> taken;
    std::atomic<unsigned> badThread{0};
    const bool completed = RunInOrder<std::size_t>(
        kCount, threads, 2 * threads,
        [&](unsigned thread, std::size_t i) {
          // Worker indices must lie below the requested thread count.
          if (thread >= threads) ++badThread;
          return SlowFirst(kCount, i);
        },
        [](std::size_t) { return true; },
        [&](std::size_t i, std::size_t& result) {
          EXPECT_EQ(result, i * i);
          taken.push_back(i);
          return true;
        });
    EXPECT_TRUE(completed) << threads;
    EXPECT_EQ(badThread.load(), 0u) << threads;
    ASSERT_EQ(taken.size(), kCount) << threads;
    for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(taken[i], i) << threads;
  }
}

TEST(OrderedWork, AStopBeforeOrAfterAnItemEndsTheRunWithLittleWorkAhead) {
  constexpr std::size_t kCount = 200, kStopAt = 5, kAhead = 2;
  struct TCase {
    bool StopInBefore;
    std::size_t TakenCount;  // items taken when the run ends
  };
  // Refusing item 5 in before leaves 5 items taken, while refusing in take still counts item 5, so
  // 6.
  for (const TCase c : {TCase{true, kStopAt}, TCase{false, kStopAt + 1}}) {
    std::atomic<std::size_t> worked{0};
    std::size_t taken = 0;
    const bool completed = RunInOrder<int>(
        kCount, 2, kAhead,
        [&](unsigned, std::size_t) {
          ++worked;
          return 1;
        },
        [&](std::size_t i) { return !(c.StopInBefore && i == kStopAt); },
        [&](std::size_t i, int&) {
          ++taken;
          return c.StopInBefore || i != kStopAt;
        });
    EXPECT_FALSE(completed);
    EXPECT_EQ(taken, c.TakenCount);
    // Work is handed out no further than `ahead` items past the last one taken.
    EXPECT_LE(worked.load(), c.TakenCount + kAhead);
  }
}
