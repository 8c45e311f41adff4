/*
 * Derives an updated tree and updated statistics after one place in an analysed tree was scanned
 * again or removed, leaving the originals untouched. For the tree, everything is copied with the
 * new subtree in place of the old, the directories above shift by the difference, those left empty
 * are dropped, and the copy is prepared for showing. For the statistics, the place's old figures
 * are taken off the shown ones and its new figures added. Lookups by path walk down from the root
 * through the child that holds the path.
 */
#include "diskanalyzer/TreeUpdate.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "diskanalyzer/ShownTree.h"
#include "platform/Path.h"

namespace diskanalyzer {

namespace {

// Takes the child out of its parent's list, the others keeping their order.
void detach(DirInfo& parent, const DirInfo* child) {
  auto found = std::find_if(parent.Children.begin(), parent.Children.end(),
                            [child](const std::unique_ptr<DirInfo>& each) { return each.get() == child; });
  if (found == parent.Children.end()) return;
  // Moves the child to the end, where pop_back destroys it with its subtree; `child` must not be
  // used afterwards.
  std::rotate(found, found + 1, parent.Children.end());
  parent.Children.pop_back();
}

// How the directories above a replaced one change: by the difference in
// size, and in space on disk where both sides were measured (else that
// space is unknown from there up).
struct Change {
  std::int64_t size = 0;
  std::optional<std::int64_t> onDisk = 0;
};

Change changeOf(const DirInfo& replaced, const DirInfo* replacement) {
  Change change;
  // A directory of 50 replaced by one of 30 gives -20, and one removed without replacement gives
  // -50.
  change.size = (replacement ? replacement->Size : 0) - replaced.Size;
  const std::int64_t onDiskNow = replacement ? replacement->OnDisk : 0;
  if (replaced.OnDisk == kOnDiskUnknown || onDiskNow == kOnDiskUnknown) {
    change.onDisk.reset();
  } else {
    change.onDisk = onDiskNow - replaced.OnDisk;
  }
  return change;
}

// Copies `source` and everything below it into `target`, without recursion;
// `replaced` is taken as `replacement`, and the nodes of `above` (those
// above `replaced`) change by `change`. Returns the copy of `replaced`'s
// parent, if it was copied.
DirInfo* copyInto(DirInfo& target, const DirInfo& source, const DirInfo* replaced,
                  std::unique_ptr<DirInfo>& replacement, const std::unordered_set<const DirInfo*>& above,
                  const Change& change) {
  DirInfo* parentOfReplaced = nullptr;
  std::vector<std::pair<const DirInfo*, DirInfo*>> pending{{&source, &target}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    to->Path = from->Path;
    to->Size = from->Size;
    to->OnDisk = from->OnDisk;
    if (above.contains(from)) {
      to->Size += change.size;
      // Unknown on either side makes the sum unknown, since a partial figure would pass for a
      // measured one.
      to->OnDisk = change.onDisk && from->OnDisk != kOnDiskUnknown ? from->OnDisk + *change.onDisk : kOnDiskUnknown;
    }
    to->IdentityDigest = from->IdentityDigest;
    to->Children.reserve(from->Children.size());
    for (const auto& child : from->Children) {
      if (child.get() == replaced) {
        parentOfReplaced = to;
        // A replacement of size 0 is left out, as if the directory had been removed. Pushing it
        // here keeps the place the old one had among its siblings.
        if (replacement && replacement->Size > 0) to->Children.push_back(std::move(replacement));
        continue;
      }
      // The empty copy is added at once, to keep the children in order, and filled when its turn
      // comes. It is allocated on its own, so the pointer holds while the list grows.
      pending.emplace_back(child.get(), to->Children.push_back(std::make_unique<DirInfo>()).get());
    }
  }
  return parentOfReplaced;
}

}  // namespace

bool IsWithin(std::string_view path, std::string_view directory) {
  if (path == directory) return true;
  const std::string prefix = platform::ChildPrefix(directory);
  // The prefix ends in a separator, so "/a/bc" does not count as within "/a/b".
  return path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix;
}

const DirInfo* DeepestHolding(const DirInfo& root, std::string_view path) {
  if (!IsWithin(path, root.Path)) return nullptr;
  const DirInfo* node = &root;
  // Goes down one level per round and stops at the path itself or where no child holds it: for
  // "/a/b/c/f" in a tree that ends at "/a/b", the result is "/a/b".
  for (bool deeper = true; deeper && node->Path != path;) {
    deeper = false;
    for (const auto& child : node->Children) {
      if (IsWithin(path, child->Path)) {
        node = child.get();
        deeper = true;
        break;
      }
    }
  }
  return node;
}

const DirInfo* FindNode(const DirInfo& root, std::string_view path) {
  const DirInfo* node = DeepestHolding(root, path);
  return node != nullptr && node->Path == path ? node : nullptr;
}

std::unique_ptr<DirInfo> CopySubtree(const DirInfo& node) {
  auto copy = std::make_unique<DirInfo>();
  std::unique_ptr<DirInfo> none;
  // With no node to replace and none above it, this is a plain copy. copyInto sets no Parent
  // pointers, so whoever needs them has to restore them.
  copyInto(*copy, node, nullptr, none, {}, Change{});
  return copy;
}

std::shared_ptr<const DirInfo> WithSubtreeReplaced(const DirInfo& root, const DirInfo& replaced,
                                                   std::unique_ptr<DirInfo> replacement) {
  if (&replaced == &root) {
    if (replacement) return PrepareForShowing(std::move(replacement));
    // The tree keeps a root even when all of it went.
    auto empty = std::make_unique<DirInfo>();
    empty->Path = root.Path;
    return PrepareForShowing(std::move(empty));
  }
  // Has to come before copyInto, which moves the replacement away.
  const Change change = changeOf(replaced, replacement.get());
  std::unordered_set<const DirInfo*> above;
  // Climbs by Parent, so the pointers of the given tree must be set and `replaced` must be one of
  // its nodes.
  for (const DirInfo* node = replaced.Parent; node != nullptr; node = node->Parent) above.insert(node);

  auto copy = std::make_unique<DirInfo>();
  DirInfo* emptied = copyInto(*copy, root, &replaced, replacement, above, change);
  // The loop below climbs by Parent, which the copying left unset.
  RestoreParentPointers(copy.get(), nullptr);
  // A directory that held only what went holds nothing now: no tree lists those.
  while (emptied != nullptr && emptied->Parent != nullptr && emptied->Size <= 0) {
    DirInfo* parent = emptied->Parent;
    detach(*parent, emptied);
    emptied = parent;
  }
  return PrepareForShowing(std::move(copy));
}

FileStatistics StatisticsAfterRemoval(const FileStatistics& shown, const std::string& removedPath,
                                      const FileStatistics& before, const FileStatistics& after) {
  const std::string prefix = platform::ChildPrefix(removedPath);
  const auto outside = [&](const std::string& path) {
    return path != removedPath && path.compare(0, prefix.size(), prefix) != 0;
  };

  FileStatistics updated;
  updated.Largest = LargestFiles(shown.Largest.Capacity());
  // Files outside the place that were too small for the shown list are not known here, so the new
  // list may come out shorter than its capacity.
  for (auto& file : shown.Largest.Sorted()) {
    if (outside(file.Path)) updated.Largest.Offer(std::move(file));
  }
  for (auto& file : after.Largest.Sorted()) updated.Largest.Offer(std::move(file));

  std::map<std::string, TypeTotal> totals;
  for (const TypeTotal& total : shown.Types.LargestFirst()) totals[total.Extension] = total;
  for (const TypeTotal& total : before.Types.LargestFirst()) {
    // With 100 bytes in 10 files shown, 40 in 4 before and 10 in 1 after, a type ends at 70 bytes
    // in 7 files. One missing from the shown totals starts at zero and may go below it for now.
    TypeTotal& sums = totals[total.Extension];
    sums.Extension = total.Extension;
    sums.Bytes -= total.Bytes;
    sums.Files -= total.Files;
  }
  for (const TypeTotal& total : after.Types.LargestFirst()) {
    TypeTotal& sums = totals[total.Extension];
    sums.Extension = total.Extension;
    sums.Bytes += total.Bytes;
    sums.Files += total.Files;
  }
  for (const auto& [extension, total] : totals) {
    // Types with no files left, or fewer than none, are dropped here; bytes below zero are raised
    // to 0 further down.
    if (total.Files <= 0) continue;
    std::vector<DirectoryShare> directories;
    for (auto& share : shown.Types.DirectoriesOf(extension)) {
      if (outside(share.Path)) directories.push_back(std::move(share));
    }
    for (auto& share : after.Types.DirectoriesOf(extension)) directories.push_back(std::move(share));
    updated.Types.Add(TypeTotal{extension, std::max<std::int64_t>(total.Bytes, 0), total.Files}, directories);
  }
  return updated;
}

}  // namespace diskanalyzer
