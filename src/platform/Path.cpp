/*
 * Gets a directory's prefix from JoinPath itself.
 */
#include "platform/Path.h"

namespace platform {

std::string ChildPrefix(std::string_view directory) {
  std::string prefix = JoinPath(directory, "x");
  // "/tmp/x" becomes "/tmp/", and "/x" becomes "/".
  prefix.pop_back();
  return prefix;
}

}  // namespace platform
