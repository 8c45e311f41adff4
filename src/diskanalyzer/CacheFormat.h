#pragma once

// The cache file format, apart from where the file lies (Cache.h): used there,
// and by the tests and the fuzzer, which give it texts of their own.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "diskanalyzer/Chunks.h"
#include "diskanalyzer/DirInfo.h"
#include "platform/Result.h"

namespace diskanalyzer {

// One cache file's content.
struct CacheData {
  std::chrono::system_clock::time_point Timestamp{};
  std::string DrivePath;
  std::unique_ptr<DirInfo> Data;  // null when the file holds no tree
};

// Deepest node a cache file may hold (the root is at depth 0). An analysis
// never goes deeper than its maximum depth of 255, and the tree is later
// destroyed and rendered recursively, so a deeper file is refused.
inline constexpr int kMaxCacheTreeDepth = 255;
// Deepest JSON nesting read at all, unknown members included: keeps hostile
// files from growing the reader's stack without bound.
inline constexpr int kMaxJsonNesting = 2 * kMaxCacheTreeDepth + 64;

// RFC 3339 in the zone `utcOffset` east of UTC (whole minutes are shown):
// nanoseconds with trailing zeros trimmed, Z for a zero offset.
std::string FormatTimestamp(std::chrono::system_clock::time_point time, std::chrono::seconds utcOffset);
// The inverse; nothing for text that is not RFC 3339 or out of range.
std::optional<std::chrono::system_clock::time_point> ParseTimestamp(std::string_view text);

// Writes a record in the file format; stops at the sink's first error.
platform::MaybeError WriteCache(const ChunkSink& sink, std::string_view timestamp, std::string_view drivePath,
                                const DirInfo* root);

// Decodes the first JSON value of the source into a record. A tree whose paths
// do not nest is refused: the root's path must be the drive path, and every
// other node's its parent's joined with one name by the platform's joining.
platform::Result<CacheData> ReadCache(const ChunkSource& source);
platform::Result<CacheData> DecodeCache(std::string_view text);

}  // namespace diskanalyzer
