// The progress relay on a clock that the test moves: what it shows, and when.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ManualClock.h"
#include "analysisthreads/ProgressRelay.h"

using namespace std::chrono_literals;
using Paths = std::vector<std::string>;

namespace {

// A relay on its own thread with a manual clock. Each step waits until the
// relay has taken in what the step did and blocks again.
class Relay : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = std::thread([this] {
      analysisthreads::runProgressRelay(channel_, clock_, [this](const std::string& path) {
        std::lock_guard lock(mutex_);
        shown_.push_back(path);
        if (auto hook = std::exchange(whileShowing_, nullptr)) hook();
      });
    });
    ASSERT_TRUE(clock_.awaitBlockedAfter(0));
  }

  void TearDown() override {
    if (thread_.joinable()) end();
  }

  void offer(const std::string& path) {
    step([&] { EXPECT_TRUE(channel_.offerPath(path)); });
  }
  void advance(std::chrono::milliseconds by) {
    step([&] { clock_.advance(by); });
  }
  void end() {
    channel_.endAndWaitForRelay();
    thread_.join();
  }
  Paths shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

  // What happens, once, while the relay puts a path on screen; the relay is busy meanwhile.
  std::function<void()> whileShowing_;

  analysisthreads::RunChannel channel_;
  analysisthreadstest::ManualClock clock_;

 private:
  template <typename Action>
  void step(Action act) {
    const std::size_t before = clock_.evaluations();
    act();
    ASSERT_TRUE(clock_.awaitBlockedAfter(before)) << "the relay did not settle";
  }

  std::thread thread_;
  std::mutex mutex_;
  Paths shown_;
};

TEST_F(Relay, ShowsTheFirstPathAtOnceAndHoldsTheNextOneForTheTick) {
  offer("C:\\");
  EXPECT_EQ(shown(), Paths{"C:\\"});
  advance(100ms);
  offer("C:\\late");
  EXPECT_EQ(shown(), Paths{"C:\\"});
  advance(1399ms);
  EXPECT_EQ(shown(), Paths{"C:\\"});
  advance(1ms);  // the tick, 1.5 s after the start
  EXPECT_EQ(shown(), (Paths{"C:\\", "C:\\late"}));
}

TEST_F(Relay, ATickShowsOnlyTheLatestPendingPath) {
  offer("C:\\");
  for (const char* path : {"C:\\a", "C:\\b", "C:\\c"}) {
    advance(100ms);
    offer(path);
  }
  advance(1200ms);
  EXPECT_EQ(shown(), (Paths{"C:\\", "C:\\c"}));
  // Nothing pending: the next tick shows nothing.
  advance(1500ms);
  EXPECT_EQ(shown(), (Paths{"C:\\", "C:\\c"}));
}

TEST_F(Relay, APathComingAtLeastTheGateAfterTheLastShownGoesThroughAtOnce) {
  offer("C:\\");
  advance(1199ms);
  offer("C:\\inside");
  EXPECT_EQ(shown(), Paths{"C:\\"});
  advance(1ms);
  offer("C:\\at the gate");
  EXPECT_EQ(shown(), (Paths{"C:\\", "C:\\at the gate"}));
  // Shown 1.2 s in; the tick at 1.5 s has nothing left to show.
  advance(300ms);
  advance(800ms);
  offer("C:\\held again");  // 1.1 s after the last shown
  EXPECT_EQ(shown(), (Paths{"C:\\", "C:\\at the gate"}));
  advance(700ms);  // the tick at 3 s
  EXPECT_EQ(shown(), (Paths{"C:\\", "C:\\at the gate", "C:\\held again"}));
}

TEST_F(Relay, TicksThatPassWhileShowingAreDroppedNotMadeUp) {
  // A busy window: the ticks at 1.5 s and 3 s pass while the first path is
  // put on screen, and the analysis reports another path meanwhile.
  whileShowing_ = [this] {
    clock_.advance(4000ms);
    channel_.offerPath("C:\\pending");
  };
  offer("C:\\");
  // Made-up ticks would show the pending path at once.
  EXPECT_EQ(shown(), Paths{"C:\\"});
  advance(499ms);
  EXPECT_EQ(shown(), Paths{"C:\\"});
  advance(1ms);  // the tick at 4.5 s
  EXPECT_EQ(shown(), (Paths{"C:\\", "C:\\pending"}));
}

TEST_F(Relay, EndDropsWhatIsPendingAndShowsNothingMore) {
  offer("C:\\");
  advance(100ms);
  offer("C:\\pending");
  end();
  EXPECT_EQ(shown(), Paths{"C:\\"});
}

}  // namespace
