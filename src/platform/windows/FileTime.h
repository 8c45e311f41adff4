/*
 * Joins the two 32-bit halves of a FILETIME into one signed step count and turns that into Unix
 * seconds.
 */
#pragma once

#include <windows.h>

#include <cstdint>

namespace platform::windows {

// FILETIME counts 100-nanosecond steps from 1601-01-01 UTC.
inline constexpr std::int64_t kFileTimeStepsPerSecond = 10'000'000;
inline constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

inline std::int64_t FileTimeSteps(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// Whole seconds since 1970-01-01 UTC, rounded down.
inline std::int64_t UnixSeconds(const FILETIME& time) {
  const std::int64_t steps = FileTimeSteps(time);
  // Division truncates toward zero, so a negative remainder takes off one more: -1 step gives 0 -
  // 1 = -1, not 0.
  const std::int64_t seconds = steps / kFileTimeStepsPerSecond - (steps % kFileTimeStepsPerSecond < 0 ? 1 : 0);
  return seconds - kSecondsFrom1601To1970;
}

}  // namespace platform::windows
