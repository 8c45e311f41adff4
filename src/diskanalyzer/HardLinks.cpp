#include "diskanalyzer/HardLinks.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/Path.h"

namespace diskanalyzer {
namespace {

// The child of `node` that `path` lies in, where the first `prefixLength`
// bytes of `path` are what joining `node` with a name puts before the name;
// null when none is kept.
DirInfo* ChildHolding(const DirInfo& node, std::size_t prefixLength, std::string_view path) {
  static const char separator = platform::ChildPrefix("x").back();
  const std::string_view rest = path.substr(prefixLength);
  const std::size_t end = rest.find(separator);
  if (end == std::string_view::npos) return nullptr;  // a file of `node` itself
  const std::string_view name = rest.substr(0, end);
  // Children stay in name order.
  const auto& children = node.Children;
  const auto found = std::lower_bound(children.begin(), children.end(), name, [&](const auto& child, auto wanted) {
    return std::string_view(child->Path).substr(prefixLength) < wanted;
  });
  if (found == children.end() || std::string_view((*found)->Path).substr(prefixLength) != name) return nullptr;
  return found->get();
}

}  // namespace

void HardLinkNames::Add(const platform::EntryIdentity& identity, std::int64_t allocated, std::string path) {
  names_.push_back(Name{identity, allocated, std::move(path)});
}

void HardLinkNames::Merge(HardLinkNames&& other) {
  names_.insert(names_.end(), std::make_move_iterator(other.names_.begin()),
                std::make_move_iterator(other.names_.end()));
  other.names_.clear();
}

void HardLinkNames::CountEachFileOnce(DirInfo& root) && {
  std::sort(names_.begin(), names_.end(), [](const Name& a, const Name& b) {
    if (a.identity != b.identity) return a.identity < b.identity;
    return a.path < b.path;
  });
  // Below the root, a child's path is its parent's prefix and its name, so
  // its own prefix is its path and a separator: only the root's is made.
  const std::string rootPrefix = platform::ChildPrefix(root.Path);
  for (std::size_t i = 1; i < names_.size(); ++i) {
    if (names_[i].identity != names_[i - 1].identity) continue;
    const Name& name = names_[i];
    root.OnDisk -= name.allocated;
    if (name.path.size() <= rootPrefix.size() || !name.path.starts_with(rootPrefix)) continue;
    std::size_t prefixLength = rootPrefix.size();
    for (DirInfo* node = ChildHolding(root, prefixLength, name.path); node != nullptr;
         node = ChildHolding(*node, prefixLength, name.path)) {
      node->OnDisk -= name.allocated;
      prefixLength = node->Path.size() + 1;
    }
  }
  names_.clear();
}

}  // namespace diskanalyzer
