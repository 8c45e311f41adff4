// tarnwick-analyze PATH [--cache FILE] [--largest N] [--types N] [--threads N]:
// runs the disk analysis from outside for benchmarks and checks; with --cache
// also saves and reloads the tree and the file statistics beside it; --largest
// and --types print the N largest files and types; --threads as
// AnalysisControl::threads (0, the default: as the program would).
// tarnwick-analyze --load FILE: reads a cache file and the statistics beside
// it as the program does.
// tarnwick-analyze --ntfs SOURCE [options]: the same analysis of an NTFS image
// or partition, read from its file table without mounting it; SOURCE is also
// the tree's root path.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "../CommandLine.h"
#include "BenchSupport.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/AnalysisStore.h"
#include "diskanalyzer/UnreadableDirectories.h"
#include "ntfs/ImageSource.h"
#include "ntfs/VolumeAnalysis.h"
#include "platform/ProcessStats.h"

namespace {

// "on disk: B", or "on disk: unknown" for a tree saved without it.
void printOnDisk(const diskanalyzer::DirInfo* tree) {
  if (tree == nullptr || tree->OnDisk == diskanalyzer::kOnDiskUnknown) {
    std::printf("on disk: unknown\n");
  } else {
    std::printf("on disk: %lld\n", static_cast<long long>(tree->OnDisk));
  }
}

int fail(const platform::Error& error) {
  std::fprintf(stderr, "%s\n", error.Message().c_str());
  return 1;
}

// The figures of a loaded file and what became of the statistics beside it,
// or its error.
int load(const diskanalyzer::AnalysisStore& store) {
  bench::Phase phase;
  auto loaded = store.Load();
  if (!loaded) return fail(loaded.error());
  const auto* tree = loaded.value().Cache.Data.get();
  std::printf("directories: %zu\nbytes: %lld\n", tree == nullptr ? 0 : bench::Measure(*tree).nodes,
              static_cast<long long>(tree == nullptr ? 0 : tree->Size));
  printOnDisk(tree);
  if (const auto& statistics = loaded.value().Statistics) {
    std::printf("statistics: loaded\nstatistics: %zu files, %zu types\n", statistics->Largest.Size(),
                statistics->Types.LargestFirst().size());
  } else if (!loaded.value().StatisticsDropped.empty()) {
    std::printf("statistics: dropped (%s)\n", loaded.value().StatisticsDropped.c_str());
  } else {
    std::printf("statistics: none\n");
  }
  phase.Print("load");
  return 0;
}

// Saves the tree into the cache file and the statistics beside it.
int save(const diskanalyzer::DirInfo& root, const diskanalyzer::FileStatistics& statistics,
         const diskanalyzer::AnalysisStore& store) {
  bench::Phase phase;
  if (auto error = store.Save(&root, statistics, std::chrono::system_clock::now())) return fail(*error);
  phase.Print("save");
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

// The tree of an NTFS volume, and what its reader could not place; the file
// table's read timed on its own.
platform::Result<std::unique_ptr<diskanalyzer::DirInfo>> analyzeVolume(const std::string& source,
                                                                       const diskanalyzer::ProgressCallback& progress,
                                                                       const diskanalyzer::AnalysisControl& control,
                                                                       diskanalyzer::FileStatistics* statistics) {
  auto image = ntfs::ImageSource::Open(source);
  if (!image) return image.error();
  bench::Phase phase;
  auto table = ntfs::ReadFileTable(image.value());
  if (!table) return table.error();
  phase.Print("file table");
  auto analysis = ntfs::AnalyzeFileTable(table.value(), source, 255, progress, control, statistics);
  if (!analysis) return analysis.error();
  const auto& counts = analysis.value().Counts;
  std::printf(
      "records: %lld\ndamaged records: %lld\nunreadable records: %lld\nunplaced names: %lld\n"
      "unreachable directories: %lld\n",
      static_cast<long long>(analysis.value().RecordsRead), static_cast<long long>(counts.damagedRecords),
      static_cast<long long>(counts.unreadableRecords), static_cast<long long>(counts.unplacedNames),
      static_cast<long long>(counts.unreachableDirectories));
  return std::move(analysis.value().Root);
}

int main(int argc, char** argv) {
  if (bench::printedHelp(argc, argv,
                         "usage: tarnwick-analyze PATH [--cache FILE] [--largest N] [--types N] [--threads N] | "
                         "--load FILE\n")) {
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return load(diskanalyzer::AnalysisStore(argv[2], ""));
  std::string path, cacheFile;
  bool ntfsSource = false;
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
    } else if (std::strcmp(argv[i], "--ntfs") == 0 && i + 1 < argc && path.empty()) {
      path = argv[++i];
      ntfsSource = true;
    } else if (path.empty() && argv[i][0] != '-') {
      path = argv[i];
    } else {
      path.clear();
      break;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr,
                 "usage: tarnwick-analyze PATH|--ntfs SOURCE [--cache FILE] [--largest N] [--types N] [--threads N]"
                 " | --load FILE\n");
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
  const auto count = [&callbacks](const std::string&, std::int64_t) { ++callbacks; };
  auto result = ntfsSource ? analyzeVolume(path, count, control, gather ? &statistics : nullptr)
                           : diskanalyzer::AnalyzeDisk(path, 255, count, control, gather ? &statistics : nullptr);
  if (!result) return fail(result.error());
  const auto& root = *result.value();
  const auto figures = bench::Measure(root);
  std::printf("directories: %zu\nbytes: %lld\n", figures.nodes, static_cast<long long>(root.Size));
  printOnDisk(&root);
  std::printf("callbacks: %zu\nunreadable: %lld\n", callbacks, static_cast<long long>(unreadable.Count()));
  phase.Print("analysis");
  if (auto heapAfter = platform::HeapBytesInUse()) bench::PrintTreeMemory(figures, heapBefore, *heapAfter);
  bench::PrintPeakMemory();
  printStatistics(statistics, largest.value_or(0), types.value_or(0));
  if (cacheFile.empty()) return 0;
  const diskanalyzer::AnalysisStore store(cacheFile, path);
  if (int status = save(root, statistics, store)) return status;
  return load(store);
}
