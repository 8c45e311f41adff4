#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diskanalyzer/DirInfo.h"
#include "platform/DirectoryReader.h"

namespace diskanalyzer {

// The names met by a walk of files that have, or may have, more than one.
// The walk counts every name's space in its directory and in each one above
// it; once the tree is whole, CountEachFileOnce takes back all but one
// name's share. Memory grows with these names only: where listings count a
// file's names (POSIX), those of files with several; where they do not
// (Windows), every file that takes space: 64 bytes each on x86-64, and the
// path's length too where it is longer than 15 bytes, until the tree is
// whole; with the vectors' spare room, about 1.5 times that (measured: some
// 220 bytes a name for paths of about 70 characters). One object per thread: Merge gathers
// them, and the outcome does not depend on how the names were split among
// threads or in what order they came.
class HardLinkNames {
 public:
  void Add(const platform::EntryIdentity& identity, std::int64_t allocated, std::string path);
  void Merge(HardLinkNames&& other);

  // For each file, the name first in byte order of the paths keeps its
  // space; every other name's is taken from the OnDisk of the node of its
  // directory and of each node above. Where that directory has no node (it
  // lies below the depth limit, or was dropped for its Size of 0), the
  // deepest node above it counted the space and gives it back.
  void CountEachFileOnce(DirInfo& root) &&;

 private:
  struct Name {
    platform::EntryIdentity identity;
    std::int64_t allocated;
    std::string path;
  };
  std::vector<Name> names_;
};

}  // namespace diskanalyzer
