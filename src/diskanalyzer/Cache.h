#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "diskanalyzer/DirInfo.h"
#include "platform/Result.h"

namespace diskanalyzer {

struct CacheData {
  std::chrono::system_clock::time_point Timestamp{};
  std::string DrivePath;
  std::unique_ptr<DirInfo> Data;  // null when the file holds no tree
};

// The cache file of one drive; creates the cache directory as a side effect.
std::string GetCachePath(const std::string& drivePath);

// Writes `root` (may be null) as the drive's cache file, stamped with the current time.
platform::MaybeError SaveCache(const std::string& drivePath, const DirInfo* root);

// Reads the drive's cache file. Loaded nodes have null Parent links.
platform::Result<CacheData> LoadCache(const std::string& drivePath);

// True when the record is less than 24 hours old (or from the future).
bool IsCacheValid(const CacheData& data);
// The same, judged at `now`.
bool IsCacheValid(const CacheData& data, std::chrono::system_clock::time_point now);

// "just now", "5 minutes ago", "1 day ago".
std::string FormatCacheAge(std::chrono::system_clock::time_point timestamp);
// The age at `now`.
std::string FormatCacheAge(std::chrono::system_clock::time_point timestamp, std::chrono::system_clock::time_point now);

}  // namespace diskanalyzer
