#include "diskanalyzer/HardLinks.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/Path.h"

namespace diskanalyzer {
namespace {

// The child of `node` that `path`, below it, lies in; null when none is kept.
DirInfo* ChildHolding(const DirInfo& node, std::string_view path) {
  const std::string prefix = platform::ChildPrefix(node.Path);
  if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix) return nullptr;
  std::string_view rest = path.substr(prefix.size());
  const char separator = platform::ChildPrefix("x").back();
  const std::size_t end = rest.find(separator);
  if (end == std::string_view::npos) return nullptr;  // a file of `node` itself
  const std::string_view name = rest.substr(0, end);
  // Children stay in name order.
  const auto& children = node.Children;
  const auto found = std::lower_bound(children.begin(), children.end(), name, [&](const auto& child, auto wanted) {
    return std::string_view(child->Path).substr(prefix.size()) < wanted;
  });
  if (found == children.end() || std::string_view((*found)->Path).substr(prefix.size()) != name) return nullptr;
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
  for (std::size_t i = 1; i < names_.size(); ++i) {
    if (names_[i].identity != names_[i - 1].identity) continue;
    const Name& name = names_[i];
    for (DirInfo* node = &root; node != nullptr; node = ChildHolding(*node, name.path)) {
      node->OnDisk -= name.allocated;
    }
  }
  names_.clear();
}

}  // namespace diskanalyzer
