#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

// Opens once, from any thread; anyone may wait for it. Made of a mutex and a
// condition variable rather than C++20's latch and semaphores, whose waits in
// mingw-w64's GCC 12 go through a shared waiter pool that can miss a wake-up.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }
  // False when `limit` passed first.
  bool waitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

}  // namespace testsupport
