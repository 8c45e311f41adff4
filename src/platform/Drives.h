#pragma once

#include <string>
#include <vector>

namespace platform {

// The roots that may stand for drives, in order, not checked for existence.
// Windows: A:\ to Z:\. POSIX: / first, then the mount points of local
// block-device file systems in byte order of their paths.
std::vector<std::string> DriveRootCandidates();

}  // namespace platform
