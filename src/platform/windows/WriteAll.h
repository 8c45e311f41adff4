#pragma once

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "platform/Error.h"
#include "platform/windows/SystemError.h"

namespace platform::windows {

// Writes all of `data` to `file`, in pieces a DWORD can count; errors name `path`.
inline MaybeError WriteAll(HANDLE file, std::string_view data, std::string_view path) {
  while (!data.empty()) {
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(data.size(), MAXDWORD));
    if (!::WriteFile(file, data.data(), wanted, &count, nullptr)) return SystemError("write", path, ::GetLastError());
    data.remove_prefix(count);
  }
  return std::nullopt;
}

}  // namespace platform::windows
