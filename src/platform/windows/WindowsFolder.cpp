/*
 * Asks the system for its Windows folder, growing the buffer until the answer fits; a returned
 * length below the buffer's size means success and excludes the terminating NUL.
 */
#include "platform/windows/WindowsFolder.h"

#include <windows.h>

#include "platform/windows/Unicode.h"

namespace platform::windows {

std::string WindowsFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const UINT length = ::GetSystemWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0) return {};
    if (length < folder.size()) {
      folder.resize(length);
      return ToUtf8(folder);
    }
    folder.resize(length);  // too small: `length` counts the terminating NUL
  }
}

}  // namespace platform::windows
