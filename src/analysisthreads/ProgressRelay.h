#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "analysisthreads/Clock.h"
#include "analysisthreads/RunChannel.h"

namespace analysisthreads {

// A path is let through at once when this long has passed since the last
// one shown; otherwise it waits, as the latest pending one, for a tick.
inline constexpr std::chrono::milliseconds kShowGate{1200};
inline constexpr std::chrono::milliseconds kTickInterval{1500};

// The progress relay task: shows the first path at once, then at most one
// per kShowGate and, on the ticks every kTickInterval from its start, the
// latest one still pending. Ticks that pass while it is busy are dropped.
// `show` returns once the path is on screen. Returns on the end signal,
// dropping what is pending.
void runProgressRelay(RunChannel& channel, Clock& clock, const std::function<void(const std::string&)>& show);

}  // namespace analysisthreads
