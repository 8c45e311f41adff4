/*
 * Turns the drive letter mask into a list of roots, asking for a type only where a bit is set.
 */
#include "platform/WindowsDrives.h"

#include <string>

namespace platform {

std::vector<DriveRoot> WindowsDriveRoots(std::uint32_t logicalDrives,
                                         const std::function<unsigned(char letter)>& driveType) {
  std::vector<DriveRoot> roots;
  for (int index = 0; index < 26; ++index) {
    // A mask of 0xC has bits 2 and 3 set and yields "C:\" and "D:\" if both roots still exist.
    if ((logicalDrives & (std::uint32_t{1} << index)) == 0) continue;
    const char letter = static_cast<char>('A' + index);
    const unsigned type = driveType(letter);
    if (type == kWindowsDriveNoRootDirectory) continue;
    roots.push_back(DriveRoot{std::string(1, letter) + ":\\", type == kWindowsDriveRemote});
  }
  return roots;
}

}  // namespace platform
