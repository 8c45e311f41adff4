/*
 * Wraps the process environment and names the platform the program was built for. The system and
 * architecture names are fixed at compile time, not asked of the running machine.
 */
#include <cstdlib>

#include "platform/Environment.h"
#include "platform/HomeDirectory.h"
#include "platform/TempDirectoryGuard.h"

namespace platform {

std::optional<std::string> GetEnvironment(const std::string& name) {
  // Null means unset; a variable set to nothing comes back as an empty string instead.
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool SetEnvironment(const std::string& name, const std::string& value) {
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::string TempDirectory() {
  std::string directory = GetEnvironment("TMPDIR").value_or("");
  // Unset and empty both fall back. Trailing slashes then go, "/var/tmp//" becoming "/var/tmp",
  // but a lone "/" stays.
  if (directory.empty()) directory = "/tmp";
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

bool IsReservedTempDirectory(const std::string& directory) {
  return IsReservedPosixTempDirectory(directory, HomeDirectory());
}

const char* OperatingSystemName() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "darwin";
#else
  return "unix";
#endif
}

const char* ArchitectureName() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#else
  return "unknown";
#endif
}

}  // namespace platform
