#include "gui/AnalysisRun.h"

#include <cstdio>
#include <map>
#include <memory>

namespace gui {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kShowGate = std::chrono::milliseconds(1200);
constexpr auto kTickInterval = std::chrono::milliseconds(1500);

}  // namespace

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
  changed_.wait(lock, [this] { return relayEnded_; });
}

std::optional<std::string> RunChannel::waitForPath(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [this] { return endRequested_ || !paths_.empty(); });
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

void runProgressRelay(RunChannel& channel, const std::function<void(const std::string&)>& show) {
  std::string pending;
  std::optional<Clock::time_point> lastShown;
  auto nextTick = Clock::now() + kTickInterval;
  // Ticks that come while the relay is busy are dropped, not made up.
  auto dropPastTicks = [&] {
    const auto now = Clock::now();
    while (nextTick <= now) nextTick += kTickInterval;
  };
  auto showPending = [&] {
    if (!pending.empty()) {
      show(pending);
      lastShown = Clock::now();
    }
    pending.clear();
    dropPastTicks();
  };

  for (;;) {
    std::optional<std::string> path = channel.waitForPath(nextTick);
    if (channel.endRequested()) break;
    if (!path) {
      showPending();
    } else {
      pending = std::move(*path);
      if (!lastShown || Clock::now() - *lastShown >= kShowGate) showPending();
    }
  }
  channel.relayEnded();
}

std::string formatElapsed(std::chrono::milliseconds elapsed) {
  const long long total = elapsed.count();
  if (total == 0) return "0s";
  if (total < 1000) return std::to_string(total) + "ms";

  const long long hours = total / 3'600'000;
  const long long minutes = total / 60'000 % 60;
  std::string text;
  if (hours > 0) text += std::to_string(hours) + "h";
  if (hours > 0 || minutes > 0) text += std::to_string(minutes) + "m";
  const long long secondsPart = (hours > 0 || minutes > 0) ? total % 60'000 : total;

  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03lld", secondsPart % 1000);
  std::string decimals(fraction);
  while (decimals.back() == '0') decimals.pop_back();
  if (decimals == ".") decimals.clear();
  return text + std::to_string(secondsPart / 1000) + decimals + "s";
}

void withDriveSaveLock(const std::string& drive, const std::function<void()>& save) {
  // Never freed: a save may still be running while the process ends.
  static auto* registryLock = new std::mutex;
  static auto* driveLocks = new std::map<std::string, std::unique_ptr<std::mutex>>;
  std::mutex* driveLock;
  {
    std::lock_guard lock(*registryLock);
    auto& slot = (*driveLocks)[drive];
    if (!slot) slot = std::make_unique<std::mutex>();
    driveLock = slot.get();
  }
  std::lock_guard lock(*driveLock);
  save();
}

}  // namespace gui
