/*
 * Draws paths from a RunChannel until its end signal, keeping only the newest in `pending` and
 * passing it to `show` when the gate or a tick allows.
 */
#include "analysisthreads/ProgressRelay.h"

#include <optional>

namespace analysisthreads {

void runProgressRelay(RunChannel& channel, Clock& clock, const std::function<void(const std::string&)>& show) {
  std::string pending;
  std::optional<Clock::TimePoint> lastShown;
  auto nextTick = clock.now() + kTickInterval;
  auto showPending = [&] {
    if (!pending.empty()) {
      show(pending);
      // Read after `show` returns, so a slow display pushes the gate back.
      lastShown = clock.now();
    }
    pending.clear();
    // Ticks that came while the relay was busy are dropped, not made up.
    const auto now = clock.now();
    while (nextTick <= now) nextTick += kTickInterval;
  };

  for (;;) {
    std::optional<std::string> path = channel.waitForPath(clock, nextTick);
    if (channel.endRequested()) break;
    if (!path) {
      showPending();
    } else {
      pending = std::move(*path);
      if (!lastShown || clock.now() - *lastShown >= kShowGate) showPending();
    }
  }
  // Must come last: endAndWaitForRelay blocks until this call.
  channel.relayEnded();
}

}  // namespace analysisthreads
