// tarnwick-cache-bench save NODES FILE | load FILE: times writing and reading
// the cache file of a synthetic tree, each in a process of its own so that the
// peak memory of a load is the load's alone.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../CommandLine.h"
#include "BenchSupport.h"
#include "diskanalyzer/Cache.h"
#include "platform/Path.h"

using diskanalyzer::DirInfo;

namespace {

int fail(const platform::Error& error) {
  std::fprintf(stderr, "%s\n", error.Message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: tarnwick-cache-bench save NODES FILE | load FILE\n";
  if (bench::printedHelp(argc, argv, usage)) return 0;
  if (argc == 4 && std::strcmp(argv[1], "save") == 0 && bench::wholeNumber(argv[2]) && argv[3][0] != '-') {
    auto root = bench::MakeTree(*bench::wholeNumber(argv[2]));
    bench::Phase phase;
    if (auto error = diskanalyzer::SaveCacheFile(argv[3], "C:\\", root.get(), std::chrono::system_clock::now())) {
      return fail(*error);
    }
    phase.Print("save");
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "load") == 0) {
    const std::size_t heapBefore = platform::HeapBytesInUse().value_or(0);
    bench::Phase phase;
    auto loaded = diskanalyzer::LoadCacheFile(argv[2]);
    if (!loaded) return fail(loaded.error());
    phase.Print("load");
    const auto figures = bench::Measure(*loaded.value().Data);
    std::printf("reloaded: %zu directories\n", figures.nodes);
    if (auto heapAfter = platform::HeapBytesInUse()) bench::PrintTreeMemory(figures, heapBefore, *heapAfter);
    bench::PrintPeakMemory();
    return 0;
  }
  std::fprintf(stderr, "%s", usage);
  return 2;
}
