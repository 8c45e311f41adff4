#include "platform/windows/SystemPath.h"

#include <windows.h>

#include "platform/WindowsPath.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace platform::windows {

Result<std::wstring> SystemPath(std::string_view operation, const std::string& path) {
  // The system's own answer for an empty path.
  if (path.empty()) return SystemError(operation, path, ERROR_PATH_NOT_FOUND);
  std::optional<std::wstring> wide = ToWide(path);
  if (!wide) return SystemError(operation, path, ERROR_NO_UNICODE_TRANSLATION);

  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return SystemError(operation, path, ::GetLastError());
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // too small: `length` counts the terminating NUL
  }
  std::optional<std::wstring> extended = ToWide(ToExtendedLengthPath(CleanWindowsPath(ToUtf8(full))));
  if (!extended) return SystemError(operation, path, ERROR_NO_UNICODE_TRANSLATION);
  return *std::move(extended);
}

}  // namespace platform::windows
