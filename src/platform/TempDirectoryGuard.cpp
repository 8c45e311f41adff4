/*
 * Compares a temporary directory with the places that must not be emptied, as text alone, passing
 * both sides through the same clean-up so that a trailing or doubled separator cannot hide a
 * match.
 */
#include "platform/TempDirectoryGuard.h"

#include <algorithm>
#include <cctype>

#include "platform/WindowsPath.h"

namespace platform {
namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // Passing both ends makes texts of different lengths unequal. The bytes go in as unsigned char
  // because tolower is undefined for most negative values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Repeated and trailing slashes dropped; "/" stays.
std::string WithoutExtraSlashes(std::string_view path) {
  std::string result;
  for (char c : path) {
    // "//tmp//" becomes "/tmp/" here and "/tmp" after the pop below.
    if (c != '/' || result.empty() || result.back() != '/') result += c;
  }
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace

bool IsReservedWindowsTempDirectory(std::string_view directory, const std::vector<std::string>& reserved) {
  const std::string cleaned = CleanWindowsPath(directory);
  if (IsWindowsVolumeRoot(cleaned)) return true;
  return std::any_of(reserved.begin(), reserved.end(), [&cleaned](const std::string& path) {
    // Cleaning an empty entry would give ".", which would match a directory of ".".
    return !path.empty() && EqualIgnoringCase(CleanWindowsPath(path), cleaned);
  });
}

bool IsReservedPosixTempDirectory(std::string_view directory, std::string_view home) {
  const std::string cleaned = WithoutExtraSlashes(directory);
  return cleaned == "/" || (!home.empty() && cleaned == WithoutExtraSlashes(home));
}

}  // namespace platform
