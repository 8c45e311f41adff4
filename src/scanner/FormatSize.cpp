/*
 * Formats a byte count with the largest unit that keeps the value at 1 or more.
 */
#include <string>

#include "platform/DecimalText.h"
#include "scanner/Scanner.h"

namespace scanner {

std::string formatSize(std::int64_t bytes) {
  constexpr std::int64_t kUnit = 1024;
  if (bytes < kUnit) return std::to_string(bytes) + " B";

  std::int64_t divisor = kUnit;
  int unitIndex = 0;
  // For 1048576 bytes n starts at 1024, so one pass moves on to MB and gives "1.00 MB". The
  // largest 64-bit count stops at E.
  for (std::int64_t n = bytes / kUnit; n >= kUnit; n /= kUnit) {
    divisor *= kUnit;
    ++unitIndex;
  }
  // 1152 bytes is exactly 1.125 KB, which prints as 1.12.
  std::string text = platform::FixedDecimalText(static_cast<double>(bytes) / static_cast<double>(divisor), 2);
  text += ' ';
  text += "KMGTPE"[unitIndex];
  text += 'B';
  return text;
}

}  // namespace scanner
