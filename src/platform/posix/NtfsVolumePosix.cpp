#include "platform/NtfsVolume.h"

namespace platform {

// A partition is analysed as an image (tarnwick-analyze --ntfs); a mounted
// drive is walked.
NtfsVolumeOpening OpenNtfsVolume(const std::string& /*root*/) { return {}; }

}  // namespace platform
