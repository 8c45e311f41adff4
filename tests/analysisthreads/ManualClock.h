#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "analysisthreads/Clock.h"

namespace analysisthreadstest {

// A clock whose time moves only when the test moves it. It also watches the
// one task that waits on it, so that a test can tell when that task has
// taken in what the test did and is blocked again with nothing to do: each
// step then starts from a known state, however slow the machine.
class ManualClock final : public analysisthreads::Clock {
 public:
  TimePoint now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  void waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                 const std::function<bool()>& ready) override {
    {
      std::lock_guard own(mutex_);
      waiter_ = &changed;
      waiterMutex_ = lock.mutex();
    }
    changed.wait(lock, [&] {
      std::lock_guard own(mutex_);
      const bool done = ready() || now_ >= deadline;
      ++evaluations_;
      blocked_ = !done;
      if (done) waiter_ = nullptr;
      evaluated_.notify_all();
      return done;
    });
  }

  // Moves time on and wakes the waiting task, which finds out for itself
  // whether its deadline has come.
  void advance(std::chrono::milliseconds by) {
    std::condition_variable* waiter;
    std::mutex* waiterMutex;
    {
      std::lock_guard own(mutex_);
      now_ += by;
      waiter = waiter_;
      waiterMutex = waiterMutex_;
    }
    if (waiter == nullptr) return;
    // Taking the waiter's mutex first: it is then asleep or has not yet
    // looked at the time, so the wake-up cannot be lost.
    { std::lock_guard theirs(*waiterMutex); }
    waiter->notify_all();
  }

  // How often the waiting task has looked at its condition so far.
  std::size_t evaluations() {
    std::lock_guard own(mutex_);
    return evaluations_;
  }

  // Returns true once the task has looked at its condition more than
  // `evaluationsBefore` times in all and is blocked; false if that does not
  // happen within a minute, which only a broken task makes.
  bool awaitBlockedAfter(std::size_t evaluationsBefore) {
    std::unique_lock own(mutex_);
    return evaluated_.wait_for(own, std::chrono::minutes(1),
                               [&] { return evaluations_ > evaluationsBefore && blocked_; });
  }

 private:
  std::mutex mutex_;  // taken after the waiter's mutex, never before it
  std::condition_variable evaluated_;
  TimePoint now_{};
  std::condition_variable* waiter_ = nullptr;
  std::mutex* waiterMutex_ = nullptr;
  std::size_t evaluations_ = 0;
  bool blocked_ = false;
};

}  // namespace analysisthreadstest
