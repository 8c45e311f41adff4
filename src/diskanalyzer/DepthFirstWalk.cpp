#include "diskanalyzer/DepthFirstWalk.h"

#include <utility>

#include "platform/Path.h"

namespace diskanalyzer {

using platform::DirectoryListing;
using platform::EntryType;

platform::MaybeError DepthFirstWalk::Measure(DirInfo& node) {
  if (!begin(node, 0, true)) {
    if (StopRequested(control_)) return Stopped();
    return failure_ ? std::move(failure_) : std::move(rootError_);
  }
  for (;;) {
    if (StopRequested(control_)) return Stopped();
    if (failure_) return std::move(failure_);
    Frame& frame = frames_.back();
    const auto& entries = listingAt(frames_.size() - 1).Entries();
    if (frame.next == entries.size()) {
      frame.node->Size = frame.total;
      frame.node->OnDisk = frame.onDisk;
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
    DirInfo& child = AddChild(*frame.node, frame.files.Prefix(), name);
    const auto error = enter(name);
    if (failure_) continue;
    if (error) NoteUnreadable(control_, child.Path, *error);
    // `frame` is not used past this point: begin may grow the stack.
    if (!begin(child, frames_.size(), !error)) {
      if (!error) walker_.Leave();
      finishChild(frames_.back());
    }
  }
}

// getDirSize: the total of every non-directory entry below the walker's
// current directory `path`, and the space on disk of all below it, every
// error but a lack of handles skipped. The walker ends where it started.
DepthFirstWalk::Sums DepthFirstWalk::SumTree(const std::string& path) {
  const std::size_t base = walker_.Depth();
  Sums total;
  if (auto error = list(listingAt(base - 1))) {
    if (failure_) return total;
    if (base == 1 && baseDepth_ == 0) {
      rootError_ = std::move(error);
    } else {
      NoteUnreadable(control_, path, *error);
    }
    return total;
  }
  // Paths below are only needed to name files for the statistics and the
  // names of files with more than one: one buffer,
  // cut back on leaving each level, so that memory follows the depth, not its square.
  const bool named = statistics_ != nullptr || hardLinks_ != nullptr;
  PathTrail files(named ? platform::ChildPrefix(path) : std::string());
  const char separator = named ? platform::ChildPrefix("x").back() : '/';
  total.size += SumOfFiles(listingAt(base - 1), files, statistics_, control_.counters);
  total.onDisk += SpaceOfFiles(listingAt(base - 1), files.Prefix(), hardLinks_);
  total.identityDigest = platform::IdentityDigest(listingAt(base - 1).OwnIdentity());
  std::vector<std::size_t> next{0};  // per level: the entry to look at next
  while (!next.empty()) {
    const std::size_t depth = base + next.size() - 1;
    const DirectoryListing& listing = listingAt(depth - 1);
    const auto& entries = listing.Entries();
    std::size_t& index = next.back();
    while (index < entries.size() && entries[index].type != EntryType::Directory) ++index;
    if (index == entries.size()) {
      next.pop_back();
      if (next.empty()) break;
      walker_.Leave();
      if (named) files.Leave();
      continue;
    }
    std::string_view name = listing.Name(entries[index++]);
    // The partial total is of no use after a stop or a failure; the caller ends the analysis.
    if (StopRequested(control_)) return unwindTo(base, total);
    if (auto error = enter(name)) {
      if (failure_) return unwindTo(base, total);
      if (control_.unreadable != nullptr) NoteUnreadable(control_, walker_.ChildPath(name), *error);
      continue;
    }
    if (auto error = list(listingAt(depth))) {
      walker_.Leave();
      if (failure_) return unwindTo(base, total);
      if (control_.unreadable != nullptr) NoteUnreadable(control_, walker_.ChildPath(name), *error);
      continue;
    }
    if (named) files.Enter(name, separator);
    total.size += SumOfFiles(listingAt(depth), files, statistics_, control_.counters);
    total.onDisk += SpaceOfFiles(listingAt(depth), files.Prefix(), hardLinks_);
    next.push_back(0);
  }
  return total;
}

DepthFirstWalk::Sums DepthFirstWalk::unwindTo(std::size_t depth, Sums total) {
  while (walker_.Depth() > depth) walker_.Leave();
  return total;
}

platform::MaybeError DepthFirstWalk::enter(std::string_view name) {
  return retried([this, name] { return walker_.Enter(name); });
}

platform::MaybeError DepthFirstWalk::list(DirectoryListing& listing) {
  return retried([this, &listing] { return walker_.List(listing); });
}

// A step tried again while handles come back. An error left is the
// directory's own, unless failure_ is set: then the walk cannot go on.
platform::MaybeError DepthFirstWalk::retried(const std::function<platform::MaybeError()>& step) {
  for (;;) {
    auto error = step();
    if (!error || LeavesDirectoryUnread(*error)) return error;
    if (!waitForHandles_ || !waitForHandles_()) {
      failure_ = error;
      return error;
    }
  }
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
    const Sums sums = opened ? SumTree(node.Path) : Sums{};
    node.Size = sums.size;
    node.OnDisk = sums.onDisk;
    node.IdentityDigest = sums.identityDigest;
    report(node);
    return false;
  }
  DirectoryListing& listing = listingAt(level);
  if (!opened) return false;
  if (list(listing)) {
    if (!failure_) {
      const Sums sums = SumTree(node.Path);
      node.Size = sums.size;
      node.OnDisk = sums.onDisk;
      node.IdentityDigest = sums.identityDigest;
    }
    return false;
  }
  node.IdentityDigest = platform::IdentityDigest(listing.OwnIdentity());
  PathTrail files(platform::ChildPrefix(node.Path));
  SumOfFiles(listing, files, statistics_, control_.counters);
  const std::int64_t onDisk = SpaceOfFiles(listing, files.Prefix(), hardLinks_);
  node.Children.reserve(SortByName(listing));
  frames_.push_back(Frame{&node, std::move(files), 0, 0, onDisk});
  return true;
}

// The last child of the frame's node has been measured.
void DepthFirstWalk::finishChild(Frame& frame) {
  auto& children = frame.node->Children;
  frame.onDisk += children.back()->OnDisk;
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
