#pragma once

#include <string>
#include <vector>

#include "platform/Result.h"

namespace config {

// One place to clean: a directory and the wildcard its files must match.
struct ScanPath {
  std::string Path;     // as written in cleaner.ini or built for a default; may be empty
  std::string Pattern;  // wildcard matched against file names; may be empty
  // A built-in location below a temporary directory that is a root, the
  // Windows folder or a profile: skipped, never listed.
  bool NotATemporaryDirectory = false;
  // A fixed name in a directory others can write to (the simulation
  // directory, the temporary directory's Temp): opened only as a real
  // directory of this user's or the administrator's, never through a link.
  bool OwnDirectoryOnly = false;

  friend bool operator==(const ScanPath&, const ScanPath&) = default;
};

struct Config {
  std::vector<ScanPath> ScanPaths;  // in file order; never de-duplicated
};

// The six built-in locations, reading the environment at each call.
std::vector<ScanPath> GetDefaultPaths();

// Reads cleaner.ini from the working directory, or falls back to the defaults
// when it is missing or names no location. A returned Config is never empty.
platform::Result<Config> LoadConfig();

}  // namespace config
