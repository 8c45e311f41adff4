#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace analysisthreads {

// The time the progress relay goes by, and its timed waits. The waits go
// through the clock so that a clock of a test's making can move time on and
// wake whoever waits for it.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  // Waits on `changed`, whose mutex `lock` holds, until `ready()` holds or
  // the time reaches `deadline`; `ready` is called with the lock held.
  virtual void waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                         const std::function<bool()>& ready) = 0;
};

// The monotonic clock of the system.
Clock& steadyClock();

}  // namespace analysisthreads
