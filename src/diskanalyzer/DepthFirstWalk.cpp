#include "diskanalyzer/DepthFirstWalk.h"

#include <utility>

namespace diskanalyzer {

using platform::DirectoryListing;
using platform::EntryType;

platform::MaybeError DepthFirstWalk::Measure(DirInfo& node) {
  if (!begin(node, 0, true)) return StopRequested(control_) ? Stopped() : std::move(rootError_);
  for (;;) {
    if (StopRequested(control_)) return Stopped();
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
    DirInfo& child = AddChild(*frame.node, frame.childPrefix, name);
    const bool childOpened = !walker_.Enter(name);
    // `frame` is not used past this point: begin may grow the stack.
    if (!begin(child, frames_.size(), childOpened)) {
      if (childOpened) walker_.Leave();
      finishChild(frames_.back());
    }
  }
}

// getDirSize: the total of every non-directory entry below the walker's
// current directory `path`, every error skipped. The walker ends where it started.
std::int64_t DepthFirstWalk::SumTree(const std::string& path) {
  const std::size_t base = walker_.Depth();
  std::int64_t total = 0;
  if (auto error = walker_.List(listingAt(base - 1))) {
    if (base == 1 && baseDepth_ == 0) rootError_ = std::move(error);
    return 0;
  }
  // Paths below are only needed to name files for the statistics.
  std::vector<std::string> prefixes;
  if (statistics_ != nullptr) prefixes.push_back(ChildPrefix(path));
  const auto prefixAt = [&prefixes](std::size_t level) -> const std::string& {
    static const std::string none;
    return level < prefixes.size() ? prefixes[level] : none;
  };
  total += SumOfFiles(listingAt(base - 1), prefixAt(0), statistics_, control_.counters);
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
    if (StopRequested(control_)) {  // the partial total is of no use; the caller ends the analysis
      while (walker_.Depth() > base) walker_.Leave();
      return total;
    }
    if (walker_.Enter(name)) continue;
    if (walker_.List(listingAt(depth))) {
      walker_.Leave();
      continue;
    }
    if (statistics_ != nullptr) prefixes.push_back(ChildPrefix(prefixes.back() + std::string(name)));
    total += SumOfFiles(listingAt(depth), prefixAt(next.size()), statistics_, control_.counters);
    next.push_back(0);
  }
  return total;
}

// One listing per level, kept for the next directory at that level.
DirectoryListing& DepthFirstWalk::listingAt(std::size_t level) {
  while (listings_.size() <= level) listings_.emplace_back();
  return listings_[level];
}

// The first steps of analyzeDirRecursive for a node `level` levels below the
// walker's root. True when the node's entries are to be measured: its frame
// is then on the stack.
bool DepthFirstWalk::begin(DirInfo& node, std::size_t level, bool opened) {
  report(node);
  if (baseDepth_ + static_cast<int>(level) >= maxDepth_) {
    node.Size = opened ? SumTree(node.Path) : 0;
    report(node);
    return false;
  }
  DirectoryListing& listing = listingAt(level);
  if (!opened) return false;
  if (walker_.List(listing)) {
    node.Size = SumTree(node.Path);
    return false;
  }
  std::string prefix = ChildPrefix(node.Path);
  SumOfFiles(listing, prefix, statistics_, control_.counters);
  node.Children.reserve(SortByName(listing));
  frames_.push_back(Frame{&node, std::move(prefix)});
  return true;
}

// The last child of the frame's node has been measured.
void DepthFirstWalk::finishChild(Frame& frame) {
  auto& children = frame.node->Children;
  if (children.back()->Size > 0) {
    frame.total += children.back()->Size;
  } else {
    children.pop_back();
  }
  finishEntry(frame);
}

void DepthFirstWalk::finishEntry(Frame& frame) {
  if (frame.next % kProgressInterval == 0 && progress_) progress_(frame.node->Path, frame.total);
  ++frame.next;
}

}  // namespace diskanalyzer
