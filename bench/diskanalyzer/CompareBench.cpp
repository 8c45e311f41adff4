// tarnwick-compare-bench NODES: times comparing two analyses of NODES
// directories each, the second grown, shrunk, with subtrees removed and new
// ones added, and taking the 20 largest changes, as --compare and the tree's
// Change column do. Goal: at most 1 s for 1,000,000 nodes.

#include <cstdio>
#include <string>
#include <vector>

#include "../CommandLine.h"
#include "BenchSupport.h"
#include "diskanalyzer/TreeComparison.h"
#include "platform/Path.h"

using diskanalyzer::DirInfo;

namespace {

// Every 7th directory grows, every 97th loses its last child with its
// subtree and gains a new one.
void Change(DirInfo& root) {
  std::vector<DirInfo*> pending{&root};
  std::size_t index = 0;
  while (!pending.empty()) {
    DirInfo* node = pending.back();
    pending.pop_back();
    ++index;
    if (index % 7 == 0) node->Size += 4096;
    if (index % 97 == 0 && !node->Children.empty()) {
      node->Children.pop_back();
      auto& fresh = node->Children.emplace_back(std::make_unique<DirInfo>());
      fresh->Path = platform::JoinPath(node->Path, "New folder " + std::to_string(index));
      fresh->Size = 1000;
      fresh->Parent = node;
    }
    for (const auto& child : node->Children) pending.push_back(child.get());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: tarnwick-compare-bench NODES\n";
  if (bench::printedHelp(argc, argv, usage)) return 0;
  const auto nodes = argc == 2 ? bench::wholeNumber(argv[1]) : std::nullopt;
  if (!nodes) return bench::refused(usage);
  const auto previous = bench::MakeTree(*nodes);
  auto current = bench::MakeTree(*nodes);
  Change(*current);
  std::printf("directories: %zu and %zu\n", bench::Measure(*previous).nodes, bench::Measure(*current).nodes);

  bench::Phase phase;
  const diskanalyzer::TreeComparison comparison(*previous, *current);
  const auto changes = comparison.LargestChanges(20);
  phase.Print("comparison");
  std::printf("largest change: %+lld %s\n", changes.empty() ? 0LL : static_cast<long long>(changes.front().Change()),
              changes.empty() ? "" : changes.front().Path.c_str());
  bench::PrintPeakMemory();
  return 0;
}
