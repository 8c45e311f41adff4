/*
 * Tries the volume's file table first and falls back to walking the directories, so the caller
 * gets one tree whichever way it was read. What the opener returns decides whether the first route
 * is tried, and it also picks the source reported after a walk. A stop during the first route is
 * returned as it is, since a walk would carry on work that was cancelled.
 */
#include "driveanalysis/DriveAnalysis.h"

#include "ntfs/VolumeAnalysis.h"

namespace driveanalysis {

platform::Result<std::unique_ptr<diskanalyzer::DirInfo>> AnalyzeDrive(const std::string& rootPath, int maxDepth,
                                                                      const diskanalyzer::ProgressCallback& progress,
                                                                      const diskanalyzer::AnalysisControl& control,
                                                                      diskanalyzer::FileStatistics* statistics,
                                                                      const VolumeOpener& openVolume) {
  auto source = diskanalyzer::AnalysisSource::Walk;
  const platform::NtfsVolumeOpening volume = openVolume(rootPath);
  if (volume.source) {
    auto analysis = ntfs::AnalyzeVolume(*volume.source, rootPath, maxDepth, progress, control, statistics);
    if (analysis) {
      if (control.source != nullptr) *control.source = diskanalyzer::AnalysisSource::FileTable;
      return std::move(analysis.value().Root);
    }
    if (analysis.error().IsCancelled()) return analysis.error();
  } else if (volume.ntfsDriveRoot) {
    source = diskanalyzer::AnalysisSource::WalkWithoutElevation;
  }
  auto walked = diskanalyzer::AnalyzeDisk(rootPath, maxDepth, progress, control, statistics);
  // Written only on success: after a failure the caller's variable keeps the value it had.
  if (walked && control.source != nullptr) *control.source = source;
  return walked;
}

}  // namespace driveanalysis
