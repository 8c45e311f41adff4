#pragma once

#include <string>
#include <string_view>

#include "platform/Result.h"

namespace platform::windows {

// The form of `path` that the file system calls receive: made absolute
// against the working directory where it is not, cleaned lexically, and in
// verbatim form (ToVerbatimWindowsPath), so that the system neither limits
// its length nor rewrites a name in it. Failures (an empty path, text that is
// not WTF-8) are errors of `operation` on `path`. Errors and messages always
// show the caller's `path`, never this form.
Result<std::wstring> SystemPath(std::string_view operation, const std::string& path);

}  // namespace platform::windows
