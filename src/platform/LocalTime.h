#pragma once

#include <chrono>

namespace platform {

// The offset of the local time zone from UTC in force at `time` (daylight
// saving included), as the system's time zone settings give it.
std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point time);

}  // namespace platform
