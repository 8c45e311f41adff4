#pragma once

#include <windows.h>

#include <string>

namespace platform::windows {

// GetTempPath2W and GetTempPathW share this form.
using TempPathFunction = DWORD(WINAPI*)(DWORD length, LPWSTR buffer);

// The temporary directory as `preferred` reports it, or `fallback` when the
// system lacks `preferred` (null); its trailing backslash goes unless it is a
// drive root. Empty when the call fails.
std::string TempDirectoryFrom(TempPathFunction preferred, TempPathFunction fallback);

}  // namespace platform::windows
