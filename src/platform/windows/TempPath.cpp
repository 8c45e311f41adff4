/*
 * Asks the system for the temporary directory, growing the buffer until the answer fits.
 */
#include "platform/windows/TempPath.h"

#include "platform/WindowsPath.h"
#include "platform/windows/Unicode.h"

namespace platform::windows {

std::string TempDirectoryFrom(TempPathFunction preferred, TempPathFunction fallback) {
  TempPathFunction query = preferred != nullptr ? preferred : fallback;
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    // A path of 299 characters first returns 300, so the buffer grows to 300; the next call
    // returns 299 and fits.
    DWORD length = query(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return TrimTempPath(ToUtf8(buffer));
    }
    buffer.resize(length);  // too small: `length` counts the terminating NUL
  }
}

}  // namespace platform::windows
