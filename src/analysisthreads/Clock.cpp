#include "analysisthreads/Clock.h"

namespace analysisthreads {
namespace {

class SteadyClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                 const std::function<bool()>& ready) override {
    changed.wait_until(lock, deadline, ready);
  }
};

}  // namespace

Clock& steadyClock() {
  // Never destroyed: a detached relay may still wait on it while the process ends.
  static auto* clock = new SteadyClock;
  return *clock;
}

}  // namespace analysisthreads
