/*
 * Runs the same analysis at different thread counts and compares the results as text.
 * AnalyzeWithThreads collects the walk's reports, counters and statistics while AnalyzeDisk runs,
 * then saves the tree to a temporary cache file and reads it back, so the whole tree takes part as
 * bytes. DifferenceFromOneThread makes the one-thread outcome the baseline and stops at the first
 * field of the first thread count that differs.
 */
#include "ThreadCountComparison.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "ExpectedTree.h"
#include "TempDir.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/Cache.h"

namespace testsupport {
namespace {

// The wide tree of the parallel test has 358 files tied at 4000 bytes for these seven places, so
// which ones stay depends on how ties are broken.
constexpr std::size_t kLargestKept = 7;

std::string ReadAll(const std::string& file) {
  std::ifstream in(FromUtf8(file), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string StatisticsText(const diskanalyzer::FileStatistics& statistics) {
  std::string text;
  for (const auto& file : statistics.Largest.Sorted()) {
    text += file.Path + " " + std::to_string(file.Size) + " " + std::to_string(file.Modified) + "\n";
  }
  for (const auto& type : statistics.Types.LargestFirst()) {
    text += "." + type.Extension + " " + std::to_string(type.Bytes) + " " + std::to_string(type.Files) + "\n";
  }
  return text;
}

}  // namespace

AnalysisOutcome AnalyzeWithThreads(const std::string& root, int maxDepth, int threads) {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::int64_t>> calls;
  diskanalyzer::AnalysisCounters counters;
  diskanalyzer::AnalysisControl control;
  control.counters = &counters;
  control.threads = threads;
  diskanalyzer::FileStatistics statistics{diskanalyzer::LargestFiles(kLargestKept), {}};
  auto result = diskanalyzer::AnalyzeDisk(
      root, maxDepth,
      [&](const std::string& path, std::int64_t size) {
        // With several threads the callback can run on more than one at once, and a vector takes
        // no concurrent appends.
        std::lock_guard lock(mutex);
        calls.emplace_back(path, size);
      },
      control, &statistics);

  AnalysisOutcome outcome;
  if (!result) {
    outcome.error = result.error().Message();
    return outcome;
  }
  TempDir dir;
  const std::string file = dir / "cache.json";
  // The current time would make the cache text differ from run to run even for equal trees.
  const std::chrono::system_clock::time_point fixed{std::chrono::seconds{1700000000}};
  if (auto error = diskanalyzer::SaveCacheFile(file, root, result.value().get(), fixed)) {
    outcome.error = "save: " + error->Message();
    return outcome;
  }
  outcome.cache = ReadAll(file);
  outcome.statistics = StatisticsText(statistics);
  // Threads interleave the reports of different paths, so only the order within one path is
  // compared. Reports (b, 1), (a, 5), (b, 3) become a 5, b 1, b 3; an unstable sort could swap the
  // two of b.
  std::stable_sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [path, size] : calls) outcome.progress += path + " " + std::to_string(size) + "\n";
  outcome.counters = std::to_string(counters.directories.load()) + " directories, " +
                     std::to_string(counters.files.load()) + " files, " + std::to_string(counters.bytes.load()) +
                     " bytes";
  return outcome;
}

std::string DifferenceFromOneThread(const std::string& root, int maxDepth, AnalysisOutcome& oneThread,
                                    std::initializer_list<int> threadCounts) {
  oneThread = AnalyzeWithThreads(root, maxDepth, 1);
  for (int threads : threadCounts) {
    const AnalysisOutcome outcome = AnalyzeWithThreads(root, maxDepth, threads);
    // The error comes first: a failed run leaves later fields empty, and its message tells more
    // than an empty cache would.
    const std::pair<const char*, std::string AnalysisOutcome::*> fields[] = {
        {"error", &AnalysisOutcome::error},
        {"cache", &AnalysisOutcome::cache},
        {"statistics", &AnalysisOutcome::statistics},
        {"progress", &AnalysisOutcome::progress},
        {"counters", &AnalysisOutcome::counters}};
    for (const auto& [name, field] : fields) {
      const std::string& expected = oneThread.*field;
      const std::string& got = outcome.*field;
      if (expected == got) continue;
      // The four-iterator form stops at the end of the shorter text, so the offset, and the start
      // of the excerpt, lie within both and substr cannot throw.
      const auto [at, unused] = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
      const std::size_t offset = static_cast<std::size_t>(at - expected.begin());
      // Up to 200 bytes before the difference are shown: offset 950 prints from byte 750, offset
      // 120 from byte 0.
      const std::size_t from = offset < 200 ? 0 : offset - 200;
      return std::to_string(threads) + " threads, " + name + " differs at byte " + std::to_string(offset) +
             ":\none thread: ..." + expected.substr(from, 400) + "\n" + std::to_string(threads) + " threads: ..." +
             got.substr(from, 400);
    }
  }
  return "";
}

}  // namespace testsupport
