/*
 * Takes USERPROFILE, then HOME; the first non-empty value wins, otherwise the result is empty.
 */
#include "platform/Environment.h"
#include "platform/HomeDirectory.h"

namespace platform {

std::string HomeDirectory() {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    std::string value = GetEnvironment(name).value_or("");
    if (!value.empty()) return value;
  }
  return {};
}

}  // namespace platform
