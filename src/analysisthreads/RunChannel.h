#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "analysisthreads/Clock.h"

namespace analysisthreads {

// What one analysis run's two tasks share: the path queue from the analysis
// task to the progress relay, and the end signal back.
class RunChannel {
 public:
  static constexpr std::size_t kCapacity = 200;

  // Analysis side. Queues a reported path without waiting; a full queue
  // drops it. Returns whether it was queued.
  bool offerPath(std::string path);
  // Raises the end signal and returns once the relay has ended.
  void endAndWaitForRelay();

  // Relay side. Waits on `clock` until `deadline` for a path or the end
  // signal. Returns a path when one came; nothing on the end signal or the
  // deadline, which endRequested() tells apart.
  std::optional<std::string> waitForPath(Clock& clock, Clock::TimePoint deadline);
  bool endRequested();
  // Drops the paths still queued and lets endAndWaitForRelay return.
  void relayEnded();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> paths_;
  bool endRequested_ = false;
  bool relayEnded_ = false;
};

}  // namespace analysisthreads
