#pragma once

#include <string_view>

#include "platform/Error.h"

namespace platform::posix {

// "<operation> <path>: <system reason>", of kind NotFound for ENOENT and
// OutOfHandles for EMFILE and ENFILE.
Error SystemError(std::string_view operation, std::string_view path, int errorNumber);

}  // namespace platform::posix
