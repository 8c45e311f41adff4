#pragma once

#include "diskanalyzer/WalkSteps.h"
#include "platform/DirectoryReader.h"

namespace diskanalyzer {

// How many threads walk and how many handles they hold, within a budget of
// handles (platform::WalkHandleBudget). Threads share the handles of
// directories whose subdirectories wait to be measured; past that share, or
// below the depth limit, a thread measures a subtree depth first with handles
// of its own. Where the budget is too small for all the threads asked for,
// fewer walk, each with fewer handles; one thread walks depth first with
// what there is.
struct HandlePlan {
  int threads = 1;
  std::size_t sharedHandles = 0;
  std::size_t walkHandles = 0;  // of each depth-first walk, its root's included
};
HandlePlan PlanHandles(std::size_t budget, int threads);

// analyzeDirRecursive for `node` with `threads` threads, the caller's among
// them, which gives the same tree as the depth-first walk. `root` is the
// directory of `node`, the analysis's root. Directories are tasks on a
// shared stack; each opens itself from its parent's handle, which stays open
// while subdirectories of it wait. The status queries of a wide directory
// are split into chunks that any thread takes up. Where too many handles are
// open, or below the depth limit, a task measures its whole subtree depth
// first, which holds a few handles at most (`plan` says how many). A thread
// that finds no handle to spare waits for another to give one back; when all
// wait, the analysis fails with the reason. Progress calls are made one at a
// time. Every thread gathers its own statistics and names of files with more
// than one; they are merged into `statistics` and `hardLinks` at the end.
platform::MaybeError MeasureInParallel(platform::DirectoryHandle root, DirInfo& node, const HandlePlan& plan,
                                       int maxDepth, const ProgressCallback& progress, const AnalysisControl& control,
                                       FileStatistics* statistics, HardLinkNames* hardLinks);

}  // namespace diskanalyzer
