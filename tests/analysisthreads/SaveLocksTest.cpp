// Saves of one file wait for each other; saves of different files do not.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Gate.h"
#include "analysisthreads/SaveLocks.h"

using namespace std::chrono_literals;

namespace {

// Returns once `condition` holds, or false after a minute, which only a
// broken lock makes.
template <typename Condition>
bool eventually(Condition condition) {
  // The limit is fixed before the first check, so a condition that already holds returns true
  // without looking at the clock again.
  const auto limit = std::chrono::steady_clock::now() + 1min;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    // Gives up the time slice, so that the thread whose progress is awaited can run even on one
    // core.
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

TEST(SaveLocks, ASecondSaveOfTheSameFileWaitsUntilTheFirstHasFinished) {
  analysisthreads::SaveLocks locks;
  testsupport::Gate firstInside;
  testsupport::Gate firstMayFinish;
  bool firstFinished = false;  // guarded by the file's lock
  bool secondSawFirstFinished = false;

  std::thread first([&] {
    locks.withLock("C.json", [&] {
      firstInside.open();
      firstMayFinish.wait();
      firstFinished = true;
    });
  });
  // The first thread must hold the lock before the second starts. Otherwise the second could enter
  // first and read firstFinished as false.
  firstInside.wait();
  std::thread second([&] { locks.withLock("C.json", [&] { secondSawFirstFinished = firstFinished; }); });
  // A count of 1 shows that the second save is queued while the first still holds the lock, so
  // opening the gate earlier would prove nothing about waiting.
  ASSERT_TRUE(eventually([&] { return locks.waiting("C.json") == 1; }));
  firstMayFinish.open();
  first.join();
  second.join();
  EXPECT_TRUE(secondSawFirstFinished);
  EXPECT_EQ(locks.waiting("C.json"), 0u);
}

TEST(SaveLocks, ASaveOfAnotherFileDoesNotWait) {
  analysisthreads::SaveLocks locks;
  testsupport::Gate firstInside;
  testsupport::Gate firstMayFinish;
  testsupport::Gate otherFinished;
  std::thread first([&] {
    locks.withLock("C.json", [&] {
      firstInside.open();
      firstMayFinish.wait();
    });
  });
  firstInside.wait();
  std::thread other([&] { locks.withLock("D.json", [&] { otherFinished.open(); }); });
  // Measured while the first save is still held. The result is only stored here, so that both
  // threads can be let go and joined before it is checked.
  const bool finishedWhileTheFirstHeld = otherFinished.waitFor(1min);
  firstMayFinish.open();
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
          // Counts this thread in before comparing: alone it gives 1, and a second thread inside
          // at the same time could make it 2.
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
