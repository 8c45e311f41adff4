#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace gui {

// What one analysis run's two tasks share: the path queue from the analysis
// task to the progress relay, and the end signal back.
class RunChannel {
 public:
  static constexpr std::size_t kCapacity = 200;

  // Queues a reported path without waiting; a full queue drops it.
  // Returns whether it was queued.
  bool offerPath(std::string path);

  // Raises the end signal and returns once the relay has ended.
  void endAndWaitForRelay();

  // Relay side: waits until `deadline` for a path or the end signal.
  // Returns a path when one came; nothing on the end signal or the deadline,
  // which endRequested() tells apart.
  std::optional<std::string> waitForPath(std::chrono::steady_clock::time_point deadline);
  bool endRequested();
  void relayEnded();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> paths_;
  bool endRequested_ = false;
  bool relayEnded_ = false;
};

// The progress relay task: shows the first path at once, then at most one per
// 1.2 seconds and, on the ticks every 1.5 seconds, the latest one still
// pending. `show` returns once the path is on screen. Returns on the end
// signal, dropping what is pending.
void runProgressRelay(RunChannel& channel, const std::function<void(const std::string&)>& show);

// An analysis's duration as text: "0s", "850ms", "1.5s", "2m3.4s", "1h2m3.004s".
std::string formatElapsed(std::chrono::milliseconds elapsed);

// Runs `save` while no other save of the same drive's cache file runs. Saves
// of different drives may run side by side.
void withDriveSaveLock(const std::string& drive, const std::function<void()>& save);

}  // namespace gui
