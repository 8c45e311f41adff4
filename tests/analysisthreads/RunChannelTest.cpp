// The channel between an analysis and its progress relay, and the relay on
// the real clock with an analysis reporting as fast as it can (these run
// under ThreadSanitizer too).

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Gate.h"
#include "analysisthreads/ProgressRelay.h"
#include "analysisthreads/RunChannel.h"

using analysisthreads::RunChannel;

namespace {
const auto kLongAgo = std::chrono::steady_clock::time_point{};
}

TEST(RunChannel, HoldsTwoHundredPathsInOrderAndDropsTheRest) {
  RunChannel channel;
  int queued = 0;
  for (int i = 0; i < 250; ++i) queued += channel.offerPath(std::to_string(i)) ? 1 : 0;
  EXPECT_EQ(queued, 200);
  auto& clock = analysisthreads::steadyClock();
  EXPECT_EQ(channel.waitForPath(clock, kLongAgo), "0");
  EXPECT_EQ(channel.waitForPath(clock, kLongAgo), "1");
  EXPECT_TRUE(channel.offerPath("again"));  // room for two more
  EXPECT_TRUE(channel.offerPath("and again"));
  EXPECT_FALSE(channel.offerPath("too many"));
  EXPECT_FALSE(channel.endRequested());
}

TEST(RunChannel, TheEndWakesTheRelayAndWaitsForItToEnd) {
  RunChannel channel;
  auto& clock = analysisthreads::steadyClock();
  bool relayFinished = false;  // written by the relay before it ends, read once the end returns
  std::thread relay([&] {
    while (!channel.endRequested()) channel.waitForPath(clock, clock.now() + std::chrono::hours(1));
    relayFinished = true;
    channel.relayEnded();
  });
  channel.endAndWaitForRelay();
  EXPECT_TRUE(relayFinished);
  relay.join();
  // After the end no path is handed out any more.
  channel.offerPath("late");
  EXPECT_EQ(channel.waitForPath(clock, clock.now() + std::chrono::hours(1)), std::nullopt);
}

TEST(RunChannel, RelayOnTheRealClockShowsNewerPathsOnlyAndTheFirstOneAtOnce) {
  RunChannel channel;
  std::vector<int> shown;  // the relay's own until it has ended
  testsupport::Gate firstShown;
  std::thread relay([&] {
    analysisthreads::runProgressRelay(channel, analysisthreads::steadyClock(), [&](const std::string& path) {
      shown.push_back(std::stoi(path));
      if (shown.size() == 1) firstShown.open();
    });
  });
  channel.offerPath("0");
  firstShown.wait();  // no tick needed
  for (int i = 1; i < 100000; ++i) channel.offerPath(std::to_string(i));
  channel.endAndWaitForRelay();
  relay.join();
  EXPECT_EQ(shown.front(), 0);
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_LT(shown[i - 1], shown[i]);
}
