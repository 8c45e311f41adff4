#include "platform/Drives.h"

namespace platform {

std::vector<std::string> DriveRootCandidates() {
  std::vector<std::string> roots;
  for (char letter = 'A'; letter <= 'Z'; ++letter) roots.push_back(std::string(1, letter) + ":\\");
  return roots;
}

}  // namespace platform
