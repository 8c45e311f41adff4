#include "platform/Path.h"
#include "platform/WindowsPath.h"

namespace platform {

std::string JoinPath(std::string_view first, std::string_view second) { return JoinWindowsPath(first, second); }

std::string_view LastPathElement(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string CleanPath(std::string_view path) { return CleanWindowsPath(path); }

}  // namespace platform
