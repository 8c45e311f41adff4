#pragma once

#include <string>

namespace platform {

// The user's home directory, or empty when it is unknown: USERPROFILE, and on
// POSIX systems HOME when USERPROFILE is unset or empty.
std::string HomeDirectory();

}  // namespace platform
