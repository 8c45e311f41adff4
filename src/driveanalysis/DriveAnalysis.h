#pragma once

// The analysis of a drive or folder by the fastest way open to the process:
// a local NTFS drive's root from its file table when its volume can be read
// directly, anything else by walking its directories.

#include <functional>
#include <memory>
#include <string>

#include "diskanalyzer/Analyzer.h"
#include "platform/NtfsVolume.h"

namespace driveanalysis {

using VolumeOpener = std::function<platform::NtfsVolumeOpening(const std::string& root)>;

// AnalyzeDisk's analysis of `rootPath`, with its tree, statistics and
// counters, read from the file table where `openVolume` gives the volume of
// `rootPath`. Any failure of the file table's reader other than a stop falls
// back to the walk; the reader fails before it hands anything to `progress`,
// `statistics` or the counters, so the walk starts afresh. `control.source`
// receives which way was taken.
platform::Result<std::unique_ptr<diskanalyzer::DirInfo>> AnalyzeDrive(
    const std::string& rootPath, int maxDepth, const diskanalyzer::ProgressCallback& progress = {},
    const diskanalyzer::AnalysisControl& control = {}, diskanalyzer::FileStatistics* statistics = nullptr,
    const VolumeOpener& openVolume = platform::OpenNtfsVolume);

}  // namespace driveanalysis
