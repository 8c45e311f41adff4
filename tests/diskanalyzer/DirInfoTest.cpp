/*
 * Exercises the child list of a tree node: first its vector-like operations and ownership of
 * nodes, then the teardown of a very deep tree. Both tests grow trees through one helper, which
 * links each new node to its parent and returns a raw pointer that the list still owns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "diskanalyzer/DirInfo.h"

using diskanalyzer::DirInfo;

namespace {

DirInfo* Add(DirInfo& parent, std::string path, std::int64_t size) {
  auto child = std::make_unique<DirInfo>();
  child->Path = std::move(path);
  child->Size = size;
  child->Parent = &parent;
  return parent.Children.push_back(std::move(child)).get();
}

std::string Order(const DirInfo& node) {
  std::string order;
  for (const auto& child : node.Children) order += child->Path;
  return order;
}

TEST(ChildList, WorksLikeAVectorOfOwnedNodes) {
  DirInfo root;
  EXPECT_TRUE(root.Children.empty());
  for (int i = 0; i < 10; ++i) Add(root, std::string(1, static_cast<char>('a' + i)), i % 3);
  EXPECT_EQ(root.Children.size(), 10u);
  EXPECT_EQ(root.Children[3]->Path, "d");
  EXPECT_EQ(root.Children.back()->Path, "j");
  root.Children.pop_back();
  root.Children.shrink_to_fit();
  // The capacity must match exactly: ten nodes less the popped one leaves 9.
  EXPECT_EQ(root.Children.capacity(), 9u);
  EXPECT_EQ(Order(root), "abcdefghi");

  // Sorting in place moves only the owning pointers: every node keeps its address.
  DirInfo* grandchild = Add(*root.Children[4], "e/x", 1);
  std::stable_sort(root.Children.begin(), root.Children.end(),
                   [](const auto& a, const auto& b) { return a->Size > b->Size; });
  // Sizes run 0,1,2 repeatedly, so c, f, i (size 2) lead, then b, e, h, then a, d, g; stability
  // keeps letters ordered within each group. Node e stays at index 4.
  EXPECT_EQ(Order(root), "cfibehadg");
  EXPECT_EQ(root.Children[4]->Children[0].get(), grandchild);
  EXPECT_EQ(grandchild->Parent, root.Children[4].get());

  diskanalyzer::ChildList moved = std::move(root.Children);
  EXPECT_TRUE(root.Children.empty());
  EXPECT_EQ(moved.size(), 9u);
  root.Children = std::move(moved);
  root.Children.clear();
  EXPECT_TRUE(root.Children.empty());
}

TEST(ChildList, DestroysAnyDepthWithoutRecursion) {
  // Far deeper than any stack could unwind one frame per level.
  auto root = std::make_unique<DirInfo>();
  DirInfo* node = root.get();
  for (int i = 0; i < 2'000'000; ++i) node = Add(*node, {}, 1);
  // Gives the root a second child, so teardown meets a branch as well as a chain.
  Add(*root, "sibling", 1);
  root.reset();
  SUCCEED();
}

}  // namespace
