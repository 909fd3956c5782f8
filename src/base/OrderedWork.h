// Work on numbered items spread over worker threads while the calling thread takes the results
// over one by one in item order, as a single loop over the items would.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel {

// Runs `work(thread, i)` for the items 0..count-1 on `threads` worker threads (`thread` is the
// worker's own number, 0..threads-1, for state it keeps between items) and hands each result to
// `take(i, result)` on the calling thread, in item order. Before waiting for item i the calling
// thread asks `before(i)`. Items are handed to the workers in order, at most `ahead` past the
// last item taken, so that a stop leaves little work done in vain. `work` must not throw: an
// error is part of its result.
// Returns true when every item was taken; false when `before` or `take` returned false, after
// which no further item is taken and the workers end after the item they are on.
template <class TResult, class TWork, class TBefore, class TTake>
bool RunInOrder(std::size_t count, unsigned threads, std::size_t ahead, TWork&& work, TBefore&& before,
                TTake&& take) {
  struct TSlot {
    TResult Result{};
    bool Done = false;
  };
  std::vector<TSlot> slots(count);
  std::mutex mutex;
  std::condition_variable workReady, itemDone;
  std::size_t next = 0, taken = 0;
  bool stop = false;
  // The calling thread, once it has to wait, waits for a few items in a row to be done rather
  // than for one: each wake-up takes a worker's processor for a moment, and the items already
  // done are then taken without a wait. Fewer than `ahead`, so the workers can always reach them.
  const std::size_t batch = std::max<std::size_t>(1, ahead / 2);
  const auto batchDone = [&] {  // (under the lock)
    const std::size_t end = std::min(count, taken + batch);
    for (std::size_t k = taken; k < end; ++k)
      if (!slots[k].Done) return false;
    return true;
  };

  auto worker = [&](unsigned thread) {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mutex);
        workReady.wait(lock, [&] { return stop || next >= count || next < taken + ahead; });
        if (stop || next >= count) return;
        i = next++;
      }
      TResult result = work(thread, i);
      bool wake;
      {
        std::lock_guard lock(mutex);
        slots[i].Result = std::move(result);
        slots[i].Done = true;
        wake = i >= taken && i < taken + batch && batchDone();
      }
      if (wake) itemDone.notify_one();
    }
  };

  bool completed = true;
  {
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker, t);

    for (std::size_t i = 0; i < count && completed; ++i) {
      if (!before(i)) {
        completed = false;
        break;
      }
      {
        std::unique_lock lock(mutex);
        if (!slots[i].Done) itemDone.wait(lock, batchDone);
        taken = i + 1;
      }
      workReady.notify_all();
      completed = take(i, slots[i].Result);
      slots[i].Result = TResult{};  // what was taken is not kept twice
    }
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    workReady.notify_all();
  }  // the workers are joined here
  return completed;
}

}  // namespace quorvel
