/*
 * Saves and loads a drive's analysis as two files, the tree and its statistics, and keeps the tree
 * of the run before for comparison. Save works under an exclusive lock and stamps both files with
 * one token. Load takes no lock: it reads the tree, then accepts the statistics only if their
 * token matches the tree's timestamp. A pair caught halfway through a save therefore loses its
 * statistics instead of mixing two analyses.
 */
#include "diskanalyzer/AnalysisStore.h"

#include <string_view>
#include <utility>
#include <vector>

#include "diskanalyzer/CacheFormat.h"
#include "diskanalyzer/StatisticsFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/Path.h"

namespace diskanalyzer {
namespace {

// ".<cache file name>.lock" beside the cache file: never removed, since a
// lock file removed while another save waits on it would let a third in.
std::string lockFileBeside(const std::string& cacheFile) {
  const std::string_view name = platform::LastPathElement(cacheFile);
  // For "dir/c.json" this gives "dir/.c.json.lock".
  return cacheFile.substr(0, cacheFile.size() - name.size()) + "." + std::string(name) + ".lock";
}

// "<name>.previous.json" beside "<name>.json".
std::string previousFileBeside(const std::string& cacheFile) {
  constexpr std::string_view kJson = ".json";
  std::string path = cacheFile;
  if (path.ends_with(kJson)) path.resize(path.size() - kJson.size());
  return path + ".previous.json";
}

// A byte copy of `from`, replacing `to` whole; nothing when `from` is missing.
platform::MaybeError keepCopy(const std::string& from, const std::string& to) {
  // The two errors are kept apart because only a missing source is excused below. A failure while
  // copying lands in writeError and is reported even if it is of the not-found kind.
  platform::MaybeError readError;
  auto error = platform::WriteFileAtomically(to, [&](const platform::FileWriter& write) -> platform::MaybeError {
    platform::MaybeError writeError;
    readError = platform::ReadRegularFile(from, [&](const platform::FileReader& read) {
      std::vector<char> buffer(1 << 16);
      while (!writeError) {
        auto count = read(buffer);
        if (!count) {
          writeError = count.error();
          return;
        }
        if (count.value() == 0) return;
        writeError = write(std::string_view(buffer.data(), count.value()));
      }
    });
    // Returning the error from the callback tells WriteFileAtomically that the content is
    // incomplete, so that a partial copy does not replace the old file.
    if (readError) return readError;
    return writeError;
  });
  if (readError && readError->IsNotFound()) return std::nullopt;
  return error;
}

}  // namespace

platform::Result<AnalysisStore> AnalysisStore::ForDrive(const std::string& drivePath) {
  auto cacheFile = GetCachePath(drivePath);
  if (!cacheFile) return cacheFile.error();
  return AnalysisStore(std::move(cacheFile.value()), drivePath);
}

AnalysisStore::AnalysisStore(std::string cacheFile, std::string drivePath)
    : cacheFile_(std::move(cacheFile)),
      statisticsFile_(StatisticsPathBeside(cacheFile_)),
      lockFile_(lockFileBeside(cacheFile_)),
      previousFile_(previousFileBeside(cacheFile_)),
      drivePath_(std::move(drivePath)) {}

platform::MaybeError AnalysisStore::Save(const DirInfo* root, const FileStatistics& statistics,
                                         std::chrono::system_clock::time_point now, Generation generation) const {
  // Held until the function returns, so the copy, both writes and the clean-up belong to one save.
  auto lock = platform::LockFileExclusively(lockFile_);
  if (!lock) return lock.error();
  // A previous file of an older generation would compare with the wrong analysis.
  if (generation == Generation::New && keepCopy(cacheFile_, previousFile_)) {
    (void)platform::RemoveEntry(previousFile_);
  }
  const std::string token = FormatTimestamp(now, platform::LocalUtcOffset(now));
  // The statistics go first: if they fail, the tree in the cache file is still untouched. The copy
  // to the previous file must come before both, while the old tree is still there.
  if (auto error = SaveStatisticsFile(statisticsFile_, drivePath_, token, statistics)) return error;
  auto error = SaveCacheFile(cacheFile_, drivePath_, root, token);
  if (error) {
    // Under the lock nobody else saves, but a file of another analysis that
    // came by other means is not ours to remove.
    auto written = LoadStatisticsFile(statisticsFile_, drivePath_);
    // The token shows whether the file is the one written above. Once it is removed, a later Load
    // simply finds no statistics and gives no reason for it.
    if (written && written.value().Analysis == token) (void)platform::RemoveEntry(statisticsFile_);
  }
  return error;
}

platform::Result<SavedAnalysis> AnalysisStore::Load() const {
  auto cache = drivePath_.empty() ? LoadCacheFile(cacheFile_) : LoadCacheFileOfDrive(cacheFile_, drivePath_);
  if (!cache) return cache.error();
  SavedAnalysis saved{std::move(cache.value()), std::nullopt, {}};
  // The drive comes from the loaded tree, since drivePath_ may be empty. From here on no problem
  // fails the load: the tree is returned without statistics, and a reason is set unless the file
  // is just missing.
  auto statistics = LoadStatisticsFile(statisticsFile_, saved.Cache.DrivePath);
  if (!statistics) {
    if (!statistics.error().IsNotFound()) saved.StatisticsDropped = statistics.error().Message();
  } else if (statistics.value().Analysis.empty()) {
    // An empty token is caught before it would be parsed as a timestamp.
    saved.StatisticsDropped = "the statistics file names no analysis";
  } else if (ParseTimestamp(statistics.value().Analysis) != saved.Cache.Timestamp) {
    saved.StatisticsDropped = "the statistics file is of another analysis than the cache file";
  } else {
    saved.Statistics = std::move(statistics.value().Statistics);
  }
  return saved;
}

}  // namespace diskanalyzer
