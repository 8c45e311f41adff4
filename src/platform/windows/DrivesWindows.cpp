/*
 * Reports the drive roots and the space on a path's volume, passing raw Win32 answers to
 * WindowsDriveRoots or turning them into signed byte counts.
 */
#include <windows.h>

#include "platform/Drives.h"
#include "platform/WindowsDrives.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace platform {

std::vector<DriveRoot> DriveRootCandidates() {
  return WindowsDriveRoots(::GetLogicalDrives(), [](char letter) {
    // GetDriveTypeW wants a root with its trailing backslash, so the letter C is asked about as
    // C:\.
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    return static_cast<unsigned>(::GetDriveTypeW(root));
  });
}

Result<DriveSpace> GetDriveSpace(const std::string& path) {
  const auto wide = windows::ToWide(path);
  if (!wide) return Error("not a valid path: " + path);
  ULARGE_INTEGER total{};
  ULARGE_INTEGER free{};
  if (!::GetDiskFreeSpaceExW(wide->c_str(), nullptr, &total, &free)) {
    return windows::SystemError("GetDiskFreeSpaceExW", path, ::GetLastError());
  }
  // The second figure is the space in use: 100 bytes in total with 30 free give 70.
  return DriveSpace{static_cast<std::int64_t>(total.QuadPart),
                    static_cast<std::int64_t>(total.QuadPart - free.QuadPart)};
}

}  // namespace platform
