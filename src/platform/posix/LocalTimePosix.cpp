#include <time.h>

#include "platform/LocalTime.h"

namespace platform {

std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point time) {
  // localtime_r need not look at TZ again by itself; tzset makes it follow changes.
  ::tzset();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  struct tm local;
  if (::localtime_r(&seconds, &local) == nullptr) return std::chrono::seconds(0);
  return std::chrono::seconds(local.tm_gmtoff);
}

}  // namespace platform
