#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "diskanalyzer/CacheFormat.h"
#include "diskanalyzer/DirInfo.h"
#include "platform/Result.h"

namespace diskanalyzer {

// The cache file of one drive; creates the cache directory as a side effect:
// <home>/.tarnwick, or without a home directory the user's own directory in
// the temporary directory (see platform::UserTempDirectory), which is an
// error when it is not the user's own.
platform::Result<std::string> GetCachePath(const std::string& drivePath);

// Writes `root` (may be null) as the drive's cache file, stamped with the
// current time. The file is replaced whole or not at all: after a failure the
// previous file is still there, unchanged.
platform::MaybeError SaveCache(const std::string& drivePath, const DirInfo* root);
// The same into `file`, stamped with `now` in the local zone.
platform::MaybeError SaveCacheFile(const std::string& file, const std::string& drivePath, const DirInfo* root,
                                   std::chrono::system_clock::time_point now);
// The same, stamped with `timestamp`, a time as FormatTimestamp writes it.
platform::MaybeError SaveCacheFile(const std::string& file, const std::string& drivePath, const DirInfo* root,
                                   std::string_view timestamp);

// Reads the drive's cache file; a file saved for another drive is an error.
// Loaded nodes have null Parent links.
platform::Result<CacheData> LoadCache(const std::string& drivePath);
// Reads the cache file `file`. A link at its name is not followed.
platform::Result<CacheData> LoadCacheFile(const std::string& file);
// The same; a file saved for another drive than `drivePath` is an error.
platform::Result<CacheData> LoadCacheFileOfDrive(const std::string& file, const std::string& drivePath);

// True when the record is less than 24 hours old and from no more than five
// minutes ahead.
bool IsCacheValid(const CacheData& data);
// The same, judged at `now`.
bool IsCacheValid(const CacheData& data, std::chrono::system_clock::time_point now);

// "just now", "5 minutes ago", "1 day ago".
std::string FormatCacheAge(std::chrono::system_clock::time_point timestamp);
// The age at `now`.
std::string FormatCacheAge(std::chrono::system_clock::time_point timestamp, std::chrono::system_clock::time_point now);

}  // namespace diskanalyzer
