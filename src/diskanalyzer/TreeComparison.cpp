/*
 * Matches two directory trees and answers what grew, shrank, appeared or went. The constructor
 * walks both trees once, pairing directories by name, and leaves two maps: from a current node to
 * its previous one, and from a current node to the previous children it lost. The queries read
 * these maps, and the ranking of changes also walks the current tree and the lost subtrees. The
 * maps go by node address, so a query needs a node of the very tree given as current.
 */
#include "diskanalyzer/TreeComparison.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/Path.h"

namespace diskanalyzer {
namespace {

// Every node of `root`, parents before children, without recursion.
template <typename Visit>
void forEachNode(const DirInfo& root, Visit visit) {
  std::vector<const DirInfo*> pending{&root};
  while (!pending.empty()) {
    const DirInfo* node = pending.back();
    pending.pop_back();
    visit(*node);
    for (const auto& child : node->Children) pending.push_back(child.get());
  }
}

using NamedChild = std::pair<std::string_view, const DirInfo*>;

// A directory's children by name, for matching with another analysis's.
void childrenByName(const DirInfo& node, std::vector<NamedChild>& named) {
  named.clear();
  for (const auto& child : node.Children) named.emplace_back(platform::LastPathElement(child->Path), child.get());
  // Pairs sort by name first, the order the merge in the constructor relies on.
  std::sort(named.begin(), named.end());
}

bool largerFirst(const DirInfo* a, const DirInfo* b) {
  return a->Size != b->Size ? a->Size > b->Size : a->Path < b->Path;
}

std::int64_t magnitude(std::int64_t change) { return change < 0 ? -change : change; }

}  // namespace

TreeComparison::TreeComparison(const DirInfo& previous, const DirInfo& current) : current_(current) {
  std::vector<std::pair<const DirInfo*, const DirInfo*>> pending{{&previous, &current_}};
  std::vector<NamedChild> before, now;
  while (!pending.empty()) {
    const auto [old, node] = pending.back();
    pending.pop_back();
    previousOf_.emplace(node, old);
    childrenByName(*old, before);
    childrenByName(*node, now);
    std::vector<const DirInfo*> removed;
    auto later = now.begin();
    // Both lists are walked in step. With a, b, d before and b, c, d now, a is removed, b and d
    // are paired, and c is passed over; having no entry in previousOf_ is what marks c as new.
    for (const auto& [name, oldChild] : before) {
      while (later != now.end() && later->first < name) ++later;
      if (later != now.end() && later->first == name) {
        pending.emplace_back(oldChild, later->second);
        ++later;
      } else {
        removed.push_back(oldChild);
      }
    }
    if (!removed.empty()) {
      std::sort(removed.begin(), removed.end(), largerFirst);
      // Holds just the top of each removed subtree; LargestChanges walks down from there.
      removedFrom_.emplace(node, std::move(removed));
    }
  }
}

std::optional<std::int64_t> TreeComparison::PreviousSize(const DirInfo& current) const {
  auto found = previousOf_.find(&current);
  if (found == previousOf_.end()) return std::nullopt;
  return found->second->Size;
}

std::vector<const DirInfo*> TreeComparison::RemovedChildren(const DirInfo& current) const {
  auto found = removedFrom_.find(&current);
  return found == removedFrom_.end() ? std::vector<const DirInfo*>{} : found->second;
}

std::vector<DirectoryChange> TreeComparison::LargestChanges(std::size_t count) const {
  struct Candidate {
    const DirInfo* node;
    std::int64_t previousSize;
    std::int64_t currentSize;
    bool isNew;
    bool removed;
    std::int64_t change() const { return currentSize - previousSize; }
  };
  std::vector<Candidate> candidates;
  forEachNode(current_, [&](const DirInfo& node) {
    const auto previousSize = PreviousSize(node);
    if (!previousSize) {
      // A new directory of 0 bytes is a candidate too, with a change of 0, while a matched one of
      // equal size is not.
      candidates.push_back({&node, 0, node.Size, true, false});
    } else if (*previousSize != node.Size) {
      candidates.push_back({&node, *previousSize, node.Size, false, false});
    }
  });
  for (const auto& [parent, removed] : removedFrom_) {
    for (const DirInfo* top : removed) {
      forEachNode(*top, [&](const DirInfo& node) { candidates.push_back({&node, node.Size, 0, false, true}); });
    }
  }
  const auto larger = [](const Candidate& a, const Candidate& b) {
    const auto aChange = magnitude(a.change()), bChange = magnitude(b.change());
    return aChange != bChange ? aChange > bChange : a.node->Path < b.node->Path;
  };
  // A `count` beyond the candidates would put the middle of the partial sort past their end.
  const std::size_t kept = std::min(count, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end(),
                    larger);
  std::vector<DirectoryChange> changes;
  changes.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    const auto& candidate = candidates[i];
    changes.push_back(
        {candidate.node->Path, candidate.previousSize, candidate.currentSize, candidate.isNew, candidate.removed});
  }
  return changes;
}

}  // namespace diskanalyzer
