#pragma once

#include <string_view>

#include "platform/Error.h"

namespace platform::posix {

// The remove operation on `name` in the directory `directoryFd` (AT_FDCWD
// for the working directory): unlinks a file or a link, else removes an
// empty directory. Errors name `shownPath`.
MaybeError RemoveEntryAt(int directoryFd, const char* name, std::string_view shownPath);

}  // namespace platform::posix
