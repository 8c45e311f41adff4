#include "diskanalyzer/Analyzer.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "platform/DecimalText.h"
#include "platform/DirectoryReader.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace diskanalyzer {
namespace {

using platform::DirectoryListing;
using platform::DirectoryWalker;
using platform::EntryType;

// Positions of a directory's entries after which it reports its running total.
constexpr std::size_t kProgressInterval = 200;

// A path as joined with one of its entries' names, before the name. Entry
// names are single path elements, so joining one to a path only appends it to
// this prefix.
std::string childPrefix(const std::string& path) {
  std::string prefix = platform::JoinPath(path, "x");
  prefix.pop_back();
  return prefix;
}

// The total of one listed directory's files, which are also handed to
// `statistics` where one is kept.
std::int64_t sumOfFiles(const DirectoryListing& listing, const std::string& prefix, FileStatistics* statistics,
                        AnalysisCounters* counters) {
  std::int64_t total = 0;
  std::int64_t files = 0;
  for (const auto& entry : listing.Entries()) {
    if (entry.type == EntryType::Directory) continue;
    ++files;
    if (entry.hasInfo) total += entry.size;
  }
  if (statistics != nullptr) statistics->AddListing(prefix, listing);
  // Once per directory, not per entry: the counters are shared with other threads.
  if (counters != nullptr) {
    counters->directories.fetch_add(1, std::memory_order_relaxed);
    counters->files.fetch_add(files, std::memory_order_relaxed);
    counters->bytes.fetch_add(total, std::memory_order_relaxed);
  }
  return total;
}

// Measures a tree depth first without recursion: the directories being
// measured are an explicit stack, and the walker holds a bounded number of
// open directories, so neither the thread's stack nor the descriptor limit
// bounds the depth of the tree.
class Analysis {
 public:
  Analysis(DirectoryWalker& walker, int maxDepth, const ProgressCallback& progress, const AnalysisControl& control,
           FileStatistics* statistics)
      : walker_(walker), maxDepth_(maxDepth), progress_(progress), control_(control), statistics_(statistics) {}

  // analyzeDirRecursive for the root at depth 0, which the walker has
  // entered. Fails when the root cannot be listed; below it, a directory that
  // cannot be listed counts as empty.
  platform::MaybeError Measure(DirInfo& root) {
    if (!begin(root, 0, true)) return stopRequested() ? stopped() : std::move(rootError_);
    for (;;) {
      if (stopRequested()) return stopped();
      Frame& frame = frames_.back();
      const auto& entries = listingAt(frames_.size() - 1).Entries();
      if (frame.next == entries.size()) {
        frame.node->Size = frame.total;
        frame.node->Children.shrink_to_fit();  // subdirectories of 0 bytes were dropped
        report(*frame.node);
        frames_.pop_back();
        if (frames_.empty()) return std::nullopt;
        walker_.Leave();
        finishChild(frames_.back());
        continue;
      }
      const auto& entry = entries[frame.next];
      if (entry.type != EntryType::Directory) {
        if (entry.hasInfo) frame.total += entry.size;
        finishEntry(frame);
        continue;
      }
      std::string_view name = listingAt(frames_.size() - 1).Name(entry);
      auto child = std::make_unique<DirInfo>();
      child->Path.reserve(frame.childPrefix.size() + name.size());
      child->Path.append(frame.childPrefix).append(name);
      child->Parent = frame.node;
      DirInfo& node = *frame.node->Children.emplace_back(std::move(child));
      const bool childOpened = !walker_.Enter(name);
      // `frame` is not used past this point: begin may grow the stack.
      if (!begin(node, static_cast<int>(frames_.size()), childOpened)) {
        if (childOpened) walker_.Leave();
        finishChild(frames_.back());
      }
    }
  }

