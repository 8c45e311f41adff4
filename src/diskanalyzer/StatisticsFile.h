#pragma once

// The largest files and the totals per type of a drive's last analysis, kept
// in a file beside the drive's cache file, in a format of their own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diskanalyzer/Chunks.h"
#include "diskanalyzer/FileStatistics.h"
#include "platform/Result.h"

namespace diskanalyzer {

inline constexpr int kStatisticsFormat = 1;
// The most types a file holds: the largest ones.
inline constexpr std::size_t kMaxSavedTypes = 10000;
// A larger file is refused unread; a save never writes one.
inline constexpr std::size_t kMaxStatisticsFileSize = std::size_t{128} << 20;

struct SavedStatistics {
  std::string DrivePath;
  std::string Analysis;  // the token of the analysis, empty when the file names none
  FileStatistics Statistics;
};

// The file beside the cache file `cacheFile`: "name.json" gives
// "name.stats.json", another name gets ".stats.json" appended.
std::string StatisticsPathBeside(std::string_view cacheFile);
// Replaces `file` whole or not at all, like the cache file. `analysis` is the
// token of the analysis whose cache file the statistics go with.
platform::MaybeError SaveStatisticsFile(const std::string& file, const std::string& drivePath,
                                        std::string_view analysis, const FileStatistics& statistics);

// Reads `file`; a file of another drive or of another format is an error. A
// link at its name is not followed.
platform::Result<SavedStatistics> LoadStatisticsFile(const std::string& file, const std::string& drivePath);

// The format alone: writes `statistics`, the kMaxSavedTypes largest types at
// most, into at most `maxFileSize` bytes, which ReadStatistics with the same
// bound reads: a path too long for the system to open is left out, and so is
// what would not fit (the smallest types, and files and directories beyond).
platform::MaybeError WriteStatistics(const ChunkSink& sink, std::string_view drivePath, std::string_view analysis,
                                     const FileStatistics& statistics,
                                     std::size_t maxFileSize = kMaxStatisticsFileSize);
// Decodes the first JSON value of the source. Refused: another format, counts
// beyond what a save writes, negative sizes, a type given twice, and paths
// that do not lie below the drive path.
platform::Result<SavedStatistics> ReadStatistics(const ChunkSource& source,
                                                 std::size_t maxFileSize = kMaxStatisticsFileSize);
platform::Result<SavedStatistics> DecodeStatistics(std::string_view text);

}  // namespace diskanalyzer
