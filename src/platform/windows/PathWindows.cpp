#include "platform/Path.h"
#include "platform/WindowsPath.h"

namespace platform {

std::string JoinPath(std::string_view first, std::string_view second) { return JoinWindowsPath(first, second); }

std::string CleanPath(std::string_view path) { return CleanWindowsPath(path); }

}  // namespace platform
