#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "diskanalyzer/Cache.h"
#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/FileStatistics.h"
#include "platform/Result.h"

namespace diskanalyzer {

// A drive's last analysis as it was loaded: its tree, and what it found about
// files when the file beside the tree is of the same analysis.
struct SavedAnalysis {
  CacheData Cache;
  std::optional<FileStatistics> Statistics;
  // Why the statistics beside the tree were not taken; empty when they were,
  // or when there were none.
  std::string StatisticsDropped;
};

// What a save makes of the tree it replaces. A new analysis keeps it as the
// previous one; the same analysis saved again after a removal leaves the
// previous one as it is, so what grew is still told against the last run.
enum class Generation { New, Same };

// Where a drive's last analysis is kept: its tree in the cache file and its
// statistics in the file beside it, both stamped with one token of the
// analysis (the cache file's timestamp), and a lock file that keeps saves of
// the same files apart, in this process and across processes.
class AnalysisStore {
 public:
  // The drive's own files, in the cache directory (made if missing); an
  // error when there is no directory of the user's own for them.
  static platform::Result<AnalysisStore> ForDrive(const std::string& drivePath);
  // The analysis of `drivePath` kept in `cacheFile` and beside it; empty:
  // of the drive the cache file names.
  AnalysisStore(std::string cacheFile, std::string drivePath);

  const std::string& CacheFile() const { return cacheFile_; }
  const std::string& StatisticsFile() const { return statisticsFile_; }
  // The tree the last save replaced, kept for comparing: one generation.
  const std::string& PreviousFile() const { return previousFile_; }

  // For a new generation, keeps the tree there is as the previous one; then saves the statistics,
  // then the tree, stamped with `now`, holding the lock from the first write
  // through the last rename. The previous file is a whole copy of the tree
  // there was, or missing when it could not be copied; it is of another
  // drive when the cache file was, which a load for this drive refuses. When the tree cannot be
  // saved, the statistics file just written is removed again (and no other);
  // when the statistics cannot be saved, neither file changes.
  platform::MaybeError Save(const DirInfo* root, const FileStatistics& statistics,
                            std::chrono::system_clock::time_point now, Generation generation = Generation::New) const;

  // Reads the tree (an error when it cannot be read, or is of another drive)
  // and the statistics beside it, which are dropped, with the reason, when
  // they cannot be read or are of another analysis.
  platform::Result<SavedAnalysis> Load() const;

 private:
  std::string cacheFile_;
  std::string statisticsFile_;
  std::string lockFile_;
  std::string previousFile_;
  std::string drivePath_;
};

}  // namespace diskanalyzer
