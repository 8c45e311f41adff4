#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "diskanalyzer/DirInfo.h"

namespace diskanalyzer {

// One directory's change between two analyses of the same drive or folder.
struct DirectoryChange {
  std::string Path;  // as the analysis it is in names it: the current one, or the previous for a removed one
  std::int64_t PreviousSize = 0;  // 0 for a new directory
  std::int64_t CurrentSize = 0;   // 0 for a removed one
  bool New = false;
  bool Removed = false;
  std::int64_t Change() const { return CurrentSize - PreviousSize; }
};

// What changed from a previous analysis to the current one. Directories are
// matched by name under matched parents, the roots with each other, so two
// analyses of the same tree under another root (an export of it) compare
// too. Both trees must stay alive and unchanged while the comparison is used.
class TreeComparison {
 public:
  TreeComparison(const DirInfo& previous, const DirInfo& current);

  // The size the directory `current` (a node of the current tree) had, or
  // nothing when it is new.
  std::optional<std::int64_t> PreviousSize(const DirInfo& current) const;
  // The previous tree's children of `current`'s directory that the current
  // tree no longer has, largest first.
  std::vector<const DirInfo*> RemovedChildren(const DirInfo& current) const;
  // The `count` directories whose size changed most, either way, largest
  // change first, equal ones in path order; new and removed directories count
  // with their whole size, unchanged ones never.
  std::vector<DirectoryChange> LargestChanges(std::size_t count) const;

 private:
  const DirInfo& current_;
  // Each directory of the current tree that the previous one had, to that one.
  std::unordered_map<const DirInfo*, const DirInfo*> previousOf_;
  // The previous tree's children each current directory no longer has, largest first.
  std::unordered_map<const DirInfo*, std::vector<const DirInfo*>> removedFrom_;
};

}  // namespace diskanalyzer
