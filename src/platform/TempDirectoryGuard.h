#pragma once

// Whether the system's temporary directory is one the cleaner may empty, as
// pure functions over the directories it must never be, so that every
// platform's tests check them. When TMP and TEMP are unset, Windows falls
// back to the profile or the Windows folder, and a TMPDIR may name anything.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Windows: a drive or share root, or any of `reserved` (the Windows folder, the
// user's profile, the folder of profiles), compared as cleaned paths without
// regard to letter case; empty entries of `reserved` stand for nothing.
bool IsReservedWindowsTempDirectory(std::string_view directory, const std::vector<std::string>& reserved);

// POSIX: the root, or the home directory `home` (unless empty).
bool IsReservedPosixTempDirectory(std::string_view directory, std::string_view home);

}  // namespace platform
