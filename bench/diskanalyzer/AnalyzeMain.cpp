// tarnwick-analyze PATH [--cache FILE] [--largest N] [--types N] [--threads N]:
// runs the disk analysis from outside for benchmarks and checks; with --cache
// also saves and reloads the tree and the file statistics beside it; --largest
// and --types print the N largest files and types; --threads as
// AnalysisControl::threads (0, the default: as the program would).
// tarnwick-analyze --load FILE: reads a cache file as the program does.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "BenchSupport.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/Cache.h"
#include "diskanalyzer/StatisticsFile.h"
#include "diskanalyzer/UnreadableDirectories.h"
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

// Saves the tree into the cache file and the statistics beside it.
int save(const diskanalyzer::DirInfo& root, const diskanalyzer::FileStatistics& statistics, const std::string& path,
         const std::string& cacheFile) {
  bench::Phase phase;
  if (auto error = diskanalyzer::SaveAnalysisFiles(cacheFile, path, &root, statistics,
                                                   std::chrono::system_clock::now())) {
    return fail(*error);
  }
  phase.Print("save");
  return 0;
}

int loadStatistics(const std::string& path, const std::string& cacheFile) {
  auto loaded = diskanalyzer::LoadStatisticsFile(diskanalyzer::StatisticsPathBeside(cacheFile), path);
  if (!loaded) return fail(loaded.error());
  std::printf("statistics: %zu files, %zu types\n", loaded.value().Largest.Size(),
              loaded.value().Types.LargestFirst().size());
  return 0;
}

void printStatistics(const diskanalyzer::FileStatistics& statistics, std::size_t largest, std::size_t types) {
  const auto files = statistics.Largest.Sorted();
  for (std::size_t i = 0; i < largest && i < files.size(); ++i) {
    std::printf("%lld\t%s\n", static_cast<long long>(files[i].Size), files[i].Path.c_str());
  }
  const auto totals = statistics.Types.LargestFirst();
  for (std::size_t i = 0; i < types && i < totals.size(); ++i) {
    std::printf("%lld\t%lld\t%s\n", static_cast<long long>(totals[i].Bytes), static_cast<long long>(totals[i].Files),
                totals[i].Extension.empty() ? "(none)" : ("." + totals[i].Extension).c_str());
  }
}

std::optional<std::size_t> count(std::string_view text) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return load(argv[2]);
  std::string path, cacheFile;
  std::optional<std::size_t> largest, types, threads;
  diskanalyzer::AnalysisControl control;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) {
      cacheFile = argv[++i];
    } else if (std::strcmp(argv[i], "--largest") == 0 && i + 1 < argc && (largest = count(argv[i + 1]))) {
      ++i;
    } else if (std::strcmp(argv[i], "--types") == 0 && i + 1 < argc && (types = count(argv[i + 1]))) {
      ++i;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc && (threads = count(argv[i + 1]))) {
      control.threads = static_cast<int>(std::min<std::size_t>(*threads, diskanalyzer::kMaxAnalysisThreads));
      ++i;
    } else if (path.empty() && argv[i][0] != '-') {
      path = argv[i];
    } else {
      path.clear();
      break;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr,
                 "usage: tarnwick-analyze PATH [--cache FILE] [--largest N] [--types N] [--threads N] | --load FILE\n");
    return 2;
  }

  const std::size_t heapBefore = platform::HeapBytesInUse().value_or(0);
  std::size_t callbacks = 0;
  bench::Phase phase;
  diskanalyzer::FileStatistics statistics;
  diskanalyzer::UnreadableDirectories unreadable;
  control.unreadable = &unreadable;
  const bool gather = largest || types || !cacheFile.empty();
  // The calls come one at a time, from any of the walk's threads.
  auto result = diskanalyzer::AnalyzeDisk(path, 255, [&callbacks](const std::string&, std::int64_t) { ++callbacks; },
                                          control, gather ? &statistics : nullptr);
  if (!result) return fail(result.error());
  const auto& root = *result.value();
  const auto figures = bench::Measure(root);
  std::printf("directories: %zu\nbytes: %lld\ncallbacks: %zu\nunreadable: %lld\n", figures.nodes,
              static_cast<long long>(root.Size), callbacks, static_cast<long long>(unreadable.Count()));
  phase.Print("analysis");
  if (auto heapAfter = platform::HeapBytesInUse()) bench::PrintTreeMemory(figures, heapBefore, *heapAfter);
  bench::PrintPeakMemory();
  printStatistics(statistics, largest.value_or(0), types.value_or(0));
  if (cacheFile.empty()) return 0;
  if (int status = save(root, statistics, path, cacheFile)) return status;
  if (int status = load(cacheFile)) return status;
  return loadStatistics(path, cacheFile);
}
