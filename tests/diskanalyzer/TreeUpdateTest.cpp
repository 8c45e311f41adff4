/*
 * Checks how a shown tree and its file statistics are brought up to date after a removal, without
 * analyzing the whole disk again. The tree tests build a small tree, pass it through
 * PrepareForShowing, find a node by path and hand it with its replacement to WithSubtreeReplaced,
 * which returns a new tree. Describe turns trees into text, so one comparison covers sizes, order
 * and nesting. The statistics and the removal summary are tested on values of their own, with no
 * tree.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diskanalyzer/AnalysisText.h"
#include "diskanalyzer/ShownTree.h"
#include "diskanalyzer/TreeUpdate.h"
#include "platform/Path.h"

using diskanalyzer::DirInfo;

namespace {

// Expected paths go through the same platform functions as the input, so the tests don't depend on
// how a system writes its paths.
const std::string kRoot = platform::CleanPath("/r");
std::string P(const std::string& relative) { return platform::JoinPath(kRoot, relative); }
// A directory's path as joined with a name, before the name.
std::string Prefix(const std::string& relative) {
  // The name z is only there to make JoinPath add its separator, and is then cut off: with forward
  // slashes, a/x gives /r/a/x/z and then /r/a/x/.
  std::string joined = P(relative + "/z");
  joined.pop_back();
  return joined;
}

struct Spec {
  std::string path;
  std::int64_t size;
  std::vector<Spec> children;
};

// Children keep the order of the spec. Parent is not set here, so the links that Describe checks
// have to come from PrepareForShowing or WithSubtreeReplaced.
std::unique_ptr<DirInfo> Build(const Spec& spec) {
  auto node = std::make_unique<DirInfo>();
  node->Path = spec.path;
  node->Size = spec.size;
  for (const Spec& child : spec.children) node->Children.push_back(Build(child));
  return node;
}

// "path=size[children]" for the whole tree, checking each Parent link on the way.
std::string Describe(const DirInfo& node) {
  std::string text = node.Path + "=" + std::to_string(node.Size);
  if (node.Children.empty()) return text;
  text += "[";
  for (const auto& child : node.Children) {
    EXPECT_EQ(child->Parent, &node) << child->Path;
    text += Describe(*child) + " ";
  }
  // Each child left a space behind it, and the last one becomes the closing bracket, as in
  // r=300[a=200[x=150 y=50] b=100]. A node without children has returned before this, so its last
  // digit is not overwritten.
  text.back() = ']';
  return text;
}

// r 300: a 200 (a/x 150, a/y 50), b 100.
std::shared_ptr<const DirInfo> Sample() {
  return diskanalyzer::PrepareForShowing(
      Build({kRoot, 300, {{P("a"), 200, {{P("a/x"), 150, {}}, {P("a/y"), 50, {}}}}, {P("b"), 100, {}}}}));
}

TEST(TreeUpdate, ReplacedSubtreeChangesTheSizesAboveItAndTheirOrder) {
  const auto shown = Sample();
  const std::string before = Describe(*shown);
  const DirInfo* x = diskanalyzer::FindNode(*shown, P("a/x"));
  ASSERT_NE(x, nullptr);

  // x falls from 150 to 30, and the 120 lost is taken from each directory above: a goes from 200
  // to 80, the root from 300 to 180. Children are sorted again by size, so b (100) now precedes a
  // (80), and y (50) precedes x (30).
  const auto updated = diskanalyzer::WithSubtreeReplaced(*shown, *x, Build({P("a/x"), 30, {{P("a/x/k"), 30, {}}}}));
  EXPECT_EQ(Describe(*updated), kRoot + "=180[" + P("b") + "=100 " + P("a") + "=80[" + P("a/y") + "=50 " + P("a/x") +
                                    "=30[" + P("a/x/k") + "=30]]]");
  // The shown tree is never written.
  EXPECT_EQ(Describe(*shown), before);
}

TEST(TreeUpdate, SpaceOnDiskChangesAboveTheReplacedSubtreeWhereBothSidesWereMeasured) {
  struct Case {
    const char* name;
    std::int64_t replacedOnDisk;     // a/x's before the removal
    std::int64_t replacementOnDisk;  // what is left of a/x, measured again
    std::int64_t parentAfter;
    std::int64_t rootAfter;
  };
  const std::int64_t unknown = diskanalyzer::kOnDiskUnknown;
  // With both sides measured, the difference of 160 - 40 = 120 comes off each directory above: 260
  // becomes 140 and 460 becomes 340. With either side unknown there is no difference to take off,
  // so those directories become unknown instead of keeping a stale number.
  for (const Case& c : std::vector<Case>{{"both measured", 160, 40, 140, 340},
                                         {"left part not measured", 160, unknown, unknown, unknown},
                                         {"cached tree without space", unknown, 40, unknown, unknown}}) {
    auto tree = Build({kRoot, 300, {{P("a"), 200, {{P("a/x"), 150, {}}, {P("a/y"), 50, {}}}}, {P("b"), 100, {}}}});
    tree->OnDisk = 460;
    tree->Children[0]->OnDisk = 260;
    // The indexes follow the order given to Build. The values are set before the tree is moved
    // into PrepareForShowing.
    tree->Children[0]->Children[0]->OnDisk = c.replacedOnDisk;
    tree->Children[1]->OnDisk = 110;
    const auto shown = diskanalyzer::PrepareForShowing(std::move(tree));
    auto replacement = Build({P("a/x"), 30, {}});
    replacement->OnDisk = c.replacementOnDisk;

    const auto updated =
        diskanalyzer::WithSubtreeReplaced(*shown, *diskanalyzer::FindNode(*shown, P("a/x")), std::move(replacement));
    EXPECT_EQ(updated->OnDisk, c.rootAfter) << c.name;
    EXPECT_EQ(diskanalyzer::FindNode(*updated, P("a"))->OnDisk, c.parentAfter) << c.name;
    // b lies beside the replaced path, so its measured space stays known in every case.
    EXPECT_EQ(diskanalyzer::FindNode(*updated, P("b"))->OnDisk, 110) << c.name;
    EXPECT_EQ(diskanalyzer::FindNode(*updated, P("a/x"))->OnDisk, c.replacementOnDisk) << c.name;
  }
}

TEST(TreeUpdate, DirectoriesLeftEmptyAreLeftOutButTheRootStays) {
  const auto shown = diskanalyzer::PrepareForShowing(
      Build({kRoot, 60, {{P("a"), 50, {{P("a/only"), 50, {{P("a/only/deep"), 50, {}}}}}}, {P("b"), 10, {}}}}));
  // A null replacement means that nothing is left of the directory. Without deep, a/only and then
  // a hold nothing and go as well, and the root falls from 60 to 10.
  const auto updated =
      diskanalyzer::WithSubtreeReplaced(*shown, *diskanalyzer::FindNode(*shown, P("a/only/deep")), nullptr);
  EXPECT_EQ(Describe(*updated), kRoot + "=10[" + P("b") + "=10]");

  // Removing the root itself still gives a tree, with size 0 and no children, so the result can be
  // dereferenced.
  const auto whole = diskanalyzer::WithSubtreeReplaced(*updated, *updated, nullptr);
  EXPECT_EQ(Describe(*whole), kRoot + "=0");
}

TEST(TreeUpdate, PathsAreFoundByWholeNames) {
  const auto shown = diskanalyzer::PrepareForShowing(Build({kRoot, 30, {{P("ab"), 20, {}}, {P("a"), 10, {}}}}));
  struct Case {
    std::string path;
    std::string found;    // FindNode's, empty for none
    std::string deepest;  // DeepestHolding's, empty for none
  };
  for (const Case& c : std::vector<Case>{{P("a"), P("a"), P("a")},
                                         {P("ab"), P("ab"), P("ab")},
                                         {P("a/file.txt"), "", P("a")},
                                         {P("abc"), "", kRoot},
                                         {kRoot, kRoot, kRoot},
                                         {platform::CleanPath("/other"), "", ""}}) {
    const DirInfo* found = diskanalyzer::FindNode(*shown, c.path);
    const DirInfo* deepest = diskanalyzer::DeepestHolding(*shown, c.path);
    EXPECT_EQ(found != nullptr ? found->Path : "", c.found) << c.path;
    EXPECT_EQ(deepest != nullptr ? deepest->Path : "", c.deepest) << c.path;
  }
}

TEST(TreeUpdate, StatisticsLoseWhatWentBelowTheRemovedDirectory) {
  diskanalyzer::FileStatistics shown;
  shown.Largest.Offer({P("a/x/big.iso"), 900});
  shown.Largest.Offer({P("a/x/kept.iso"), 800});
  shown.Largest.Offer({P("a/xy/near.iso"), 700});  // beside, not below
  shown.Types.Add({"iso", 2400, 3},
                  std::vector<diskanalyzer::DirectoryShare>{{Prefix("a/x"), 1700}, {Prefix("a/xy"), 700}});
  shown.Types.Add({"txt", 10, 1}, std::vector<diskanalyzer::DirectoryShare>{{Prefix("a/x"), 10}});

  diskanalyzer::FileStatistics before;
  // The state before the removal carries totals only. The share of a/x in the shown statistics is
  // dropped by its path, not by subtracting a share given here.
  before.Types.Add({"iso", 1700, 2});
  before.Types.Add({"txt", 10, 1});
  diskanalyzer::FileStatistics after;  // only kept.iso could not be removed
  after.Largest.Offer({P("a/x/kept.iso"), 800});
  after.Types.Add({"iso", 800, 1}, std::vector<diskanalyzer::DirectoryShare>{{Prefix("a/x"), 800}});

  // Totals are shown minus before plus after: iso has 2400 - 1700 + 800 = 1500 bytes in 3 - 2 + 1
  // = 2 files, and txt comes to zero and disappears. Among the largest files, those below a/x are
  // dropped and the ones in after are offered again, so kept.iso returns and big.iso does not.
  const auto updated = diskanalyzer::StatisticsAfterRemoval(shown, P("a/x"), before, after);
  std::vector<std::string> largest;
  for (const auto& file : updated.Largest.Sorted()) largest.push_back(file.Path);
  EXPECT_EQ(largest, (std::vector<std::string>{P("a/x/kept.iso"), P("a/xy/near.iso")}));
  const auto types = updated.Types.LargestFirst();
  ASSERT_EQ(types.size(), 1u);  // no txt file is left
  EXPECT_EQ(types[0].Bytes, 1500);
  EXPECT_EQ(types[0].Files, 2);
  const auto directories = updated.Types.DirectoriesOf("iso");
  ASSERT_EQ(directories.size(), 2u);
  EXPECT_EQ(directories[0].Path, Prefix("a/x"));
  EXPECT_EQ(directories[0].Size, 800);
  EXPECT_EQ(directories[1].Path, Prefix("a/xy"));
}

TEST(TreeUpdate, RemovalSummaryCountsEntriesAndFreedBytes) {
  // The number deleted is the total less the failures, 1210 - 6 = 1204, and a megabyte is 1024 *
  // 1024 bytes. Without failures the last clause is left out, as the next case shows.
  EXPECT_EQ(diskanalyzer::FormatRemoval(1210, 6, 3 * 1024 * 1024),
            "Deleted 1,204 of 1,210 entries, 3 MB freed; 6 could not be removed");
  EXPECT_EQ(diskanalyzer::FormatRemoval(1, 0, 0), "Deleted 1 of 1 entry, 0 B freed");
  // Entries that came while it ran are never counted as less than none removed.
  EXPECT_EQ(diskanalyzer::FormatRemoval(2, 5, 0), "Deleted 0 of 2 entries, 0 B freed; 5 could not be removed");
}

}  // namespace
