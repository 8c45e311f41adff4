// Two analyses compared: directories matched by their path below each root,
// grown, shrunk, new and removed ones, and the largest changes either way.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diskanalyzer/TreeComparison.h"

using diskanalyzer::DirInfo;
using diskanalyzer::TreeComparison;

namespace {

// A tree from "path size" entries, each path's parent listed before it.
std::unique_ptr<DirInfo> Tree(const std::vector<std::pair<std::string, std::int64_t>>& nodes) {
  auto root = std::make_unique<DirInfo>();
  root->Path = nodes.front().first;
  root->Size = nodes.front().second;
  // Plain pointers to the nodes made so far. Each node is held by its own unique_ptr, so the
  // pointers stay valid while the Children vectors grow.
  std::vector<DirInfo*> all{root.get()};
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const auto& [path, size] = nodes[i];
    DirInfo* parent = nullptr;
    for (auto* candidate : all) {
      // The parent is the node whose path and a slash begin this path, with no further slash after
      // them. For /old/shrank/gone, /old fails because another slash follows shrank, while
      // /old/shrank leaves only the name gone.
      if (path.rfind(candidate->Path + "/", 0) == 0 &&
          path.find('/', candidate->Path.size() + 1) == std::string::npos) {
        parent = candidate;
      }
    }
    auto& child = parent->Children.emplace_back(std::make_unique<DirInfo>());
    child->Path = path;
    child->Size = size;
    child->Parent = parent;
    all.push_back(child.get());
  }
  return root;
}

// Children keep the order of the list given to Tree, so in kCurrent index 0 is same, 1 is grew and
// 2 is shrank. Reordering the entries changes what the tests below look at.
const DirInfo& Child(const DirInfo& node, std::size_t index) { return *node.Children[index]; }

// The previous analysis lies under another root: an export of the same tree.
const auto kPrevious = Tree({{"/old", 1000},
                             {"/old/same", 100},
                             {"/old/grew", 200},
                             {"/old/shrank", 500},
                             {"/old/shrank/gone", 300},
                             {"/old/shrank/gone/deeper", 50},
                             {"/old/shrank/small gone", 10},
                             {"/old/alsogone", 200}});
// A size includes everything below it: grew gains 1150 only because fresh is new, which gives the
// two equal changes that the ranking test needs. The root grows by 700 although two of its
// directories lost space or went away.
const auto kCurrent = Tree({{"/new", 1700},
                            {"/new/same", 100},
                            {"/new/grew", 1350},
                            {"/new/grew/fresh", 1150},
                            {"/new/shrank", 190},
                            {"/new/shrank/kept", 60}});

TEST(TreeComparison, GivesEachDirectoryItsPreviousSizeOrNoneWhenNew) {
  const TreeComparison comparison(*kPrevious, *kCurrent);
  EXPECT_EQ(comparison.PreviousSize(*kCurrent), 1000);
  EXPECT_EQ(comparison.PreviousSize(Child(*kCurrent, 0)), 100);
  EXPECT_EQ(comparison.PreviousSize(Child(*kCurrent, 1)), 200);
  // A new directory has no previous size at all, which is not the same as a previous size of 0.
  // The same holds for kept, whose parent did exist before.
  EXPECT_EQ(comparison.PreviousSize(Child(Child(*kCurrent, 1), 0)), std::nullopt);
  EXPECT_EQ(comparison.PreviousSize(Child(Child(*kCurrent, 2), 0)), std::nullopt);
}

TEST(TreeComparison, ListsTheRemovedChildrenOfADirectoryLargestFirst) {
  const TreeComparison comparison(*kPrevious, *kCurrent);
  const auto paths = [](const std::vector<const DirInfo*>& nodes) {
    std::vector<std::string> result;
    for (const auto* node : nodes) result.push_back(node->Path + " " + std::to_string(node->Size));
    return result;
  };
  // The removed nodes come from the previous tree, so their paths begin with /old even though the
  // question is asked about a node of the current one.
  EXPECT_EQ(paths(comparison.RemovedChildren(*kCurrent)), std::vector<std::string>{"/old/alsogone 200"});
  // Only direct children are listed: deeper went away together with gone and is not named here.
  EXPECT_EQ(paths(comparison.RemovedChildren(Child(*kCurrent, 2))),
            (std::vector<std::string>{"/old/shrank/gone 300", "/old/shrank/small gone 10"}));
  EXPECT_TRUE(comparison.RemovedChildren(Child(*kCurrent, 0)).empty());
  // A new directory had no children before.
  EXPECT_TRUE(comparison.RemovedChildren(Child(Child(*kCurrent, 1), 0)).empty());
}

TEST(TreeComparison, RanksChangesEitherWayWithNewAndRemovedOnesWhole) {
  const TreeComparison comparison(*kPrevious, *kCurrent);
  std::vector<std::string> changes;
  // The limit of 100 is above the nine changes, so all are returned. They rank by absolute value,
  // which puts -310 before -300. A new directory counts its whole size as growth, a removed one
  // its whole size as loss.
  for (const auto& change : comparison.LargestChanges(100)) {
    changes.push_back(std::to_string(change.Change()) + " " + change.Path + (change.New ? " new" : "") +
                      (change.Removed ? " removed" : ""));
  }
  // Equal changes in path order; /new/same did not change.
  EXPECT_EQ(changes, (std::vector<std::string>{
                         "1150 /new/grew", "1150 /new/grew/fresh new", "700 /new", "-310 /new/shrank",
                         "-300 /old/shrank/gone removed", "-200 /old/alsogone removed", "60 /new/shrank/kept new",
                         "-50 /old/shrank/gone/deeper removed", "-10 /old/shrank/small gone removed"}));
  // The limit cuts after ranking, so the two that stay are the tied changes of 1150.
  ASSERT_EQ(comparison.LargestChanges(2).size(), 2u);
  EXPECT_EQ(comparison.LargestChanges(2)[1].Path, "/new/grew/fresh");
  // A tree compared with itself has only zero changes, and those are left out rather than listed
  // as 0.
  EXPECT_TRUE(TreeComparison(*kCurrent, *kCurrent).LargestChanges(20).empty());
}

}  // namespace
