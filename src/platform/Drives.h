#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace platform {

// A root that may stand for a drive.
struct DriveRoot {
  std::string path;
  // A network drive: listed without a look, since a disconnected share can
  // keep whoever looks waiting for the network's time-out.
  bool remote = false;

  friend bool operator==(const DriveRoot&, const DriveRoot&) = default;
};

// The roots that may stand for drives, in order; only a remote one need not
// be checked for existence. Windows: the letters the system reports, A:\ to
// Z:\. POSIX: / first, then the mount points of local block-device file
// systems in byte order of their paths.
std::vector<DriveRoot> DriveRootCandidates();

// The size of the file system that holds a path and the space on it in use,
// as the system counts it (POSIX: statvfs, blocks less free blocks, the
// reserve of the superuser among the used; Windows: GetDiskFreeSpaceExW,
// size less the free bytes).
struct DriveSpace {
  std::int64_t total = 0;
  std::int64_t used = 0;
};
Result<DriveSpace> GetDriveSpace(const std::string& path);

}  // namespace platform
