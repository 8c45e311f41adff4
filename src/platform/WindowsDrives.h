#pragma once

// Which drive letters the Disk Analyzer offers, as a pure function over the
// system's answers, so that every platform's tests check it.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Drives.h"

namespace platform {

// Drive types as GetDriveTypeW reports them.
inline constexpr unsigned kWindowsDriveNoRootDirectory = 1;
inline constexpr unsigned kWindowsDriveRemote = 4;

// The roots of the letters set in `logicalDrives` (bit 0 is A:), in letter
// order, each with its type from `driveType` (called only for those
// letters): a letter whose root has gone since is left out, and a network
// drive is marked remote. A letter missing from the mask is never looked at,
// so an empty card-reader slot or a disconnected share is not touched.
std::vector<DriveRoot> WindowsDriveRoots(std::uint32_t logicalDrives,
                                         const std::function<unsigned(char letter)>& driveType);

}  // namespace platform
