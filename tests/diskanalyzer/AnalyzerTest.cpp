/*
 * Checks the disk analysis against small trees built in a fresh temporary directory, and checks
 * the text that sizes are shown as. The tree tests run AnalyzeDisk at several depth limits and
 * compare the result with something worked out separately: a second walk, the sums of the
 * fixture's file sizes, or the identity a removal finds for the same path. Others pin the order of
 * progress reports, the error for a missing root and the handling of directory links. The
 * FormatSize tests need no files, but the last of them needs a decimal-comma locale and is skipped
 * without one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CommaLocale.h"
#include "DirectoryLink.h"
#include "ExpectedTree.h"
#include "SystemText.h"
#include "TempDir.h"
#include "diskanalyzer/Analyzer.h"
#include "platform/FileSystem.h"
#include "platform/RemovalTarget.h"

namespace fs = std::filesystem;
using diskanalyzer::AnalyzeDisk;

namespace {

using Calls = std::vector<std::pair<std::string, std::int64_t>>;

// A small tree with what the measuring must get right: nesting, name order
// by bytes, empty directories and empty files, a large sparse file.
void BuildFixture(const testsupport::TempDir& dir) {
  // The sizes differ in magnitude so that a sum shows which files went into it: B holds 100 + 1000
  // + 7 = 1107 bytes. Several tests rely on these numbers and on which directories hold no bytes,
  // so a change here must be carried over to their expected totals and counts.
  dir.WriteFile("top.txt", std::string(10, 'x'));
  dir.WriteFile("B/one.bin", std::string(100, 'b'));
  dir.WriteFile("B/inner/two.bin", std::string(1000, 'c'));
  dir.WriteFile("B/inner/deeper/three.bin", std::string(7, 'd'));
  dir.WriteFile("a/Z.txt", "12345");
  dir.WriteFile("a/only-empty/empty1", "");
  dir.WriteFile("a/only-empty/empty2", "");
  dir.MakeDirectory("a/empty/empty-too");
  dir.WriteFile("\xc3\xa9t\xc3\xa9/caf\xc3\xa9.txt", "xyz");
  dir.WriteFile("sparse/big.img", "");
  // Three GiB is 3221225472, more than a signed 32-bit integer holds, so a total kept in too
  // narrow a type shows up. The constant is widened before the shift, because 3 << 30 would
  // overflow a 32-bit int.
  fs::resize_file(testsupport::FromUtf8(dir / "sparse/big.img"), std::uintmax_t{3} << 30);
}

TEST(AnalyzeDisk, MatchesAnIndependentWalkAtEveryDepthLimit) {
  testsupport::TempDir dir;
  BuildFixture(dir);
  // The deepest directory, B/inner/deeper, lies three levels down. Limits 255 and 3 therefore both
  // reach it, while 1 and 0 leave part of the tree to be summed without nodes of its own.
  for (int maxDepth : {255, 3, 1, 0}) {
    SCOPED_TRACE("maximum depth " + std::to_string(maxDepth));
    auto result = AnalyzeDisk(dir.path(), maxDepth);
    ASSERT_TRUE(result.ok());
    const auto& root = *result.value();
    EXPECT_EQ(testsupport::Describe(testsupport::Snapshot(root)),
              testsupport::Describe(testsupport::ExpectTree(dir.path(), maxDepth)));
    EXPECT_EQ(testsupport::BrokenParentLink(root), "");
    // The limit changes how many nodes there are but not the root's size, so the same sum holds in
    // each round.
    EXPECT_EQ(root.Size, 10 + 100 + 1000 + 7 + 5 + 3 + (std::int64_t{3} << 30));
  }
}

// Each node keeps the identity of the directory the walk listed, as a
// removal finds it through its own handles, whichever walk measured it (one
// thread or several, above or at the depth limit); the digests of distinct
// directories differ.
TEST(AnalyzeDisk, EachNodeNamesItsDirectoryAsARemovalFindsIt) {
  testsupport::TempDir dir;
  BuildFixture(dir);
  for (const int threads : {1, 3}) {
    for (const int maxDepth : {255, 1}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, maximum depth " + std::to_string(maxDepth));
      diskanalyzer::AnalysisControl control;
      control.threads = threads;
      auto result = AnalyzeDisk(dir.path(), maxDepth, {}, control);
      ASSERT_TRUE(result.ok());
      std::vector<std::uint64_t> digests;
      // A stack replaces recursion here. The raw pointers stay good because result owns the whole
      // tree until the end of the round.
      std::vector<const diskanalyzer::DirInfo*> pending{result.value().get()};
      while (!pending.empty()) {
        const diskanalyzer::DirInfo* node = pending.back();
        pending.pop_back();
        for (const auto& child : node->Children) pending.push_back(child.get());
        auto target = platform::RemovalTarget::Reach(dir.path(), node->Path);
        ASSERT_TRUE(target.ok()) << node->Path;
        auto found = target.value().Examine();
        ASSERT_TRUE(found.ok() && found.value().identity) << node->Path;
        EXPECT_EQ(node->IdentityDigest, platform::IdentityDigest(found.value().identity)) << node->Path;
        digests.push_back(node->IdentityDigest);
      }
      // Without a limit that bites there are seven nodes: the root, B, B/inner, B/inner/deeper, a,
      // sparse and the accented directory. The three directories without bytes below a get none.
      // At limit 1, inner and deeper drop out as well, which leaves five.
      EXPECT_EQ(digests.size(), maxDepth == 1 ? 5u : 7u);
      // Sorting brings equal digests together, which adjacent_find needs because it compares
      // neighbours only.
      std::sort(digests.begin(), digests.end());
      EXPECT_EQ(std::adjacent_find(digests.begin(), digests.end()), digests.end());
    }
  }
}

TEST(AnalyzeDisk, DepthLimitsZeroAndOneGiveNoDeeperChildren) {
  testsupport::TempDir dir;
  BuildFixture(dir);
  auto flat = AnalyzeDisk(dir.path(), 0);
  EXPECT_TRUE(flat.value()->Children.empty());

  auto oneLevel = AnalyzeDisk(dir.path(), 1);
  const auto& children = oneLevel.value()->Children;
  std::vector<std::string> names;
  for (const auto& child : children) {
    names.push_back(testsupport::ToUtf8(testsupport::FromUtf8(child->Path).filename()));
    EXPECT_TRUE(child->Children.empty()) << child->Path;
  }
  // Byte order puts upper case first; "empty" directories are left out.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "sparse", "\xc3\xa9t\xc3\xa9"}));
  // The size of B still includes the levels that got no nodes: 100 + 1000 + 7.
  EXPECT_EQ(children[0]->Size, 1107);
}

TEST(AnalyzeDisk, ReportsEntryEvery200thPositionAndEnd) {
  testsupport::TempDir dir;
  dir.WriteFile("a/x", "12345");
  // With "a" in front, the files f000 to f449 take positions 1 to 450. The root's running total is
  // reported after positions 0, 200 and 400: 5 bytes, then 5 + 200 = 205, then 5 + 400 = 405. The
  // closing report gives 5 + 450 = 455.
  for (int i = 0; i < 450; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d", i);
    dir.WriteFile(name, "1");
  }
  Calls calls;
  auto result =
      AnalyzeDisk(dir.path(), 255, [&](const std::string& path, std::int64_t size) { calls.emplace_back(path, size); });
  const std::string root = dir.path();
  const std::string sub = dir / "a";
  // "a" sits at position 0, so its own reports come before the root's first running total.
  EXPECT_EQ(calls, (Calls{{root, 0}, {sub, 0}, {sub, 5}, {sub, 5}, {root, 5}, {root, 205}, {root, 405}, {root, 455}}));
  EXPECT_EQ(result.value()->Size, 455);
}

TEST(AnalyzeDisk, AtTheDepthLimitReportsBeforeAndAfterTheWalk) {
  testsupport::TempDir dir;
  BuildFixture(dir);
  Calls calls;
  AnalyzeDisk(dir.path(), 0, [&](const std::string& path, std::int64_t size) { calls.emplace_back(path, size); });
  // No directory below the root reports at limit 0, so there are exactly two calls: one with size
  // 0 at the start and one with the full total.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::pair<std::string, std::int64_t>{dir.path(), 0}));
  EXPECT_EQ(calls[1].second, 10 + 100 + 1000 + 7 + 5 + 3 + (std::int64_t{3} << 30));
}

// Nothing at all could be measured: not an empty drive, but a failure.
TEST(AnalyzeDisk, AMissingRootFailsTheAnalysis) {
  testsupport::TempDir dir;
  const std::string missing = dir / "not-there";
  for (int maxDepth : {255, 0}) {
    auto result = AnalyzeDisk(missing, maxDepth);
    ASSERT_FALSE(result.ok());
    // A search from the back that may only match at position 0 is a test for a prefix. The message
    // must open with the root's path and, as checked next, also name the path together with the
    // system's own reason.
    EXPECT_EQ(result.error().Message().rfind("failed to analyze " + missing + ": ", 0), 0u) << result.error().Message();
    EXPECT_NE(result.error().Message().find(missing + ": " + testsupport::NoSuchFileText()), std::string::npos)
        << result.error().Message();
    EXPECT_TRUE(result.error().IsNotFound());
  }
}

TEST(AnalyzeDisk, KeepsTheRootPathAsGivenAndJoinsBelowIt) {
  testsupport::TempDir dir;
  dir.WriteFile("sub/file", "abc");
  // The trailing slash must survive in the root's own path, yet must not be doubled in the child's
  // path.
  const std::string root = dir.path() + "/";
  auto result = AnalyzeDisk(root, 255);
  EXPECT_EQ(result.value()->Path, root);
  ASSERT_EQ(result.value()->Children.size(), 1u);
  EXPECT_EQ(result.value()->Children[0]->Path, dir / "sub");
}

TEST(AnalyzeDisk, NeverEntersADirectoryLink) {
  testsupport::TempDir dir;
  // The target of the first link is far larger than the 2 bytes in the tree, so following the link
  // would push the total past the upper bound below. The second link leads back to its own
  // ancestor, and following it would never end.
  dir.WriteFile("outside/big", std::string(5000, 'y'));
  dir.WriteFile("tree/sub/f", "12");
  testsupport::DirectoryLink far(dir / "tree/far", dir / "outside");
  testsupport::DirectoryLink loop(dir / "tree/sub/loop", dir / "tree");
  // Both texts are empty when the links were made. Joining them shows either failure in one check.
  ASSERT_EQ(far.failure() + loop.failure(), "");

  auto result = AnalyzeDisk(dir / "tree", 255);
  const auto& tree = *result.value();
  ASSERT_EQ(tree.Children.size(), 1u);
  EXPECT_EQ(tree.Children[0]->Path, dir / "tree/sub");
  EXPECT_TRUE(tree.Children[0]->Children.empty());
  // Each link adds at most its own small listed size, never what it points to.
  EXPECT_GE(tree.Size, 2);
  EXPECT_LT(tree.Size, 2 + 5000);
}

// The counters against a plain walk, through both the measuring and the
// summing below the depth limit.
TEST(AnalyzeDisk, CountersMatchAPlainWalkAtEveryDepthLimit) {
  testsupport::TempDir dir;
  BuildFixture(dir);
  // Starts at 1 because the iterator yields what lies below the root but not the root itself.
  // Directories without bytes count here although they get no node: the fixture has ten
  // directories and nine files.
  std::int64_t directories = 1;
  std::int64_t files = 0;
  std::int64_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(testsupport::FromUtf8(dir.path()))) {
    if (entry.is_directory()) {
      ++directories;
    } else {
      ++files;
      bytes += static_cast<std::int64_t>(entry.file_size());
    }
  }
  for (int maxDepth : {255, 1, 0}) {
    SCOPED_TRACE("maximum depth " + std::to_string(maxDepth));
    diskanalyzer::AnalysisCounters counters;
    // The first member of the control stays null and the second points at the counters. They are
    // new in each round, so no count carries over from another limit.
    ASSERT_TRUE(AnalyzeDisk(dir.path(), maxDepth, {}, {nullptr, &counters}).ok());
    EXPECT_EQ(counters.directories.load(), directories);
    EXPECT_EQ(counters.files.load(), files);
    EXPECT_EQ(counters.bytes.load(), bytes);
  }
}

TEST(GetAvailableDrives, ListsExistingRootsOnce) {
  auto drives = diskanalyzer::GetAvailableDrives();
  ASSERT_FALSE(drives.empty());
  for (const auto& drive : drives) {
    auto status = platform::GetFileStatus(drive);
    EXPECT_TRUE(status.ok() && status.value().isDirectory) << drive;
  }
  std::sort(drives.begin(), drives.end());
  EXPECT_EQ(std::adjacent_find(drives.begin(), drives.end()), drives.end());
}

struct SizeText {
  std::int64_t bytes;
  const char* text;
};

TEST(FormatSize, Table) {
  // The unit is chosen before rounding: 1048575 is still below 1 MB, and its 1023.999 KB rounds to
  // "1024 KB" rather than moving up to "1 MB". Trailing zeros are dropped, so 1126 / 1024 = 1.0996
  // gives 1.10 and is shown as "1.1 KB". INT64_MAX lies just under 8 EB and rounds up to it. A
  // negative size keeps its sign.
  const SizeText cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1126, "1.1 KB"},
      {1536, "1.5 KB"},
      {10240, "10 KB"},
      {1048575, "1024 KB"},
      {1048576, "1 MB"},
      {123456789, "117.74 MB"},
      {1073741824, "1 GB"},
      {std::int64_t{5} << 40, "5 TB"},
      {std::int64_t{3} << 50, "3 PB"},
      {INT64_MAX, "8 EB"},
      {-5, "-5 B"},
  };
  for (const auto& row : cases) EXPECT_EQ(diskanalyzer::FormatSize(row.bytes), row.text) << row.bytes;
}

TEST(FormatSize, FewerDecimals) {
  // The number of decimals is an upper limit, not a fixed width: 1024 stays "1 KB", while 117.738
  // MB is cut to "117.7 MB". Byte counts have no fraction at any setting.
  const SizeText oneDecimal[] = {{1024, "1 KB"}, {123456789, "117.7 MB"}, {19756849561, "18.4 GB"}, {1023, "1023 B"}};
  for (const auto& row : oneDecimal) EXPECT_EQ(diskanalyzer::FormatSize(row.bytes, 1), row.text) << row.bytes;
  EXPECT_EQ(diskanalyzer::FormatSize(1000, 0), "1000 B");
  EXPECT_EQ(diskanalyzer::FormatSize(1536, 0), "2 KB");
}

// The windowed program takes the desktop's locale, which may write 1,5.
TEST(FormatSize, IgnoresTheLocale) {
  testsupport::CommaLocale locale;
  if (locale.name() == nullptr) GTEST_SKIP() << "no decimal-comma locale installed (tools/setup.sh makes de_DE.UTF-8)";
  EXPECT_EQ(diskanalyzer::FormatSize(2048), "2 KB") << "under " << locale.name();
  EXPECT_EQ(diskanalyzer::FormatSize(1536), "1.5 KB") << "under " << locale.name();
  EXPECT_EQ(diskanalyzer::FormatSize(123456789), "117.74 MB") << "under " << locale.name();
}

}  // namespace
