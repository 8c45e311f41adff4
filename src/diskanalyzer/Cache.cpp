/*
 * Keeps one analysis per drive as a file and judges whether it is still fresh. Saving and loading
 * by drive both go through GetCachePath, so they agree on the name. The shorter overloads fill in
 * a default, such as the present time or the local zone, and hand on to a more explicit one. The
 * JSON itself is left to WriteCache and ReadCache, which run inside callbacks of the platform's
 * file functions.
 */
#include "diskanalyzer/Cache.h"

#include <algorithm>
#include <optional>

#include "diskanalyzer/CacheFormat.h"
#include "platform/AtomicFile.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/HomeDirectory.h"
#include "platform/LocalTime.h"
#include "platform/Path.h"

namespace diskanalyzer {

using namespace std::chrono;

namespace {
// Shared by IsCacheValid and FormatCacheAge: changing it also moves the point where ages switch
// from hours to days.
constexpr auto kValidity = hours(24);
// A record from further ahead than clocks drift apart was not saved by this
// system's clock as it runs now.
constexpr auto kFutureTolerance = minutes(5);
}  // namespace

platform::Result<std::string> GetCachePath(const std::string& drivePath) {
  std::string name;
  // "C:\" becomes "C_" and "/" becomes "_", so the name has no separator left that could lead into
  // another directory.
  for (char c : drivePath) {
    if (c == ':') continue;
    name += (c == '\\' || c == '/') ? '_' : c;
  }
  std::string base;
  if (std::string home = platform::HomeDirectory(); !home.empty()) {
    base = platform::JoinPath(home, ".tarnwick");
    // A failure shows up when the file is opened.
    (void)platform::CreateDirectories(base);
  } else {
    auto own = platform::UserTempDirectory("tarnwick");
    if (!own) return own.error();
    base = std::move(own.value());
  }
  return platform::JoinPath(base, "disk_cache_" + name + ".json");
}

platform::MaybeError SaveCache(const std::string& drivePath, const DirInfo* root) {
  auto file = GetCachePath(drivePath);
  if (!file) return file.error();
  return SaveCacheFile(file.value(), drivePath, root, system_clock::now());
}

platform::MaybeError SaveCacheFile(const std::string& file, const std::string& drivePath, const DirInfo* root,
                                   system_clock::time_point now) {
  return SaveCacheFile(file, drivePath, root, FormatTimestamp(now, platform::LocalUtcOffset(now)));
}

platform::MaybeError SaveCacheFile(const std::string& file, const std::string& drivePath, const DirInfo* root,
                                   std::string_view timestamp) {
  // WriteCache's error becomes the callback's result, so a failure halfway through the tree
  // reaches the file layer.
  return platform::WriteFileAtomically(
      file, [&](const platform::FileWriter& write) { return WriteCache(write, timestamp, drivePath, root); });
}

platform::Result<CacheData> LoadCache(const std::string& drivePath) {
  auto file = GetCachePath(drivePath);
  if (!file) return file.error();
  return LoadCacheFileOfDrive(file.value(), drivePath);
}

platform::Result<CacheData> LoadCacheFileOfDrive(const std::string& file, const std::string& drivePath) {
  auto record = LoadCacheFile(file);
  // Drive paths that differ only in colons, separators and underscores share a file.
  if (record && record.value().DrivePath != drivePath) {
    return platform::Error("cache file " + file + " holds drive " + record.value().DrivePath + ", not " + drivePath);
  }
  return record;
}

platform::Result<CacheData> LoadCacheFile(const std::string& file) {
  // Empty until the callback runs. Two kinds of failure are kept apart: `error` is about reading
  // the file, while a decoding error sits inside `record`. The last line relies on the callback
  // having run whenever `error` is empty.
  std::optional<platform::Result<CacheData>> record;
  auto error =
      platform::ReadRegularFile(file, [&record](const platform::FileReader& read) { record = ReadCache(read); });
  if (error) return *std::move(error);
  return *std::move(record);
}

bool IsCacheValid(const CacheData& data, system_clock::time_point now) {
  // A time ahead of `now` has a negative age, which the first test alone would accept. Exactly 24
  // hours old is stale; exactly five minutes ahead is still valid. A record without a timestamp
  // keeps the clock's epoch and so counts as stale.
  return now - data.Timestamp < kValidity && data.Timestamp - now <= kFutureTolerance;
}

bool IsCacheValid(const CacheData& data) { return IsCacheValid(data, system_clock::now()); }

std::string FormatCacheAge(system_clock::time_point timestamp, system_clock::time_point now) {
  const auto age = now - timestamp;
  const auto plural = [](long long count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s") + " ago";
  };
  // Timestamps ahead of `now` end up here too, their age being negative.
  if (age < minutes(1)) return "just now";
  if (age < hours(1)) return plural(duration_cast<minutes>(age).count(), "minute");
  // The casts cut off and do not round: 119 minutes is "1 hour ago", and 47 hours is "1 day ago".
  if (age < kValidity) return plural(duration_cast<hours>(age).count(), "hour");
  return plural(duration_cast<hours>(age).count() / 24, "day");
}

std::string FormatCacheAge(system_clock::time_point timestamp) {
  return FormatCacheAge(timestamp, system_clock::now());
}

}  // namespace diskanalyzer
