#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

// Mount points of file systems that live on a local block device, read from
// the text of /proc/self/mountinfo: unescaped, without "/", sorted by bytes,
// each once.
std::vector<std::string> LocalBlockDeviceMountPoints(std::string_view mountInfo);

}  // namespace platform::posix