  // getDirSize: the total of every non-directory entry below the walker's
  // current directory `path`, every error skipped. The walker ends where it started.
  std::int64_t SumTree(const std::string& path) {
    const std::size_t base = walker_.Depth();
    std::int64_t total = 0;
    if (auto error = walker_.List(listingAt(base - 1))) {
      if (base == 1) rootError_ = std::move(error);
      return 0;
    }
    // Paths below are only needed to name files for the statistics.
    std::vector<std::string> prefixes;
    if (statistics_ != nullptr) prefixes.push_back(childPrefix(path));
    const auto prefixAt = [&prefixes](std::size_t level) -> const std::string& {
      static const std::string none;
      return level < prefixes.size() ? prefixes[level] : none;
    };
    total += sumOfFiles(listingAt(base - 1), prefixAt(0), statistics_, control_.counters);
    std::vector<std::size_t> next{0};  // per level: the entry to look at next
    while (!next.empty()) {
      const std::size_t depth = base + next.size() - 1;
      const DirectoryListing& listing = listingAt(depth - 1);
      const auto& entries = listing.Entries();
      std::size_t& index = next.back();
      while (index < entries.size() && entries[index].type != EntryType::Directory) ++index;
      if (index == entries.size()) {
        next.pop_back();
        if (!prefixes.empty()) prefixes.pop_back();
        if (!next.empty()) walker_.Leave();
        continue;
      }
      std::string_view name = listing.Name(entries[index++]);
      if (stopRequested()) {  // the partial total is of no use; the caller ends the analysis
        while (walker_.Depth() > base) walker_.Leave();
        return total;
      }
      if (walker_.Enter(name)) continue;
      if (walker_.List(listingAt(depth))) {
        walker_.Leave();
        continue;
      }
      if (statistics_ != nullptr) prefixes.push_back(childPrefix(prefixes.back() + std::string(name)));
      total += sumOfFiles(listingAt(depth), prefixAt(next.size()), statistics_, control_.counters);
      next.push_back(0);
    }
    return total;
  }

 private:
  struct Frame {
    DirInfo* node;
    std::string childPrefix;  // the node's path as joined with a child's name, before the name
    std::size_t next = 0;     // position of the entry to measure next
    std::int64_t total = 0;
  };

  bool stopRequested() const {
    return control_.stop != nullptr && control_.stop->load(std::memory_order_relaxed);
  }
  static platform::Error stopped() { return platform::Error("stopped", platform::ErrorKind::Cancelled); }

  void report(const DirInfo& node) const {
    if (progress_) progress_(node.Path, node.Size);
  }

  // One listing per depth, kept for the next directory at that depth.
  DirectoryListing& listingAt(std::size_t depth) {
    while (listings_.size() <= depth) listings_.emplace_back();
    return listings_[depth];
  }

  // The first steps of analyzeDirRecursive. True when the node's entries are
  // to be measured: its frame is then on the stack.
  bool begin(DirInfo& node, int depth, bool opened) {
    report(node);
    if (depth >= maxDepth_) {
      node.Size = opened ? SumTree(node.Path) : 0;
      report(node);
      return false;
    }
    DirectoryListing& listing = listingAt(static_cast<std::size_t>(depth));
    if (!opened) return false;
    if (walker_.List(listing)) {
      node.Size = SumTree(node.Path);
      return false;
    }
    std::string prefix = childPrefix(node.Path);
    sumOfFiles(listing, prefix, statistics_, control_.counters);
    auto& entries = listing.Entries();
    std::sort(entries.begin(), entries.end(), [&listing](const auto& a, const auto& b) {
      return listing.Name(a) < listing.Name(b);
    });
    node.Children.reserve(static_cast<std::size_t>(std::count_if(
        entries.begin(), entries.end(), [](const auto& entry) { return entry.type == EntryType::Directory; })));
    frames_.push_back(Frame{&node, std::move(prefix)});
    return true;
  }

  // The last child of the frame's node has been measured.
  void finishChild(Frame& frame) {
    auto& children = frame.node->Children;
    if (children.back()->Size > 0) {
      frame.total += children.back()->Size;
    } else {
      children.pop_back();
    }
    finishEntry(frame);
  }

  void finishEntry(Frame& frame) {
    if (frame.next % kProgressInterval == 0 && progress_) progress_(frame.node->Path, frame.total);
    ++frame.next;
  }

  DirectoryWalker& walker_;
  const int maxDepth_;
  const ProgressCallback& progress_;
  const AnalysisControl& control_;
  FileStatistics* const statistics_;
  std::vector<Frame> frames_;
  std::deque<DirectoryListing> listings_;
  platform::MaybeError rootError_;  // why the root could not be listed
};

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

platform::Result<std::unique_ptr<DirInfo>> AnalyzeDisk(const std::string& rootPath, int maxDepth,
                                                        const ProgressCallback& progress,
                                                        const AnalysisControl& control,
                                                        FileStatistics* statistics) {
  auto root = std::make_unique<DirInfo>();
  root->Path = rootPath;
  platform::DirectoryWalker walker(rootPath);
  Analysis analysis(walker, maxDepth, progress, control, statistics);
  auto error = walker.EnterRoot();
  if (!error) error = analysis.Measure(*root);
  if (error) return platform::Error::Wrap("failed to analyze " + rootPath, *std::move(error));
  return root;
}

std::string FormatSize(std::int64_t bytes, int maxDecimals) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit < 6) {
    value /= 1024;
    ++unit;
  }
  std::string text = platform::FixedDecimalText(value, maxDecimals);
  if (text.find('.') != std::string::npos) text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + " " + kUnits[unit];
}

}  // namespace diskanalyzer
