#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/Config.h"
#include "platform/Result.h"

namespace scanner {

struct FileInfo {
  std::string Path;
  std::int64_t Size = 0;  // as listed at scan time

  friend bool operator==(const FileInfo&, const FileInfo&) = default;
};

struct ScanResult {
  std::vector<FileInfo> Files;
  std::int64_t TotalSize = 0;
  std::int64_t TotalCount = 0;
  std::vector<std::string> Errors;
};

struct RemoveResult {
  std::int64_t RemovedCount = 0;
  std::int64_t FreedSize = 0;
  std::vector<std::string> Errors;
};

// Receives one progress message per call, without a trailing line feed.
// Called synchronously on the scanning thread; must be set.
using ProgressCallback = std::function<void(const std::string& message)>;

class Scanner {
 public:
  // Lists every configured location one level deep and collects the matches.
  ScanResult Scan();
  // Deletes every file of `result`, reporting each step.
  RemoveResult RemoveFiles(const ScanResult& result);

 private:
  friend Scanner NewScanner(const config::Config& scanConfig, ProgressCallback progressCallback);
  Scanner(const config::Config& scanConfig, ProgressCallback progressCallback);

  // Adds the matching files of one location to `result`; fails only when the
  // directory itself cannot be listed.
  platform::MaybeError scanDirectory(const std::string& path, const std::string& pattern, ScanResult& result);

  const config::Config& scanConfig;  // not owned: the caller keeps it alive
  ProgressCallback progressCallback;
};

Scanner NewScanner(const config::Config& scanConfig, ProgressCallback progressCallback);

// Shell-wildcard match of a whole file name; an error for a malformed pattern.
platform::Result<bool> matchPattern(const std::string& name, const std::string& pattern);

// "%d B" below 1024, else two decimals and KB ... EB, independent of the locale.
std::string formatSize(std::int64_t bytes);

}  // namespace scanner
