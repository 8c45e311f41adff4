/*
 * Finds the offset from UTC at a given moment by converting that moment to local time and
 * subtracting the two, with 0 as the answer when a conversion fails.
 */
#include <windows.h>

#include "platform/LocalTime.h"
#include "platform/windows/FileTime.h"

namespace platform {

using windows::FileTimeSteps;
using windows::kFileTimeStepsPerSecond;
using windows::kSecondsFrom1601To1970;

std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point time) {
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  // FILETIME counts from 1601, so the seconds are shifted before scaling: Unix second 0 becomes
  // 116444736000000000 steps.
  const auto steps = static_cast<std::uint64_t>((seconds + kSecondsFrom1601To1970) * kFileTimeStepsPerSecond);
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
  // Both times hold whole seconds, so SYSTEMTIME's milliseconds lose nothing. One hour ahead is
  // 36000000000 steps, giving 3600; west of UTC the result is negative.
  return std::chrono::seconds((FileTimeSteps(local) - FileTimeSteps(utc)) / kFileTimeStepsPerSecond);
}

}  // namespace platform
