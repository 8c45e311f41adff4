#include "diskanalyzer/ShownTree.h"

#include <algorithm>
#include <vector>

namespace diskanalyzer {

namespace {

// Visits `root` and every node below it, each before its children, without
// recursion: a tree is as deep as the analysis allowed.
template <typename Visit>
void forEachNode(DirInfo& root, Visit visit) {
  std::vector<DirInfo*> pending{&root};
  while (!pending.empty()) {
    DirInfo* node = pending.back();
    pending.pop_back();
    visit(*node);
    for (auto& child : node->Children) pending.push_back(child.get());
  }
}

bool largerFirst(const std::unique_ptr<DirInfo>& a, const std::unique_ptr<DirInfo>& b) { return a->Size > b->Size; }

}  // namespace

std::shared_ptr<const DirInfo> PrepareForShowing(std::unique_ptr<DirInfo> root) {
  if (root == nullptr) return nullptr;
  forEachNode(*root, [](DirInfo& node) { std::stable_sort(node.Children.begin(), node.Children.end(), largerFirst); });
  RestoreParentPointers(root.get(), nullptr);
  return root;
}

void RestoreParentPointers(DirInfo* node, DirInfo* container) {
  if (node == nullptr) return;
  node->Parent = container;
  forEachNode(*node, [](DirInfo& parent) {
    for (auto& child : parent.Children) child->Parent = &parent;
  });
}

}  // namespace diskanalyzer
