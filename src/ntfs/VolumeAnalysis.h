#pragma once

#include <memory>
#include <string>
#include <vector>

#include "diskanalyzer/Analyzer.h"
#include "ntfs/ByteSource.h"
#include "ntfs/FileTable.h"

namespace ntfs {

struct VolumeAnalysis {
  std::unique_ptr<diskanalyzer::DirInfo> Root;
  ReaderCounts Counts;
  std::int64_t RecordsRead = 0;
};

// The tree below the volume's root directory, or below the directory whose
// path from the root is `below` (one name per element), measured from its file table
// as the walk measures it when the volume is mounted at `rootPath`: the same
// nodes, sizes, order and depth limit, and the same files handed to
// `statistics` and `control.counters`. Each name of a file counts as the walk
// counts it in Size; in OnDisk the file's space counts once, under its name
// first in byte order of the paths, with each directory's own index. A
// symbolic link, junction or mount point is a link (size 0, not entered); the
// NTFS metafiles are left out. Fails when the volume is not
// NTFS, its file table cannot be read or `below` names no directory there; a
// stop request fails it with ErrorKind::Cancelled.
platform::Result<VolumeAnalysis> AnalyzeVolume(ByteSource& source, const std::string& rootPath, int maxDepth,
                                               const diskanalyzer::ProgressCallback& progress = {},
                                               const diskanalyzer::AnalysisControl& control = {},
                                               diskanalyzer::FileStatistics* statistics = nullptr,
                                               const std::vector<std::string>& below = {});

// The same from a file table already read.
platform::Result<VolumeAnalysis> AnalyzeFileTable(const FileTable& table, const std::string& rootPath, int maxDepth,
                                                  const diskanalyzer::ProgressCallback& progress = {},
                                                  const diskanalyzer::AnalysisControl& control = {},
                                                  diskanalyzer::FileStatistics* statistics = nullptr,
                                                  const std::vector<std::string>& below = {});

}  // namespace ntfs
