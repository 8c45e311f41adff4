#include <windows.h>

#include "platform/Drives.h"
#include "platform/WindowsDrives.h"

namespace platform {

std::vector<DriveRoot> DriveRootCandidates() {
  return WindowsDriveRoots(::GetLogicalDrives(), [](char letter) {
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    return static_cast<unsigned>(::GetDriveTypeW(root));
  });
}

}  // namespace platform
