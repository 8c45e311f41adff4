#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "diskanalyzer/DirInfo.h"

namespace diskanalyzer {

// The directories an analysis could not open or list, and so counted as
// empty. Any of the walk's threads may add to it. All are counted; the
// reasons are kept for the first kKept by path, so that memory stays bounded
// and what is kept does not depend on the order of the walk.
class UnreadableDirectories {
 public:
  static constexpr std::size_t kKept = 1000;

  struct Directory {
    std::string Path;
    std::string Reason;  // the error, as "open PATH: Permission denied"
  };

  void Add(std::string path, std::string reason);
  std::int64_t Count() const;
  // The kept ones, by path.
  std::vector<Directory> Sorted() const;

  // What an analysis that is over keeps of them, with its statistics.
  struct Summary {
    std::int64_t Count = 0;
    std::vector<Directory> Directories;  // the kept ones, by path
  };
  Summary Summarize() const;

 private:
  mutable std::mutex mutex_;
  std::int64_t count_ = 0;
  std::vector<Directory> kept_;  // a heap whose first path is the largest
};

// The kept unreadable directories by the node of `root`'s tree they lie
// in: the deepest node whose path, as joined with a name, begins theirs.
std::map<const DirInfo*, std::vector<UnreadableDirectories::Directory>> UnreadableByNode(
    const DirInfo& root, const std::vector<UnreadableDirectories::Directory>& unreadable);

// A tree row's note on the unreadable directories in it: one line each,
// "open PATH: Permission denied", at most ten, then how many more.
std::string DescribeUnreadable(const std::vector<UnreadableDirectories::Directory>& directories);

}  // namespace diskanalyzer
