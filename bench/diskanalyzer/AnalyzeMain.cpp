// tarnwick-analyze PATH [--cache FILE] [--threads N]: runs the disk analysis
// from outside for benchmarks and checks; with --cache also saves and reloads
// the tree. --threads as AnalysisControl::threads (0, the default: as the
// program would).
// tarnwick-analyze --load FILE: reads a cache file as the program does.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchSupport.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/Cache.h"
#include "platform/ProcessStats.h"

namespace {

int fail(const platform::Error& error) {
  std::fprintf(stderr, "%s\n", error.Message().c_str());
  return 1;
}

// The figures of a loaded file, or its error.
int load(const std::string& cacheFile) {
  bench::Phase phase;
  auto loaded = diskanalyzer::LoadCacheFile(cacheFile);
  if (!loaded) return fail(loaded.error());
  const auto* tree = loaded.value().Data.get();
  std::printf("directories: %zu\nbytes: %lld\n", tree == nullptr ? 0 : bench::Measure(*tree).nodes,
              static_cast<long long>(tree == nullptr ? 0 : tree->Size));
  phase.Print("load");
  return 0;
}

int save(const diskanalyzer::DirInfo& root, const std::string& path, const std::string& cacheFile) {
  bench::Phase phase;
  if (auto error = diskanalyzer::SaveCacheFile(cacheFile, path, &root, std::chrono::system_clock::now())) {
    return fail(*error);
  }
  phase.Print("save");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return load(argv[2]);
  std::string path, cacheFile;
  diskanalyzer::AnalysisControl control;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) {
      cacheFile = argv[++i];
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      control.threads = std::atoi(argv[++i]);
    } else if (path.empty() && argv[i][0] != '-') {
      path = argv[i];
    } else {
      path.clear();
      break;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "usage: tarnwick-analyze PATH [--cache FILE] [--threads N] | --load FILE\n");
    return 2;
  }

  const std::size_t heapBefore = platform::HeapBytesInUse().value_or(0);
  std::size_t callbacks = 0;
  bench::Phase phase;
  // The calls come one at a time, from any of the walk's threads.
  auto result = diskanalyzer::AnalyzeDisk(
      path, 255, [&callbacks](const std::string&, std::int64_t) { ++callbacks; }, control);
  if (!result) return fail(result.error());
  const auto& root = *result.value();
  const auto figures = bench::Measure(root);
  std::printf("directories: %zu\nbytes: %lld\ncallbacks: %zu\n", figures.nodes, static_cast<long long>(root.Size),
              callbacks);
  phase.Print("analysis");
  if (auto heapAfter = platform::HeapBytesInUse()) bench::PrintTreeMemory(figures, heapBefore, *heapAfter);
  bench::PrintPeakMemory();
  if (cacheFile.empty()) return 0;
  if (int status = save(root, path, cacheFile)) return status;
  return load(cacheFile);
}
