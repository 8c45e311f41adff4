#pragma once

#include "diskanalyzer/WalkSteps.h"
#include "platform/DirectoryReader.h"

namespace diskanalyzer {

// analyzeDirRecursive for `node` with `threads` threads, the caller's among
// them, which gives the same tree as the depth-first walk. `root` is the
// directory of `node`, the analysis's root. Directories are tasks on a
// shared stack; each opens itself from its parent's handle, which stays open
// while subdirectories of it wait. The status queries of a wide directory
// are split into chunks that any thread takes up. Where too many handles are
// open, or below the depth limit, a task measures its whole subtree depth
// first, which holds a few handles at most. Progress calls are made one at a
// time. Every thread gathers its own statistics; they are merged into
// `statistics` at the end.
platform::MaybeError MeasureInParallel(platform::DirectoryHandle root, DirInfo& node, int threads, int maxDepth,
                                       const ProgressCallback& progress, const AnalysisControl& control,
                                       FileStatistics* statistics);

}  // namespace diskanalyzer
