#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "diskanalyzer/WalkSteps.h"

namespace diskanalyzer {

// Measures a tree depth first on one thread without recursion: the
// directories being measured are an explicit stack, and the walker holds a
// bounded number of open directories, so neither the thread's stack nor the
// descriptor limit bounds the depth of the tree. The whole analysis with one
// thread, and a subtree of the parallel one. Where the process is out of
// handles it waits for `waitForHandles` and tries again, or, where that is
// empty or says none will come, fails: a directory is never counted as empty
// for want of a handle.
class DepthFirstWalk {
 public:
  // `walker` has entered the directory to measure, which lies `baseDepth`
  // levels below the analysis's root. Names of files with more than one go
  // to `hardLinks` where one is kept.
  DepthFirstWalk(platform::DirectoryWalker& walker, int baseDepth, int maxDepth, const ProgressCallback& progress,
                 const AnalysisControl& control, FileStatistics* statistics, HardLinkNames* hardLinks,
                 const HandleWait& waitForHandles = {})
      : walker_(walker),
        baseDepth_(baseDepth),
        maxDepth_(maxDepth),
        progress_(progress),
        control_(control),
        statistics_(statistics),
        hardLinks_(hardLinks),
        waitForHandles_(waitForHandles) {}

  // analyzeDirRecursive for `node`, the walker's root. Fails when the
  // analysis's own root cannot be listed, or the walk cannot go on; any
  // other directory that cannot be listed counts as empty and is noted as
  // unreadable.
  platform::MaybeError Measure(DirInfo& node);

 private:
  struct Frame {
    DirInfo* node;
    PathTrail files;       // the node's path as joined with a child's name, before the name
    std::size_t next = 0;  // position of the entry to measure next
    std::int64_t total = 0;
    std::int64_t onDisk = 0;
  };
  struct Sums {
    std::int64_t size = 0;
    std::int64_t onDisk = 0;
    std::uint64_t identityDigest = 0;  // of the directory summed
  };

  Sums SumTree(const std::string& path);
  void report(const DirInfo& node) const {
    if (progress_) progress_(node.Path, node.Size);
  }
  platform::DirectoryListing& listingAt(std::size_t level);
  platform::MaybeError enter(std::string_view name);
  platform::MaybeError list(platform::DirectoryListing& listing);
  platform::MaybeError retried(const std::function<platform::MaybeError()>& step);
  Sums unwindTo(std::size_t depth, Sums total);
  bool begin(DirInfo& node, std::size_t level, bool opened);
  void finishChild(Frame& frame);
  void finishEntry(Frame& frame);

  platform::DirectoryWalker& walker_;
  const int baseDepth_;
  const int maxDepth_;
  const ProgressCallback& progress_;
  const AnalysisControl& control_;
  FileStatistics* const statistics_;
  HardLinkNames* const hardLinks_;
  const HandleWait& waitForHandles_;
  std::vector<Frame> frames_;
  std::deque<platform::DirectoryListing> listings_;  // one per level below the walker's root
  platform::MaybeError rootError_;                   // why the root could not be listed
  platform::MaybeError failure_;                     // why the walk cannot go on
};

}  // namespace diskanalyzer
