#pragma once

#include <charconv>
#include <limits>
#include <string>

namespace platform {

// `value` with exactly `decimals` digits (at most 15) after a point, rounded
// to the nearest, ties to even. Unlike printf it never follows the locale,
// which may ask for a decimal comma.
inline std::string FixedDecimalText(double value, int decimals) {
  char text[std::numeric_limits<double>::max_exponent10 + 24];
  const auto converted = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, converted.ptr);
}

}  // namespace platform
