#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/Config.h"
#include "platform/OpenedDirectory.h"
#include "platform/Result.h"

namespace scanner {

struct FileInfo {
  std::string Path;
  std::int64_t Size = 0;     // as listed at scan time
  std::size_t Location = 0;  // the directory listed: an index into ScanResult::Locations
  // The entry as the scan listed it: the removal takes only this very file.
  platform::DirectoryEntry Listed;
};

// A directory that a scan listed, held open until the removal: what its path
// names by then does not matter.
struct ScannedLocation {
  std::string Path;  // as configured
  platform::OpenedDirectory Directory;
};

struct ScanResult {
  std::vector<FileInfo> Files;
  std::int64_t TotalSize = 0;
  std::int64_t TotalCount = 0;
  std::vector<std::string> Errors;
  std::vector<ScannedLocation> Locations;
  bool Stopped = false;  // a stop request cut the scan short: the rest went unlisted
};

struct RemoveResult {
  std::int64_t RemovedCount = 0;
  std::int64_t FreedSize = 0;
  std::vector<std::string> Errors;
  bool Stopped = false;  // a stop request left the rest of the files in place
};

// Receives one progress message per call, without a trailing line feed.
// Called synchronously on the scanning thread; must be set.
using ProgressCallback = std::function<void(const std::string& message)>;

// Asked before each location a scan lists and before each file a removal
// deletes; true ends the work there.
using StopCheck = std::function<bool()>;

class Scanner {
 public:
  // Lists every configured location one level deep and collects the matches,
  // each file once however many locations name its directory.
  ScanResult Scan();
  // Deletes every file of `result` from the directory it was listed in,
  // wherever that is by now, reporting each step; a file that is no longer
  // the one listed stays and is reported as changed.
  RemoveResult RemoveFiles(const ScanResult& result);
  // Lets Scan and RemoveFiles end early; without one they always finish.
  void SetStopCheck(StopCheck check) { stopCheck = std::move(check); }

 private:
  friend Scanner NewScanner(const config::Config& scanConfig, ProgressCallback progressCallback);
  Scanner(const config::Config& scanConfig, ProgressCallback progressCallback);

  // Adds the matching files of one location that `listed` does not hold yet
  // to `result`; fails only when the directory itself cannot be listed.
  platform::MaybeError scanDirectory(const config::ScanPath& location, ScanResult& result,
                                     std::set<platform::FileIdentity>& listed);

  const config::Config& scanConfig;  // not owned: the caller keeps it alive
  ProgressCallback progressCallback;
  StopCheck stopCheck;

  bool stopRequested() const { return stopCheck && stopCheck(); }
};

Scanner NewScanner(const config::Config& scanConfig, ProgressCallback progressCallback);

// Opens the directory of `location` the way a scan does: through links on
// its way only where no other user may have planted them, and a fixed name
// in a shared directory only as a real directory of this user's or the
// administrator's. Refusals are errors that say why.
platform::Result<platform::OpenedDirectory> OpenLocation(
    const config::ScanPath& location, platform::MissingDirectories missing = platform::MissingDirectories::Fail);

// Shell-wildcard match of a whole file name; an error for a malformed pattern.
platform::Result<bool> matchPattern(const std::string& name, const std::string& pattern);

// "%d B" below 1024, else two decimals and KB ... EB, independent of the locale.
std::string formatSize(std::int64_t bytes);

}  // namespace scanner
