/*
 * Decides which directories are to be cleaned: those named in cleaner.ini in the working
 * directory, or else a built-in list made from the environment. LoadConfig checks the file's
 * status first, then feeds its bytes to ParseScanPaths through a reading callback. GetDefaultPaths
 * serves twice, for a missing file and for one that yields no entry.
 */
#include "config/Config.h"

#include "config/ConfigParser.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace config {
namespace {

constexpr const char* kConfigFile = "cleaner.ini";

// An unset variable counts as empty, which leaves the bare relative name.
std::string JoinToVariable(const char* variable, std::string_view name) {
  return platform::JoinPath(platform::GetEnvironment(variable).value_or(""), name);
}

}  // namespace

std::vector<ScanPath> GetDefaultPaths() {
  const std::string temp = platform::TempDirectory();
  const bool reserved = platform::IsReservedTempDirectory(temp);
  return {
      {temp, "*.*", reserved},
      {platform::JoinPath(temp, "Temp"), "*.*", reserved, true},
      {JoinToVariable("LOCALAPPDATA", "Temp"), "*.*"},
      {JoinToVariable("WINDIR", "Temp"), "*.*"},
      {JoinToVariable("WINDIR", "Prefetch"), "*.*"},
      {JoinToVariable("ALLUSERSPROFILE", "Acronis"), "*.log"},
  };
}

platform::Result<Config> LoadConfig() {
  Config loaded;
  auto status = platform::GetFileStatus(kConfigFile);
  // Only a missing file selects the defaults here. After another status error the code goes on to
  // Open, whose failure is returned, so an unreadable file is not silently replaced by the
  // defaults.
  if (!status && status.error().IsNotFound()) {
    loaded.ScanPaths = GetDefaultPaths();
    return loaded;
  }

  auto file = platform::InputFile::Open(kConfigFile);
  if (!file) return platform::Error::Wrap("failed to open cleaner.ini", file.error());
  auto entries = ParseScanPaths([&file](std::span<char> buffer) { return file.value().Read(buffer); });
  if (!entries) return platform::Error::Wrap("error reading cleaner.ini", entries.error());

  loaded.ScanPaths = std::move(entries).value();
  if (loaded.ScanPaths.empty()) loaded.ScanPaths = GetDefaultPaths();
  return loaded;
}

}  // namespace config
