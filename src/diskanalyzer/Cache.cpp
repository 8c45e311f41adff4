#include "diskanalyzer/Cache.h"

#include <algorithm>

#include "diskanalyzer/CacheFormat.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/HomeDirectory.h"
#include "platform/LocalTime.h"
#include "platform/Path.h"

namespace diskanalyzer {

using namespace std::chrono;

namespace {
constexpr auto kValidity = hours(24);
}

std::string GetCachePath(const std::string& drivePath) {
  std::string name;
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
    base = platform::TempDirectory();
  }
  return platform::JoinPath(base, "disk_cache_" + name + ".json");
}

platform::MaybeError SaveCache(const std::string& drivePath, const DirInfo* root) {
  const auto now = system_clock::now();
  auto file = platform::OutputFile::Create(GetCachePath(drivePath), 0666);
  if (!file) return file.error();
  auto error = WriteCache([&file](std::string_view chunk) { return file.value().Write(chunk); },
                          FormatTimestamp(now, platform::LocalUtcOffset(now)), drivePath, root);
  (void)file.value().Close();  // the written data decides; a failed close changes nothing
  return error;
}

platform::Result<CacheData> LoadCache(const std::string& drivePath) {
  auto file = platform::InputFile::Open(GetCachePath(drivePath));
  if (!file) return file.error();
  return ReadCache([&file](std::span<char> buffer) { return file.value().Read(buffer); });
}

bool IsCacheValid(const CacheData& data, system_clock::time_point now) { return now - data.Timestamp < kValidity; }

bool IsCacheValid(const CacheData& data) { return IsCacheValid(data, system_clock::now()); }

std::string FormatCacheAge(system_clock::time_point timestamp, system_clock::time_point now) {
  const auto age = now - timestamp;
  const auto plural = [](long long count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s") + " ago";
  };
  if (age < minutes(1)) return "just now";
  if (age < hours(1)) return plural(duration_cast<minutes>(age).count(), "minute");
  if (age < kValidity) return plural(duration_cast<hours>(age).count(), "hour");
  return plural(duration_cast<hours>(age).count() / 24, "day");
}

std::string FormatCacheAge(system_clock::time_point timestamp) {
  return FormatCacheAge(timestamp, system_clock::now());
}

}  // namespace diskanalyzer
