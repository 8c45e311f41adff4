#pragma once

// Timing and memory figures shared by the benchmark programs.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "diskanalyzer/DirInfo.h"
#include "platform/Path.h"
#include "platform/ProcessStats.h"

namespace bench {

// Wall and CPU time of one phase, from construction to Print.
class Phase {
 public:
  Phase() : wall_(std::chrono::steady_clock::now()), cpu_(platform::ProcessCpuTime()) {}
  void Print(const char* name) const {
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_;
    const std::chrono::duration<double> cpu = platform::ProcessCpuTime() - cpu_;
    std::printf("%s: %.3f s wall, %.3f s CPU\n", name, wall.count(), cpu.count());
  }

 private:
  std::chrono::steady_clock::time_point wall_;
  std::chrono::nanoseconds cpu_;
};

struct TreeFigures {
  std::size_t nodes = 0;
  std::size_t pathBytes = 0;
};

// Counted without recursion, like everything that walks a whole tree here.
inline TreeFigures Measure(const diskanalyzer::DirInfo& root) {
  TreeFigures figures;
  std::vector<const diskanalyzer::DirInfo*> pending{&root};
  while (!pending.empty()) {
    const auto* node = pending.back();
    pending.pop_back();
    ++figures.nodes;
    figures.pathBytes += node->Path.size();
    for (const auto& child : node->Children) pending.push_back(child.get());
  }
  return figures;
}

// Heap held by a tree per node, against the goal of path length + 100 bytes.
inline void PrintTreeMemory(const TreeFigures& figures, std::size_t heapBefore, std::size_t heapAfter) {
  if (figures.nodes == 0 || heapAfter < heapBefore) return;
  const double perNode = static_cast<double>(heapAfter - heapBefore) / static_cast<double>(figures.nodes);
  const double pathLength = static_cast<double>(figures.pathBytes) / static_cast<double>(figures.nodes);
  std::printf("tree heap: %zu bytes, %.1f bytes per node, mean path %.1f bytes, overhead %.1f bytes per node\n",
              heapAfter - heapBefore, perNode, pathLength, perNode - pathLength);
}

// A tree of `count` nodes, 16 children per directory, with paths like those
// of a system drive, joined as this platform joins them.
inline std::unique_ptr<diskanalyzer::DirInfo> MakeTree(std::size_t count) {
  auto root = std::make_unique<diskanalyzer::DirInfo>();
  root->Path = "C:\\";
  std::vector<diskanalyzer::DirInfo*> queue{root.get()};
  std::size_t made = 1;
  for (std::size_t next = 0; made < count; ++next) {
    diskanalyzer::DirInfo* parent = queue[next];
    for (int i = 0; i < 16 && made < count; ++i, ++made) {
      auto child = std::make_unique<diskanalyzer::DirInfo>();
      child->Path = platform::JoinPath(parent->Path, "Synthetic folder " + std::to_string(made));
      child->Size = static_cast<std::int64_t>(made * 7919 % 100000 + 1);
      child->Parent = parent;
      queue.push_back(child.get());
      parent->Children.push_back(std::move(child));
    }
  }
  return root;
}

inline void PrintPeakMemory() {
  std::printf("peak memory: %.1f MiB\n", static_cast<double>(platform::PeakResidentBytes()) / (1024.0 * 1024.0));
}

}  // namespace bench
