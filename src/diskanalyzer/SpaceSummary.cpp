/*
 * Formats byte counts as one line of text in a shared unit, picked from the drive's used space
 * alone.
 */
#include "diskanalyzer/SpaceSummary.h"

#include <algorithm>

#include "platform/DecimalText.h"

namespace diskanalyzer {

std::string SpaceSummaryText(std::int64_t onDisk, std::int64_t driveUsed) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
  double scale = 1;
  std::size_t unit = 0;
  // For 3,000,000 bytes used, `scale` stops at 1,048,576 and the unit is MB; the bound of 6 keeps
  // `unit` within kUnits.
  while (static_cast<double>(driveUsed) >= scale * 1024 && unit < 6) {
    scale *= 1024;
    ++unit;
  }
  const auto figure = [&](std::int64_t bytes) {
    return platform::FixedDecimalText(static_cast<double>(bytes) / scale, 1) + " " + kUnits[unit];
  };
  const std::int64_t outside = std::max<std::int64_t>(0, driveUsed - onDisk);
  return "On disk: " + figure(onDisk) + " \u00b7 drive used: " + figure(driveUsed) +
         " \u00b7 not in this analysis: " + figure(outside);
}

}  // namespace diskanalyzer
