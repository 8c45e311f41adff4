/*
 * Applies Windows rules to paths: either slash separates elements, and length is measured in
 * UTF-16 units.
 */
#include "platform/Path.h"
#include "platform/WindowsPath.h"

namespace platform {

std::string JoinPath(std::string_view first, std::string_view second) { return JoinWindowsPath(first, second); }

// A trailing separator gives an empty element: `C:\a` yields `a`, `C:\a\` yields nothing.
std::string_view LastPathElement(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string CleanPath(std::string_view path) { return CleanWindowsPath(path); }

bool IsOpenablePathLength(std::string_view path) {
  constexpr std::size_t kMaxUnits = 32767;
  std::size_t units = 0;
  for (char c : path) {
    // Counts without converting: a 3-byte `€` adds 1, a 4-byte emoji 2.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // a code point begins
    if (byte >= 0xF0) ++units;           // and needs a surrogate pair
  }
  return units <= kMaxUnits;
}

}  // namespace platform
