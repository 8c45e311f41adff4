/*
 * Passes paths one way and the end signal the other under one mutex, which guards the queue and
 * both flags; both sides wait on the same condition variable, so notifying wakes all.
 */
#include "analysisthreads/RunChannel.h"

namespace analysisthreads {

bool RunChannel::offerPath(std::string path) {
  {
    std::lock_guard lock(mutex_);
    if (paths_.size() >= kCapacity) return false;
    paths_.push_back(std::move(path));
  }
  changed_.notify_all();
  return true;
}

void RunChannel::endAndWaitForRelay() {
  std::unique_lock lock(mutex_);
  endRequested_ = true;
  changed_.notify_all();
  // The wait releases the mutex, which relayEnded needs to set the flag.
  changed_.wait(lock, [this] { return relayEnded_; });
}

std::optional<std::string> RunChannel::waitForPath(Clock& clock, Clock::TimePoint deadline) {
  std::unique_lock lock(mutex_);
  clock.waitUntil(changed_, lock, deadline, [this] { return endRequested_ || !paths_.empty(); });
  // The end signal wins even over paths still queued.
  if (endRequested_ || paths_.empty()) return std::nullopt;
  std::string path = std::move(paths_.front());
  paths_.pop_front();
  return path;
}

bool RunChannel::endRequested() {
  std::lock_guard lock(mutex_);
  return endRequested_;
}

void RunChannel::relayEnded() {
  {
    std::lock_guard lock(mutex_);
    relayEnded_ = true;
    paths_.clear();
  }
  changed_.notify_all();
}

}  // namespace analysisthreads
