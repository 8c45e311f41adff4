#pragma once

#include <string>
#include <vector>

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

}  // namespace platform
