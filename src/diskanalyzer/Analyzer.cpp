/*
 * Turns a root path into a measured tree. AnalyzeDisk settles the thread count, lets PlanHandles
 * fit it to the handle budget, then runs either the parallel walk or a depth-first walk on the
 * caller's thread. Both fill the same root node and gather hard links on the side, which are
 * settled only after the walk has succeeded. The other functions stand apart from the walk: one
 * lists drive roots, one renders byte counts as text.
 */
#include "diskanalyzer/Analyzer.h"

#include <algorithm>
#include <charconv>
#include <thread>
#include <utility>

#include "diskanalyzer/DepthFirstWalk.h"
#include "diskanalyzer/ParallelWalk.h"
#include "platform/DecimalText.h"
#include "platform/DirectoryReader.h"
#include "platform/Drives.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"

namespace diskanalyzer {
namespace {

// A whole decimal number, else 0.
int ParseCount(const std::string& text) {
  int value = 0;
  // Trailing text and overflow both end in 0: "12x" stops before the end, and a number too large
  // for int sets `error`. A negative number does come through, and AnalysisThreads treats it as
  // unset.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

std::vector<std::string> GetAvailableDrives() {
  std::vector<std::string> drives;
  for (auto& root : platform::DriveRootCandidates()) {
    // Whether a network drive answers is found when it is analysed.
    if (!root.remote) {
      auto status = platform::GetFileStatus(root.path);
      if (!status.ok() || !status.value().isDirectory) continue;
    }
    drives.push_back(std::move(root.path));
  }
  return drives;
}

int AnalysisThreads(int requested) {
  int threads = requested;
  if (threads <= 0) {
    const auto text = platform::GetEnvironment("TARNWICK_THREADS");
    threads = text ? ParseCount(*text) : 0;
  }
  // hardware_concurrency may return 0 when the count is unknown; the clamp below then makes it 1.
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(threads, 1, kMaxAnalysisThreads);
}

platform::Result<std::unique_ptr<DirInfo>> AnalyzeDisk(const std::string& rootPath, int maxDepth,
                                                       const ProgressCallback& progress, const AnalysisControl& control,
                                                       FileStatistics* statistics) {
  auto root = std::make_unique<DirInfo>();
  root->Path = rootPath;
  root->OnDisk = 0;
  HardLinkNames hardLinks;
  platform::MaybeError error;
  const HandlePlan plan = PlanHandles(platform::WalkHandleBudget(), AnalysisThreads(control.threads));
  if (plan.threads > 1) {
    auto handle = platform::DirectoryHandle::OpenRoot(rootPath);
    error = handle ? MeasureInParallel(std::move(handle).value(), *root, plan, maxDepth, progress, control, statistics,
                                       &hardLinks)
                   : handle.error();
  } else {
    platform::DirectoryWalker walker(rootPath, plan.walkHandles);
    error = walker.EnterRoot();
    // The root must be entered first, because Measure begins by listing the walker's current
    // directory.
    if (!error) error = DepthFirstWalk(walker, 0, maxDepth, progress, control, statistics, &hardLinks).Measure(*root);
  }
  if (error) return platform::Error::Wrap("failed to analyze " + rootPath, *std::move(error));
  // Names of one file may lie in different branches, so this has to wait for the whole tree. It
  // uses up `hardLinks`.
  std::move(hardLinks).CountEachFileOnce(*root);
  return root;
}

std::string FormatSize(std::int64_t bytes, int maxDecimals) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // The bound on `unit` keeps the index within the seven names. 1536 is divided once, giving 1.5
  // and "KB".
  while (value >= 1024 && unit < 6) {
    value /= 1024;
    ++unit;
  }
  std::string text = platform::FixedDecimalText(value, maxDecimals);
  // Zeros are stripped only after a decimal point; without this test "100" would shrink to "1".
  // "2.00" becomes "2." here and "2" on the next line.
  if (text.find('.') != std::string::npos) text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + " " + kUnits[unit];
}

}  // namespace diskanalyzer
