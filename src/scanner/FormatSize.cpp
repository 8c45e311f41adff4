#include <array>
#include <charconv>
#include <string>

#include "scanner/Scanner.h"

namespace scanner {

std::string formatSize(std::int64_t bytes) {
  constexpr std::int64_t kUnit = 1024;
  if (bytes < kUnit) return std::to_string(bytes) + " B";

  std::int64_t divisor = kUnit;
  int unitIndex = 0;
  for (std::int64_t n = bytes / kUnit; n >= kUnit; n /= kUnit) {
    divisor *= kUnit;
    ++unitIndex;
  }
  // to_chars rounds the exact binary value, ties to even, whatever the
  // locale: 1152 bytes is 1.125 KB and prints as 1.12.
  std::array<char, 32> digits;
  auto converted = std::to_chars(digits.data(), digits.data() + digits.size(),
                                 static_cast<double>(bytes) / static_cast<double>(divisor), std::chars_format::fixed, 2);
  std::string text(digits.data(), converted.ptr);
  text += ' ';
  text += "KMGTPE"[unitIndex];
  text += 'B';
  return text;
}

}  // namespace scanner
