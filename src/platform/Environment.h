#pragma once

#include <optional>
#include <string>

namespace platform {

// The value of an environment variable, or nothing when it is unset.
std::optional<std::string> GetEnvironment(const std::string& name);

// Sets an environment variable of this process; false on failure.
bool SetEnvironment(const std::string& name, const std::string& value);

// The system's temporary directory without a trailing separator (unless it is
// a root). Windows: GetTempPath2W, else GetTempPathW. POSIX: TMPDIR when set
// and non-empty, else /tmp. Not checked for existence.
std::string TempDirectory();

// Whether `directory`, the temporary directory, is one the cleaner must not
// empty. Windows: a drive or share root, or one of the system's and the
// user's folders or a folder above one (ReservedFolderIdentities), compared
// by identity however it is spelt. POSIX: the root or the home directory.
bool IsReservedTempDirectory(const std::string& directory);

// "windows" or "linux", and "amd64" and the like: the target the program was
// built for.
const char* OperatingSystemName();
const char* ArchitectureName();

}  // namespace platform
