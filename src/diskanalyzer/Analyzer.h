#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diskanalyzer/AnalysisControl.h"
#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/FileStatistics.h"
#include "platform/Result.h"

namespace diskanalyzer {

// The roots of the drives that exist, in order. A network drive is listed
// without a look, so this never waits on the network.
std::vector<std::string> GetAvailableDrives();

// Measures the tree below `rootPath`; directories deeper than `maxDepth` are
// summed without children. Fails when the root cannot be opened or listed;
// unreadable parts below it count as empty (and are handed to
// `control.unreadable`). It fails too when it runs out of handles and cannot
// go on with fewer (ErrorKind::OutOfHandles): a part is never taken as empty
// for that. A stop request fails it with ErrorKind::Cancelled; the stop flag
// is looked at before every directory.
// Every file measured, at any depth, is also added to `statistics` when given.
// It walks on AnalysisThreads(control.threads) threads, the caller's among
// them (fewer where the system's limit on open handles is too low for as
// many), and returns when all are done; the tree, the statistics and the
// counters' final figures do not depend on their number. Every node gets
// its space on disk (DirInfo::OnDisk), each file counted once.
platform::Result<std::unique_ptr<DirInfo>> AnalyzeDisk(const std::string& rootPath, int maxDepth,
                                                       const ProgressCallback& progress = {},
                                                       const AnalysisControl& control = {},
                                                       FileStatistics* statistics = nullptr);

// The threads an analysis with `control.threads` set to `requested` uses:
// `requested` itself when above 0, else TARNWICK_THREADS when it holds a
// number above 0, else one per core; at most kMaxAnalysisThreads.
int AnalysisThreads(int requested);
inline constexpr int kMaxAnalysisThreads = 64;

// `maxDecimals` decimals at most, trailing zeros dropped: "1.5 KB", "117.74 MB".
std::string FormatSize(std::int64_t bytes, int maxDecimals = 2);

}  // namespace diskanalyzer
