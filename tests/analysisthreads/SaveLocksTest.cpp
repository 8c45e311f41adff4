// Saves of one file wait for each other; saves of different files do not.

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <semaphore>
#include <thread>
#include <vector>

#include "analysisthreads/SaveLocks.h"

using namespace std::chrono_literals;

namespace {

// Returns once `condition` holds, or false after a minute, which only a
// broken lock makes.
template <typename Condition>
bool eventually(Condition condition) {
  const auto limit = std::chrono::steady_clock::now() + 1min;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

TEST(SaveLocks, ASecondSaveOfTheSameFileWaitsUntilTheFirstHasFinished) {
  analysisthreads::SaveLocks locks;
  std::latch firstInside(1);
  std::binary_semaphore firstMayFinish(0);
  bool firstFinished = false;  // guarded by the file's lock
  bool secondSawFirstFinished = false;

  std::thread first([&] {
    locks.withLock("C.json", [&] {
      firstInside.count_down();
      firstMayFinish.acquire();
      firstFinished = true;
    });
  });
  firstInside.wait();
  std::thread second([&] { locks.withLock("C.json", [&] { secondSawFirstFinished = firstFinished; }); });
  ASSERT_TRUE(eventually([&] { return locks.waiting("C.json") == 1; }));
  firstMayFinish.release();
  first.join();
  second.join();
  EXPECT_TRUE(secondSawFirstFinished);
  EXPECT_EQ(locks.waiting("C.json"), 0u);
}

TEST(SaveLocks, ASaveOfAnotherFileDoesNotWait) {
  analysisthreads::SaveLocks locks;
  std::latch firstInside(1);
  std::binary_semaphore firstMayFinish(0);
  std::binary_semaphore otherFinished(0);
  std::thread first([&] {
    locks.withLock("C.json", [&] {
      firstInside.count_down();
      firstMayFinish.acquire();
    });
  });
  firstInside.wait();
  std::thread other([&] { locks.withLock("D.json", [&] { otherFinished.release(); }); });
  const bool finishedWhileTheFirstHeld = otherFinished.try_acquire_for(1min);
  firstMayFinish.release();
  first.join();
  other.join();
  EXPECT_TRUE(finishedWhileTheFirstHeld);
}

TEST(SaveLocks, ManySavesOfOneFileNeverOverlap) {
  analysisthreads::SaveLocks locks;
  long long writes = 0;  // plain on purpose: ThreadSanitizer sees an overlap
  int inside = 0;
  int mostInside = 0;
  std::vector<std::thread> savers;
  for (int i = 0; i < 8; ++i) {
    savers.emplace_back([&] {
      for (int j = 0; j < 200; ++j) {
        locks.withLock("C.json", [&] {
          mostInside = std::max(mostInside, ++inside);
          ++writes;
          --inside;
        });
      }
    });
  }
  for (auto& saver : savers) saver.join();
  EXPECT_EQ(writes, 8 * 200);
  EXPECT_EQ(mostInside, 1);
}
