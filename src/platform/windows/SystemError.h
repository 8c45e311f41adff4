#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/Error.h"

namespace platform::windows {

// The system's own text for an error code, without the trailing line end.
std::string SystemMessage(DWORD code);

// "<operation> <path>: <system message>", of kind NotFound when the file or
// a directory on its path does not exist.
Error SystemError(std::string_view operation, std::string_view path, DWORD code);

}  // namespace platform::windows
