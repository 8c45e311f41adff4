#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace diskanalyzer {

// One measured directory. A node owns its children; Parent is a plain
// back-link, not stored in the cache file and restored after loading.
struct DirInfo {
  std::string Path;
  std::int64_t Size = 0;
  std::vector<std::unique_ptr<DirInfo>> Children;  // only those with Size > 0
  DirInfo* Parent = nullptr;
};

}  // namespace diskanalyzer
