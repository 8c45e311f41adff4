#pragma once

// The largest files and the totals per type of a drive's last analysis, kept
// in a file beside the drive's cache file, in a format of their own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diskanalyzer/CacheFormat.h"
#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/FileStatistics.h"
#include "platform/Result.h"

namespace diskanalyzer {

inline constexpr int kStatisticsFormat = 1;
// The most types a file holds: the largest ones.
inline constexpr std::size_t kMaxSavedTypes = 10000;
// A larger file is refused unread: its paths would be beyond any system's.
inline constexpr std::size_t kMaxStatisticsFileSize = std::size_t{128} << 20;

struct SavedStatistics {
  std::string DrivePath;
  FileStatistics Statistics;
};

// The file beside the cache file `cacheFile`: "name.json" gives
// "name.stats.json", another name gets ".stats.json" appended.
std::string StatisticsPathBeside(std::string_view cacheFile);
// The file beside the drive's cache file; creates the cache directory as a side effect.
std::string GetStatisticsPath(const std::string& drivePath);

// Replaces the drive's file whole or not at all, like the cache file.
platform::MaybeError SaveStatistics(const std::string& drivePath, const FileStatistics& statistics);
platform::MaybeError SaveStatisticsFile(const std::string& file, const std::string& drivePath,
                                        const FileStatistics& statistics);

// Saves an analysis: its statistics beside `cacheFile`, then its tree into it
// (as SaveCacheFile). When the tree cannot follow, the new statistics are
// removed again, so that the statistics beside a cache file are always of its
// analysis; when the statistics cannot be saved, neither file changes.
platform::MaybeError SaveAnalysisFiles(const std::string& cacheFile, const std::string& drivePath, const DirInfo* root,
                                       const FileStatistics& statistics, std::chrono::system_clock::time_point now);
// The same into the drive's own cache file, at the current time.
platform::MaybeError SaveAnalysis(const std::string& drivePath, const DirInfo* root, const FileStatistics& statistics);

// Reads the drive's file; a file of another drive or of another format is an
// error. A link at its name is not followed.
platform::Result<FileStatistics> LoadStatistics(const std::string& drivePath);
platform::Result<FileStatistics> LoadStatisticsFile(const std::string& file, const std::string& drivePath);

// The format alone: writes `statistics`, the kMaxSavedTypes largest types at most.
platform::MaybeError WriteStatistics(const ChunkSink& sink, std::string_view drivePath,
                                     const FileStatistics& statistics);
// Decodes the first JSON value of the source. Refused: another format, counts
// beyond what a save writes, negative sizes, a type given twice, and paths
// that do not lie below the drive path.
platform::Result<SavedStatistics> ReadStatistics(const ChunkSource& source);
platform::Result<SavedStatistics> DecodeStatistics(std::string_view text);

}  // namespace diskanalyzer
