#include "platform/windows/SystemPath.h"

#include <windows.h>

#include "platform/WindowsPath.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace platform::windows {
namespace {

// The working directory's answer for "." (the working directory), "C:" (that
// drive's working directory) or "\" (the working drive's root). Only these
// plain names go through the system's path handling, never a user's name.
Result<std::string> ResolveBase(std::string_view operation, const std::string& path, const std::string& base) {
  const std::wstring wideBase(base.begin(), base.end());  // ASCII
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetFullPathNameW(wideBase.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return SystemError(operation, path, ::GetLastError());
    if (length < full.size()) {
      full.resize(length);
      return ToUtf8(full);
    }
    full.resize(length);  // too small: `length` counts the terminating NUL
  }
}

}  // namespace

Result<std::wstring> SystemPath(std::string_view operation, const std::string& path) {
  // The system's own answer for an empty path.
  if (path.empty()) return SystemError(operation, path, ERROR_PATH_NOT_FOUND);
  std::string absolute = path;
  if (!IsAbsoluteWindowsPath(path)) {
    const RelativeWindowsPath relative = SplitRelativeWindowsPath(path);
    auto base = ResolveBase(operation, path, relative.base);
    if (!base) return base.error();
    absolute = JoinWindowsPath(base.value(), relative.rest);
  }
  std::optional<std::wstring> verbatim = ToWide(ToVerbatimWindowsPath(absolute));
  if (!verbatim) return SystemError(operation, path, ERROR_NO_UNICODE_TRANSLATION);
  return *std::move(verbatim);
}

}  // namespace platform::windows
