#pragma once

#include <string>
#include <string_view>

#include "platform/Result.h"

namespace platform::windows {

// The form of `path` that the file system calls receive: made absolute
// against the working directory, cleaned the way Windows cleans paths, and in
// extended-length form so that no 260-character limit applies. Failures (an
// empty path, text that is not UTF-8) are errors of `operation` on `path`.
// Errors and messages always show the caller's `path`, never this form.
Result<std::wstring> SystemPath(std::string_view operation, const std::string& path);

}  // namespace platform::windows
