#include <windows.h>

#include "platform/LocalTime.h"

namespace platform {
namespace {

// FILETIME counts 100-nanosecond steps from 1601-01-01 UTC.
constexpr std::int64_t kStepsPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

std::int64_t Steps(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point time) {
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  const auto steps = static_cast<std::uint64_t>((seconds + kSecondsFrom1601To1970) * kStepsPerSecond);
  const FILETIME utc{static_cast<DWORD>(steps & 0xFFFFFFFF), static_cast<DWORD>(steps >> 32)};
  SYSTEMTIME utcParts, localParts;
  if (!::FileTimeToSystemTime(&utc, &utcParts)) return std::chrono::seconds(0);
  // The zone's rules for that year, daylight saving included; the current
  // rules where the system has none for it.
  DYNAMIC_TIME_ZONE_INFORMATION zone;
  TIME_ZONE_INFORMATION rules;
  const bool yearRules = ::GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID &&
                         ::GetTimeZoneInformationForYear(utcParts.wYear, &zone, &rules);
  FILETIME local;
  if (!::SystemTimeToTzSpecificLocalTime(yearRules ? &rules : nullptr, &utcParts, &localParts) ||
      !::SystemTimeToFileTime(&localParts, &local)) {
    return std::chrono::seconds(0);
  }
  return std::chrono::seconds((Steps(local) - Steps(utc)) / kStepsPerSecond);
}

}  // namespace platform
