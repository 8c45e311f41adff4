/*
 * Takes the home folder from USERPROFILE, or an empty string without it.
 */
#include "platform/Environment.h"
#include "platform/HomeDirectory.h"

namespace platform {

std::string HomeDirectory() { return GetEnvironment("USERPROFILE").value_or(""); }

}  // namespace platform
